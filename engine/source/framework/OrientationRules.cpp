/*
 * Translates platform orientation codes 1 to 4 into context orientations and decides which
 * orientations a game's allowed list and the device idiom permit. The device checks go through
 * mapDeviceOrientation before applying the same list test as context orientations. On the phone
 * idiom the upside-down portrait is refused even when it is listed.
 */
#include <framework/OrientationRules.h>

#include <algorithm>

namespace framework
{

// Codes outside 1..4 return false and leave *orientation untouched; a null output pointer only
// tests the code.
bool OrientationRules::mapDeviceOrientation(int p, gr::Context::OrientationType* orientation)
{
	gr::Context::OrientationType o;
	switch (p)
	{
	case 1: o = gr::Context::ORIENTATION_PORTRAIT; break;
	case 2: o = gr::Context::ORIENTATION_PORTRAIT_UPSIDEDOWN; break;
	case 3: o = gr::Context::ORIENTATION_LANDSCAPE_LEFT; break;
	case 4: o = gr::Context::ORIENTATION_LANDSCAPE_RIGHT; break;
	default: return false;
	}
	if (orientation)
		*orientation = o;
	return true;
}

// Unknown codes come back as portrait, the value set before the mapping.
gr::Context::OrientationType OrientationRules::mapInterfaceOrientation(int p)
{
	gr::Context::OrientationType o = gr::Context::ORIENTATION_PORTRAIT;
	mapDeviceOrientation(p, &o);
	return o;
}

bool OrientationRules::isAllowedContextOrientation(int o, const OrientationList& allowed, int idiom)
{
	const bool found = std::find(allowed.begin(), allowed.end(), gr::Context::OrientationType(o)) != allowed.end();
	if (idiom != IDIOM_PHONE)
		return found;
	return found && o != gr::Context::ORIENTATION_PORTRAIT_UPSIDEDOWN;
}

bool OrientationRules::isAllowedDeviceOrientation(int p, const OrientationList& allowed, int idiom)
{
	gr::Context::OrientationType o;
	if (!mapDeviceOrientation(p, &o))
		return false;
	return isAllowedContextOrientation(o, allowed, idiom);
}

// An empty list accepts any orientation; otherwise a refused one falls back to the list's first
// entry.
gr::Context::OrientationType OrientationRules::startOrientation(gr::Context::OrientationType o, const OrientationList& allowed, int idiom)
{
	if (!allowed.empty() && !isAllowedContextOrientation(o, allowed, idiom))
		return allowed.front();
	return o;
}

bool OrientationRules::shouldAutorotate(int p, const OrientationList& allowed, int idiom)
{
	bool ok;
	if (allowed.empty())
	{
		// With no list, only codes 3 and 4, the two landscapes, may rotate.
		ok = p == 3 || p == 4;
	}
	else
	{
		// An unknown code maps to portrait, so it rotates whenever portrait is listed.
		const gr::Context::OrientationType o = mapInterfaceOrientation(p);
		ok = std::find(allowed.begin(), allowed.end(), o) != allowed.end();
	}
	if (idiom != IDIOM_PHONE)
		return ok;
	return ok && p != 2;
}

// Landscape only, whatever the idiom.
int OrientationRules::supportedInterfaceOrientations()
{
	return MASK_LANDSCAPE_RIGHT | MASK_LANDSCAPE_LEFT;
}

int OrientationRules::supportedInterfaceOrientationsForWindow(int idiom)
{
	// Only tablets also get the upside-down portrait.
	if (idiom == IDIOM_TABLET)
		return MASK_PORTRAIT | MASK_PORTRAIT_UPSIDEDOWN | MASK_LANDSCAPE_RIGHT | MASK_LANDSCAPE_LEFT;
	return MASK_PORTRAIT | MASK_LANDSCAPE_RIGHT | MASK_LANDSCAPE_LEFT;
}

} // framework
