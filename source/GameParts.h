#ifndef GAMEPARTS_H
#define GAMEPARTS_H

class GameLua;
class WindowControl;

namespace draw
{
class ObjectDrawer;
class ScriptDrawing;
class TextClipper;
class Theme;
class Trajectories;
} // namespace draw

namespace input
{
class GameInput;
} // namespace input

namespace physics
{
class BodyMethods;
class JointSet;
class PhysicsWorld;
} // namespace physics

namespace platform
{
class GameCenterGlue;
class PurchaseGlue;
} // namespace platform

/**
 * The parts of the game whose members the game table's methods are, as the
 * rows of GameMethods.cpp name them. Borrowed, never owned. A part left null
 * has its rows left out: a test registers the rows of the parts it builds.
 */
struct GameParts
{
	/** The frame and the drawing that combines parts. */
	GameLua* game = nullptr;

	WindowControl* window = nullptr;
	input::GameInput* input = nullptr;

	physics::PhysicsWorld* physics = nullptr;
	physics::JointSet* joints = nullptr;
	physics::BodyMethods* bodies = nullptr;

	draw::Theme* theme = nullptr;
	draw::ScriptDrawing* scriptDrawing = nullptr;
	draw::ObjectDrawer* objectDrawer = nullptr;
	draw::TextClipper* textClipper = nullptr;
	draw::Trajectories* trajectories = nullptr;

	platform::GameCenterGlue* gameCenter = nullptr;
	platform::PurchaseGlue* purchases = nullptr;
};

#endif // GAMEPARTS_H
