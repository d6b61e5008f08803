#ifndef PLATFORM_TALLYGLUE_H
#define PLATFORM_TALLYGLUE_H

#include <lua/LuaTable.h>

#include <cstdint>
#include <string>

namespace tally
{
class Tally;
}

namespace platform
{

/**
 * The scripts' analytics events: plain events, events with one or more
 * parameters, and a timer whose elapsed whole seconds (rounded half up) go
 * out as the parameter "seconds". Each event is logged before it is handed
 * to the analytics facade; without a facade it is only logged. The script
 * methods "logTallyEvent", "logTallyEventWithParam",
 * "logTallyEventWithParams", "resetTimer" and "logTallyTimerEvent".
 */
class TallyGlue
{
public:
	/** Milliseconds of a clock; tests give their own. */
	typedef int64_t (*Clock)();

	/** The timer starts now; without a game table there are no events with a table of parameters. */
	explicit TallyGlue(Clock clock = nullptr);

	/** The glue of the game table (which outlives it), whose tables give the parameters of logEventWithParams. */
	explicit TallyGlue(const lua::LuaTable& game, Clock clock = nullptr);

	/** The facade (borrowed; null for none). */
	void setTally(tally::Tally* tally) { m_tally = tally; }

	void logEvent(const std::string& name);
	void logEventWithParam(const std::string& name, const std::string& parameter, const std::string& value);

	/**
	 * The entries of the game table's table of that name whose key and value
	 * are both strings become the parameters; a script error when the game
	 * table has no such table. Only on the glue of a game table.
	 */
	void logEventWithParams(const std::string& name, const std::string& table);

	/** Restarts the timer. */
	void resetTimer();

	/** Logs the event with "seconds" = the timer's whole seconds; the timer goes on. */
	void logTimerEvent(const std::string& name);

	/** The text of whole seconds for elapsed milliseconds: (elapsed + 500) / 1000. */
	static std::string secondsText(int64_t elapsedMillis);

private:
	const lua::LuaTable* m_game;
	Clock m_clock;
	tally::Tally* m_tally;
	int64_t m_timerStart;
};

} // platform

#endif // PLATFORM_TALLYGLUE_H
