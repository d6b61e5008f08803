#ifndef FRAMEWORK_HOSTPLATFORM_H
#define FRAMEWORK_HOSTPLATFORM_H

#include <framework/OSInterface.h>
#include <framework/View.h>
#include <gr/Context.h>
#include <lang/Ptr.h>
#include <cstdint>
#include <memory>

namespace framework
{

class AppController;

/** Size of the screen the host runs on. */
struct ScreenBounds
{
	/** Points, portrait sense (width is the shorter side for a portrait device). */
	int width;
	int height;
	/** Pixels per point. */
	float scale;

	ScreenBounds() :
		width(0),
		height(0),
		scale(1.0f)
	{}
	ScreenBounds(int w, int h, float s) :
		width(w),
		height(h),
		scale(s)
	{}
};

/**
 * What the application controller needs of the platform. The SDL host
 * implements it; tests give a fake with a controllable clock, a fake view
 * and a recording context factory. The platform makes the controller's
 * parts (OS interface, view, context); the controller owns them.
 */
class HostPlatform
{
public:
	virtual ~HostPlatform() {}

	/** Wall-clock microseconds. */
	virtual int64_t currentTimeMicros() = 0;

	/** The screen's bounds (all zero when there is no screen). */
	virtual ScreenBounds screenBounds() = 0;

	/** The current interface orientation as a platform value (1-4). */
	virtual int interfaceOrientation() = 0;

	/** The device idiom (OrientationRules::IDIOM_PHONE or IDIOM_TABLET). */
	virtual int userInterfaceIdiom() = 0;

	/** Creates the application's OS interface, bound to the controller that will own it. */
	virtual std::unique_ptr<OSInterface> createOSInterface(AppController& controller) = 0;

	/**
	 * Creates the view with the first renderer of the list that yields a
	 * context, and makes that context current.
	 * @exception gr::GraphicsException "No renderer was chosen" when none does.
	 */
	virtual std::unique_ptr<View> createView(const ViewParameters& parameters) = 0;

	/**
	 * Creates the renderer's context on the current GL context: width and
	 * height are the screen's pixels in portrait sense (the context swaps
	 * them for the landscapes); the context's present() calls
	 * present(presentUser).
	 */
	virtual lang::Ptr<gr::Context> createContext(gr::Context::PlatformType platform, int width, int height,
		gr::Context::OrientationType orientation, gr::Context::PresentCallback present, void* presentUser) = 0;

	/** Allows or forbids the display's idle sleep. */
	virtual void allowSleep(bool allow) = 0;
};

} // framework

#endif // FRAMEWORK_HOSTPLATFORM_H
