/*
 * Draws the physics world's objects group by z order, setting the context's 2D render state for
 * each object and then either adding it to the masked batch (objects with a material texture) or
 * drawing its sprite or composite at once. drawCompoOrNormalSprite holds the scale, mirroring and
 * position arithmetic; setSprite and setTexture change what an object draws with, from the
 * resource manager.
 */
#include "draw/ObjectDrawer.h"

#include "draw/MaskedImage.h"
#include "draw/RenderStates.h"
#include "draw/Trajectories.h"
#include "physics/ObjectRecords.h"
#include "physics/PhysicsWorld.h"

#include <game/CompoSprite.h>
#include <game/CompoSpriteSet.h>
#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <gr/Context.h>
#include <gr/Image.h>
#include <gr/RenderState2D.h>
#include <lang/log.h>
#include <lua/ScriptError.h>

namespace draw
{

namespace
{

const char* const TAG = "ObjectDrawer";

const game::Anchor PIVOT_ANCHOR(game::Anchor::VPIVOT, game::Anchor::HPIVOT);

// Clearing the lowest set bit leaves 0 only for a single bit: 256 & 255 is 0, while 320 & 319 is
// 256; n > 0 excludes 0.
bool powerOfTwo(int n)
{
	return n > 0 && (n & (n - 1)) == 0;
}

} // namespace

ObjectDrawer::ObjectDrawer(gr::Context* context, game::Resources* resources, physics::PhysicsWorld& world,
	Trajectories& trajectories, MaskedImage& masked) :
	m_context(context),
	m_resources(resources),
	m_world(world),
	m_trajectories(trajectories),
	m_masked(masked)
{
}

void ObjectDrawer::drawGame(const WorldView& view)
{
	gr::RenderState2D& s = m_context->getRenderState2D();
	bool trajectoriesDrawn = false;
	for (const auto& group : m_world.zOrderObjects())
	{
		bool masked = false;
		for (const std::string& name : group.second)
		{
			// Origin and scale are set again for every object because drawCompoOrNormalSprite
			// leaves them scaled and mirrored for the one before.
			s.x = -view.topLeftX;
			s.y = -view.topLeftY;
			s.scaleX = view.worldScale;
			s.scaleY = view.worldScale;
			const physics::RenderObjectData* object = m_world.findObject(name);
			if (!object)
				continue;
			// trajectoriesDrawn keeps the trajectories to one drawing a frame, under the first
			// controllable or marked object and above all drawn before it.
			if (!trajectoriesDrawn && (object->controllable || object->markedFlag))
			{
				resetRotation(s);
				m_trajectories.draw(*m_resources);
				trajectoriesDrawn = true;
			}
			setAngle(s, object->drawAngle);
			if (object->isCompoSprite && object->compoSprite)
			{
				// The pivot is set here because the masked batch's add reads it from the render
				// state.
				s.pivotX = float(object->compoSprite->getPivotX());
				s.pivotY = float(object->compoSprite->getPivotY());
			}
			else if (!object->isCompoSprite && object->sprite)
			{
				s.pivotX = float(object->sprite->getPivotX());
				s.pivotY = float(object->sprite->getPivotY());
			}
			if (object->texture && !object->isCompoSprite)
			{
				m_masked.add(PIXELS_PER_UNIT * object->drawX, PIXELS_PER_UNIT * object->drawY, object->texture.get(),
					object->sprite.get());
				masked = true;
			}
			else
			{
				drawCompoOrNormalSprite(*object, view, false);
			}
		}
		// The masked batch is drawn after the whole z-order group, so masked objects cover the
		// plain ones of the same group.
		if (masked)
			m_masked.render();
	}
}

void ObjectDrawer::drawCompoOrNormalSprite(const physics::RenderObjectData& object, const WorldView& view, bool ignoreScale)
{
	gr::RenderState2D& s = m_context->getRenderState2D();
	const float sx = ignoreScale ? 1.0f : object.drawScale[0];
	const float sy = ignoreScale ? 1.0f : object.drawScale[1];
	// A zero scale would divide by zero below, so such objects are skipped.
	if (sx == 0.0f || sy == 0.0f)
		return;
	const float m = object.mirrored ? -1.0f : 1.0f;
	if (object.mirrored)
		setAngle(s, -object.drawAngle);
	if (object.upright)
		resetRotation(s);
	const float w = view.worldScale;
	s.scaleX = m * w * sx;
	s.scaleY = w * sy;
	// Origin and position are divided by the scale and multiplied by the mirror sign, which the
	// state's scale multiplies back: with w = 1, sx = 2, drawX = 10, topLeftX = 50, the screen x
	// is 2 * (100 - 25) = 150 = 20 * 10 - 50, the same whether mirrored or not.
	s.x = -m * view.topLeftX / sx;
	s.y = -view.topLeftY / sy;
	const float x = m * PIXELS_PER_UNIT * object.drawX / sx;
	const float y = PIXELS_PER_UNIT * object.drawY / sy;

	if (object.isCompoSprite)
	{
		if (!object.compoSprite)
			return;
		const game::CompoSprite& composite = *object.compoSprite;
		for (int i = 0; i < composite.getSpriteCount(); ++i)
		{
			const game::CompoSprite::Entry& entry = composite.getSpriteEntry(i);
			if (!entry.sprite)
				continue;
			// Each part's pivot is shifted back by its offset while its draw point is shifted
			// forward by it, so all parts turn about the composite's point (x, y).
			s.pivotX = float(entry.sprite->getPivotX()) - entry.x;
			s.pivotY = float(entry.sprite->getPivotY()) - entry.y;
			entry.sprite->draw(m_context, x + entry.x, y + entry.y, PIVOT_ANCHOR);
		}
	}
	else if (object.sprite)
	{
		object.sprite->draw(m_context, x, y, PIVOT_ANCHOR);
	}
}

void ObjectDrawer::setSprite(const std::string& name, const std::string& sprite)
{
	physics::RenderObjectData* object = m_world.findObject(name);
	if (!object)
	{
		LANG_LOG_WARNING(TAG, "setSprite: no object \"%s\"", name.c_str());
		return;
	}
	// A composite of that name in a loaded set wins over a sprite of the same name.
	if (game::CompoSpriteSet* set = m_resources->findCompoSpriteSet(sprite))
	{
		object->isCompoSprite = true;
		object->compoSprite = set->getCompoSprite(sprite);
		return;
	}
	object->isCompoSprite = false;
	object->sprite = m_resources->getSprite(sprite);
}

void ObjectDrawer::setTexture(const std::string& name, const std::string& sheetName)
{
	physics::RenderObjectData* object = m_world.findObject(name);
	game::SpriteSheet* sheet = m_resources->getSpriteSheet(sheetName);
	if (!object || !sheet || !sheet->getImage())
	{
		// The message names whichever was missing: the object when it is not found, otherwise the
		// sheet.
		LANG_LOG_WARNING(TAG, "setTexture: %s \"%s\" is not loaded", object ? "the sprite sheet" : "the object",
			object ? sheetName.c_str() : name.c_str());
		return;
	}
	gr::Image* image = sheet->getImage();
	if (!powerOfTwo(image->width()) || !powerOfTwo(image->height()))
	{
		lua::scriptError(m_world.luaState(),
			lang::Format("setTexture: the material \"{0}\" is {1} x {2}; a material repeats, so its sides must be powers of two",
				sheetName, image->width(), image->height()));
	}
	object->texture = image;
}

} // draw
