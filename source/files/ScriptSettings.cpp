/*
 * Reads and writes fields of the scripts' "settings" table inside the game table. Each call looks
 * the table up again. Readers fall back to their default when the table or field is missing or has
 * another type. Writers change nothing when the table is missing.
 */
#include "files/ScriptSettings.h"

#include <lua/LuaTable.h>

namespace files
{

namespace
{

const char* const TABLE = "settings";

} // namespace

ScriptSettings::ScriptSettings(const lua::LuaTable& game) :
	m_game(game)
{
}

bool ScriptSettings::audioEnabled(bool otherwise) const
{
	if (!m_game.isTable(TABLE))
		return otherwise;
	const lua::LuaTable settings = m_game.getTable(TABLE);
	return settings.isBoolean("audioEnabled") ? settings.getBoolean("audioEnabled") : otherwise;
}

bool ScriptSettings::audioEnabledOnActivation() const
{
	return audioEnabled(true);
}

bool ScriptSettings::audioEnabledEachFrame() const
{
	return audioEnabled(false);
}

float ScriptSettings::volume() const
{
	if (!m_game.isTable(TABLE))
		return 1.0f;
	const lua::LuaTable settings = m_game.getTable(TABLE);
	return settings.isNumber("volume") ? settings.getNumber("volume") : 1.0f;
}

void ScriptSettings::setVolume(float volume)
{
	if (m_game.isTable(TABLE))
		m_game.getTable(TABLE).setNumber("volume", volume);
}

bool ScriptSettings::collectUniqueDeviceInfo()
{
	if (!m_game.isTable(TABLE))
		return false;
	lua::LuaTable settings = m_game.getTable(TABLE);
	// A field that is absent or not a boolean counts as not yet collected. So on a fresh table the
	// first call returns true and every later call returns false.
	if (settings.isBoolean("uniqueDeviceInfoCollected") && settings.getBoolean("uniqueDeviceInfoCollected"))
		return false;
	settings.setBoolean("uniqueDeviceInfoCollected", true);
	return true;
}

} // namespace files
