#ifndef PLATFORM_OTHERPLATFORMMETHODS_H
#define PLATFORM_OTHERPLATFORMMETHODS_H

#include <lang/Ptr.h>
#include <lang/Thread.h>

namespace lua
{
class LuaTable;
}

namespace platform
{

/**
 * The game table's methods that have work to do only on other platforms
 * the game ships on. The scripts are the same everywhere and call them
 * unconditionally, so each stays a method that answers as a platform
 * without the service does:
 * - banner, interstitial and expandable ads ("showBannerAd", "hideBannerAd",
 *   "requestBannerAd", "showInterstitialAd", "requestInterstitialAd",
 *   "stopAds", "showExpandableAd", "requestExpandableAd",
 *   "hideExpandableAd", "enableiAds", "disableiAds", "requestInterstitial",
 *   "showInterstitial"): there is no ad network, nothing is shown;
 * - the motion sensor ("enableMotion", "isMotionEnabled"): none, never on;
 * - NFC ("toggleNFC"): not in this build, always off;
 * - a mouse click counted as a touch ("doesMouseClickSetsTouchCount"): the
 *   host reports the first touch as the mouse itself, never the other way;
 * - the store's version check ("checkForUpdates", "callVersionUpdater"):
 *   there is no update channel to ask, the check ends at once;
 * - the device's task switcher ("goToTaskSwitcherLua"): none to go to.
 * Main thread only.
 */
class OtherPlatformMethods
{
public:
	/** Over the game table (which outlives it). */
	explicit OtherPlatformMethods(lua::LuaTable& game);

	/** Joins the update check's thread. */
	~OtherPlatformMethods();

	/** The ads, and every other method that does nothing here. */
	void doNothing();
	/** Takes the flag and does nothing. */
	void enableMotion(bool enabled);
	/** False. */
	bool isMotionEnabled();
	/** The game table's "nfcEnabled" = false, whatever the flag, and a log line. */
	void toggleNFC(bool enabled);
	/** False. */
	bool doesMouseClickSetsTouchCount();
	/** Starts the update check's thread, which has nothing to check (a check still running is joined first). */
	void checkForUpdates();
	void callVersionUpdater();
	void goToTaskSwitcherLua();

private:
	lua::LuaTable& m_game;
	/** The last update check. */
	lang::Ptr<lang::Thread> m_thread;

	/** The update check's procedure: there is nothing to check on this platform. */
	void noUpdateCheck();

	OtherPlatformMethods(const OtherPlatformMethods&) = delete;
	OtherPlatformMethods& operator=(const OtherPlatformMethods&) = delete;
};

} // namespace platform

#endif // PLATFORM_OTHERPLATFORMMETHODS_H
