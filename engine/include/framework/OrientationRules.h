#ifndef FRAMEWORK_ORIENTATIONRULES_H
#define FRAMEWORK_ORIENTATIONRULES_H

#include <gr/Context.h>
#include <vector>

namespace framework
{

/**
 * Orientation rules of the host, free of any platform call.
 *
 * Platform orientation values p (device and interface orientations) are
 * 1 portrait, 2 portrait upside down, 3 landscape left, 4 landscape right;
 * the device also reports 0 (unknown), 5 (face up) and 6 (face down).
 * The context's orientations are 0 portrait, 1 and 3 the landscapes, 2
 * portrait upside down. The device idiom is 0 for a phone, 1 for a tablet.
 */
class OrientationRules
{
public:
	typedef std::vector<gr::Context::OrientationType> OrientationList;

	enum Idiom
	{
		IDIOM_PHONE = 0,
		IDIOM_TABLET = 1,
	};

	/** Interface orientation mask bits. */
	enum Mask
	{
		MASK_PORTRAIT = 2,
		MASK_PORTRAIT_UPSIDEDOWN = 4,
		MASK_LANDSCAPE_RIGHT = 8,
		MASK_LANDSCAPE_LEFT = 16,
	};

	/** Device orientation p to the context's: 1-4 map (1→0, 2→2, 3→1, 4→3) and give true; any other value gives false. */
	static bool mapDeviceOrientation(int p, gr::Context::OrientationType* orientation);

	/** Interface (status-bar) orientation p to the context's: 1-4 as above, any other value gives 0. */
	static gr::Context::OrientationType mapInterfaceOrientation(int p);

	/** o is listed in allowed; on a phone upside-down portrait (2) is never allowed. */
	static bool isAllowedContextOrientation(int o, const OrientationList& allowed, int idiom);

	/** Device orientations 1-4 mapped and tested as above; every other value is rejected. */
	static bool isAllowedDeviceOrientation(int p, const OrientationList& allowed, int idiom);

	/** The start orientation: o, or the first allowed one when a non-empty list does not allow o. */
	static gr::Context::OrientationType startOrientation(gr::Context::OrientationType o, const OrientationList& allowed, int idiom);

	/** The view's autorotation answer for interface orientation p. */
	static bool shouldAutorotate(int p, const OrientationList& allowed, int idiom);

	/** Mask of the view's supported interface orientations: both landscapes. */
	static int supportedInterfaceOrientations();

	/** Mask the host answers for its window: all four on a tablet, else all but upside-down. */
	static int supportedInterfaceOrientationsForWindow(int idiom);

	/** True for the two landscapes (1 and 3). */
	static bool isLandscape(int o) { return o == 1 || o == 3; }
};

} // framework

#endif // FRAMEWORK_ORIENTATIONRULES_H
