#ifndef PLATFORM_PLATFORMMETHODS_H
#define PLATFORM_PLATFORMMETHODS_H

#include <lua/MethodRow.h>

namespace pf
{
class DeviceInfo;
}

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

/** The platform glue whose members the game table's platform methods are (borrowed; null leaves their rows out). */
struct MethodParts
{
	GameCenterGlue* gameCenter = nullptr;
	PurchaseGlue* purchases = nullptr;
	TallyGlue* tally = nullptr;
	NotificationGlue* notifications = nullptr;
	VideoGlue* video = nullptr;
	MainMenuFetches* fetches = nullptr;
	LocalTime* time = nullptr;
	pf::DeviceInfo* deviceInfo = nullptr;
	/** The methods kept for the other platforms the game ships on. */
	OtherPlatformMethods* otherPlatforms = nullptr;
};

/** The number of the game table's platform methods. */
constexpr int METHOD_COUNT = 56;

/** The game table's platform methods, in the order they take in the table. */
extern const lua::MethodRow<MethodParts> METHODS[];

/** Registers the rows of METHODS whose part parts holds; returns how many it registered. */
int registerMethods(lua::LuaObject& table, const MethodParts& parts);

} // namespace platform

#endif // PLATFORM_PLATFORMMETHODS_H
