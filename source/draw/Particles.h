#ifndef DRAW_PARTICLES_H
#define DRAW_PARTICLES_H

#include "draw/ParticleSystemData.h"

#include <lua/LuaObject.h>
#include <lua/LuaTable.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace game
{
class Resources;
}

namespace gr
{
class Context;
}

namespace lua
{
class LuaState;
}

namespace draw
{

/** One live particle. */
class ParticleData
{
public:
	/** Its kind (shared with the definition cache, which may drop it first). */
	std::shared_ptr<const ParticleSystemData> definition;
	/** Empty for a kind without sprites: such a particle draws nothing. */
	std::string spriteName;
	float x = 0;
	float y = 0;
	float velocityX = 0;
	float velocityY = 0;
	/** Radians. */
	float rotation = 0;
	float angularVelocity = 0;
	float startScale = 0;
	float endScale = 0;
	float scale = 0;
	/** Seconds. */
	float age = 0;
	float lifetime = 0;
	/** 1-based index of the sprite shown by a kind animated over its lifetime. */
	int frame = 1;
	/** Which drawing pass draws it: 1 for game particles, 1 or 2 for level particles. */
	int layer = 0;
	bool animatedByLifetime = false;
};

/**
 * The game's sprite particles: dust, feathers, debris and sparkles that the
 * scripts emit at a place and that move with their own gravity, spin, scale
 * over their lifetime and are drawn as sprites by name.
 *
 * Three lists: game particles (drawn with the level objects, in world
 * pixels), level particles (drawn by layer where the scripts choose) and
 * menu particles (screen pixels). Kinds are read from the game table's
 * particleTable.particles on first use and cached until "clearParticleCache".
 *
 * Published as the script global "particles" with the methods
 * "addParticles", "clearGameParticlesNative", "clearMenuParticlesNative" and
 * "clearParticleCache". Misuse from a script (a kind that is not defined,
 * numbers that are not finite, a menu scale outside (0, 100)) is a script
 * error with the call stack; nothing changes then.
 *
 * Main thread only.
 */
class Particles : public lua::LuaObject
{
public:
	/** Layer argument of an emission that selects the menu list. */
	static const int MENU_LAYER = 0;
	/** Layer argument of an emission that selects the level list. */
	static const int LEVEL_LAYER = 2;
	/** Emissions into a list already holding more than this many are halved. */
	static const int SOFT_LIMIT = 40;
	/** Emissions are cut so that a list holds at most this many. */
	static const int HARD_LIMIT = 125;
	/** Largest count one emission may ask for (limits or not). */
	static const int MAX_EMISSION = 100000;

	/** The camera through which game and level particles are drawn. */
	struct View
	{
		float worldScale;
		/** The world position drawn at the screen's top-left corner. */
		float left;
		float top;
	};

	/**
	 * Publishes the object as the global "particles". Definitions are read
	 * from gameTable (the game object's table).
	 */
	Particles(lua::LuaState* state, const lua::LuaTable& gameTable, game::Resources* resources);
	~Particles() override;

	/**
	 * Emits count particles of the kind (Lua: name, count, x, y, width,
	 * height, angle, layer, ignoreBounds): layer 0 into the menu list, 2 into
	 * the level list (half of them on layer 1), any other into the game list.
	 * Unless the kind ignores the limits, a list of n particles takes half
	 * the count when n + count > 40 and at most 125 − n.
	 * @exception lua::LuaException for a kind that is not defined, a number that is not finite or a count above MAX_EMISSION.
	 */
	void addParticles(const std::string& name, float count, float x, float y, float width, float height, float angle,
		int layer, bool ignoreBounds);

	/** Empties the game and the level lists. */
	void clearGameParticles();
	/** Empties the menu list. */
	void clearMenuParticles();
	/** Empties all three lists and the definition cache (kinds are read again on their next use). */
	void clearParticleCache();

	/** Ages, moves and removes the game and the level particles (dt in seconds). */
	void updateGameParticles(float dt, gr::Context* context);
	/** The same for the menu particles, which move in screen pixels scaled by the height over 768. */
	void updateMenuParticles(float dt, gr::Context* context);

	/** Draws the game particles of layer 1 through the view; the render state is then the identity. */
	void draw(gr::Context* context, const View& view);
	/** Draws the level particles of one layer (drawn at layer times the size); the render state is then the identity. */
	void drawLevelParticles(gr::Context* context, int layer, const View& view);
	/** Draws the menu particles at their scale times the menu scale; the render state is then the identity. */
	void drawMenuParticles(gr::Context* context);

	/**
	 * The menu particles' size factor.
	 * @exception lua::LuaException unless 0 < scale < 100.
	 */
	void setMenuScale(float scale);
	float getMenuScale() const { return m_menuScale; }

	/** Game particles outside [minX, maxX] are not made and leave at the next update. */
	void setLevelLimits(float minX, float maxX);

	const std::vector<ParticleData>& gameParticles() const { return m_gameParticles; }
	const std::vector<ParticleData>& levelParticles() const { return m_levelParticles; }
	const std::vector<ParticleData>& menuParticles() const { return m_menuParticles; }

private:
	/** The script method "addParticles": checks its nine arguments. */
	int addParticlesLua(lua::LuaState* state);

	/** The cached kind, read from the game table on first use. */
	std::shared_ptr<const ParticleSystemData> definition(const std::string& name);

	void updateParticles(std::vector<ParticleData>& list, float dt, bool gameList, gr::Context* context);
	void drawParticles(const std::vector<ParticleData>& list, gr::Context* context, int layer, const View& view);
	/** Draws one particle's sprite at (x, y) with the pivot anchors, turned by its rotation. */
	void drawSprite(gr::Context* context, const ParticleData& particle, float x, float y);


	lua::LuaTable m_gameTable;
	game::Resources* m_resources;
	float m_menuScale;
	float m_minX;
	float m_maxX;
	std::vector<ParticleData> m_gameParticles;
	std::vector<ParticleData> m_levelParticles;
	std::vector<ParticleData> m_menuParticles;
	std::map<std::string, std::shared_ptr<const ParticleSystemData>> m_definitions;
};

} // draw

#endif // DRAW_PARTICLES_H
