#ifndef DRAW_DYNAMICASSETS_H
#define DRAW_DYNAMICASSETS_H

#include "draw/DynamicHandler.h"

#include <lang/Ptr.h>

#include <string>

namespace game
{
class Resources;
}

namespace lua
{
class LuaTable;
}

namespace draw
{

/**
 * The one dynamic asset handler a script may make ("createDynamicHandler"),
 * published as a field of the game table. Main thread only.
 */
class DynamicAssets
{
public:
	/** Over the game table (which outlives it) and the resources the handler loads into. */
	DynamicAssets(lua::LuaTable& game, game::Resources& resources);

	/**
	 * Makes the handler over the game table's "imagePath" and stores its table
	 * in the game table under name. A script error when a handler exists or
	 * the name already holds a value.
	 */
	void createDynamicHandler(const std::string& name);

	/** The handler; null until a script made it. */
	DynamicHandler* handler() const { return m_handler.get(); }

private:
	lua::LuaTable& m_game;
	game::Resources& m_resources;
	lang::Ptr<DynamicHandler> m_handler;

	DynamicAssets(const DynamicAssets&) = delete;
	DynamicAssets& operator=(const DynamicAssets&) = delete;
};

} // namespace draw

#endif // DRAW_DYNAMICASSETS_H
