#ifndef PLATFORM_GAMECENTERLISTENER_H
#define PLATFORM_GAMECENTERLISTENER_H

#include <map>
#include <string>
#include <vector>

namespace platform
{

class GameCenter;

/**
 * What the Game Center bridge reports to: the game's Game Center glue
 * (GameCenterGlue), which copies the results into the script's tables. A listener destroyed first
 * hears nothing more from the bridge. Main thread only.
 */
class GameCenterListener
{
public:
	/** An achievement: a listing fills identifier, completed, hidden and percent; a description listing identifier, title and achieved text. */
	struct AchievementData
	{
		std::string identifier;
		std::string title;
		std::string achievedDescription;
		bool completed = false;
		bool hidden = false;
		float percentComplete = 0;
	};

	/** A leaderboard entry: a score listing fills player id, rank and score; the other texts stay empty. */
	struct ScoreData
	{
		std::string playerID;
		std::string alias;
		int rank = 0;
		int score = 0;
		std::string formattedValue;
		std::string category;
	};

	/** A bridge that reports to this listener stops reporting. */
	virtual ~GameCenterListener();

	/** The local player signed in. */
	virtual void prepareGameCenter(GameCenter* gc, const std::string& playerId, const std::string& alias) = 0;
	virtual void hideLoadingInitGameCenter() = 0;
	/** The player signed out. */
	virtual void removeGameCenter() = 0;
	/** Game Center is not supported. */
	virtual void removeSupport() = 0;
	virtual void setLeaderboardCategories(std::map<std::string, std::string>& titles) = 0;
	virtual void setLeaderboardScores(std::vector<ScoreData> scores, std::string category, int range, int localRank,
		int localScore) = 0;
	virtual void setAchievementMetaData(std::vector<AchievementData> descriptions) = 0;
	virtual void setAchievements(std::vector<AchievementData> progress) = 0;
	virtual void setAchievementsLoading(bool loading) = 0;
	virtual void achievementRegistered(std::string identifier) = 0;
	virtual void highScoresPosted(std::string category) = 0;
	/** "leaderboard" or "achievement": that screen's loading ended. */
	virtual void stopMainMenuAnimation(std::string which) = 0;
};

} // platform

#endif // PLATFORM_GAMECENTERLISTENER_H
