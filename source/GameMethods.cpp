// The game table's native methods: one row per method, in the order the
// game registers them, each naming the member of the part that does the
// work. A new method is a member of its part and a row here.

#include "GameMethods.h"

#include "GameLua.h"
#include "GameParts.h"
#include "LevelLoader.h"
#include "ScriptConsole.h"
#include "ScriptFiles.h"
#include "WindowControl.h"
#include "draw/DynamicAssets.h"
#include "draw/GameParticles.h"
#include "draw/ObjectDrawer.h"
#include "draw/Particles.h"
#include "draw/ScriptDrawing.h"
#include "draw/TextClipper.h"
#include "draw/Theme.h"
#include "draw/Trajectories.h"
#include "input/GameInput.h"
#include "physics/BodyMethods.h"
#include "physics/JointSet.h"
#include "physics/PhysicsWorld.h"
#include "platform/GameCenterGlue.h"
#include "platform/LocalTime.h"
#include "platform/MainMenuFetches.h"
#include "platform/NotificationGlue.h"
#include "platform/OtherPlatformMethods.h"
#include "platform/PurchaseGlue.h"
#include "platform/TallyGlue.h"
#include "platform/VideoGlue.h"

#include <pf/DeviceInfo.h>
#include <lua/LuaObject.h>

#include <iterator>
#include <type_traits>

namespace
{

/** The class of a member function, and whether it is a raw method (one that reads the script stack itself). */
template<class Method>
struct MethodOf;

template<class T, class R, class... Args>
struct MethodOf<R (T::*)(Args...)>
{
	typedef T Class;
	static constexpr bool RAW = std::is_same<R(Args...), int(lua::LuaState*)>::value;
};

template<class T, class R, class... Args>
struct MethodOf<R (T::*)(Args...) const>
{
	typedef T Class;
	static constexpr bool RAW = false;
};

/** The binder of a row: Method, a member of the part that the member Part of GameParts points to. */
template<auto Part, auto Method>
bool bind(lua::LuaObject& table, const GameParts& parts, const char* name)
{
	typedef MethodOf<decltype(Method)> Of;
	typename Of::Class* part = parts.*Part;
	if (!part)
		return false;
	if constexpr (Of::RAW)
		table.registerLuaMethod(name, part, Method);
	else
		table.registerMethod(name, part, Method);
	return true;
}

/** The size of the scripts' interface: a row added or lost by mistake fails the build. */
constexpr int METHOD_COUNT = 153;

} // namespace

const GameMethod GAME_METHODS[] = {
	{"requestExit", bind<&GameParts::window, &WindowControl::requestExit>},
	{"print", bind<&GameParts::console, &ScriptConsole::print>},
	{"setBGColor", bind<&GameParts::game, &GameLua::setBGColor>},
	{"captureMouse", bind<&GameParts::window, &WindowControl::captureMouse>},
	{"isMouseCaptured", bind<&GameParts::window, &WindowControl::isMouseCaptured>},
	{"setFullScreenMode", bind<&GameParts::window, &WindowControl::setFullScreenMode>},
	{"setResolution", bind<&GameParts::window, &WindowControl::setResolution>},
	{"setRetinaResolution", bind<&GameParts::window, &WindowControl::setRetinaResolution>},
	{"isInFullScreenMode", bind<&GameParts::window, &WindowControl::isInFullScreenMode>},
	{"setIsMultitouchMouseWheelSimulationEnabled", bind<&GameParts::input, &input::GameInput::setIsMultitouchMouseWheelSimulationEnabled>},
	{"doesMouseClickSetsTouchCount", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::doesMouseClickSetsTouchCount>},
	{"enableSmoothZooming", bind<&GameParts::input, &input::GameInput::enableSmoothZooming>},
	{"checkForUpdates", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::checkForUpdates>},
	{"callVersionUpdater", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::callVersionUpdater>},
	{"createDynamicHandler", bind<&GameParts::dynamicAssets, &draw::DynamicAssets::createDynamicHandler>},
	{"createBox", bind<&GameParts::physics, &physics::PhysicsWorld::createBox>},
	{"createBlock", bind<&GameParts::physics, &physics::PhysicsWorld::createBlock>},
	{"createCircle", bind<&GameParts::physics, &physics::PhysicsWorld::createCircle>},
	{"createPolygon", bind<&GameParts::physics, &physics::PhysicsWorld::createPolygon>},
	{"createJoint", bind<&GameParts::joints, &physics::JointSet::createJoint>},
	{"createJoints", bind<&GameParts::joints, &physics::JointSet::createJoints>},
	{"createThemeSprite", bind<&GameParts::theme, &draw::Theme::createThemeSprite>},
	{"removeThemeSprite", bind<&GameParts::theme, &draw::Theme::removeThemeSprite>},
	{"modifyThemeSprite", bind<&GameParts::theme, &draw::Theme::modifyThemeSprite>},
	{"rotateThemeSprites", bind<&GameParts::theme, &draw::Theme::rotateThemeSprites>},
	{"setThemeSprite", bind<&GameParts::theme, &draw::Theme::setThemeSprite>},
	{"destroyJoint", bind<&GameParts::joints, &physics::JointSet::destroyJoint>},
	{"destroyAllJoints", bind<&GameParts::joints, &physics::JointSet::destroyAllJoints>},
	{"setJointParameters", bind<&GameParts::joints, &physics::JointSet::setJointParameters>},
	{"clearVertices", bind<&GameParts::physics, &physics::PhysicsWorld::clearVertices>},
	{"addVertex", bind<&GameParts::physics, &physics::PhysicsWorld::addVertex>},
	{"applyImpulse", bind<&GameParts::bodies, &physics::BodyMethods::applyImpulse>},
	{"applyForce", bind<&GameParts::bodies, &physics::BodyMethods::applyForce>},
	{"setPosition", bind<&GameParts::bodies, &physics::BodyMethods::setPosition>},
	{"setRotation", bind<&GameParts::bodies, &physics::BodyMethods::setRotation>},
	{"setVelocity", bind<&GameParts::bodies, &physics::BodyMethods::setVelocity>},
	{"setAngularVelocity", bind<&GameParts::bodies, &physics::BodyMethods::setAngularVelocity>},
	{"getAngularVelocity", bind<&GameParts::bodies, &physics::BodyMethods::getAngularVelocity>},
	{"getVelocity", bind<&GameParts::bodies, &physics::BodyMethods::getVelocity>},
	{"getLinearVelocity", bind<&GameParts::bodies, &physics::BodyMethods::getLinearVelocity>},
	{"setPhysicsSimulationScale", bind<&GameParts::physics, &physics::PhysicsWorld::setPhysicsSimulationScale>},
	{"setPhysicsEnabled", bind<&GameParts::physics, &physics::PhysicsWorld::setPhysicsEnabled>},
	{"isPhysicsEnabled", bind<&GameParts::physics, &physics::PhysicsWorld::isPhysicsEnabled>},
	{"setTopLeft", bind<&GameParts::physics, &physics::PhysicsWorld::setTopLeft>},
	{"setMaxWorldScale", bind<&GameParts::input, &input::GameInput::setMaxWorldScale>},
	{"removeObject", bind<&GameParts::physics, &physics::PhysicsWorld::removeObject>},
	{"setEditing", bind<&GameParts::physics, &physics::PhysicsWorld::setEditing>},
	{"setWorldScale", bind<&GameParts::game, &GameLua::setWorldScale>},
	{"drawRect", bind<&GameParts::scriptDrawing, &draw::ScriptDrawing::drawRect>},
	{"drawTexturedRect", bind<&GameParts::scriptDrawing, &draw::ScriptDrawing::drawTexturedRect>},
	{"removeJointsFromObject", bind<&GameParts::joints, &physics::JointSet::removeJointsFromObject>},
	{"setRenderState", bind<&GameParts::scriptDrawing, &draw::ScriptDrawing::setRenderState>},
	{"loadLevel", bind<&GameParts::levels, &LevelLoader::loadLevel>},
	{"saveLevel", bind<&GameParts::levels, &LevelLoader::saveLevel>},
	{"saveLuaFile", bind<&GameParts::files, &ScriptFiles::saveLuaFile>},
	{"createDirectory", bind<&GameParts::files, &ScriptFiles::createDirectory>},
	{"checkDirectory", bind<&GameParts::files, &ScriptFiles::checkDirectory>},
	{"drawGameNative", bind<&GameParts::game, &GameLua::drawGame>},
	{"drawBackgroundNative", bind<&GameParts::game, &GameLua::drawBackground>},
	{"updateBackgroundAndForegroundScrollingNative", bind<&GameParts::game, &GameLua::updateBackgroundAndForegroundScrolling>},
	{"drawLayer", bind<&GameParts::game, &GameLua::drawLayer>},
	{"drawAimglassNative", bind<&GameParts::game, &GameLua::drawAimglass>},
	{"drawLevelParticlesNative", bind<&GameParts::gameParticles, &draw::GameParticles::drawLevelParticles>},
	{"drawMenuParticlesNative", bind<&GameParts::gameParticles, &draw::GameParticles::drawMenuParticles>},
	{"updateMenuParticlesNative", bind<&GameParts::gameParticles, &draw::GameParticles::updateMenuParticles>},
	{"setMenuParticlesScale", bind<&GameParts::particles, &draw::Particles::setMenuScale>},
	{"enableInGameParticlesNative", bind<&GameParts::gameParticles, &draw::GameParticles::enableInGameParticles>},
	{"setSprite", bind<&GameParts::objectDrawer, &draw::ObjectDrawer::setSprite>},
	{"setMaterial", bind<&GameParts::physics, &physics::PhysicsWorld::setMaterial>},
	{"setTexture", bind<&GameParts::objectDrawer, &draw::ObjectDrawer::setTexture>},
	{"setTheme", bind<&GameParts::theme, &draw::Theme::setTheme>},
	{"setSleeping", bind<&GameParts::bodies, &physics::BodyMethods::setSleeping>},
	{"drawLine2D", bind<&GameParts::scriptDrawing, &draw::ScriptDrawing::drawLine2D>},
	{"drawCompoSprite", bind<&GameParts::scriptDrawing, &draw::ScriptDrawing::drawCompoSprite>},
	{"throwException", bind<&GameParts::scriptDrawing, &draw::ScriptDrawing::throwException>},
	{"drawForegroundNative", bind<&GameParts::game, &GameLua::drawForegroundNative>},
	{"setObjectParameter", bind<&GameParts::physics, &physics::PhysicsWorld::setObjectParameter>},
	{"setStatic", bind<&GameParts::physics, &physics::PhysicsWorld::setStatic>},
	{"setCollisionEnabled", bind<&GameParts::physics, &physics::PhysicsWorld::setCollisionEnabled>},
	{"clipText", bind<&GameParts::textClipper, &draw::TextClipper::clipText>},
	{"startNewTrajectory", bind<&GameParts::trajectories, &draw::Trajectories::startNewTrajectory>},
	{"addToTrajectory", bind<&GameParts::trajectories, &draw::Trajectories::addToTrajectory>},
	{"addPuffToTrajectory", bind<&GameParts::trajectories, &draw::Trajectories::addPuffToTrajectory>},
	{"setLevelLimits", bind<&GameParts::game, &GameLua::setLevelLimits>},
	{"setParticleSystemLimits", bind<&GameParts::particles, &draw::Particles::setLevelLimits>},
	{"goToTaskSwitcherLua", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::goToTaskSwitcherLua>},
	{"setGameOn", bind<&GameParts::window, &WindowControl::setGameOn>},
	{"checkForLuaFile", bind<&GameParts::files, &ScriptFiles::checkForLuaFile>},
	{"initGameCenter", bind<&GameParts::gameCenter, &platform::GameCenterGlue::initGameCenter>},
	{"getLeaderboardScoresForPlayers", bind<&GameParts::gameCenter, &platform::GameCenterGlue::getLeaderboardScoresForPlayers>},
	{"getLeaderboardScoresForRange", bind<&GameParts::gameCenter, &platform::GameCenterGlue::getLeaderboardScoresForRange>},
	{"showLeaderboards", bind<&GameParts::gameCenter, &platform::GameCenterGlue::showLeaderboards>},
	{"showAchievements", bind<&GameParts::gameCenter, &platform::GameCenterGlue::showAchievements>},
	{"postHighscore", bind<&GameParts::gameCenter, &platform::GameCenterGlue::postHighscore>},
	{"unlockAchievement", bind<&GameParts::gameCenter, &platform::GameCenterGlue::unlockAchievement>},
	{"showBannerAd", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::doNothing>},
	{"hideBannerAd", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::doNothing>},
	{"requestBannerAd", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::doNothing>},
	{"showInterstitialAd", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::doNothing>},
	{"requestInterstitialAd", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::doNothing>},
	{"stopAds", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::doNothing>},
	{"showExpandableAd", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::doNothing>},
	{"requestExpandableAd", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::doNothing>},
	{"hideExpandableAd", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::doNothing>},
	{"logTallyEvent", bind<&GameParts::tally, &platform::TallyGlue::logEvent>},
	{"logTallyEventWithParam", bind<&GameParts::tally, &platform::TallyGlue::logEventWithParam>},
	{"logTallyEventWithParams", bind<&GameParts::tally, &platform::TallyGlue::logEventWithParams>},
	{"enableiAds", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::doNothing>},
	{"disableiAds", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::doNothing>},
	{"requestInterstitial", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::doNothing>},
	{"showInterstitial", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::doNothing>},
	{"addNotificationAfter", bind<&GameParts::notifications, &platform::NotificationGlue::addNotificationAfter>},
	{"removeNotification", bind<&GameParts::notifications, &platform::NotificationGlue::removeNotification>},
	{"removeAllNotifications", bind<&GameParts::notifications, &platform::NotificationGlue::removeAllNotifications>},
	{"setNotificationCallback", bind<&GameParts::notifications, &platform::NotificationGlue::setCallback>},
	{"enableMotion", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::enableMotion>},
	{"isMotionEnabled", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::isMotionEnabled>},
	{"iapBuyItem", bind<&GameParts::purchases, &platform::PurchaseGlue::buyItem>},
	{"iapInitItemPurchase", bind<&GameParts::purchases, &platform::PurchaseGlue::initItemPurchase>},
	{"iapGetItemCount", bind<&GameParts::purchases, &platform::PurchaseGlue::getAvailableItemCount>},
	{"iapGetItemAt", bind<&GameParts::purchases, &platform::PurchaseGlue::getItemAt>},
	{"iapSetItemDescription", bind<&GameParts::purchases, &platform::PurchaseGlue::setItemDescription>},
	{"iapRestoreItems", bind<&GameParts::purchases, &platform::PurchaseGlue::restoreItems>},
	{"iapIsAllowed", bind<&GameParts::purchases, &platform::PurchaseGlue::isIapAllowed>},
	{"toggleNFC", bind<&GameParts::otherPlatforms, &platform::OtherPlatformMethods::toggleNFC>},
	{"playVideo", bind<&GameParts::video, &platform::VideoGlue::playDataVideo>},
	{"getAngle", bind<&GameParts::bodies, &physics::BodyMethods::getAngle>},
	{"getIntersectingObjects", bind<&GameParts::bodies, &physics::BodyMethods::getIntersectingObjects>},
	{"getRayCastedObjects", bind<&GameParts::bodies, &physics::BodyMethods::getRayCastedObjects>},
	{"checkJointLimits", bind<&GameParts::joints, &physics::JointSet::checkJointLimits>},
	{"getWorldPoint", bind<&GameParts::bodies, &physics::BodyMethods::getWorldPoint>},
	{"getLocalPoint", bind<&GameParts::bodies, &physics::BodyMethods::getLocalPoint>},
	{"printGlobals", bind<&GameParts::console, &ScriptConsole::printGlobals>},
	{"setGameParameters", bind<&GameParts::physics, &physics::PhysicsWorld::setGameParameters>},
	{"loadLuaFileToObject", bind<&GameParts::files, &ScriptFiles::loadLuaFileToObject>},
	{"loadLuaFile", bind<&GameParts::files, &ScriptFiles::loadLuaFileForScript>},
	{"setMaxTranslation", bind<&GameParts::physics, &physics::PhysicsWorld::setMaxTranslation>},
	{"checkMainMenuAd", bind<&GameParts::fetches, &platform::MainMenuFetches::checkMainMenuAd>},
	{"checkInstalledAppsOnline", bind<&GameParts::fetches, &platform::MainMenuFetches::checkInstalledAppsOnline>},
	{"checkInstalledAppsOffline", bind<&GameParts::fetches, &platform::MainMenuFetches::checkInstalledAppsOffline>},
	{"getOSName", bind<&GameParts::deviceInfo, &pf::DeviceInfo::getOSName>},
	{"getOSVersion", bind<&GameParts::deviceInfo, &pf::DeviceInfo::getOSVersion>},
	{"getModel", bind<&GameParts::deviceInfo, &pf::DeviceInfo::getModel>},
	{"getManufacturer", bind<&GameParts::deviceInfo, &pf::DeviceInfo::getManufacturer>},
	{"getCurrentTime", bind<&GameParts::time, &platform::LocalTime::currentTime>},
	{"getTimeDifference", bind<&GameParts::time, &platform::LocalTime::timeDifference>},
	{"getTimeDifferenceInSeconds", bind<&GameParts::time, &platform::LocalTime::timeDifferenceInSeconds>},
	{"exportLuaTableAsJSON", bind<&GameParts::files, &ScriptFiles::exportLuaTableAsJSON>},
	{"importJSONToLuaTable", bind<&GameParts::files, &ScriptFiles::importJSONToLuaTable>},
	{"resetTimer", bind<&GameParts::tally, &platform::TallyGlue::resetTimer>},
	{"logTallyTimerEvent", bind<&GameParts::tally, &platform::TallyGlue::logTimerEvent>},
	{"isStoreSupported", bind<&GameParts::purchases, &platform::PurchaseGlue::isStoreSupported>},
	{"showProductInStore", bind<&GameParts::purchases, &platform::PurchaseGlue::showProductInStore>},
};

static_assert(std::size(GAME_METHODS) == METHOD_COUNT, "the game table has 153 methods");

const int GAME_METHOD_COUNT = METHOD_COUNT;

int registerGameMethods(lua::LuaObject& table, const GameParts& parts)
{
	int registered = 0;
	for (const GameMethod& method : GAME_METHODS)
	{
		if (method.bind(table, parts, method.name))
			++registered;
	}
	return registered;
}
