// The game table's input methods: one row per method, in the order the
// methods take in the game table, each naming the member of the input part
// that does the work.

#include "input/InputMethods.h"

#include "input/GameInput.h"

#include <iterator>

namespace input
{

const lua::MethodRow<MethodParts> METHODS[] = {
	{"setIsMultitouchMouseWheelSimulationEnabled", lua::bindMember<&MethodParts::gameInput, &GameInput::setIsMultitouchMouseWheelSimulationEnabled>},
	{"enableSmoothZooming", lua::bindMember<&MethodParts::gameInput, &GameInput::enableSmoothZooming>},
	{"setMaxWorldScale", lua::bindMember<&MethodParts::gameInput, &GameInput::setMaxWorldScale>},
};

static_assert(std::size(METHODS) == METHOD_COUNT, "the input rows and their count agree");

int registerMethods(lua::LuaObject& table, const MethodParts& parts)
{
	return lua::registerRows(table, METHODS, METHOD_COUNT, parts);
}

} // namespace input
