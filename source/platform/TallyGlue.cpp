/*
 * Logs the scripts' analytics events and forwards them to an optional tally::Tally facade. The
 * table form reads a named table from the game table, and a visitor collects its string-to-string
 * entries at the top level only. The timer keeps a start time taken from an injectable millisecond
 * clock, and the timer event sends its rounded seconds through the one-parameter path.
 */
#include "TallyGlue.h"

#include <lang/Assert.h>
#include <lang/Debug.h>
#include <lang/System.h>
#include <lang/Format.h>
#include <lua/LuaTableVisitor.h>
#include <lua/ScriptError.h>
#include <tally/Tally.h>

#include <cinttypes>
#include <map>

namespace platform
{

namespace
{

/** The top-level pairs of a table whose key and value are strings. */
class StringPairs : public lua::LuaTableVisitor
{
public:
	std::map<std::string, std::string> pairs;

	void visit(const char* key, const char* value) override
	{
		// Entries of nested tables are skipped: openTable and closeTable keep m_depth above zero
		// while the traversal is inside one.
		if (m_depth > 0)
			return;
		lang::Debug::printf("Param: %s = %s\n", key, value);
		pairs[key] = value;
	}
	void visit(const char*, double) override {}
	void visit(const char*, bool) override {}
	void visit(const char*) override {}
	void visit(int, const char*) override {}
	void visit(int, double) override {}
	void visit(int, bool) override {}
	void visit(int) override {}
	void openTable(const char*) override { ++m_depth; }
	void closeTable() override { --m_depth; }
	void start() override {}
	void end() override {}

private:
	int m_depth = 0;
};

} // namespace

TallyGlue::TallyGlue(Clock clock) :
	m_game(nullptr),
	m_clock(clock ? clock : &lang::System::currentTimeMillis),
	m_tally(nullptr),
	m_timerStart(m_clock())
{
}

TallyGlue::TallyGlue(const lua::LuaTable& game, Clock clock) :
	TallyGlue(clock)
{
	m_game = &game;
}

void TallyGlue::logEvent(const std::string& name)
{
	lang::Debug::printf("Logging tally event: name=%s\n", name.c_str());
	if (m_tally)
		m_tally->logEvent(name);
}

void TallyGlue::logEventWithParam(const std::string& name, const std::string& parameter, const std::string& value)
{
	lang::Debug::printf("Logging tally event: name=%s paramname=%s paramvalue=%s\n", name.c_str(), parameter.c_str(), value.c_str());
	if (m_tally)
		m_tally->logEvent(name, parameter, value);
}

void TallyGlue::logEventWithParams(const std::string& name, const std::string& table)
{
	LANG_ASSERT(m_game);
	if (!m_game->isTable(table))
		lua::scriptError(m_game->luaState(), lang::Format("logTallyEventWithParams: the game table has no table \"{0}\"", table));
	const lua::LuaTable parameters = m_game->getTable(table);
	lang::Debug::printf("Logging tally event with params: event=%s\n", name.c_str());
	StringPairs visitor;
	parameters.traverse(visitor);
	if (m_tally)
		m_tally->logEvent(name, visitor.pairs);
}

void TallyGlue::resetTimer()
{
	lang::Debug::printf("resetTimer called\n");
	m_timerStart = m_clock();
}

std::string TallyGlue::secondsText(int64_t elapsedMillis)
{
	// Adding half a second before the integer division rounds half up: 1499 ms gives "1" and 1500
	// ms gives "2".
	return std::to_string((elapsedMillis + 500) / 1000);
}

void TallyGlue::logTimerEvent(const std::string& name)
{
	const int64_t elapsed = m_clock() - m_timerStart;
	const std::string seconds = secondsText(elapsed);
	lang::Debug::printf("logTallyTimerEvent: %s, %ss, (%" PRId64 "ms)\n", name.c_str(), seconds.c_str(), elapsed);
	logEventWithParam(name, "seconds", seconds);
}

} // platform
