// The local leaderboard and achievement service: one player of this
// account, the best score per category and the achievement percentages in
// a file of the documents root, and completions through the main queue.

#include <pf/GameCenterService.h>
#include <pf/MainQueue.h>
#include <pf/UserDefaults.h>
#include <pf/detail/DataFiles.h>
#include <lang/log.h>
#include <util/JSONValue.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <pwd.h>
#include <random>
#include <unistd.h>
#include <utility>

namespace pf
{

namespace
{

const char* const TAG = "GameCenter";
// Largest definitions file read: 1 MiB.
const size_t MAX_DEFINITIONS_SIZE = 1 << 20;
const size_t MAX_PLAYER_FILE_SIZE = 4 << 20;
// Most entries a single list in either file may hold.
const size_t MAX_ENTRIES = 10000;
// Longest identifier in bytes; reportScore and reportAchievement refuse longer ones as well.
const size_t MAX_ID = 255;
const size_t MAX_TEXT = 4096;

lang::Ptr<GameCenterService>& sharedService()
{
	// Allocated once and never deleted here, so the shared service is not destroyed along with
	// other statics at exit.
	static lang::Ptr<GameCenterService>* service = new lang::Ptr<GameCenterService>();
	return *service;
}

/** The account's name: the full name of its password entry, else the login name; "" when there is none. */
std::string accountName()
{
	struct passwd entry;
	struct passwd* result = nullptr;
	// When the entry does not fit, getpwuid_r fails and the function falls through to "".
	std::vector<char> buffer(16384);
	if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result)
	{
		std::string gecos = result->pw_gecos ? result->pw_gecos : "";
		// GECOS may hold comma-separated parts with the full name first, so "Full Name,Room,,"
		// gives "Full Name".
		gecos = gecos.substr(0, gecos.find(','));
		if (!gecos.empty())
			return gecos;
		if (result->pw_name && *result->pw_name)
			return result->pw_name;
	}
	return "";
}

std::string newPlayerID()
{
	std::random_device device;
	// The range holds only ten-digit numbers, so every identifier is "G:" followed by exactly ten
	// digits.
	std::uniform_int_distribution<unsigned long long> digits(1000000000ULL, 9999999999ULL);
	return "G:" + std::to_string(digits(device));
}

bool parseScore(const std::string& text, int64_t* value)
{
	// Twenty characters is the length of the smallest 64-bit value written with its sign; longer
	// text cannot fit.
	if (text.empty() || text.size() > 20)
		return false;
	errno = 0;
	char* end = nullptr;
	const long long v = std::strtoll(text.c_str(), &end, 10);
	// strtoll sets ERANGE on overflow, and end must reach the terminator, so "12x" and "" both
	// fail.
	if (errno != 0 || !end || *end != '\0' || end == text.c_str())
		return false;
	*value = v;
	return true;
}

std::string percentText(double percent)
{
	char buffer[32];
	// Floored before printing, so 99.6 shows as "99%" rather than being rounded up to "100%".
	std::snprintf(buffer, sizeof(buffer), "%.0f%%", std::floor(percent));
	return buffer;
}

} // namespace

// Holds the definitions read at start and the player's progress. Each accepted report edits it and
// saves the whole player file.
class GameCenterService::Data
{
public:
	std::vector<Category> categories;
	std::vector<AchievementDescription> descriptions;
	/** The best score per category, in the order first scored. */
	std::vector<std::pair<std::string, int64_t>> scores;
	/** The highest percentage per achievement, in the order first reported. */
	std::vector<std::pair<std::string, double>> achievements;
	// Error codes that failNext queues for each operation; takeFailure hands them out oldest
	// first, one per call.
	std::deque<int> failures[OPERATION_COUNT];
	// Authentication observers keyed by owner; addAuthenticationObserver keeps at most one per
	// owner.
	std::vector<std::pair<const void*, std::function<void()>>> observers;
	// Cleared when a damaged player file cannot be moved aside, after which save refuses to write.
	bool playerFileUsable = true;

	// Returns a pointer into scores, which any push_back to scores may invalidate.
	const int64_t* score(const std::string& category) const
	{
		for (const auto& s : scores)
		{
			if (s.first == category)
				return &s.second;
		}
		return nullptr;
	}

	const AchievementDescription* description(const std::string& identifier) const
	{
		for (const AchievementDescription& d : descriptions)
		{
			if (d.identifier == identifier)
				return &d;
		}
		return nullptr;
	}

	void loadDefinitions()
	{
		// The documents copy is used first; the bundled copy is read only when the documents copy
		// cannot be read.
		std::string path = detail::documentsFilePath(DEFINITIONS_FILE);
		try
		{
			std::string text;
			if (!detail::readDataFile(path, MAX_DEFINITIONS_SIZE, &text))
			{
				path = detail::bundleFilePath(DEFINITIONS_FILE);
				if (!detail::readDataFile(path, MAX_DEFINITIONS_SIZE, &text))
				{
					LANG_LOG_INFO(TAG, "No leaderboard definitions (%s)", DEFINITIONS_FILE);
					return;
				}
			}
			parseDefinitions(text, path);
		}
		catch (const std::exception& e)
		{
			// Whatever was pushed before the exception is dropped, so a half-read file lists no
			// categories and no descriptions.
			categories.clear();
			descriptions.clear();
			LANG_LOG_ERROR(TAG, "The leaderboard definitions are not usable: %s", e.what());
		}
	}

	void parseDefinitions(const std::string& text, const std::string& path)
	{
		detail::JSONFields fields(path);
		const cJSON* root = fields.parseObject(text);
		if (const cJSON* list = fields.array(root, "leaderboards", "", MAX_ENTRIES))
		{
			int index = 0;
			for (const cJSON* entry = list->child; entry; entry = entry->next, ++index)
			{
				const std::string where = "leaderboards[" + std::to_string(index) + "]: ";
				if (!cJSON_IsObject(entry))
					fields.fail(where, "must be an object");
				Category c;
				c.identifier = fields.text(entry, "id", where, MAX_ID, true);
				c.title = fields.text(entry, "title", where, MAX_TEXT, true);
				if (c.identifier.empty())
					fields.fail(where, "\"id\" is empty");
				for (const Category& other : categories)
				{
					if (other.identifier == c.identifier)
						fields.fail(where, "\"id\" is listed twice");
				}
				categories.push_back(c);
			}
		}
		if (const cJSON* list = fields.array(root, "achievements", "", MAX_ENTRIES))
		{
			int index = 0;
			for (const cJSON* entry = list->child; entry; entry = entry->next, ++index)
			{
				const std::string where = "achievements[" + std::to_string(index) + "]: ";
				if (!cJSON_IsObject(entry))
					fields.fail(where, "must be an object");
				AchievementDescription d;
				d.identifier = fields.text(entry, "id", where, MAX_ID, true);
				d.title = fields.text(entry, "title", where, MAX_TEXT, true);
				d.achievedDescription = fields.text(entry, "achievedDescription", where, MAX_TEXT, false);
				d.hidden = fields.boolean(entry, "hidden", where, false);
				if (d.identifier.empty())
					fields.fail(where, "\"id\" is empty");
				if (description(d.identifier))
					fields.fail(where, "\"id\" is listed twice");
				descriptions.push_back(d);
			}
		}
	}

	/** Reads the player's file; returns the player identifier it holds ("" when none). */
	std::string loadPlayer()
	{
		const std::string path = detail::documentsFilePath(PLAYER_FILE);
		try
		{
			std::string text;
			// A file that cannot be read gives "", and the constructor then creates and saves a
			// new identifier.
			if (!detail::readDataFile(path, MAX_PLAYER_FILE_SIZE, &text))
				return "";
			return parsePlayer(text, path);
		}
		catch (const std::exception& e)
		{
			// Drops the entries parsePlayer pushed before it threw.
			scores.clear();
			achievements.clear();
			LANG_LOG_ERROR(TAG, "The player's scores are not usable, starting anew: %s", e.what());
		}
		// Kept aside so that the next save does not destroy it; when it
		// cannot be moved, nothing is saved over it.
		playerFileUsable = detail::moveAside(path, TAG);
		return "";
	}

	std::string parsePlayer(const std::string& text, const std::string& path)
	{
		detail::JSONFields fields(path);
		const cJSON* root = fields.parseObject(text);
		const std::string playerID = fields.text(root, "playerID", "", 64, false);
		if (const cJSON* object = fields.object(root, "scores", ""))
		{
			size_t count = 0;
			for (const cJSON* entry = object->child; entry; entry = entry->next)
			{
				const std::string key = entry->string ? entry->string : "";
				const std::string where = "scores[\"" + key.substr(0, 64) + "\"]: ";
				int64_t value = 0;
				// count rises only up to the check, so the 10001st entry is the first one refused.
				if (key.empty() || key.size() > MAX_ID || ++count > MAX_ENTRIES)
					fields.fail(where, "bad category or too many categories");
				// Scores are kept as strings, because cJSON numbers are doubles and cannot hold
				// every 64-bit value; "42" is accepted and 42 is not.
				if (!cJSON_IsString(entry) || !entry->valuestring || !parseScore(entry->valuestring, &value))
					fields.fail(where, "must be a whole number written as text");
				if (score(key))
					fields.fail(where, "listed twice");
				scores.push_back(std::make_pair(key, value));
			}
		}
		if (const cJSON* object = fields.object(root, "achievements", ""))
		{
			size_t count = 0;
			for (const cJSON* entry = object->child; entry; entry = entry->next)
			{
				const std::string key = entry->string ? entry->string : "";
				const std::string where = "achievements[\"" + key.substr(0, 64) + "\"]: ";
				if (key.empty() || key.size() > MAX_ID || ++count > MAX_ENTRIES)
					fields.fail(where, "bad identifier or too many achievements");
				// The negated range test also refuses NaN, which fails every comparison.
				if (!cJSON_IsNumber(entry) || !(entry->valuedouble >= 0 && entry->valuedouble <= 100))
					fields.fail(where, "must be a percentage from 0 to 100");
				for (const auto& a : achievements)
				{
					if (a.first == key)
						fields.fail(where, "listed twice");
				}
				achievements.push_back(std::make_pair(key, entry->valuedouble));
			}
		}
		return playerID;
	}

	bool save(const std::string& playerID) const
	{
		// Keeps a damaged file that could not be moved from being overwritten by a fresh one.
		if (!playerFileUsable)
		{
			LANG_LOG_ERROR(TAG, "Not saving over %s, which could not be moved aside", PLAYER_FILE);
			return false;
		}
		util::JSONValue root = util::JSONValue::dictionary();
		root.set("playerID", playerID);
		util::JSONValue scoreValues = util::JSONValue::dictionary();
		// Written as text, the form parsePlayer requires.
		for (const auto& s : scores)
			scoreValues.set(s.first, std::to_string(s.second));
		root.set("scores", scoreValues);
		util::JSONValue achievementValues = util::JSONValue::dictionary();
		for (const auto& a : achievements)
			achievementValues.set(a.first, a.second);
		root.set("achievements", achievementValues);
		return detail::saveDocumentsFile(PLAYER_FILE, util::dictionaryToJSON(root) + "\n", TAG);
	}
};

const char* const GameCenterService::DEFINITIONS_FILE = "gamecenter.json";
const char* const GameCenterService::PLAYER_FILE = "gamecenter-player.json";
const char* const GameCenterService::ALIAS_SETTING = "gameCenterAlias";

GameCenterService::GameCenterService() :
	m_data(new Data)
{
	m_data->loadDefinitions();
	m_player.playerID = m_data->loadPlayer();
	if (m_player.playerID.empty())
	{
		// Saved at once so the next start reads the same identifier. If that save fails, nothing
		// is reported and the next start makes another one.
		m_player.playerID = newPlayerID();
		m_data->save(m_player.playerID);
	}
	// The alias comes from the setting, then from the account name, then falls back to "Player".
	m_player.alias = UserDefaults::standard().getString(ALIAS_SETTING);
	if (m_player.alias.empty())
		m_player.alias = accountName();
	if (m_player.alias.empty())
		m_player.alias = "Player";
}

GameCenterService::~GameCenterService()
{
	// Drops any completions still queued for this service, since they capture this.
	MainQueue::cancel(this);
	delete m_data;
}

lang::Ptr<GameCenterService> GameCenterService::shared()
{
	lang::Ptr<GameCenterService>& service = sharedService();
	// Created on first use. After setShared(nullptr), the next call builds a new service.
	if (!service)
		service = new GameCenterService();
	return service;
}

void GameCenterService::setShared(GameCenterService* service)
{
	sharedService() = service;
}

std::string GameCenterService::describe(int code)
{
	switch (code)
	{
	case ERROR_CANCELLED:
		return "The requested operation has been cancelled.";
	case ERROR_COMMUNICATIONS_FAILURE:
		return "The requested operation could not be completed due to an error communicating with the server.";
	case ERROR_USER_DENIED:
		return "The player refused to sign in.";
	case ERROR_INVALID_CREDENTIALS:
		return "The player's name or password was not accepted.";
	case ERROR_NOT_AUTHENTICATED:
		return "The player is not signed in.";
	case ERROR_AUTHENTICATION_IN_PROGRESS:
		return "Signing in is already in progress.";
	case ERROR_NOT_SUPPORTED:
		return "Game Center is not supported here.";
	case ERROR_INVALID_PARAMETER:
		return "The request was not valid.";
	default:
		return "The requested operation could not be completed (" + std::to_string(code) + ").";
	}
}

bool GameCenterService::takeFailure(Operation operation, Error* error)
{
	// Each public operation calls this before its own checks, so a queued failure wins over any
	// other error.
	std::deque<int>& failures = m_data->failures[operation];
	if (failures.empty())
		return false;
	error->code = failures.front();
	error->description = describe(error->code);
	failures.pop_front();
	return true;
}

void GameCenterService::failNext(Operation operation, int code)
{
	// Codes for an operation out of range are ignored.
	if (operation >= 0 && operation < OPERATION_COUNT)
		m_data->failures[operation].push_back(code);
}

void GameCenterService::notifyObservers()
{
	MainQueue::post(this, [this] {
		// A copy: an observer may add or remove observers.
		const auto observers = m_data->observers;
		for (const auto& o : observers)
		{
			bool listed = false;
			for (const auto& now : m_data->observers)
				listed = listed || now.first == o.first;
			if (listed)
				o.second();
		}
	});
}

void GameCenterService::addAuthenticationObserver(const void* owner, std::function<void()> observer)
{
	// Replaces any observer the same owner added earlier.
	removeAuthenticationObserver(owner);
	m_data->observers.push_back(std::make_pair(owner, std::move(observer)));
}

void GameCenterService::removeAuthenticationObserver(const void* owner)
{
	auto& list = m_data->observers;
	list.erase(std::remove_if(list.begin(), list.end(), [owner](const auto& o) { return o.first == owner; }), list.end());
}

void GameCenterService::setAuthenticated(bool authenticated)
{
	// Observers hear only of a change, not of a repeated value.
	if (m_player.authenticated == authenticated)
		return;
	m_player.authenticated = authenticated;
	notifyObservers();
}

void GameCenterService::authenticate(std::function<void(const Error*)> completion)
{
	Error error;
	const bool failed = takeFailure(AUTHENTICATE, &error);
	// A failed attempt, or one made while already signed in, posts the completion without
	// notifying observers.
	const bool changed = !failed && !m_player.authenticated;
	if (changed)
		m_player.authenticated = true;
	MainQueue::post(this, [completion, failed, error] {
		if (completion)
			completion(failed ? &error : nullptr);
	});
	if (changed)
		notifyObservers();
}

void GameCenterService::loadCategories(std::function<void(const Error*, const std::vector<Category>*)> completion)
{
	Error error;
	const bool failed = takeFailure(LOAD_CATEGORIES, &error);
	// Defined categories come first, then each scored category with no definition, titled by its
	// own identifier: a score under "speed" adds {"speed", "speed"}.
	std::vector<Category> list = m_data->categories;
	for (const auto& s : m_data->scores)
	{
		bool defined = false;
		for (const Category& c : m_data->categories)
			defined = defined || c.identifier == s.first;
		if (!defined)
			list.push_back(Category{s.first, s.first});
	}
	// The completion gets a pointer to the lambda's copy, which is valid only during the call.
	MainQueue::post(this, [completion, failed, error, list] {
		if (completion)
			completion(failed ? &error : nullptr, failed ? nullptr : &list);
	});
}

void GameCenterService::loadAchievements(std::function<void(const Error*, const std::vector<Achievement>*)> completion)
{
	Error error;
	const bool failed = takeFailure(LOAD_ACHIEVEMENTS, &error);
	std::vector<Achievement> list;
	for (const auto& a : m_data->achievements)
	{
		Achievement achievement;
		achievement.identifier = a.first;
		achievement.percentComplete = a.second;
		achievement.completed = a.second >= 100.0;
		const AchievementDescription* d = m_data->description(a.first);
		achievement.hidden = d && d->hidden;
		list.push_back(achievement);
	}
	// Unlike the other loads, an empty achievement list is passed as null rather than as an empty
	// vector.
	const bool none = failed || list.empty();
	MainQueue::post(this, [completion, failed, error, list, none] {
		if (completion)
			completion(failed ? &error : nullptr, none ? nullptr : &list);
	});
}

void GameCenterService::loadAchievementDescriptions(
	std::function<void(const Error*, const std::vector<AchievementDescription>*)> completion)
{
	Error error;
	const bool failed = takeFailure(LOAD_DESCRIPTIONS, &error);
	const std::vector<AchievementDescription> list = m_data->descriptions;
	MainQueue::post(this, [completion, failed, error, list] {
		if (completion)
			completion(failed ? &error : nullptr, failed ? nullptr : &list);
	});
}

void GameCenterService::reportScore(const std::string& category, int64_t value, std::function<void(const Error*)> completion)
{
	Error error;
	bool failed = takeFailure(REPORT_SCORE, &error);
	// Authentication is checked before the category, so an unsigned player gets
	// ERROR_NOT_AUTHENTICATED even for an empty category.
	if (!failed && !m_player.authenticated)
	{
		failed = true;
		error = Error{ERROR_NOT_AUTHENTICATED, describe(ERROR_NOT_AUTHENTICATED)};
	}
	else if (!failed && (category.empty() || category.size() > MAX_ID))
	{
		failed = true;
		error = Error{ERROR_INVALID_PARAMETER, describe(ERROR_INVALID_PARAMETER)};
	}
	if (!failed)
	{
		// Snapshot restored when the save fails.
		const std::vector<std::pair<std::string, int64_t>> before = m_data->scores;
		const int64_t* best = m_data->score(category);
		if (!best)
			m_data->scores.push_back(std::make_pair(category, value));
		else if (value > *best)
		{
			for (auto& s : m_data->scores)
			{
				if (s.first == category)
					s.second = value;
			}
		}
		if (m_data->scores != before && !m_data->save(m_player.playerID))
		{
			// Not kept: a score that cannot be stored is not reported as posted.
			m_data->scores = before;
			failed = true;
			error = Error{ERROR_COMMUNICATIONS_FAILURE, describe(ERROR_COMMUNICATIONS_FAILURE)};
		}
	}
	MainQueue::post(this, [completion, failed, error] {
		if (completion)
			completion(failed ? &error : nullptr);
	});
}

void GameCenterService::reportAchievement(const std::string& identifier, double percent,
	std::function<void(const Error*)> completion)
{
	Error error;
	bool failed = takeFailure(REPORT_ACHIEVEMENT, &error);
	if (!failed && !m_player.authenticated)
	{
		failed = true;
		error = Error{ERROR_NOT_AUTHENTICATED, describe(ERROR_NOT_AUTHENTICATED)};
	}
	else if (!failed && (std::isnan(percent) || identifier.empty() || identifier.size() > MAX_ID))
	{
		failed = true;
		error = Error{ERROR_INVALID_PARAMETER, describe(ERROR_INVALID_PARAMETER)};
	}
	if (!failed)
	{
		// Clamped to 0..100, so 150 is stored as 100 and -5 as 0. NaN was refused above.
		percent = std::min(100.0, std::max(0.0, percent));
		const std::vector<std::pair<std::string, double>> before = m_data->achievements;
		bool listed = false;
		for (auto& a : m_data->achievements)
		{
			if (a.first == identifier)
			{
				listed = true;
				// Progress never goes down: a lower report keeps the higher percentage already
				// stored.
				a.second = std::max(a.second, percent);
			}
		}
		if (!listed)
			m_data->achievements.push_back(std::make_pair(identifier, percent));
		// Saved only when something changed, as with scores, and rolled back when the save fails.
		if (m_data->achievements != before && !m_data->save(m_player.playerID))
		{
			m_data->achievements = before;
			failed = true;
			error = Error{ERROR_COMMUNICATIONS_FAILURE, describe(ERROR_COMMUNICATIONS_FAILURE)};
		}
	}
	MainQueue::post(this, [completion, failed, error] {
		if (completion)
			completion(failed ? &error : nullptr);
	});
}

void GameCenterService::loadScores(const std::string& category, int location, int length,
	std::function<void(const Error*, const ScoreRange*)> completion)
{
	Error error;
	bool failed = takeFailure(LOAD_SCORES, &error);
	// location is 1-based, and at most 100 scores are asked for at once.
	if (!failed && (location < 1 || length < 1 || length > 100))
	{
		failed = true;
		error = Error{ERROR_INVALID_PARAMETER, describe(ERROR_INVALID_PARAMETER)};
	}
	ScoreRange range;
	if (!failed)
	{
		// One player: the board holds at most the player's best, at rank 1.
		if (const int64_t* best = m_data->score(category))
		{
			Score s;
			s.playerID = m_player.playerID;
			s.alias = m_player.alias;
			s.rank = 1;
			s.value = *best;
			s.formattedValue = std::to_string(*best);
			s.category = category;
			// Left at its default when the category has no score.
			range.maxRange = 1;
			range.localPlayerScore = s;
			// After the check above, location <= 1 means location is 1, so rank 1 lies in range.
			// Asking from location 2 gives no scores, yet localPlayerScore is still set. The
			// widening keeps location + length from overflowing int.
			if (location <= 1 && int64_t(location) + length > 1)
				range.scores.push_back(s);
		}
	}
	MainQueue::post(this, [completion, failed, error, range] {
		if (completion)
			completion(failed ? &error : nullptr, failed ? nullptr : &range);
	});
}

std::string GameCenterService::leaderboardText() const
{
	std::string text;
	// Built the same way as in loadCategories, so undefined but scored categories are listed by
	// identifier.
	std::vector<Category> list = m_data->categories;
	for (const auto& s : m_data->scores)
	{
		bool defined = false;
		for (const Category& c : m_data->categories)
			defined = defined || c.identifier == s.first;
		if (!defined)
			list.push_back(Category{s.first, s.first});
	}
	for (const Category& c : list)
	{
		const int64_t* best = m_data->score(c.identifier);
		// Each line reads like "Speed: #1 Player 42", or "Speed: no scores yet".
		text += c.title + ": " + (best ? "#1 " + m_player.alias + " " + std::to_string(*best) : std::string("no scores yet")) + "\n";
	}
	// Drops the last newline.
	return text.empty() ? "No leaderboards." : text.substr(0, text.size() - 1);
}

std::string GameCenterService::achievementText() const
{
	std::string text;
	for (const AchievementDescription& d : m_data->descriptions)
	{
		double percent = 0;
		for (const auto& a : m_data->achievements)
		{
			if (a.first == d.identifier)
				percent = a.second;
		}
		// A hidden achievement is listed only once its progress is above 0.
		if (d.hidden && percent <= 0)
			continue;
		// 100 or more reads "achieved"; below that, the floored percentage is shown, so 62.9 reads
		// "62%".
		text += d.title + ": " + (percent >= 100 ? std::string("achieved") : percentText(percent)) + "\n";
	}
	return text.empty() ? "No achievements." : text.substr(0, text.size() - 1);
}

} // pf
