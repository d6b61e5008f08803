#ifndef DRAW_THEME_H
#define DRAW_THEME_H

#include "draw/ScriptDrawing.h"
#include "draw/WorldView.h"

#include <game/Sprite.h>
#include <lang/Ptr.h>
#include <lua/LuaTable.h>
#include <math/float3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace game
{
class Resources;
}

namespace gr
{
class Context;
class RenderState2D;
}

namespace lua
{
class LuaState;
}

namespace draw
{

/** A free sprite on a theme layer: drawn by name, it can drift with its layer and spin. */
struct ThemeSpriteData
{
	/** The sprite of the name when it was set (drawing goes by name). */
	lang::Ptr<game::Sprite> sprite;
	float x = 0.0f;
	float y = 0.0f;
	float scaleX = 1.0f;
	float scaleY = 1.0f;
	/** Radians. */
	float rotation = 0.0f;
	/** Radians per second. */
	float rotationSpeed = 0.0f;
	bool mirrored = false;
	std::string id;
	std::string spriteName;
};

/** One horizontally tiled, parallax-scrolled strip of a theme. */
struct ThemeLayerData
{
	std::string name;
	std::string spriteName;
	/** Read for foreground layers only. */
	int spriteHeight = 0;
	int spriteWidth = 0;
	int spritePivotX = 0;
	/** Read for foreground layers only. */
	int spritePivotY = 0;
	/** Parallax factor p (entry 3). */
	float parallax = 1.0f;
	/** Scroll speed v in pixels per 1/60 s (entry 5). */
	float speed = 0.0f;
	/** Scale s (entry 4). */
	float scale = 1.0f;
	/** Scroll offset o. */
	float offset = 0.0f;
	std::vector<ThemeSpriteData> sprites;
};

/**
 * The level's theme: a sky colour, a ground colour, background layers
 * drawn behind the level objects and foreground layers in front of them,
 * each a sprite tiled across the screen with a parallax factor, a scale and
 * a scroll speed, and carrying free theme sprites. Layer numbers of the
 * scripts run over both lists: 0 .. B-1 background, B .. B+F-1 foreground.
 *
 * Numbers from scripts are checked: a layer number that names no layer is
 * a script error; a layer whose tile (sprite width times scale) or world
 * scale is not above 0 is not drawn (its tiling would never end), and at
 * most MAX_TILES tiles of a layer are drawn; a layer with parallax factor
 * 0 or a tile period that is no finite number does not scroll, and its
 * sprites do not drift; a theme sprite of scale 0 is not drawn.
 */
class Theme
{
public:
	/** Most tiles one layer draws in one call. */
	static const int MAX_TILES = 1024;

	/**
	 * definitions is the game's block table (its "themes" holds the themes);
	 * script errors are raised on state.
	 */
	Theme(gr::Context* context, game::Resources* resources, lua::LuaState* state, const lua::LuaTable& definitions);

	/**
	 * Script method setTheme(name): the sky and ground colours and both
	 * layer lists of themes[name]. A layer whose sprite is not loaded (width
	 * below 1) is a script error; the layers read before it stay.
	 */
	void setTheme(const std::string& name);

	/**
	 * Advances every layer's offset by speed x dt x 60, wrapped into one
	 * tile period (width x scale / parallax), when not editing and (physics
	 * runs or force), or when editing and force.
	 */
	void updateScrolling(const WorldView& view, float dt, bool force);

	/** The background layers and their sprites; the sprites drift while physics runs and nothing is edited. */
	void drawBackground(const WorldView& view);

	/** The ground fill below the first foreground layer, then the foreground layers and their sprites (no drift). */
	void drawForeground(const WorldView& view);

	/** One layer by number (B + F or more is reduced by B + F once) and its sprites, without moving anything. */
	void drawLayer(const WorldView& view, float number);

	// Script methods of the theme sprites (layer numbers over both lists)
	void createThemeSprite(const std::string& id, const std::string& sprite, float x, float y, float scaleX, float scaleY,
		float rotation, float layer, float rotationSpeed, bool mirrored);
	/** Removes the first sprite of the layer with that id; none: nothing. */
	void removeThemeSprite(const std::string& id, float layer);
	/** Sets position, scale and rotation of the first sprite of the layer with that id; none: nothing. */
	void modifyThemeSprite(const std::string& id, float x, float y, float scaleX, float scaleY, float rotation, float layer);
	/** Sets the sprite of the first sprite of the layer with that id; none: nothing. */
	void setThemeSprite(const std::string& id, const std::string& sprite, float layer);
	/** rotation += speed x dt for every theme sprite, kept in [0, 2 pi). */
	void rotateThemeSprites(float dt);

	/** The sky colour as the background colour 0xRRGGBB (channels clamped to 0..255). */
	uint32_t skyColour() const;

	const math::float3& skyColor() const { return m_skyColor; }
	const math::float3& groundColor() const { return m_groundColor; }
	const std::vector<ThemeLayerData>& backgroundLayers() const { return m_bgLayers; }
	const std::vector<ThemeLayerData>& foregroundLayers() const { return m_fgLayers; }

private:
	void readLayers(const lua::LuaTable& theme, const char* key, const std::string& themeName, bool foreground);
	/** The layer of a script number; a script error when it names none. */
	ThemeLayerData& layerAt(const char* method, float number);
	ThemeSpriteData* findSprite(ThemeLayerData& layer, const std::string& id);
	/** True when the layer's tiles can be laid out at this world scale. */
	static bool tileable(const ThemeLayerData& layer, float worldScale);
	/**
	 * Tiles from x0 = truncate(start) in steps of the sprite width up to the
	 * screen's right edge; the render state's scale and translation are set.
	 */
	void drawTiles(const ThemeLayerData& layer, float worldScale, float start, float translationX, float translationY);
	/** The parallax layer of the background and foreground lists (Tx scaled by the parallax factor). */
	void drawParallaxLayer(ThemeLayerData& layer, const WorldView& view, bool drift);
	void drawSprites(ThemeLayerData& layer, const WorldView& view, float parallax, bool drift);

	gr::Context* m_context;
	game::Resources* m_resources;
	lua::LuaState* m_state;
	lua::LuaTable m_definitions;
	/** Fills the ground. */
	ScriptDrawing m_rects;
	math::float3 m_skyColor;
	math::float3 m_groundColor;
	std::vector<ThemeLayerData> m_bgLayers;
	std::vector<ThemeLayerData> m_fgLayers;
};

} // draw

#endif // DRAW_THEME_H
