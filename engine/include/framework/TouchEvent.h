#ifndef FRAMEWORK_TOUCHEVENT_H
#define FRAMEWORK_TOUCHEVENT_H

#include <cstdint>

namespace framework
{

/**
 * One touch as the application sees it: an id that stays the same for the
 * whole life of one finger (unique among the live touches) and the position
 * in drawable pixels, truncated toward zero.
 */
struct TouchEvent
{
	int32_t id;
	int32_t x;
	int32_t y;
};

} // framework

#endif // FRAMEWORK_TOUCHEVENT_H
