#ifndef GAMEPARTS_H
#define GAMEPARTS_H

class GameLua;
class LevelLoader;
class ScriptConsole;
class ScriptFiles;
class WindowControl;

namespace draw
{
class DynamicAssets;
class GameParticles;
class ObjectDrawer;
class Particles;
class ScriptDrawing;
class TextClipper;
class Theme;
class Trajectories;
} // namespace draw

namespace input
{
class GameInput;
} // namespace input

namespace pf
{
class DeviceInfo;
}

namespace physics
{
class BodyMethods;
class JointSet;
class PhysicsWorld;
} // namespace physics

namespace platform
{
class GameCenterGlue;
class LocalTime;
class MainMenuFetches;
class NotificationGlue;
class OtherPlatformMethods;
class PurchaseGlue;
class TallyGlue;
class VideoGlue;
} // namespace platform

/**
 * The parts of the game whose members the game table's methods are, as the
 * rows of GameMethods.cpp name them. Borrowed, never owned. A part left null
 * has its rows left out: a test registers the rows of the parts it builds.
 */
struct GameParts
{
	/** The drawing that combines parts. */
	GameLua* game = nullptr;

	ScriptConsole* console = nullptr;
	ScriptFiles* files = nullptr;
	LevelLoader* levels = nullptr;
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
	draw::Particles* particles = nullptr;
	draw::GameParticles* gameParticles = nullptr;
	draw::DynamicAssets* dynamicAssets = nullptr;

	platform::GameCenterGlue* gameCenter = nullptr;
	platform::PurchaseGlue* purchases = nullptr;
	platform::TallyGlue* tally = nullptr;
	platform::NotificationGlue* notifications = nullptr;
	platform::VideoGlue* video = nullptr;
	platform::MainMenuFetches* fetches = nullptr;
	platform::LocalTime* time = nullptr;
	pf::DeviceInfo* deviceInfo = nullptr;
	/** The methods kept for the other platforms the game ships on. */
	platform::OtherPlatformMethods* otherPlatforms = nullptr;
};

#endif // GAMEPARTS_H
