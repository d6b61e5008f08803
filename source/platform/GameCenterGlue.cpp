/*
 * Receives script requests for Game Center and bridge results: it turns requests into bridge calls
 * and writes results into the game object's gameCenter table, then calls the game's script
 * functions. prepareGameCenter builds gameCenter with its achievements and leaderboards subtables
 * and starts two chains. In the first, categories lead to setLeaderboardCategories, which asks for
 * each board's top score, and the scores land in setLeaderboardScores. In the second, descriptions
 * lead to setAchievementMetaData, which then loads progress into setAchievements. Each subtable
 * has a loading flag that these steps set and clear. Sign-in and the two screens use bridge();
 * every other request goes only to live().
 */
#include "GameCenterGlue.h"
#include "GameCenter.h"

#include <lang/Debug.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include <cstring>
#include <functional>

namespace platform
{

namespace
{

/**
 * Walks the table in the game object's field (nothing when it holds no
 * table), giving each entry with a string key to visit with the key and
 * the value at the stack index -1; stops when visit returns true.
 */
void walkStringKeys(lua::LuaObject& game, const char* field, const std::function<bool(const char*, lua_State*)>& visit)
{
	lua::LuaState* state = game.luaState();
	// Every early return, including one from inside the loop, leaves cleaning the stack to this
	// guard.
	lua::LuaStackRestore restore(state);
	lua_State* L = state->getLuaState();
	// Four slots: the table, the key, the value, and the field that stringField pushes during
	// visit.
	if (!lua_checkstack(L, 4))
		return;
	game.pushMember(field);
	if (!lua_istable(L, -1))
		return;
	const int table = lua_gettop(L);
	lua_pushnil(L);
	while (lua_next(L, table) != 0)
	{
		// lua_tostring on a key would change it under lua_next: strings only.
		if (lua_type(L, -2) == LUA_TSTRING && visit(lua_tostring(L, -2), L))
			return;
		// Only the value is popped; the key stays so lua_next can continue from it.
		lua_pop(L, 1);
	}
}

/** The string field of the table at the index, or null when it holds no string. */
const char* stringField(lua_State* L, int index, const char* name)
{
	lua_getfield(L, index, name);
	const char* value = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
	// The value stays reachable through the table while it is on the walk's stack.
	lua_pop(L, 1);
	return value;
}

} // namespace

GameCenterGlue::GameCenterGlue(lua::LuaObject& game) :
	m_game(game),
	m_gameCenter(nullptr)
{
}

GameCenterGlue::~GameCenterGlue()
{
}

GameCenter* GameCenterGlue::live() const
{
	// The program has one bridge at a time; one that is no longer current is gone.
	return m_gameCenter && m_gameCenter == GameCenter::current() ? m_gameCenter : nullptr;
}

GameCenter* GameCenterGlue::bridge() const
{
	// Before prepareGameCenter records a bridge, the current one is used, so the script can start
	// sign-in.
	return live() ? live() : GameCenter::current();
}

bool GameCenterGlue::enabled() const
{
	// Counts only when the field is a boolean and getBoolean gives true; a missing field means
	// disabled.
	return m_game.isBoolean("gameCenterEnabled") && m_game.getBoolean("gameCenterEnabled");
}

lua::LuaTable GameCenterGlue::gameCenterTable(const char* name) const
{
	return m_game.getTable("gameCenter").getTable(name);
}

void GameCenterGlue::initGameCenter()
{
	lang::Debug::printf("GameLua initGameCenter \n");
	if (GameCenter* gc = bridge())
		gc->init();
}

void GameCenterGlue::showLeaderboards()
{
	lang::Debug::printf("GameLua showLeaderboards \n");
	if (GameCenter* gc = bridge())
		gc->showLeaderboards();
}

void GameCenterGlue::showAchievements()
{
	lang::Debug::printf("GameLua showAchievements \n");
	if (GameCenter* gc = bridge())
		gc->showAchievement();
}

void GameCenterGlue::postHighscore(const std::string& category, float score)
{
	// The float score is widened to double; the bridge then truncates it to an integer.
	if (enabled() && live())
		live()->postHighscore(category, double(score));
}

void GameCenterGlue::unlockAchievement(const std::string& identifier, const std::string&)
{
	if (!enabled() || !live() || !m_game.isTable("gameCenter"))
		return;
	const lua::LuaTable gc = m_game.getTable("gameCenter");
	if (!gc.isTable("achievements"))
		return;
	const lua::LuaTable achievements = gc.getTable("achievements");
	if (!achievements.isTable(identifier))
		return;
	const lua::LuaTable entry = achievements.getTable(identifier);
	// Reports 100% only when the entry's completed flag is present and false; a missing entry, a
	// missing flag or true reports nothing. The second argument is not read.
	if (entry.isBoolean("completed") && !entry.getBoolean("completed"))
		live()->unlockAchievement(identifier, 100.0f);
}

void GameCenterGlue::getLeaderboardScoresForRange(const std::string& category, int first, int count)
{
	lua::LuaTable leaderboards = gameCenterTable("leaderboards");
	if (!leaderboards.isTable(category))
		return;
	// The board is marked loading before the request; setLeaderboardScores clears the flag when
	// scores arrive.
	leaderboards.getTable(category).setBoolean("loading", true);
	if (GameCenter* gc = live())
		gc->getLeaderboardScoresForRange(category, first, count);
}

void GameCenterGlue::getLeaderboardScoresForPlayers()
{
}

void GameCenterGlue::prepareGameCenter(GameCenter* gc, const std::string& playerId, const std::string& alias)
{
	m_gameCenter = gc;
	m_game.setBoolean("gameCenterEnabled", true);
	lua::LuaState* state = m_game.luaState();
	lua::LuaTable table(state);
	lua::LuaTable achievements(state);
	lua::LuaTable leaderboards(state);
	// The subtables are attached before the loads start, so results arriving later find them under
	// gameCenter; the loading flags below are set through these same handles.
	table.setTable("achievements", achievements);
	table.setTable("leaderboards", leaderboards);
	table.setString("localPlayerID", playerId);
	table.setString("localPlayerAlias", alias);
	m_game.setTable("gameCenter", table);
	leaderboards.setBoolean("loading", true);
	if (gc)
		gc->loadLeaderboardCategories();
	achievements.setBoolean("loading", true);
	if (gc)
		gc->loadAchievementMetaData();
	// The script hears enableGameCenter after both loads are requested; their results come on a
	// later poll.
	m_game.call("enableGameCenter");
}

void GameCenterGlue::hideLoadingInitGameCenter()
{
	m_game.call("hideLoadingInitGameCenter");
}

void GameCenterGlue::removeGameCenter()
{
	m_game.setBoolean("gameCenterEnabled", false);
	// localPlayerID is reset on the game object itself, as a number, not inside gameCenter.
	m_game.setNumber("localPlayerID", 0.0f);
	m_game.call("disableGameCenter");
}

void GameCenterGlue::removeSupport()
{
	m_game.setBoolean("gameCenterEnabled", false);
	// Unlike removeGameCenter, this also marks the service as unsupported.
	m_game.setBoolean("gameCenterSupported", false);
	m_game.setNumber("localPlayerID", 0.0f);
	m_game.call("disableGameCenter");
}

void GameCenterGlue::setLeaderboardCategories(std::map<std::string, std::string>& titles)
{
	lua::LuaTable leaderboards = gameCenterTable("leaderboards");
	leaderboards.setBoolean("loading", false);
	for (const auto& category : titles)
	{
		lua::LuaTable entry(m_game.luaState());
		// Each category gets a fresh entry, replacing any earlier one along with its scores, and
		// posted starts as false.
		entry.setString("title", category.second);
		entry.setBoolean("posted", false);
		leaderboards.setTable(category.first, entry);
		// Asks for rank 1 only, the board's top score.
		getLeaderboardScoresForRange(category.first, 1, 1);
	}
}

void GameCenterGlue::setLeaderboardScores(std::vector<ScoreData> scores, std::string category, int range, int localRank,
	int localScore)
{
	lua::LuaTable leaderboards = gameCenterTable("leaderboards");
	if (!leaderboards.isTable(category))
		return;
	lua::LuaTable entry = leaderboards.getTable(category);
	entry.setNumber("range", float(range));
	entry.setNumber("localRank", float(localRank));
	entry.setNumber("localScore", float(localScore));
	entry.setBoolean("loading", false);
	for (const ScoreData& s : scores)
	{
		lua::LuaTable row(m_game.luaState());
		row.setString("playerID", s.playerID);
		row.setString("alias", s.alias);
		row.setNumber("rank", float(s.rank));
		row.setNumber("score", float(s.score));
		row.setString("formattedValue", s.formattedValue);
		row.setString("category", s.category);
		// Rows are keyed by rank, so entry[1] holds the top score; when two rows share a rank, the
		// later one is kept.
		entry.setTable(s.rank, row);
	}
	leaderboards.setTable(category, entry);
	const lua::LuaTable gc = m_game.getTable("gameCenter");
	// setIndicatorPositions runs only when the script has set gameCenter.safeToRefresh to a
	// boolean true.
	if (gc.isBoolean("safeToRefresh") && gc.getBoolean("safeToRefresh"))
		m_game.call("setIndicatorPositions");
}

void GameCenterGlue::setAchievementMetaData(std::vector<AchievementData> descriptions)
{
	lua::LuaTable achievements = gameCenterTable("achievements");
	for (const AchievementData& d : descriptions)
	{
		lua::LuaTable entry(m_game.luaState());
		entry.setString("title", d.title);
		entry.setString("achievedText", d.achievedDescription);
		// Every described achievement starts as not completed; setAchievements updates this once
		// progress arrives.
		entry.setBoolean("completed", false);
		achievements.setTable(d.identifier, entry);
		// The icon named by the script's own list of achievements.
		std::string icon;
		bool found = false;
		// The script's achievements list holds tables with id and icon strings. The first matching
		// id ends the walk, and entries of any other shape are skipped.
		walkStringKeys(m_game, "achievements", [&](const char*, lua_State* L) {
			if (!lua_istable(L, -1))
				return false;
			const int value = lua_gettop(L);
			const char* id = stringField(L, value, "id");
			const char* iconName = stringField(L, value, "icon");
			if (!id || !iconName || d.identifier != id)
				return false;
			icon = iconName;
			found = true;
			return true;
		});
		if (found)
			entry.setString("icon", icon);
	}
	// Progress is loaded only after every description has an entry, because setAchievements skips
	// identifiers that have none.
	if (GameCenter* gc = live())
		gc->loadAchievements();
}

void GameCenterGlue::setAchievements(std::vector<AchievementData> progress)
{
	lua::LuaTable achievements = gameCenterTable("achievements");
	for (const AchievementData& a : progress)
	{
		if (!achievements.isTable(a.identifier))
			continue;
		lua::LuaTable entry = achievements.getTable(a.identifier);
		entry.setBoolean("completed", a.completed);
		entry.setBoolean("hidden", a.hidden);
		entry.setNumber("percentComplete", a.percentComplete);
	}
	// Loading clears even when some progress entries were skipped.
	achievements.setBoolean("loading", false);
}

void GameCenterGlue::setAchievementsLoading(bool loading)
{
	gameCenterTable("achievements").setBoolean("loading", loading);
}

void GameCenterGlue::achievementRegistered(std::string identifier)
{
	lua::LuaTable achievements = gameCenterTable("achievements");
	if (achievements.isTable(identifier))
		achievements.getTable(identifier).setBoolean("completed", true);
	// The callback runs even when no entry exists for the identifier.
	m_game.call("achievementRegisteredCallback", identifier);
}

void GameCenterGlue::highScoresPosted(std::string category)
{
	lua::LuaTable leaderboards = gameCenterTable("leaderboards");
	if (!leaderboards.isTable(category))
		return;
	leaderboards.getTable(category).setBoolean("posted", true);
	bool listed = false;
	// The script's leaderboards list holds category names as string values; only a listed category
	// has its top score fetched again.
	walkStringKeys(m_game, "leaderboards", [&](const char*, lua_State* L) {
		if (lua_type(L, -1) != LUA_TSTRING || category != lua_tostring(L, -1))
			return false;
		listed = true;
		return true;
	});
	if (listed)
		getLeaderboardScoresForRange(category, 1, 1);
}

void GameCenterGlue::stopMainMenuAnimation(std::string which)
{
	// Any other value does nothing.
	if (which == "leaderboard")
		m_game.call("hideLoadingLeaderboards");
	else if (which == "achievement")
		m_game.call("hideLoadingAchievements");
}

} // platform
