#ifndef PHYSICS_OBJECTRECORDS_H
#define PHYSICS_OBJECTRECORDS_H

#include <game/CompoSprite.h>
#include <game/Sprite.h>
#include <gr/Image.h>
#include <lang/Ptr.h>
#include <lua/LuaTable.h>
#include <math/float2.h>
#include <string>

class b2Body;
class b2Joint;

namespace physics
{

/** Material kind codes of the objects ("setMaterial"). */
enum MaterialKind
{
	KIND_NONE = 0,
	KIND_WOOD = 1,
	KIND_ROCK = 2,
	KIND_LIGHT = 3,
	KIND_PROPELLER = 4,
	KIND_IMMOVABLE = 5,
	KIND_VESTASHOT_COBO = 6,
};

/** The kind code of a material name ("wood" 1 ... "vestashot_cobo" 6); -1 for any other name. */
int materialKind(const std::string& material);

/** Position and angle of one interpolation snapshot. */
struct ObjectState
{
	float x = 0;
	float y = 0;
	float angle = 0;
};

/**
 * One named level object: its body, its script table (its entry in
 * objects.world), what drawing needs and the state that the frame step,
 * the contact model and the object parameters keep. The body's fixtures
 * (and the body itself) carry the record's address as user data.
 */
struct RenderObjectData
{
	std::string name;
	/** Tells this record from a later one made under the same name. */
	unsigned serial = 0;
	lua::LuaTable table;
	b2Body* body = nullptr;
	std::string spriteName;
	lang::Ptr<game::Sprite> sprite;
	lang::Ptr<game::CompoSprite> compoSprite;
	lang::Ptr<gr::Image> texture;
	ObjectState previous;
	ObjectState current;
	/** The circle radius; -1 for boxes, blocks and polygons. */
	float radius = 0;
	float width = 0;
	float height = 0;
	float drawX = 0;
	float drawY = 0;
	float drawAngle = 0;
	/** Current x and y drawing scale, then their resting values (object parameter 5). */
	float drawScale[4] = {1, 1, 1, 1};
	bool isCompoSprite = false;
	// Object parameters 8 to 12, then 14 to 16.
	bool mirrored = false;
	bool facesMotion = false;
	bool upright = false;
	bool noWobble = false;
	bool jointed = false;
	bool getsUp = false;
	bool passThrough = false;
	bool ignoreControllable = false;
	bool collisionEnabled = false;
	bool gettingUp = false;
	float gettingUpTimer = 0;
	/** A player projectile. */
	bool controllable = false;
	bool circular = false;
	/** Object parameter 1. */
	bool markedFlag = false;
	/** Object parameter 13. */
	bool speedAnimated = false;
	int kind = KIND_NONE;
	/** A velocity the frame step gives the body after the current step. */
	bool hasPendingVelocity = false;
	math::float2 pendingVelocity = math::float2(0, 0);
	float zOrder = 0;
	bool awake = false;
	/** A delayed destruction (the partner of a removed timed link). */
	bool destroyPending = false;
	float destroyTimer = 0;
	// The impact wobble.
	bool wobbleActive = false;
	float wobbleTime = 0;
	float wobbleAmplitude = 0;
	float wobbleStart = 0;
	/** Object parameter 7. */
	float wobbleFrequency = 0;
	/** Object parameter 6: a block wobbles only when it is above 0. */
	float wobbleFactor = 0;
};

/** One joint or timed link, under its name in objects.joints. */
struct jointData
{
	std::string name;
	std::string end1;
	std::string end2;
	/** The physics joint; none for timed links. */
	b2Joint* joint = nullptr;
	/** How the anchors of a distance joint were given (0 body origins, 1 world points, 2 local points). */
	int coordType = 0;
	/** A distance joint's spring (the library keeps stiffness and damping, which follow from these). */
	float frequency = 0;
	float dampingRatio = 0;
};

} // physics

#endif // PHYSICS_OBJECTRECORDS_H
