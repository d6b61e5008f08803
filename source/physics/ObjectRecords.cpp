/*
 * Maps a material name to its MaterialKind code by the name's place in a fixed list, or gives -1.
 */
#include "physics/ObjectRecords.h"

namespace physics
{

int materialKind(const std::string& material)
{
	static const char* const names[] = {"wood", "rock", "light", "propeller", "immovable", "vestashot_cobo"};
	// The list follows the enum's order from KIND_WOOD, so index 1 ("rock") gives KIND_WOOD + 1,
	// which is KIND_ROCK (2).
	for (int i = 0; i < 6; ++i)
	{
		if (material == names[i])
			return KIND_WOOD + i;
	}
	return -1;
}

} // physics
