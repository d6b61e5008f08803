#ifndef PLATFORM_GAMERATEPROMPT_H
#define PLATFORM_GAMERATEPROMPT_H

/**
 * The application's bridge to the rating prompt: it reports launches and
 * activations. This build has no rating prompt behind it, so no prompt is
 * ever shown; the reports are only logged.
 */
class GameRatePrompt
{
public:
	static void appStarted();
	static void appBecameActive();
};

#endif // PLATFORM_GAMERATEPROMPT_H
