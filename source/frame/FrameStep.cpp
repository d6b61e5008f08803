/*
 * Drives one frame of the physics world. Frame time becomes fixed steps, and body poses are
 * snapshotted into two alternating slots and blended for drawing. A pass over all objects then
 * publishes positions and velocities to their script tables, starts and runs getting up, picks
 * animations, advances wobbles and keeps the loudest rolling level of each kind. The game table
 * receives the motion flags and the jointsTable entries receive the joint anchors.
 */
#include "FrameStep.h"

#include "physics/Box2DCompat.h"
#include "physics/PhysicsWorld.h"

#include <box2d/box2d.h>
#include <lua/LuaObject.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace frame
{

namespace
{

const int VELOCITY_ITERATIONS = 10;
const int POSITION_ITERATIONS = 10;
const float DEGREES_PER_RADIAN = 57.29578f;

// m_slot names the newest snapshot; the other slot, 1 - m_slot, holds the older one.
physics::ObjectState& slotOf(physics::RenderObjectData& record, int slot)
{
	return slot == 0 ? record.previous : record.current;
}

} // namespace

FrameStep::FrameStep(physics::PhysicsWorld& world, lua::LuaObject& game, SoundSink& sounds) :
	m_world(world),
	m_game(game),
	m_rolling(sounds)
{
}

void FrameStep::resetForLevel()
{
	m_clock.reset();
	m_rolling.forget();
}

void FrameStep::simulate(float dt)
{
	const float scale = m_world.simulationScale();
	// A simulation scale of zero or below adds no time, which pauses stepping while drawing goes
	// on. At scale 0.5 and 60 fps each frame adds 1/120 s, so one step runs every fourth frame.
	m_clock.advance(dt * (scale > 0.0f ? scale : 0.0f));
	while (m_clock.takeStep())
	{
		stepOnce();
		// Steps that leave more than SNAPSHOT_LIMIT still owed are not recorded, so after a long
		// frame only the final steps feed the blend.
		if (m_clock.snapshotDue())
			takeSnapshot();
	}
	m_world.world().ClearForces();
	interpolate();
	m_world.updateDestroyTimers(dt);

	float levels[ROLLING_SOUND_COUNT] = {0.0f, 0.0f, 0.0f};
	FrameFlags flags;
	// With no objects the flags stay false and all levels stay 0, so the rolling sounds are driven
	// silent.
	if (!m_world.objects().empty())
		flags = objectPass(dt, levels);
	m_game.setBoolean("hasMovingObjects", flags.moving);
	m_game.setBoolean("hasAwakeObjects", flags.awake);
	m_game.setBoolean("hasMovingObjectsZeroTolerance", flags.movingZeroTolerance);
	publishJoints();
	m_rolling.drive(levels);
}

void FrameStep::stepOnce()
{
	m_world.step(STEP, VELOCITY_ITERATIONS, POSITION_ITERATIONS);
	m_game.call("removeBlocks");
	m_world.applyPendingVelocities();
}

void FrameStep::takeSnapshot()
{
	// Flipping first makes the new poses overwrite the older slot. Sleeping bodies are skipped and
	// keep their last two poses.
	m_slot = 1 - m_slot;
	for (const auto& entry : m_world.objects())
	{
		physics::RenderObjectData& record = *entry.second;
		b2Body* body = record.body;
		if (!body || !body->IsAwake())
			continue;
		physics::ObjectState& state = slotOf(record, m_slot);
		state.x = body->GetPosition().x;
		state.y = body->GetPosition().y;
		// The angle comes from the rotation's sine and cosine and lies in (-pi, pi], which is why
		// the blend must handle the wrap.
		state.angle = std::atan2(body->GetTransform().q.s, body->GetTransform().q.c);
		if (record.controllable && body->GetMass() != 0.0f)
			body->SetBullet(true);
	}
}

void FrameStep::interpolate()
{
	const float alpha = m_clock.alpha();
	for (const auto& entry : m_world.objects())
	{
		physics::RenderObjectData& record = *entry.second;
		if (!record.body || !record.body->IsAwake())
			continue;
		const physics::ObjectState& now = slotOf(record, m_slot);
		const physics::ObjectState& before = slotOf(record, 1 - m_slot);
		record.drawX = frame::interpolate(before.x, now.x, alpha);
		record.drawY = frame::interpolate(before.y, now.y, alpha);
		record.drawAngle = interpolateAngle(before.angle, now.angle, alpha);
	}
}

FrameFlags FrameStep::objectPass(float dt, float levels[ROLLING_SOUND_COUNT])
{
	FrameFlags flags;
	// Counted once before the pass, so projectiles a script adds or removes mid-pass do not shift
	// this frame's wobble phases.
	const int controllableCount = int(m_world.controllableObjects().size());
	const unsigned clears = m_world.clearCount();

	// The script functions called below may remove objects, make one anew
	// under its name or load a level: the pass walks the objects it started
	// with and looks each up again after every script call. Between the calls
	// it holds records and writes script tables, where a finaliser may run:
	// the world refuses changes there.
	struct Entry
	{
		std::string name;
		unsigned serial;
	};
	std::vector<Entry> pass;
	// Names and serials are copied before any script call, because those calls can change the
	// object map. findObject is given both, so a record found later matches the object the pass
	// started with.
	pass.reserve(m_world.objects().size());
	for (const auto& entry : m_world.objects())
		pass.push_back(Entry{entry.first, entry.second->serial});

	int index = 0;
	for (const Entry& entry : pass)
	{
		// Counted before any skip, so index numbers every object of the pass from 1, including
		// removed ones.
		++index;
		if (m_world.clearCount() != clears)
			break;
		physics::RenderObjectData* record = m_world.findObject(entry.name, entry.serial);
		if (!record || !record->body)
			continue;
		float speed = 0.0f;
		float direction = 0.0f;
		// record->awake is last frame's state, so a body that fell asleep during this frame's
		// steps still has its final values published once.
		if ((record->awake || record->body->IsAwake()) && record->body->GetMass() > 0.0f)
		{
			b2Vec2 v;
			float spin = 0.0f;
			bool startsGettingUp = false;
			{
				physics::PhysicsWorld::BusyScope busy(m_world);
				b2Body* body = record->body;
				lua::LuaTable& table = record->table;
				if (!table.isEmpty())
				{
					table.setNumber("x", record->drawX);
					table.setNumber("y", record->drawY);
					table.setBoolean("frozen", isFrozen(record->drawX, record->drawY, record->controllable, m_limits));
				}
				v = body->GetLinearVelocity();
				spin = body->GetAngularVelocity();
				const float speed2 = v.x * v.x + v.y * v.y;
				speed = std::sqrt(speed2);
				// Direction is in degrees with y growing downwards; v = (0, 1) gives 90.
				direction = std::atan2(v.y, v.x) * DEGREES_PER_RADIAN;
				if (speed2 > 0.0f && !record->controllable && !record->jointed)
					flags.movingZeroTolerance = true;
				// speed2 > 9 means faster than 3 units/s. Jointed objects may still turn to face
				// their motion but never set moving.
				if (speed2 > 9.0f || std::fabs(spin) > 0.1f)
				{
					if (!record->jointed)
						flags.moving = true;
					// Below 3 units/s horizontally the previous facing is kept.
					if (record->facesMotion && std::fabs(v.x) > 3.0f)
						record->mirrored = v.x >= 0.0f;
				}
				// Starts getting up only for a marked object that can get up and is not already
				// doing so. Its timer must have run out, it must be resting, have no joint, not be
				// upright and lie over. It then gets a 3-second timer.
				if (record->markedFlag && record->getsUp && !record->gettingUp && record->gettingUpTimer <= 0.0f &&
					restsForGettingUp(speed2, spin) && !m_world.joints().checkJointsForObject(record->name) && !record->upright &&
					liesOver(physics::compat::bodyAngle(*body)))
				{
					record->gettingUp = true;
					record->gettingUpTimer = 3.0f;
					startsGettingUp = true;
				}
			}
			if (startsGettingUp)
			{
				// Called outside the busy scope because the script may change the world. The
				// record is looked up again since it may be gone or recreated.
				m_game.call("setAnimationByName", entry.name, "getting_up");
				record = m_world.findObject(entry.name, entry.serial);
				if (!record || !record->body)
					continue;
			}
			{
				physics::PhysicsWorld::BusyScope busy(m_world);
				lua::LuaTable& table = record->table;
				// Velocities and angle go only to controllable, marked or propeller objects.
				if (!table.isEmpty() && (record->controllable || record->markedFlag || record->kind == physics::KIND_PROPELLER))
				{
					table.setNumber("xVel", v.x);
					table.setNumber("yVel", v.y);
					table.setNumber("angle", record->drawAngle);
				}
			}
			// Only non-controllable circular wood, rock or light objects count, and each kind
			// keeps its loudest object. Two rocks at 0.3 and 0.7 give 0.7.
			if (!record->controllable && record->circular && record->kind >= physics::KIND_WOOD && record->kind <= physics::KIND_LIGHT)
			{
				const float level = rollingLevel(spin, record->radius, record->body->GetMass());
				// Kinds 1 wood, 2 rock, 3 light; the sounds are ordered wood, rock, light.
				float& loudest = levels[record->kind == physics::KIND_WOOD ? ROLLING_WOOD
						: record->kind == physics::KIND_ROCK               ? ROLLING_ROCK
																		   : ROLLING_LIGHT];
				loudest = std::max(loudest, level);
			}
			flags.awake = true;
		}

		// Runs while gettingUp is set, whether or not the body is awake or has mass, so the timer
		// keeps counting down.
		if (record->gettingUp)
			runGettingUp(*record, dt);
		if (record->speedAnimated && !record->gettingUp)
		{
			m_game.call("selectObjectAnimation", entry.name, speed, direction, dt);
			record = m_world.findObject(entry.name, entry.serial);
			if (!record || !record->body)
				continue;
		}
		// Stored for the next frame's awake check at the top of the pass.
		record->awake = record->body->IsAwake();

		Wobble wobble;
		wobble.active = record->wobbleActive;
		wobble.time = record->wobbleTime;
		wobble.amplitude = record->wobbleAmplitude;
		wobble.start = record->wobbleStart;
		wobble.frequency = record->wobbleFrequency;
		wobble.factor = record->wobbleFactor;
		// drawScale + 2 is the resting pair that follows the drawn pair; the wobble writes
		// drawScale[0] and drawScale[1].
		advanceWobble(wobble, dt, index, controllableCount, record->drawScale + 2, record->drawScale);
		record->wobbleActive = wobble.active;
		record->wobbleTime = wobble.time;
		record->wobbleAmplitude = wobble.amplitude;
		// Frequency and factor are not written back because advanceWobble never changes them.
		record->wobbleStart = wobble.start;
	}

	// A level loaded from the pass: what the old objects did is not the new level's.
	if (m_world.clearCount() != clears)
	{
		// Flags and levels gathered before the load would describe removed objects, so both are
		// zeroed.
		flags = FrameFlags();
		for (int i = 0; i < ROLLING_SOUND_COUNT; ++i)
			levels[i] = 0.0f;
	}
	return flags;
}

void FrameStep::runGettingUp(physics::RenderObjectData& record, float dt)
{
	b2Body& body = *record.body;
	// Counted down before deciding, as gettingUpAction expects.
	record.gettingUpTimer -= dt;
	const GetUpAction action = gettingUpAction(record.gettingUpTimer, physics::compat::bodyAngle(body), body.GetAngularVelocity());
	if (action == GetUpAction::Finish)
	{
		record.gettingUp = false;
		record.gettingUpTimer = 0.0f;
		// Static bodies keep their angular velocity untouched.
		if (body.GetType() != b2_staticBody)
			body.SetAngularVelocity(0.0f);
	}
	else if (action != GetUpAction::Keep)
	{
		physics::compat::wake(body);
		body.SetAngularVelocity(action == GetUpAction::TurnBack ? -2.0f : 2.0f);
	}
}

void FrameStep::publishJoints()
{
	// The anchors first, the script tables after: a finaliser running in the
	// interpreter may destroy joints.
	struct Anchors
	{
		std::string name;
		b2Vec2 a;
		b2Vec2 b;
	};
	std::vector<Anchors> anchors;
	for (const physics::jointData& joint : m_world.joints().joints())
	{
		// Joints with coordType 2 or without a Box2D joint are not published.
		if (joint.coordType != 2 && joint.joint)
			anchors.push_back(Anchors{joint.name, joint.joint->GetAnchorA(), joint.joint->GetAnchorB()});
	}
	if (anchors.empty())
		return;
	lua::LuaTable table = m_world.jointsTable();
	for (const Anchors& joint : anchors)
	{
		// Only joints that already have an entry under their name in the joints table are written;
		// no entry is created here.
		if (!table.isTable(joint.name))
			continue;
		lua::LuaTable entry = table.getTable(joint.name);
		entry.setNumber("x1", joint.a.x);
		entry.setNumber("y1", joint.a.y);
		entry.setNumber("x2", joint.b.x);
		entry.setNumber("y2", joint.b.y);
	}
}

} // frame
