#ifndef FRAMEWORK_GAMEHOOKS_H
#define FRAMEWORK_GAMEHOOKS_H

#include <framework/App.h>

#include <functional>
#include <utility>

namespace framework
{

/**
 * The two start-up hooks the host calls: the program passes the game's
 * framework::configure and framework::init, or calls that carry what its
 * command line gave the game; tests pass their own.
 */
struct GameHooks
{
	typedef std::function<void(App::Configuration& config, OSInterface& os)> ConfigureFunc;
	typedef std::function<App*(OSInterface* os, gr::Context* context)> InitFunc;

	ConfigureFunc configure;
	InitFunc init;

	GameHooks(ConfigureFunc configureHook, InitFunc initHook) :
		configure(std::move(configureHook)),
		init(std::move(initHook))
	{}
};

} // framework

#endif // FRAMEWORK_GAMEHOOKS_H
