#ifndef PLATFORM_GAMECENTER_H
#define PLATFORM_GAMECENTER_H

#include <gr/Context.h>
#include <string>

class Flindor;
class GameLua;

/**
 * The bridge between the game and a leaderboard service.
 *
 * This platform has no leaderboard service yet: isGameCenterAvailable() is
 * false, no local player is ever authenticated, and so every operation does
 * nothing (the documented outcome without a signed-in player).
 */
class GameCenter
{
public:
	GameCenter(Flindor* app, GameLua* game, gr::Context* context);
	~GameCenter();

	/** False: there is no leaderboard service on this platform. */
	static bool isGameCenterAvailable();

	/** Asks the local player to sign in without showing errors. */
	void firstInit();
	/** Asks the local player to sign in, showing errors. */
	void init();
	/** Hands a signed-in player to the game. */
	void enableGameCenter();

	void loadLeaderboardCategories();
	void loadAchievements();
	void loadAchievementMetaData();
	void postHighscore(std::string category, double value);
	void unlockAchievement(std::string identifier, float percent);
	void getLeaderboardScoresForRange(std::string category, int location, int length);
	void showLeaderboards();
	void showAchievement();

	/** Does nothing. */
	void setOrientation(gr::Context::OrientationType orientation);

private:
	Flindor* m_app;
	GameLua* m_game;
	gr::Context* m_context;

	GameCenter(const GameCenter&) = delete;
	GameCenter& operator=(const GameCenter&) = delete;
};

#endif // PLATFORM_GAMECENTER_H
