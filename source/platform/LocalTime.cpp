/*
 * Converts between time_t, script time tables and calendar fields. fieldsAt and table turn a time
 * into local fields, and read checks and truncates a script table's fields. differenceSeconds runs
 * two field sets through mktime, and split breaks the seconds into days, hours, minutes and
 * seconds. The script methods read the tables at stack positions 1 and 2 and raise script errors
 * naming the method on bad input.
 */
#include "LocalTime.h"

#include <lang/Format.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/ScriptError.h>

#include <lua.h>

#include <cmath>
#include <string>

namespace platform
{

namespace
{

/** Largest magnitude of a time-table value: a million years of seconds and more fit in an int. */
const double MAX_FIELD = 1.0e6 * 366.0;

/** The field's value truncated toward zero; required fields must be numbers. */
int readField(lua::LuaState* state, int table, const char* name, bool required, const char* method)
{
	lua_State* L = state->getLuaState();
	// Restores the stack when the function returns, so each read leaves the caller's stack as it
	// found it.
	lua::LuaStackRestore restore(state);
	lua_pushstring(L, name);
	// A raw get ignores any metatable, so only fields stored in the table itself count.
	lua_rawget(L, table);
	if (lua_type(L, -1) != LUA_TNUMBER)
	{
		if (!required)
			return 0;
		lua::scriptError(state, lang::Format("{0}: Tried to get value {1} from table, but type was {2} instead of number", method, name, lua_typename(L, lua_type(L, -1))));
	}
	const double value = double(lua_tonumber(L, -1));
	// Written as a negated comparison so that NaN also fails and is reported.
	if (!(std::fabs(value) <= MAX_FIELD))
		lua::scriptError(state, lang::Format("{0}: {1} = {2} is not a calendar value", method, name, value));
	// Truncation toward zero: 2.9 gives 2 and -2.9 gives -2.
	return int(std::trunc(value));
}

} // namespace

LocalTime::Fields LocalTime::fieldsAt(time_t t)
{
	struct tm local = {};
	// The reentrant form of localtime, which fills the caller's struct rather than a shared one.
	localtime_r(&t, &local);
	Fields f;
	f.year = local.tm_year + 1900;
	f.month = local.tm_mon + 1;
	f.day = local.tm_mday;
	f.hour = local.tm_hour;
	f.minutes = local.tm_min;
	f.seconds = local.tm_sec;
	return f;
}

namespace
{

/** mktime of the fields with daylight saving off; false when it cannot be represented. */
bool calendarTime(const LocalTime::Fields& f, time_t* out)
{
	struct tm t = {};
	t.tm_year = f.year - 1900;
	t.tm_mon = f.month - 1;
	t.tm_mday = f.day;
	t.tm_hour = f.hour;
	t.tm_min = f.minutes;
	t.tm_sec = f.seconds;
	t.tm_isdst = 0;
	// mktime sets the weekday only when it succeeds (-1 is also a valid time).
	t.tm_wday = -1;
	*out = mktime(&t);
	return t.tm_wday != -1;
}

} // namespace

bool LocalTime::differenceSeconds(const Fields& a, const Fields& b, double* seconds)
{
	time_t ta = 0;
	time_t tb = 0;
	// If either conversion fails, the whole difference fails and *seconds is left untouched.
	if (!calendarTime(a, &ta) || !calendarTime(b, &tb))
		return false;
	*seconds = difftime(ta, tb);
	return true;
}

LocalTime::Difference LocalTime::split(double d)
{
	Difference out;
	out.direction = d > 0 ? 1 : (d < 0 ? -1 : 0);
	// Worked example: d = -90061.5 gives direction -1 and s = 90061. That is days 1, hours 25 % 24
	// = 1, minutes 1501 % 60 = 1 and seconds 1; the fraction is dropped.
	const uint64_t s = uint64_t(std::fabs(d));
	out.days = s / 86400;
	out.hours = int((s / 3600) % 24);
	out.minutes = int((s / 60) % 60);
	out.seconds = int(s % 60);
	return out;
}

lua::LuaTable LocalTime::table(lua::LuaState* state, time_t t)
{
	const Fields f = fieldsAt(t);
	lua::LuaTable table(state);
	table.setNumber("year", float(f.year));
	table.setNumber("month", float(f.month));
	table.setNumber("day", float(f.day));
	table.setNumber("hour", float(f.hour));
	table.setNumber("minutes", float(f.minutes));
	table.setNumber("seconds", float(f.seconds));
	return table;
}

LocalTime::Fields LocalTime::read(lua::LuaState* state, int index, const char* method)
{
	lua_State* L = state->getLuaState();
	if (lua_type(L, index) != LUA_TTABLE)
		lua::scriptError(state, lang::Format("{0}: argument {1} is a {2}, not a time table", method, index, lua_typename(L, lua_type(L, index))));
	// A relative index is made absolute because readField pushes values, which would shift it;
	// with a top of 3, index -1 becomes 3.
	const int table = index > 0 ? index : lua_gettop(L) + index + 1;
	Fields f;
	f.year = readField(state, table, "year", true, method);
	f.month = readField(state, table, "month", true, method);
	f.day = readField(state, table, "day", true, method);
	f.hour = readField(state, table, "hour", false, method);
	f.minutes = readField(state, table, "minutes", false, method);
	f.seconds = readField(state, table, "seconds", false, method);
	return f;
}

LocalTime::LocalTime(lua::LuaState* state) :
	m_state(state)
{
}

lua::LuaTable LocalTime::currentTime()
{
	return table(m_state, time(nullptr));
}

namespace
{

double scriptDifference(lua::LuaState* state, const char* method)
{
	// The table at position 1 is a, so a positive result means the first table is the later time.
	const LocalTime::Fields a = LocalTime::read(state, 1, method);
	const LocalTime::Fields b = LocalTime::read(state, 2, method);
	double d = 0;
	if (!LocalTime::differenceSeconds(a, b, &d))
		lua::scriptError(state, lang::Format("{0}: a time table is outside the calendar this system can represent", method));
	return d;
}

} // namespace

int LocalTime::timeDifference(lua::LuaState* state)
{
	const Difference parts = split(scriptDifference(state, "getTimeDifference"));
	lua::LuaTable result(state);
	result.setNumber("days", float(parts.days));
	result.setNumber("hours", float(parts.hours));
	result.setNumber("minutes", float(parts.minutes));
	result.setNumber("seconds", float(parts.seconds));
	result.setNumber("direction", float(parts.direction));
	lua::LuaState::pushTable(state->getLuaState(), &result);
	return 1;
}

int LocalTime::timeDifferenceInSeconds(lua::LuaState* state)
{
	state->pushNumber(float(scriptDifference(state, "getTimeDifferenceInSeconds")));
	return 1;
}

} // platform
