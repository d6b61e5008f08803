#include "GameRatePrompt.h"

#include "RatePrompt.h"

#include <lang/Debug.h>
#include <pf/UserDefaults.h>

#include <memory>

namespace
{

std::string g_reviewPage;
std::unique_ptr<RatePrompt> g_prompt;

RatePrompt& shared()
{
	if (!g_prompt)
		g_prompt.reset(new RatePrompt(pf::UserDefaults::standard(), GameRatePrompt::APP_VERSION, g_reviewPage));
	return *g_prompt;
}

} // namespace

const char* const GameRatePrompt::APP_VERSION = "1.0";

void GameRatePrompt::configure(const std::string& reviewPage)
{
	g_reviewPage = reviewPage;
}

void GameRatePrompt::appStarted()
{
	lang::Debug::printf("Notifying RatePrompt of app launch\n");
	shared().appLaunched(true);
}

void GameRatePrompt::appBecameActive()
{
	lang::Debug::printf("Notifying RatePrompt of focus gain.\n");
	shared().appEnteredForeground(true);
}

void GameRatePrompt::update()
{
	if (g_prompt)
		g_prompt->update();
}

void GameRatePrompt::shutdown()
{
	g_prompt.reset();
}

RatePrompt* GameRatePrompt::prompt()
{
	return g_prompt.get();
}
