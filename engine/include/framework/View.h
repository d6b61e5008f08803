#ifndef FRAMEWORK_VIEW_H
#define FRAMEWORK_VIEW_H

#include <gr/Context.h>
#include <vector>

namespace framework
{

/** What the host asks of a new view. */
struct ViewParameters
{
	/** Size of the drawing surface in pixels, already shaped for the start orientation. */
	int width;
	int height;
	/** Colour bits: 32 asks for RGBA8, any other value for RGB565. */
	int bits;
	/** Adds a 16-bit depth buffer. */
	bool depth;
	/** Renderers to try, in order. */
	std::vector<gr::Context::PlatformType> renderers;

	ViewParameters() :
		width(0),
		height(0),
		bits(16),
		depth(false)
	{}
};

/**
 * The host's screen: a drawing surface with a current OpenGL ES context of
 * the first renderer of the list that could make one.
 */
class View
{
public:
	virtual ~View() {}

	/** The renderer whose context this view made. */
	virtual gr::Context::PlatformType selectedRenderer() const = 0;

	/** Shows the back buffer. */
	virtual void present() = 0;

	/** Makes this view's GL context current. */
	virtual void makeCurrent() = 0;

	/** Reshapes the drawing surface to width x height pixels. */
	virtual void setSurfaceSize(int width, int height) = 0;

	/** Size of the drawing surface in pixels. */
	virtual int surfaceWidth() const = 0;
	virtual int surfaceHeight() const = 0;

	/** Pixels per point of the platform's pointer coordinates. */
	virtual float contentScale() const = 0;
};

} // framework

#endif // FRAMEWORK_VIEW_H
