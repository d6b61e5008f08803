#ifndef PLATFORM_GAMECENTER_H
#define PLATFORM_GAMECENTER_H

#include "GameCenterListener.h"

#include <gr/Context.h>
#include <lang/Ptr.h>
#include <pf/GameCenterService.h>

#include <memory>
#include <string>

namespace framework
{
class App;
}

namespace platform
{

/**
 * The bridge between the game and the leaderboard service
 * (pf::GameCenterService): it signs the local player in, follows the
 * player's sign-in changes, loads leaderboard categories, achievements and
 * their descriptions, posts scores, reports achievement progress, loads a
 * range of a leaderboard and shows the leaderboard and achievement
 * screens (as text through pf::AlertPresenter). Every result goes to the
 * listener (the script host). Results arrive at a later poll of
 * pf::MainQueue; none reaches a bridge that was destroyed meanwhile.
 *
 * Every operation from loadLeaderboardCategories on does nothing unless the
 * local player is signed in. Main thread only.
 */
class GameCenter
{
public:
	/** Follows the player's sign-in changes when Game Center is available. */
	GameCenter(framework::App* app, GameCenterListener* game, gr::Context* context);
	~GameCenter();

	/** The bridge of the program (the one made last and still alive), or null. */
	static GameCenter* current();

	/** True: the local service is always there. */
	static bool isGameCenterAvailable();

	/** Signs the local player in; errors show no alert. */
	void firstInit();
	/** Signs the local player in; errors other than cancelling show an alert. */
	void init();
	/** Hands the signed-in player to the game. */
	void enableGameCenter();

	void loadLeaderboardCategories();
	void loadAchievements();
	void loadAchievementMetaData();
	/** Posts the score truncated toward zero (NaN is refused). */
	void postHighscore(std::string category, double value);
	/** Reports the achievement's percentage, clamped to 0..100 (NaN is refused). */
	void unlockAchievement(std::string identifier, float percent);
	void getLeaderboardScoresForRange(std::string category, int location, int length);
	void showLeaderboards();
	void showAchievement();

	/** Does nothing. */
	void setOrientation(gr::Context::OrientationType orientation);

	/** The score as posted: truncated toward zero, saturated at the 64-bit limits; false for NaN. */
	static bool scoreValue(double value, int64_t* score);

	/** The listener is being destroyed: nothing reaches it any more, and the bridge stops. */
	void listenerGone(GameCenterListener* listener);

private:
	static GameCenter* sm_current;

	framework::App* m_app;
	GameCenterListener* m_game;
	gr::Context* m_context;
	lang::Ptr<pf::GameCenterService> m_service;
	/** Completions hold a weak pointer: they do nothing once the bridge is gone. */
	std::shared_ptr<char> m_alive;
	bool m_observing;

	bool signedIn() const;
	void authenticate(bool showErrors);
	void authenticationChanged();
	void showAlert(const pf::GameCenterService::Error& error, bool show);
	void stopObserving();

	GameCenter(const GameCenter&) = delete;
	GameCenter& operator=(const GameCenter&) = delete;
};

} // platform

#endif // PLATFORM_GAMECENTER_H
