#ifndef FILES_SCRIPTSETTINGS_H
#define FILES_SCRIPTSETTINGS_H

namespace lua
{
class LuaTable;
}

namespace files
{

/**
 * A typed view of the scripts' persistent table "settings" (settings.lua)
 * in the game table, for every native reader of it. The scripts may replace
 * the table or leave it out at any time: each read looks it up anew, and a
 * table or field that is missing or of another type reads as the default.
 * Main thread only.
 */
class ScriptSettings
{
public:
	/** The view of the game table's "settings" (the game table outlives the view). */
	explicit ScriptSettings(const lua::LuaTable& game);

	// "audioEnabled" has two readers with two defaults: the player's switch
	// counts as on when the application becomes active, and as off for the
	// frame's restart of a stopped output.
	/** "audioEnabled" as the application's activation reads it: on unless it is the boolean false. */
	bool audioEnabledOnActivation() const;
	/** "audioEnabled" as each frame reads it to restart a stopped output: on only when it is the boolean true. */
	bool audioEnabledEachFrame() const;

	/** "volume" (the master volume the player chose) when it is a number, else 1. */
	float volume() const;
	/** Stores the volume; nothing without the table. */
	void setVolume(float volume);

	/**
	 * Sets "uniqueDeviceInfoCollected" true; true when it was not yet (the
	 * device facts go to analytics once). False without the table.
	 */
	bool collectUniqueDeviceInfo();

private:
	const lua::LuaTable& m_game;
	/** "audioEnabled" when it is a boolean, else otherwise. */
	bool audioEnabled(bool otherwise) const;
};

} // namespace files

#endif // FILES_SCRIPTSETTINGS_H
