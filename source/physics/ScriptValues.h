#ifndef PHYSICS_SCRIPTVALUES_H
#define PHYSICS_SCRIPTVALUES_H

#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <string>

/**
 * Typed reads of script table fields, with raw access. lua::LuaTable reads
 * leniently (a numeric string is a number, anything but nil and false is
 * true); these count a value only when it has exactly the type asked for.
 */
namespace physics
{

/** The type of table[key]; NIL for an empty handle. */
lua::LuaState::Type fieldType(const lua::LuaTable& table, const std::string& key);

/** table[key] when it is a number, else fallback. */
float numberOr(const lua::LuaTable& table, const std::string& key, float fallback);

/** table[key] when it is a boolean, else fallback. */
bool booleanOr(const lua::LuaTable& table, const std::string& key, bool fallback);

/** table[key] when it is a string, else fallback. */
std::string stringOr(const lua::LuaTable& table, const std::string& key, const std::string& fallback);

/** A handle on table[key] when it is a table, else an empty handle. */
lua::LuaTable tableOr(const lua::LuaTable& table, const std::string& key);

/** The length of the table's sequence part (the # operator without metamethods); 0 for an empty handle. */
int sequenceLength(const lua::LuaTable& table);

/** Number truncated toward zero, saturating at the int limits; NaN gives 0. */
int truncateToInt(float value);

} // physics

#endif // PHYSICS_SCRIPTVALUES_H
