/*
 * Holds the current level theme and draws it: sky and ground colours, background and foreground
 * parallax layers of tiled sprites, and script-placed sprites on those layers. setTheme rebuilds
 * both layer lists from the definitions table and must run before the draw methods have anything
 * to draw. updateScrolling advances each layer's offset, and drawBackground, drawForeground and
 * drawLayer tile the layers through the context's render state while drawSprites places the
 * layer's own sprites. Layers are addressed by one index running over the background layers first
 * and then the foreground ones, which layerAt checks for every sprite method.
 */
#include "draw/Theme.h"

#include "draw/RenderStates.h"

#include <game/Anchor.h>
#include <game/Resources.h>
#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <lang/Math.h>

#include <cmath>
#include <cstdint>
#include <lua/ScriptError.h>

namespace draw
{

namespace
{

/** The numbers "r", "g", "b" of the table field key (0 for what is missing). */
math::float3 readColour(const lua::LuaTable& theme, const char* key)
{
	// A missing or non-table field gives black; a missing channel reads as 0 through getNumber.
	if (!theme.isTable(key))
		return math::float3(0.0f, 0.0f, 0.0f);
	const lua::LuaTable colour = theme.getTable(key);
	return math::float3(colour.getNumber("r"), colour.getNumber("g"), colour.getNumber("b"));
}

const game::Anchor PIVOT_ANCHOR(game::Anchor::VPIVOT, game::Anchor::HPIVOT);

bool positiveFinite(float value)
{
	return value > 0.0f && std::isfinite(value);
}

} // namespace

Theme::Theme(gr::Context* context, game::Resources* resources, lua::LuaState* state, const lua::LuaTable& definitions) :
	m_context(context),
	m_resources(resources),
	m_state(state),
	m_definitions(definitions),
	m_rects(context, resources),
	m_skyColor(0.0f, 0.0f, 0.0f),
	m_groundColor(0.0f, 0.0f, 0.0f)
{
}

void Theme::setTheme(const std::string& name)
{
	// An unknown theme name or a missing "themes" leaves this table empty: black colours and no
	// layers.
	lua::LuaTable theme(m_state);
	if (m_definitions.isTable("themes"))
	{
		const lua::LuaTable themes = m_definitions.getTable("themes");
		if (themes.isTable(name))
			theme = themes.getTable(name);
	}
	m_skyColor = readColour(theme, "skyColor");
	m_groundColor = readColour(theme, "groundColor");
	// Both lists are emptied before reading, so after a scriptError in readLayers only the layers
	// read before the bad one are left.
	m_bgLayers.clear();
	m_fgLayers.clear();
	readLayers(theme, "bgLayers", name, false);
	readLayers(theme, "fgLayers", name, true);
}

void Theme::readLayers(const lua::LuaTable& theme, const char* key, const std::string& themeName, bool foreground)
{
	if (!theme.isTable(key))
		return;
	const lua::LuaTable layers = theme.getTable(key);
	std::vector<ThemeLayerData>& list = foreground ? m_fgLayers : m_bgLayers;
	// Entries are read in order from 1 up to the first one that is not a table.
	for (int i = 1; layers.isTable(i); ++i)
	{
		const lua::LuaTable entry = layers.getTable(i);
		ThemeLayerData layer;
		layer.name = entry.getString(1);
		layer.spriteName = entry.getString(2);
		layer.spriteWidth = m_resources->getSpriteWidth(layer.spriteName);
		layer.spritePivotX = m_resources->getSpritePivotX(layer.spriteName);
		// Only foreground layers read the height and vertical pivot, which drawForeground uses to
		// place the ground.
		if (foreground)
		{
			layer.spriteHeight = m_resources->getSpriteHeight(layer.spriteName);
			layer.spritePivotY = m_resources->getSpritePivotY(layer.spriteName);
		}
		// Positional fields 3 to 5 default to parallax 1, scale 1 and speed 0.
		layer.parallax = entry.isNumber(3) ? entry.getNumber(3) : 1.0f;
		layer.scale = entry.isNumber(4) ? entry.getNumber(4) : 1.0f;
		layer.speed = entry.isNumber(5) ? entry.getNumber(5) : 0.0f;
		if (layer.spriteWidth < 1)
		{
			lua::scriptError(m_state, lang::Format("setTheme: the sprite \"{0}\" of layer {1} of {2} of theme \"{3}\" is not loaded (sw > 0)", layer.spriteName, i, key, themeName));
		}
		list.push_back(layer);
	}
}

void Theme::updateScrolling(const WorldView& view, float dt, bool force)
{
	// While editing only force scrolls; otherwise running physics or force does.
	const bool advance = view.editing ? force : (view.physicsEnabled || force);
	if (!advance)
		return;
	for (std::vector<ThemeLayerData>* list : {&m_bgLayers, &m_fgLayers})
	{
		for (ThemeLayerData& layer : *list)
		{
			// Example: a width of 256 at scale 0.5 and parallax 2 gives a period of 64; a zero
			// parallax or a non-finite or zero period skips the layer.
			const float period = float(layer.spriteWidth) * layer.scale / layer.parallax;
			if (layer.parallax == 0.0f || !std::isfinite(period) || period == 0.0f)
				continue;
			// Speed is per 1/60 s, hence dt × 60; the fmod keeps the offset within one period and
			// keeps its sign.
			layer.offset = layer.offset + layer.speed * dt * 60.0f;
			if (layer.offset != 0.0f)
				layer.offset = float(std::fmod(double(layer.offset), double(period)));
		}
	}
}

uint32_t Theme::skyColour() const
{
	// Plain 0x00RRGGBB with no alpha byte.
	return channel(m_skyColor.x) << 16 | channel(m_skyColor.y) << 8 | channel(m_skyColor.z);
}

bool Theme::tileable(const ThemeLayerData& layer, float worldScale)
{
	return layer.spriteWidth > 0 && positiveFinite(layer.scale) && positiveFinite(worldScale) &&
		positiveFinite(float(layer.spriteWidth) * layer.scale);
}

void Theme::drawTiles(const ThemeLayerData& layer, float worldScale, float start, float translationX, float translationY)
{
	gr::RenderState2D& s = m_context->getRenderState2D();
	const float s2 = layer.scale;
	s.scaleX = worldScale * s2;
	s.scaleY = worldScale * s2;
	s.x = translationX;
	s.y = translationY;
	// The loop covers the screen width in the layer's scaled units plus the pivot, so the last
	// tile reaches the right edge.
	const float end = (float(m_context->width()) / s2) / worldScale + float(layer.spritePivotX);
	const int width = layer.spriteWidth;
	int x = truncate(start);
	for (int tiles = 0; float(x) < end && tiles < MAX_TILES; ++tiles)
	{
		m_resources->drawSprite(layer.spriteName, float(x), 0.0f, PIVOT_ANCHOR);
		// Stops before x + width would overflow an int; MAX_TILES also bounds the count.
		if (x > INT32_MAX - width)
			break;
		x += width;
	}
}

void Theme::drawParallaxLayer(ThemeLayerData& layer, const WorldView& view, bool drift)
{
	const float w = view.worldScale;
	if (tileable(layer, w))
	{
		const float tile = float(layer.spriteWidth) * layer.scale;
		// Example: a tile of 200 at scale 1, topLeftX 450, parallax 1 and offset 0 give a = 50 and
		// start = −250, one tile left of the phase so the left edge is covered.
		const float a = std::fmod((view.topLeftX + layer.offset) * layer.parallax, tile);
		const float start = -(tile + a) / layer.scale;
		// drawTiles truncates start, so its fractional part goes into the translation instead.
		drawTiles(layer, w, start, start - float(truncate(start)), -view.topLeftY / layer.scale);
	}
	drawSprites(layer, view, layer.parallax, drift);
}

void Theme::drawSprites(ThemeLayerData& layer, const WorldView& view, float parallax, bool drift)
{
	if (layer.sprites.empty())
		return;
	gr::RenderState2D& s = m_context->getRenderState2D();
	const float w = view.worldScale;
	const float p = view.simulationScale;
	s.scaleX = w;
	s.scaleY = w;
	// Drifting only happens in the background pass while physics runs outside the editor, with a
	// non-zero parallax and a positive, finite simulation scale.
	const bool drifting = drift && !view.editing && view.physicsEnabled && layer.parallax != 0.0f && positiveFinite(p);
	for (ThemeSpriteData& sprite : layer.sprites)
	{
		const float m = sprite.mirrored ? -1.0f : 1.0f;
		if (drifting)
		{
			// A drifting sprite moves left each draw and jumps three sprite widths right once it
			// passes one width left of zero.
			sprite.x = sprite.x - (layer.speed / p) * layer.parallax;
			if (sprite.x < -(float(layer.spriteWidth) / p) * layer.scale)
				sprite.x = sprite.x + (3.0f * float(layer.spriteWidth) / p) * layer.scale;
		}
		// A zero scale would divide by zero below, so the sprite is skipped, though drift has
		// already moved it.
		if (sprite.scaleX == 0.0f || sprite.scaleY == 0.0f)
			continue;
		// Mirroring negates the x scale, the x position and the rotation together.
		s.scaleX = m * w * sprite.scaleX;
		s.scaleY = w * sprite.scaleY;
		s.x = -(m * view.topLeftX) * parallax / sprite.scaleX;
		s.y = -view.topLeftY / sprite.scaleY;
		s.pivotX = float(m_resources->getSpritePivotX(sprite.spriteName));
		s.pivotY = float(m_resources->getSpritePivotY(sprite.spriteName));
		setAngle(s, m * sprite.rotation);
		m_resources->drawSprite(sprite.spriteName, m * sprite.x * p / sprite.scaleX, sprite.y * p / sprite.scaleY, PIVOT_ANCHOR);
	}
}

void Theme::drawBackground(const WorldView& view)
{
	gr::RenderState2D& s = m_context->getRenderState2D();
	s.x = -view.topLeftX;
	s.y = -view.topLeftY;
	// Background drawing starts from a translation by the view's corner and no rotation.
	resetRotation(s);
	for (ThemeLayerData& layer : m_bgLayers)
		drawParallaxLayer(layer, view, true);
}

void Theme::drawForeground(const WorldView& view)
{
	float groundTop = 0.0f;
	if (!m_fgLayers.empty())
	{
		const ThemeLayerData& first = m_fgLayers.front();
		// The ground starts at the first foreground layer's foot: its height below the pivot times
		// its scale.
		groundTop = float(first.spriteHeight - first.spritePivotY) * first.scale;
	}
	const int y0 = truncate(-(view.topLeftY - groundTop) * view.worldScale);

	// The ground from the first layer's foot down, in screen pixels (identity render state).
	m_rects.drawRect(m_groundColor.x / 255.0f, m_groundColor.y / 255.0f, m_groundColor.z / 255.0f, 1.0f, 0.0f, float(y0),
		float(m_context->width()), float(m_context->height() + 1), false);

	for (ThemeLayerData& layer : m_fgLayers)
		drawParallaxLayer(layer, view, false);
}

void Theme::drawLayer(const WorldView& view, float number)
{
	resetRotation(m_context->getRenderState2D());
	const int count = int(m_bgLayers.size() + m_fgLayers.size());
	float reduced = number;
	// A number past the layer count is reduced once by the count; e.g. with 5 layers 7 becomes 2.
	if (truncate(number) >= count)
		reduced = float(truncate(number) - count);
	// The layer is a copy, so the offset change below and any drift leave the stored layer
	// untouched.
	ThemeLayerData layer = layerAt("drawLayer", reduced);

	const float w = view.worldScale;
	if (tileable(layer, w))
	{
		const float tile = float(layer.spriteWidth) * layer.scale;
		if (layer.offset != 0.0f)
			layer.offset = std::fmod(layer.offset, tile);
		const float a = std::fmod(view.topLeftX + layer.offset, tile);
		const float start = -(tile + a) / layer.scale;
		drawTiles(layer, w, start, 0.0f, -view.topLeftY / layer.scale);
	}
	drawSprites(layer, view, 1.0f, false);
}

ThemeLayerData& Theme::layerAt(const char* method, float number)
{
	const int n = truncate(number);
	const int background = int(m_bgLayers.size());
	const int count = background + int(m_fgLayers.size());
	// truncate gives 0 for NaN, so the finiteness test is needed to reject it.
	if (!std::isfinite(number) || n < 0 || n >= count)
	{
		lua::scriptError(m_state, lang::Format("{0}: layer {1} is not a layer of the theme ({2} background and {3} foreground layers)", method, double(number), background, count - background));
	}
	// Example: with 3 background and 2 foreground layers, index 4 is the second foreground layer.
	return n < background ? m_bgLayers[size_t(n)] : m_fgLayers[size_t(n - background)];
}

ThemeSpriteData* Theme::findSprite(ThemeLayerData& layer, const std::string& id)
{
	// The first sprite with the id wins; ids are not required to be unique.
	for (ThemeSpriteData& sprite : layer.sprites)
	{
		if (sprite.id == id)
			return &sprite;
	}
	return nullptr;
}

void Theme::createThemeSprite(const std::string& id, const std::string& sprite, float x, float y, float scaleX, float scaleY,
	float rotation, float layer, float rotationSpeed, bool mirrored)
{
	ThemeLayerData& target = layerAt("createThemeSprite", layer);
	ThemeSpriteData data;
	data.sprite = m_resources->getSprite(sprite);
	data.x = x;
	data.y = y;
	data.scaleX = scaleX;
	data.scaleY = scaleY;
	data.rotation = rotation;
	data.rotationSpeed = rotationSpeed;
	data.mirrored = mirrored;
	data.id = id;
	data.spriteName = sprite;
	// No id check: a repeated id adds another sprite, and modify, set and remove reach only the
	// first.
	target.sprites.push_back(data);
}

void Theme::removeThemeSprite(const std::string& id, float layer)
{
	ThemeLayerData& target = layerAt("removeThemeSprite", layer);
	for (auto it = target.sprites.begin(); it != target.sprites.end(); ++it)
	{
		if (it->id == id)
		{
			target.sprites.erase(it);
			return;
		}
	}
}

void Theme::modifyThemeSprite(const std::string& id, float x, float y, float scaleX, float scaleY, float rotation, float layer)
{
	ThemeSpriteData* sprite = findSprite(layerAt("modifyThemeSprite", layer), id);
	// An unknown id changes nothing; rotation speed and mirroring are not changed here.
	if (!sprite)
		return;
	sprite->x = x;
	sprite->y = y;
	sprite->scaleX = scaleX;
	sprite->scaleY = scaleY;
	sprite->rotation = rotation;
}

void Theme::setThemeSprite(const std::string& id, const std::string& spriteName, float layer)
{
	ThemeSpriteData* sprite = findSprite(layerAt("setThemeSprite", layer), id);
	if (!sprite)
		return;
	sprite->sprite = m_resources->getSprite(spriteName);
	sprite->spriteName = spriteName;
}

void Theme::rotateThemeSprites(float dt)
{
	const float turn = lang::Math::PI + lang::Math::PI;
	for (std::vector<ThemeLayerData>* list : {&m_bgLayers, &m_fgLayers})
	{
		for (ThemeLayerData& layer : *list)
		{
			for (ThemeSpriteData& sprite : layer.sprites)
			{
				// The rotation is kept in [0, 2π): fmod can leave a negative value, which one turn
				// brings back into range.
				sprite.rotation = std::fmod(sprite.rotation + sprite.rotationSpeed * dt, turn);
				if (sprite.rotation < 0.0f)
					sprite.rotation += turn;
				// A tiny negative remainder plus one turn rounds to the turn itself.
				if (!(sprite.rotation < turn))
					sprite.rotation = 0.0f;
			}
		}
	}
}

} // draw
