#ifndef FRAMEWORK_GAMEHOOKS_H
#define FRAMEWORK_GAMEHOOKS_H

#include <framework/App.h>

namespace framework
{

/**
 * The two start-up hooks the host calls: the program passes the game's
 * framework::configure and framework::init; tests pass their own.
 */
struct GameHooks
{
	typedef void (*ConfigureFunc)(App::Configuration& config, OSInterface& os);
	typedef App* (*InitFunc)(OSInterface* os, gr::Context* context);

	ConfigureFunc configure;
	InitFunc init;

	GameHooks(ConfigureFunc configureHook, InitFunc initHook) :
		configure(configureHook),
		init(initHook)
	{}
};

} // framework

#endif // FRAMEWORK_GAMEHOOKS_H
