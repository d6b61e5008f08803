// The game table's platform methods: one row per method, in the order the
// methods take in the game table, each naming the member of the platform glue
// that does the work.

#include "platform/PlatformMethods.h"

#include "platform/GameCenterGlue.h"
#include "platform/LocalTime.h"
#include "platform/MainMenuFetches.h"
#include "platform/NotificationGlue.h"
#include "platform/OtherPlatformMethods.h"
#include "platform/PurchaseGlue.h"
#include "platform/TallyGlue.h"
#include "platform/VideoGlue.h"

#include <pf/DeviceInfo.h>

#include <iterator>

namespace platform
{

// Each row pairs the script's method name with a pointer to one MethodParts field and a member
// function of that field's class, so one table serves any mix of parts. Rows per part:
// otherPlatforms 20 (13 of them ads bound to doNothing), purchases 9 (7 here plus the 2 store rows
// at the end), gameCenter 7, tally 5 (3 here, resetTimer and logTallyTimerEvent later),
// notifications 4, deviceInfo 4, time 3, fetches 3, video 1, which sums to 56. One member function
// may back several names, as doNothing shows.
const lua::MethodRow<MethodParts> METHODS[] = {
	{"doesMouseClickSetsTouchCount", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::doesMouseClickSetsTouchCount>},
	{"checkForUpdates", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::checkForUpdates>},
	{"callVersionUpdater", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::callVersionUpdater>},
	{"goToTaskSwitcherLua", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::goToTaskSwitcherLua>},
	{"initGameCenter", lua::bindMember<&MethodParts::gameCenter, &GameCenterGlue::initGameCenter>},
	{"getLeaderboardScoresForPlayers", lua::bindMember<&MethodParts::gameCenter, &GameCenterGlue::getLeaderboardScoresForPlayers>},
	{"getLeaderboardScoresForRange", lua::bindMember<&MethodParts::gameCenter, &GameCenterGlue::getLeaderboardScoresForRange>},
	{"showLeaderboards", lua::bindMember<&MethodParts::gameCenter, &GameCenterGlue::showLeaderboards>},
	{"showAchievements", lua::bindMember<&MethodParts::gameCenter, &GameCenterGlue::showAchievements>},
	{"postHighscore", lua::bindMember<&MethodParts::gameCenter, &GameCenterGlue::postHighscore>},
	{"unlockAchievement", lua::bindMember<&MethodParts::gameCenter, &GameCenterGlue::unlockAchievement>},
	{"showBannerAd", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::doNothing>},
	{"hideBannerAd", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::doNothing>},
	{"requestBannerAd", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::doNothing>},
	{"showInterstitialAd", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::doNothing>},
	{"requestInterstitialAd", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::doNothing>},
	{"stopAds", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::doNothing>},
	{"showExpandableAd", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::doNothing>},
	{"requestExpandableAd", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::doNothing>},
	{"hideExpandableAd", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::doNothing>},
	{"logTallyEvent", lua::bindMember<&MethodParts::tally, &TallyGlue::logEvent>},
	{"logTallyEventWithParam", lua::bindMember<&MethodParts::tally, &TallyGlue::logEventWithParam>},
	{"logTallyEventWithParams", lua::bindMember<&MethodParts::tally, &TallyGlue::logEventWithParams>},
	{"enableiAds", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::doNothing>},
	{"disableiAds", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::doNothing>},
	{"requestInterstitial", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::doNothing>},
	{"showInterstitial", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::doNothing>},
	{"addNotificationAfter", lua::bindMember<&MethodParts::notifications, &NotificationGlue::addNotificationAfter>},
	{"removeNotification", lua::bindMember<&MethodParts::notifications, &NotificationGlue::removeNotification>},
	{"removeAllNotifications", lua::bindMember<&MethodParts::notifications, &NotificationGlue::removeAllNotifications>},
	{"setNotificationCallback", lua::bindMember<&MethodParts::notifications, &NotificationGlue::setCallback>},
	{"enableMotion", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::enableMotion>},
	{"isMotionEnabled", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::isMotionEnabled>},
	{"iapBuyItem", lua::bindMember<&MethodParts::purchases, &PurchaseGlue::buyItem>},
	{"iapInitItemPurchase", lua::bindMember<&MethodParts::purchases, &PurchaseGlue::initItemPurchase>},
	{"iapGetItemCount", lua::bindMember<&MethodParts::purchases, &PurchaseGlue::getAvailableItemCount>},
	{"iapGetItemAt", lua::bindMember<&MethodParts::purchases, &PurchaseGlue::getItemAt>},
	{"iapSetItemDescription", lua::bindMember<&MethodParts::purchases, &PurchaseGlue::setItemDescription>},
	{"iapRestoreItems", lua::bindMember<&MethodParts::purchases, &PurchaseGlue::restoreItems>},
	{"iapIsAllowed", lua::bindMember<&MethodParts::purchases, &PurchaseGlue::isIapAllowed>},
	{"toggleNFC", lua::bindMember<&MethodParts::otherPlatforms, &OtherPlatformMethods::toggleNFC>},
	{"playVideo", lua::bindMember<&MethodParts::video, &VideoGlue::playDataVideo>},
	{"checkMainMenuAd", lua::bindMember<&MethodParts::fetches, &MainMenuFetches::checkMainMenuAd>},
	{"checkInstalledAppsOnline", lua::bindMember<&MethodParts::fetches, &MainMenuFetches::checkInstalledAppsOnline>},
	{"checkInstalledAppsOffline", lua::bindMember<&MethodParts::fetches, &MainMenuFetches::checkInstalledAppsOffline>},
	{"getOSName", lua::bindMember<&MethodParts::deviceInfo, &pf::DeviceInfo::getOSName>},
	{"getOSVersion", lua::bindMember<&MethodParts::deviceInfo, &pf::DeviceInfo::getOSVersion>},
	{"getModel", lua::bindMember<&MethodParts::deviceInfo, &pf::DeviceInfo::getModel>},
	{"getManufacturer", lua::bindMember<&MethodParts::deviceInfo, &pf::DeviceInfo::getManufacturer>},
	{"getCurrentTime", lua::bindMember<&MethodParts::time, &LocalTime::currentTime>},
	{"getTimeDifference", lua::bindMember<&MethodParts::time, &LocalTime::timeDifference>},
	{"getTimeDifferenceInSeconds", lua::bindMember<&MethodParts::time, &LocalTime::timeDifferenceInSeconds>},
	{"resetTimer", lua::bindMember<&MethodParts::tally, &TallyGlue::resetTimer>},
	{"logTallyTimerEvent", lua::bindMember<&MethodParts::tally, &TallyGlue::logTimerEvent>},
	{"isStoreSupported", lua::bindMember<&MethodParts::purchases, &PurchaseGlue::isStoreSupported>},
	{"showProductInStore", lua::bindMember<&MethodParts::purchases, &PurchaseGlue::showProductInStore>},
};

// The header declares the array without a bound, so its length is checked here. Adding or removing
// a row without changing METHOD_COUNT stops the build: a 57th row with METHOD_COUNT still 56 fails
// here instead of at registration, and a removed row without a lowered count fails the same way.
static_assert(std::size(METHODS) == METHOD_COUNT, "the platform rows and their count agree");

// Callers only see the unbounded extern array, so the count comes from METHOD_COUNT, which the
// assertion above ties to the real number of rows.
int registerMethods(lua::LuaObject& table, const MethodParts& parts)
{
	// Hands the whole table, its count and parts to registerRows and returns what it reports.
	// Which rows are taken for a given parts is decided there, keyed by the MethodParts field each
	// row names.
	return lua::registerRows(table, METHODS, METHOD_COUNT, parts);
}

} // namespace platform
