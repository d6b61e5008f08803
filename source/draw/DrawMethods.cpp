// The game table's drawing methods: one row per method, in the order the
// methods take in the game table, each naming the member of the drawing part
// that does the work.

#include "draw/DrawMethods.h"

#include "draw/DynamicAssets.h"
#include "draw/GameParticles.h"
#include "draw/ObjectDrawer.h"
#include "draw/Particles.h"
#include "draw/ScriptDrawing.h"
#include "draw/TextClipper.h"
#include "draw/Theme.h"
#include "draw/Trajectories.h"

#include <iterator>

namespace draw
{

// Each row binds a script name to a MethodParts pointer and one member function of that part's
// type through lua::bindMember. The script name need not match the member:
// "drawLevelParticlesNative" runs GameParticles::drawLevelParticles, and "setParticleSystemLimits"
// runs Particles::setLevelLimits. The particle rows are split between two parts. Particles takes
// the menu scale and level limits, and GameParticles takes drawing, updating and enabling, so a
// new row must name the part that owns its member.
const lua::MethodRow<MethodParts> METHODS[] = {
	{"createDynamicHandler", lua::bindMember<&MethodParts::dynamicAssets, &DynamicAssets::createDynamicHandler>},
	{"createThemeSprite", lua::bindMember<&MethodParts::theme, &Theme::createThemeSprite>},
	{"removeThemeSprite", lua::bindMember<&MethodParts::theme, &Theme::removeThemeSprite>},
	{"modifyThemeSprite", lua::bindMember<&MethodParts::theme, &Theme::modifyThemeSprite>},
	{"rotateThemeSprites", lua::bindMember<&MethodParts::theme, &Theme::rotateThemeSprites>},
	{"setThemeSprite", lua::bindMember<&MethodParts::theme, &Theme::setThemeSprite>},
	{"drawRect", lua::bindMember<&MethodParts::scriptDrawing, &ScriptDrawing::drawRect>},
	{"drawTexturedRect", lua::bindMember<&MethodParts::scriptDrawing, &ScriptDrawing::drawTexturedRect>},
	{"setRenderState", lua::bindMember<&MethodParts::scriptDrawing, &ScriptDrawing::setRenderState>},
	{"drawLevelParticlesNative", lua::bindMember<&MethodParts::gameParticles, &GameParticles::drawLevelParticles>},
	{"drawMenuParticlesNative", lua::bindMember<&MethodParts::gameParticles, &GameParticles::drawMenuParticles>},
	{"updateMenuParticlesNative", lua::bindMember<&MethodParts::gameParticles, &GameParticles::updateMenuParticles>},
	{"setMenuParticlesScale", lua::bindMember<&MethodParts::particles, &Particles::setMenuScale>},
	{"enableInGameParticlesNative", lua::bindMember<&MethodParts::gameParticles, &GameParticles::enableInGameParticles>},
	{"setSprite", lua::bindMember<&MethodParts::objectDrawer, &ObjectDrawer::setSprite>},
	{"setTexture", lua::bindMember<&MethodParts::objectDrawer, &ObjectDrawer::setTexture>},
	{"setTheme", lua::bindMember<&MethodParts::theme, &Theme::setTheme>},
	{"drawLine2D", lua::bindMember<&MethodParts::scriptDrawing, &ScriptDrawing::drawLine2D>},
	{"drawCompoSprite", lua::bindMember<&MethodParts::scriptDrawing, &ScriptDrawing::drawCompoSprite>},
	{"throwException", lua::bindMember<&MethodParts::scriptDrawing, &ScriptDrawing::throwException>},
	{"clipText", lua::bindMember<&MethodParts::textClipper, &TextClipper::clipText>},
	{"startNewTrajectory", lua::bindMember<&MethodParts::trajectories, &Trajectories::startNewTrajectory>},
	{"addToTrajectory", lua::bindMember<&MethodParts::trajectories, &Trajectories::addToTrajectory>},
	{"addPuffToTrajectory", lua::bindMember<&MethodParts::trajectories, &Trajectories::addPuffToTrajectory>},
	{"setParticleSystemLimits", lua::bindMember<&MethodParts::particles, &Particles::setLevelLimits>},
};

// The header declares METHODS without a bound, so other files know its length only through
// METHOD_COUNT. This check fails the build when a row is added or removed without changing the
// count.
static_assert(std::size(METHODS) == METHOD_COUNT, "the drawing rows and their count agree");

int registerMethods(lua::LuaObject& table, const MethodParts& parts)
{
	// The count passed is METHOD_COUNT, which the check above ties to the array; parts goes along
	// so each bound member can reach its object.
	return lua::registerRows(table, METHODS, METHOD_COUNT, parts);
}

} // namespace draw
