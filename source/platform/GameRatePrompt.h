#ifndef PLATFORM_GAMERATEPROMPT_H
#define PLATFORM_GAMERATEPROMPT_H

#include "RatePrompt.h"

#include <string>

/**
 * The application's bridge to the rating prompt: it reports launches and
 * activations, and gives the prompt its frame. The prompt counts in the
 * program's user defaults for the application version APP_VERSION.
 */
class GameRatePrompt
{
public:
	/** The application version the uses are counted for. */
	static const char* const APP_VERSION;

	/** The review page "Rate Now" opens ("" for none); before appStarted. */
	static void configure(const std::string& reviewPage);
	static void appStarted();
	static void appBecameActive();
	/** Once per frame on the main thread. */
	static void update();
	/** Drops the prompt (its decision is waited for); the next report makes a new one. */
	static void shutdown();
	/** Shows the prompt's alert through pf::AlertPresenter (owner: the prompt's bridge). */
	static RatePrompt::Presenter alertPresenter();
	/** The prompt in use (null before the first report). */
	static RatePrompt* prompt();
};

#endif // PLATFORM_GAMERATEPROMPT_H
