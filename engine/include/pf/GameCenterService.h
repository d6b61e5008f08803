#ifndef PF_GAMECENTERSERVICE_H
#define PF_GAMECENTERSERVICE_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pf
{

/**
 * The leaderboard and achievement service of this platform: a local one.
 * It knows one local player, whose alias is the user default
 * "gameCenterAlias" when set, else the user's account name; the player's
 * identifier is made once and kept. Each category keeps the player's best
 * (highest) score, each achievement the highest percentage reported; both
 * live in "gamecenter-player.json" of the documents root, saved atomically
 * at every change. The leaderboards and achievements offered come from the
 * definitions file "gamecenter.json" (documents root, else bundle root):
 *
 *   { "leaderboards": [ { "id": "flindor.total", "title": "Total score" } ],
 *     "achievements": [ { "id": "flindor.firstlevel", "title": "First steps",
 *                         "achievedDescription": "You finished a level.", "hidden": false } ] }
 *
 * A category with a score but no definition is offered under its
 * identifier. An unusable file is logged; the player file is then moved
 * aside (".bad-" and the UTC time, never over an earlier one) and started
 * anew.
 *
 * Every request completes later, on the main thread, through
 * pf::MainQueue, as a network service would. Failures can be injected
 * (failNext) and the player signed out or in (setAuthenticated), for tests.
 */
class GameCenterService : public lang::Object
{
public:
	/** The error codes of Game Center. */
	enum ErrorCode
	{
		ERROR_UNKNOWN = 1,
		ERROR_CANCELLED = 2,
		ERROR_COMMUNICATIONS_FAILURE = 3,
		ERROR_USER_DENIED = 4,
		ERROR_INVALID_CREDENTIALS = 5,
		ERROR_NOT_AUTHENTICATED = 6,
		ERROR_AUTHENTICATION_IN_PROGRESS = 7,
		ERROR_NOT_SUPPORTED = 16,
		ERROR_INVALID_PARAMETER = 17,
	};

	/** What a request can fail with. */
	struct Error
	{
		int code;
		std::string description;
	};

	/** The requests, for failNext. */
	enum Operation
	{
		AUTHENTICATE,
		LOAD_CATEGORIES,
		LOAD_ACHIEVEMENTS,
		LOAD_DESCRIPTIONS,
		REPORT_SCORE,
		REPORT_ACHIEVEMENT,
		LOAD_SCORES,
		OPERATION_COUNT,
	};

	struct Player
	{
		std::string playerID;
		std::string alias;
		bool authenticated = false;
	};

	struct Category
	{
		std::string identifier;
		std::string title;
	};

	struct Achievement
	{
		std::string identifier;
		bool completed = false;
		bool hidden = false;
		double percentComplete = 0;
	};

	struct AchievementDescription
	{
		std::string identifier;
		std::string title;
		std::string achievedDescription;
		bool hidden = false;
	};

	struct Score
	{
		std::string playerID;
		std::string alias;
		int rank = 0;
		int64_t value = 0;
		std::string formattedValue;
		std::string category;
	};

	/** One range of a leaderboard. */
	struct ScoreRange
	{
		std::vector<Score> scores;
		/** The number of entries of the whole board. */
		int maxRange = 0;
		/** The local player's entry; rank 0 when the player has no score there. */
		Score localPlayerScore;
	};

	static const char* const DEFINITIONS_FILE;
	static const char* const PLAYER_FILE;
	static const char* const ALIAS_SETTING;

	/** Reads the definitions and the player's file. */
	GameCenterService();
	~GameCenterService() override;

	/** The program's service, made on first use. */
	static lang::Ptr<GameCenterService> shared();

	/** Replaces the program's service (tests); null makes a new one at the next shared(). */
	static void setShared(GameCenterService* service);

	const Player& localPlayer() const { return m_player; }

	/**
	 * Signs the local player in. The completion hears the error or null;
	 * when the player was not signed in before, the authentication
	 * observers hear of the change afterwards.
	 */
	void authenticate(std::function<void(const Error*)> completion);

	/** Adds the owner's observer of authentication changes (replacing its earlier one). */
	void addAuthenticationObserver(const void* owner, std::function<void()> observer);
	void removeAuthenticationObserver(const void* owner);

	/** The categories with their titles, definitions first. */
	void loadCategories(std::function<void(const Error*, const std::vector<Category>*)> completion);

	/** The player's achievements; a null list when the player has none yet. */
	void loadAchievements(std::function<void(const Error*, const std::vector<Achievement>*)> completion);

	/** The descriptions of every defined achievement. */
	void loadAchievementDescriptions(std::function<void(const Error*, const std::vector<AchievementDescription>*)> completion);

	/** Records the score when it beats the player's best of the category. */
	void reportScore(const std::string& category, int64_t value, std::function<void(const Error*)> completion);

	/**
	 * Records the achievement's percentage (clamped to 0..100) when it is
	 * higher than before; NaN is refused with ERROR_INVALID_PARAMETER.
	 */
	void reportAchievement(const std::string& identifier, double percent, std::function<void(const Error*)> completion);

	/**
	 * Loads the scores ranked location .. location + length - 1 (from 1,
	 * at most 100) of the category, all time, all players; a bad range is
	 * ERROR_INVALID_PARAMETER.
	 */
	void loadScores(const std::string& category, int location, int length,
		std::function<void(const Error*, const ScoreRange*)> completion);

	/** The leaderboard screen as text: one line per category with the player's best. */
	std::string leaderboardText() const;

	/** The achievement screen as text: one line per achievement with its progress. */
	std::string achievementText() const;

	/** The next request of that kind fails with the code (tests). */
	void failNext(Operation operation, int code);

	/** Signs the player in or out as the service would; observers hear of a change at the next poll. */
	void setAuthenticated(bool authenticated);

	/** The localized description of an error code. */
	static std::string describe(int code);

	class Data;

private:
	Player m_player;
	Data* m_data;

	bool takeFailure(Operation operation, Error* error);
	void notifyObservers();

	GameCenterService(const GameCenterService&) = delete;
	GameCenterService& operator=(const GameCenterService&) = delete;
};

} // pf

#endif // PF_GAMECENTERSERVICE_H
