#ifndef PLATFORM_GAMECENTERGLUE_H
#define PLATFORM_GAMECENTERGLUE_H

#include "GameCenterListener.h"

#include <lua/LuaObject.h>

#include <string>

namespace platform
{

/**
 * The game object's side of Game Center: the script methods that reach the
 * bridge, and the bridge's results copied into the script table
 * "gameCenter" of the game object, with the named script functions called
 * when the state changes ("enableGameCenter", "disableGameCenter",
 * "hideLoadingInitGameCenter", "hideLoadingLeaderboards",
 * "hideLoadingAchievements", "achievementRegisteredCallback",
 * "setIndicatorPositions"). A script function that is missing, or a
 * "gameCenter" table that is not there yet where one is read, is a
 * lua::LuaException. Main thread only.
 */
class GameCenterGlue : public GameCenterListener
{
public:
	/** The glue of the game object's table (which outlives it). */
	explicit GameCenterGlue(lua::LuaObject& game);
	~GameCenterGlue() override;

	// Script methods.

	/** Signs the player in (the bridge of the program, also before a first sign-in). */
	void initGameCenter();
	void showLeaderboards();
	void showAchievements();
	/** Only while "gameCenterEnabled" is true. */
	void postHighscore(const std::string& category, float score);
	/** Only while enabled and the achievement's entry is there and not completed. */
	void unlockAchievement(const std::string& identifier, const std::string& unused);
	/** When gameCenter.leaderboards[category] is a table: marks it loading and asks for the range. */
	void getLeaderboardScoresForRange(const std::string& category, int first, int count);
	/** Does nothing. */
	void getLeaderboardScoresForPlayers();

	// GameCenterListener.
	void prepareGameCenter(GameCenter* gc, const std::string& playerId, const std::string& alias) override;
	void hideLoadingInitGameCenter() override;
	void removeGameCenter() override;
	void removeSupport() override;
	void setLeaderboardCategories(std::map<std::string, std::string>& titles) override;
	void setLeaderboardScores(std::vector<ScoreData> scores, std::string category, int range, int localRank,
		int localScore) override;
	void setAchievementMetaData(std::vector<AchievementData> descriptions) override;
	void setAchievements(std::vector<AchievementData> progress) override;
	void setAchievementsLoading(bool loading) override;
	void achievementRegistered(std::string identifier) override;
	void highScoresPosted(std::string category) override;
	void stopMainMenuAnimation(std::string which) override;

	/** The bridge given by prepareGameCenter, or null. */
	GameCenter* gameCenter() const { return m_gameCenter; }

private:
	lua::LuaObject& m_game;
	GameCenter* m_gameCenter;

	/** The bridge given by prepareGameCenter while it lives, else null. */
	GameCenter* live() const;
	/** The bridge to sign in through: the one given, else the program's. */
	GameCenter* bridge() const;
	bool enabled() const;
	lua::LuaTable gameCenterTable(const char* name) const;

	GameCenterGlue(const GameCenterGlue&) = delete;
	GameCenterGlue& operator=(const GameCenterGlue&) = delete;
};

} // platform

#endif // PLATFORM_GAMECENTERGLUE_H
