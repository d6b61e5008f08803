#ifndef PLATFORM_LOCALTIME_H
#define PLATFORM_LOCALTIME_H

#include <lua/LuaTable.h>

#include <cstdint>
#include <ctime>

namespace lua
{
class LuaState;
}

namespace platform
{

/**
 * The scripts' local-time helpers. A time table holds "year" (full year),
 * "month" (1-12), "day", "hour", "minutes" and "seconds" in the process's
 * time zone (TZ).
 *
 * Differences are taken between calendar times read with daylight saving
 * off in both tables, so one calendar day is 86400 seconds also across a
 * change of daylight saving.
 */
class LocalTime
{
public:
	/** A calendar time as the scripts give it. */
	struct Fields
	{
		int year = 0;
		int month = 0;
		int day = 0;
		int hour = 0;
		int minutes = 0;
		int seconds = 0;
	};

	/** A difference split into its parts. */
	struct Difference
	{
		/** Whole days; more than 32 bits for differences beyond 136 years. */
		uint64_t days = 0;
		int hours = 0;
		int minutes = 0;
		int seconds = 0;
		/** 1 when the first time is later, -1 when earlier, 0 when equal. */
		int direction = 0;
	};

	/** The local calendar time of t. */
	static Fields fieldsAt(time_t t);

	/**
	 * Seconds from b to a (positive when a is later), both read as local
	 * calendar times without daylight saving.
	 * Returns false when a calendar time cannot be represented.
	 */
	static bool differenceSeconds(const Fields& a, const Fields& b, double* seconds);

	/** The parts of a difference: the whole seconds of |d| as days, hours (0-23), minutes and seconds (0-59). */
	static Difference split(double d);

	/** The time table of t. */
	static lua::LuaTable table(lua::LuaState* state, time_t t);

	/**
	 * Reads the time table at the stack index: "year", "month" and "day" must
	 * be numbers; "hour", "minutes" and "seconds" count when they are
	 * numbers, else 0. Values are truncated toward zero. A missing or wrong
	 * field, or a value beyond a million years, is a script error naming
	 * the method, with the call stack.
	 */
	static Fields read(lua::LuaState* state, int index, const char* method);

	/** The helpers as script methods on the state. */
	explicit LocalTime(lua::LuaState* state);

	// The script methods ("getCurrentTime", "getTimeDifference", "getTimeDifferenceInSeconds").
	lua::LuaTable currentTime();
	int timeDifference(lua::LuaState* state);
	int timeDifferenceInSeconds(lua::LuaState* state);

private:
	lua::LuaState* m_state;
};

} // platform

#endif // PLATFORM_LOCALTIME_H
