/*
 * Keeps three lists of live sprite particles that scripts emit through the global "particles", and
 * ages, moves, culls and draws them each frame. Kinds come from particleTable.particles in the
 * game table through definition(), which builds each ParticleSystemData once and caches it by
 * name, and every particle holds a shared pointer to its kind. addParticles picks a list by layer,
 * applies the soft and hard limits and gives each particle random motion, scale and sprite.
 * updateParticles removes what expired or left the level and then moves the rest, and each draw
 * method writes one render state per particle and resets it to the identity afterwards.
 * setLevelLimits bounds both emission and culling of the game and level lists.
 */
#include "draw/Particles.h"

#include <game/Anchor.h>
#include <game/Resources.h>
#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <lua/LuaArguments.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <math/RandomUtil.h>

#include <algorithm>
#include <cmath>
#include <lua/ScriptError.h>

namespace draw
{

namespace
{

const float PI = 3.14159265f;

float randomUnit()
{
	return float(math::RandomUtil::random());
}

/** min + (max − min)·r for a new random r in [0, 1). */
float between(float min, float max)
{
	return min + (max - min) * randomUnit();
}

/** The angle with its rotation matrix. */
void setAngle(gr::RenderState2D& state, float angle)
{
	const float c = std::cos(angle);
	const float s = std::sin(angle);
	state.angle = angle;
	state.m00 = c;
	state.m01 = s;
	state.m10 = -s;
	state.m11 = c;
}

/** A particle shows when it has a sprite and a scale that it can be divided by. */
bool drawable(float scale, const ParticleData& particle)
{
	return scale != 0 && std::isfinite(scale) && !particle.spriteName.empty();
}

} // namespace

Particles::Particles(lua::LuaState* state, const lua::LuaTable& gameTable, game::Resources* resources) :
	lua::LuaObject(state),
	m_gameTable(gameTable),
	m_resources(resources),
	m_menuScale(1.0f),
	m_minX(0),
	m_maxX(0)
{
	// addParticles is registered as a raw Lua method and reads its own nine arguments from the
	// stack; the three clear methods are bound as plain calls with no arguments.
	registerLuaMethod("addParticles", this, &Particles::addParticlesLua);
	registerMethod("clearGameParticlesNative", this, &Particles::clearGameParticles);
	registerMethod("clearMenuParticlesNative", this, &Particles::clearMenuParticles);
	registerMethod("clearParticleCache", this, &Particles::clearParticleCache);
	state->globals().setTable("particles", *this);
}

Particles::~Particles()
{
}

int Particles::addParticlesLua(lua::LuaState* state)
{
	lua::LuaArguments args(state);
	// Argument positions follow the Lua signature name, count, x, y, width, height, angle, layer,
	// ignoreBounds.
	const std::string name = args.string(1);
	const float count = args.number(2);
	const float x = args.number(3);
	const float y = args.number(4);
	const float width = args.number(5);
	const float height = args.number(6);
	const float angle = args.number(7);
	const int layer = args.integer(8);
	const bool ignoreBounds = args.boolean(9);
	addParticles(name, count, x, y, width, height, angle, layer, ignoreBounds);
	return args.results();
}

std::shared_ptr<const ParticleSystemData> Particles::definition(const std::string& name)
{
	// A name that is already cached is returned without touching the Lua tables, so edits to the
	// table show only after clearParticleCache.
	auto cached = m_definitions.find(name);
	if (cached != m_definitions.end())
		return cached->second;

	// scriptError throws, so a missing table or kind caches nothing and the caller emits nothing.
	if (!m_gameTable.isTable("particleTable") || !m_gameTable.getTable("particleTable").isTable("particles"))
		lua::scriptError(luaState(), lang::Format("addParticles: no particle definitions (particleTable.particles) for \"{0}\"", name));
	const lua::LuaTable kinds = m_gameTable.getTable("particleTable").getTable("particles");
	if (!kinds.isTable(name))
		lua::scriptError(luaState(), lang::Format("addParticles: no particle definition \"{0}\" in particleTable.particles", name));

	auto kind = std::make_shared<const ParticleSystemData>(ParticleSystemData::fromTable(name, kinds.getTable(name)));
	m_definitions[name] = kind;
	return kind;
}

void Particles::addParticles(const std::string& name, float count, float x, float y, float width, float height, float angle,
	int layer, bool ignoreBounds)
{
	// NaN or infinity in any number ends the call before the kind is looked up or any list
	// changes.
	for (float value : {count, x, y, width, height, angle})
	{
		if (!std::isfinite(value))
			lua::scriptError(luaState(), lang::Format("addParticles: {0} particles of \"{1}\" at ({2}, {3}) size ({4}, {5}) angle {6}: the numbers must be finite", count, name, x, y, width, height, angle));
	}
	// This check comes before the limits, so it applies to kinds that ignore them too; a zero or
	// negative count passes and makes no particles.
	if (count > float(MAX_EMISSION))
		lua::scriptError(luaState(), lang::Format("addParticles: {0} particles of \"{1}\" are more than {2} at once", count, name, MAX_EMISSION));

	// The kind is resolved before the lifetime test below, so an undefined name is an error even
	// when nothing would be emitted.
	const std::shared_ptr<const ParticleSystemData> kind = definition(name);
	std::vector<ParticleData>& list =
		layer == MENU_LAYER ? m_menuParticles : (layer == LEVEL_LAYER ? m_levelParticles : m_gameParticles);

	// Worked numbers: with 30 in the list and count 20, 50 > 40 halves it to 10, and 40 stays
	// under 125. With 120 and count 20, the count halves to 10, and since 130 > 125 it is cut to
	// 5. With 125 or more the count becomes zero or less and the loop below never runs.
	if (!kind->ignoreLimits)
	{
		const float n = float(list.size());
		if (n + count > float(SOFT_LIMIT))
			count /= 2;
		if (n + count > float(HARD_LIMIT))
			count = float(HARD_LIMIT) - n;
	}
	// A kind that lives no time makes particles that are expired at birth.
	if (!(kind->lifeTime > 0))
		return;

	const float c = std::cos(angle);
	const float s = std::sin(angle);
	// The float comparison rounds a fractional count up: count 2.5 runs for i = 0, 1, 2 and makes
	// three particles.
	for (int i = 0; float(i) < count; ++i)
	{
		ParticleData particle;
		particle.layer = layer;
		// Level particles are split between drawing layers 1 and 2 at random, about half each.
		if (layer == LEVEL_LAYER && randomUnit() > 0.5f)
			particle.layer = 1;

		// The offset is uniform over the width × height area scaled by the kind's emit factors,
		// centred on the emission point.
		const float ex = (randomUnit() - 0.5f) * width * kind->emitAreaScaleX;
		const float ey = (randomUnit() - 0.5f) * height * kind->emitAreaScaleY;
		// The area offset is rotated by the emission angle, while the kind's offset is added along
		// the unrotated axes in half sizes.
		const float px = x + kind->offsetX * width * 0.5f + ex * c - ey * s;
		const float py = y + kind->offsetY * height * 0.5f + ex * s + ey * c;
		// Only x is tested against the level limits, and a skipped particle still uses up one pass
		// of the loop, so fewer than count particles are made.
		if (!ignoreBounds && (px < m_minX || px > m_maxX))
			continue;

		const float direction = between(kind->minAngleEmitter, kind->maxAngleEmitter);
		const float speed = between(kind->minVel, kind->maxVel);
		particle.definition = kind;
		particle.x = px;
		particle.y = py;
		// The direction and speed are drawn separately and turned into a velocity vector.
		particle.velocityX = speed * std::cos(direction);
		particle.velocityY = speed * std::sin(direction);
		particle.rotation = between(kind->minAngle, kind->maxAngle);
		particle.angularVelocity = between(kind->minAngleVel, kind->maxAngleVel);
		particle.startScale = between(kind->minScaleBegin, kind->maxScaleBegin);
		particle.endScale = between(kind->minScaleEnd, kind->maxScaleEnd);
		particle.scale = particle.startScale;
		particle.age = 0;
		particle.lifetime = kind->lifeTime;
		// Frame 1 matches the first sprite, which an animated kind starts on.
		particle.frame = 1;
		particle.animatedByLifetime = kind->animatedByLifetime;

		const size_t sprites = kind->sprites.size();
		if (sprites > 0)
		{
			if (kind->animatedByLifetime)
				particle.spriteName = kind->sprites.front();
			else
				particle.spriteName = kind->sprites[std::min(sprites - 1, size_t(math::RandomUtil::random() * double(sprites)))];
		}
		list.push_back(std::move(particle));
	}
}

void Particles::clearGameParticles()
{
	m_gameParticles.clear();
	m_levelParticles.clear();
}

void Particles::clearMenuParticles()
{
	m_menuParticles.clear();
}

void Particles::clearParticleCache()
{
	// Live particles hold their own shared pointers, but these lists are emptied first, so no
	// particle outlives the cache clear.
	clearGameParticles();
	clearMenuParticles();
	m_definitions.clear();
}

void Particles::updateGameParticles(float dt, gr::Context* context)
{
	// The level list is updated as a game list, so it is culled by y and by the level limits too.
	updateParticles(m_gameParticles, dt, true, context);
	updateParticles(m_levelParticles, dt, true, context);
}

void Particles::updateMenuParticles(float dt, gr::Context* context)
{
	updateParticles(m_menuParticles, dt, false, context);
}

void Particles::updateParticles(std::vector<ParticleData>& list, float dt, bool gameList, gr::Context* context)
{
	// Menu particles move in screen pixels scaled to a 768-pixel-high reference; e.g. a height of
	// 1536 makes k = 2.
	const float k = gameList ? 1.0f : float(context->height()) / 768.0f;
	// Ages are advanced before the cull, so a particle is removed in the same update in which its
	// age passes its lifetime.
	for (ParticleData& particle : list)
		particle.age += dt;

	const float minX = m_minX;
	const float maxX = m_maxX;
	list.erase(std::remove_if(list.begin(), list.end(),
				   [gameList, minX, maxX](const ParticleData& p) {
					   // The negated test also removes a NaN lifetime; what survives has lifetime
					   // > 0, which makes the division by lifetime below safe.
					   if (!(p.lifetime > 0) || p.lifetime < p.age)
						   return true;
					   // Game and level particles also leave when y rises above 0 or x leaves
					   // [minX, maxX].
					   return gameList && (p.y > 0 || p.x < minX || p.x > maxX);
				   }),
		list.end());

	for (ParticleData& particle : list)
	{
		const ParticleSystemData& kind = *particle.definition;
		// Velocity takes gravity before the position moves, so the position uses the updated
		// velocity.
		particle.velocityX += kind.gravityX * dt;
		particle.velocityY += kind.gravityY * dt;
		particle.x += particle.velocityX * dt * k;
		particle.y += particle.velocityY * dt * k;
		particle.rotation += particle.angularVelocity * dt;

		const float t = particle.age / particle.lifetime;
		const float range = particle.endScale - particle.startScale;
		// The sine form goes from startScale to endScale at mid-life and back to startScale when
		// the lifetime ends; the other form is linear.
		particle.scale = kind.scaleBackAndForth ? particle.startScale + range * std::sin(PI * particle.age / particle.lifetime)
												: particle.startScale + range * t;

		const int sprites = int(kind.sprites.size());
		if (particle.animatedByLifetime && sprites > 0)
		{
			// Frame is ceil(sprites × t) kept in 1..sprites; e.g. 4 sprites at t = 0.3 give
			// ceil(1.2) = 2, which shows sprites[1].
			const int frame = std::max(1, std::min(sprites, int(std::ceil(float(sprites) * t))));
			// The sprite name is only reassigned when the frame changes.
			if (frame != particle.frame)
			{
				particle.spriteName = kind.sprites[size_t(frame - 1)];
				particle.frame = frame;
			}
		}
	}
}

void Particles::drawSprite(gr::Context* context, const ParticleData& particle, float x, float y)
{
	gr::RenderState2D& state = context->getRenderState2D();
	setAngle(state, particle.rotation);
	// The pivot comes from the sprite's own data, so rotation turns the sprite about that point.
	state.pivotX = float(m_resources->getSpritePivotX(particle.spriteName));
	state.pivotY = float(m_resources->getSpritePivotY(particle.spriteName));
	m_resources->drawSprite(particle.spriteName, x, y, game::Anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT));
}

void Particles::drawParticles(const std::vector<ParticleData>& list, gr::Context* context, int layer, const View& view)
{
	gr::RenderState2D& state = context->getRenderState2D();
	for (const ParticleData& particle : list)
	{
		const float c = particle.scale;
		// Particles of other layers and ones that cannot be drawn are skipped; drawable() has
		// ruled out a zero or non-finite c before any division below.
		if (particle.layer != layer || !drawable(c, particle))
			continue;
		state.x = -view.left / c;
		state.y = -view.top / c;
		// The layer number multiplies the size, so layer 2 particles draw at twice the size of
		// layer 1.
		state.scaleX = c * view.worldScale * float(layer);
		state.scaleY = state.scaleX;
		drawSprite(context, particle, particle.x / c, particle.y / c);
	}
	// Each particle overwrote translation, scale, rotation and pivot, so the state is put back to
	// the identity for later drawing.
	state = gr::RenderState2D();
}

void Particles::draw(gr::Context* context, const View& view)
{
	// Game particles are drawn only with layer 1; they are emitted with whatever layer value the
	// script passed.
	drawParticles(m_gameParticles, context, 1, view);
}

void Particles::drawLevelParticles(gr::Context* context, int layer, const View& view)
{
	drawParticles(m_levelParticles, context, layer, view);
}

void Particles::drawMenuParticles(gr::Context* context)
{
	gr::RenderState2D& state = context->getRenderState2D();
	for (const ParticleData& particle : m_menuParticles)
	{
		// The menu scale multiplies every particle's own scale; the translation is not written
		// here.
		const float c = particle.scale * m_menuScale;
		if (!drawable(c, particle))
			continue;
		state.scaleX = c;
		state.scaleY = c;
		drawSprite(context, particle, particle.x / c, particle.y / c);
	}
	state = gr::RenderState2D();
}

void Particles::setMenuScale(float scale)
{
	// The negated range test also rejects NaN.
	if (!(scale > 0 && scale < 100.0f))
		lua::scriptError(luaState(), lang::Format("setMenuParticlesScale: the scale {0} is not between 0 and 100", scale));
	m_menuScale = scale;
}

void Particles::setLevelLimits(float minX, float maxX)
{
	// No order between minX and maxX is enforced here.
	m_minX = minX;
	m_maxX = maxX;
}

} // draw
