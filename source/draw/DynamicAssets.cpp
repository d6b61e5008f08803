/*
 * Lets a script create a single DynamicHandler and publish it in the game table under a name the
 * script picks.
 */
#include "draw/DynamicAssets.h"

#include <lang/Format.h>
#include <lua/LuaTable.h>
#include <lua/ScriptError.h>

namespace draw
{

DynamicAssets::DynamicAssets(lua::LuaTable& game, game::Resources& resources) :
	m_game(game),
	m_resources(resources)
{
}

void DynamicAssets::createDynamicHandler(const std::string& name)
{
	if (m_handler)
		lua::scriptError(m_game.luaState(), lang::Format("Dynamic asset handler already initialized"));
	// Refusing an occupied name keeps the call from overwriting an existing game table value.
	if (!m_game.isNil(name))
		lua::scriptError(m_game.luaState(), lang::Format("createDynamicHandler: the game table already has a value \"{0}\"", name));
	m_handler = new DynamicHandler(*m_game.luaState(), m_resources, m_game.getString("imagePath"));
	m_game.setTable(name, *m_handler);
}

} // namespace draw
