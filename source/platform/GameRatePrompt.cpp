#include "GameRatePrompt.h"

#include <lang/Debug.h>

void GameRatePrompt::appStarted()
{
	lang::Debug::printf("Notifying RatePrompt of app launch\n");
}

void GameRatePrompt::appBecameActive()
{
	lang::Debug::printf("Notifying RatePrompt of focus gain.\n");
}
