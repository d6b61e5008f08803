#ifndef LEVELLOADER_H
#define LEVELLOADER_H

#include <string>

class ScriptFiles;

namespace draw
{
class Particles;
class Trajectories;
} // namespace draw

namespace frame
{
class FrameStep;
}

namespace lua
{
class LuaObject;
class LuaTable;
} // namespace lua

namespace physics
{
class PhysicsWorld;
}

/**
 * The scripts' levels: "loadLevel" reads the definition tables and a bundle
 * level file and empties the world for it; "saveLevel" writes the level the
 * editor built. Level names never leave their folder (a script error).
 * Main thread only.
 */
class LevelLoader
{
public:
	/** Over the game table and the parts a new level resets (all outlive it). */
	LevelLoader(lua::LuaObject& game, ScriptFiles& files, lua::LuaTable& definitions, physics::PhysicsWorld& physics,
		frame::FrameStep& frame, draw::Particles& particles, draw::Trajectories& trajectories);

	/**
	 * Loads the definition tables and the bundle level file name.lua (as
	 * "loadedObjects") and empties the world. A level file that fails, or
	 * whose "filename" names another file, is logged and not published.
	 */
	void loadLevel(const std::string& name);

	/** Saves the level of the "objects" table as plain table text in the documents folder "levels". */
	void saveLevel(const std::string& name);

private:
	lua::LuaObject& m_game;
	ScriptFiles& m_files;
	lua::LuaTable& m_definitions;
	physics::PhysicsWorld& m_physics;
	frame::FrameStep& m_frame;
	draw::Particles& m_particles;
	draw::Trajectories& m_trajectories;

	LevelLoader(const LevelLoader&) = delete;
	LevelLoader& operator=(const LevelLoader&) = delete;
};

#endif // LEVELLOADER_H
