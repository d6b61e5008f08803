#ifndef DRAW_DRAWMETHODS_H
#define DRAW_DRAWMETHODS_H

#include <lua/MethodRow.h>

namespace draw
{

class DynamicAssets;
class GameParticles;
class ObjectDrawer;
class Particles;
class ScriptDrawing;
class TextClipper;
class Theme;
class Trajectories;

/** The drawing parts whose members the game table's drawing methods are (borrowed; null leaves their rows out). */
struct MethodParts
{
	Theme* theme = nullptr;
	ScriptDrawing* scriptDrawing = nullptr;
	ObjectDrawer* objectDrawer = nullptr;
	TextClipper* textClipper = nullptr;
	Trajectories* trajectories = nullptr;
	Particles* particles = nullptr;
	GameParticles* gameParticles = nullptr;
	DynamicAssets* dynamicAssets = nullptr;
};

/** The number of the game table's drawing methods. */
constexpr int METHOD_COUNT = 25;

/** The game table's drawing methods, in the order they take in the table. */
extern const lua::MethodRow<MethodParts> METHODS[];

/** Registers the rows of METHODS whose part parts holds; returns how many it registered. */
int registerMethods(lua::LuaObject& table, const MethodParts& parts);

} // namespace draw

#endif // DRAW_DRAWMETHODS_H
