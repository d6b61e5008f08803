#ifndef PLATFORM_GAMERATEPROMPT_H
#define PLATFORM_GAMERATEPROMPT_H

#include "RatePrompt.h"

#include <string>

namespace platform
{

/**
 * The application's bridge to the rating prompt: it reports launches and
 * activations, and gives the prompt its frame. The prompt counts in the
 * program's user defaults for the application version APP_VERSION, the
 * version of the build, so a new release counts from the start.
 */
class GameRatePrompt
{
public:
	/** The application version the uses are counted for: the build's version. */
	static const char* const APP_VERSION;

	/**
	 * The review page "Rate Now" opens ("" for none: no alert is shown). It
	 * applies to the prompt in use as well, so it may come after the first
	 * report.
	 */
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
	/** The connectivity test of prompts made from now on (tests; null: the system's). */
	static void setConnectivity(RatePrompt::Connectivity connectivity);
};

} // platform

#endif // PLATFORM_GAMERATEPROMPT_H
