#ifndef FRAMEWORK_OSINTERFACE_H
#define FRAMEWORK_OSINTERFACE_H

#include <gr/Context.h>
#include <string>

namespace framework
{

/**
 * The host's services for the application object. The host owns the one
 * instance and hands it to the game's hooks.
 */
class OSInterface
{
public:
	virtual ~OSInterface() {}

	/** Platform hook for shader loading. */
	virtual void loadShaders(const std::string& path, bool reload) = 0;

	/** Folder under which App::path resolves data files. */
	virtual std::string getDefaultDataPath() = 0;

	/** Resizes the rendering surface. */
	virtual void setResolution(int width, int height) = 0;

	/** Turns the screen. */
	virtual void setOrientation(gr::Context::OrientationType orientation) = 0;

	/** Allows or forbids the display's idle sleep. */
	virtual void allowSleep(bool allow) = 0;

	/** True when the device is muted. */
	virtual bool isSilentProfile() = 0;

	/** Resumes the frame loop. */
	virtual void startUpdate() = 0;

	/** Suspends the frame loop. */
	virtual void stopUpdate() = 0;

	virtual void setFullscreen(bool fullscreen) = 0;
	virtual bool isFullscreen() const = 0;
	virtual bool captureMouse(bool capture) = 0;
	virtual bool isMouseCaptured() const = 0;
	virtual bool setMousePosition(int x, int y) = 0;
	virtual void setCursor(const std::string& name) = 0;
};

} // framework

#endif // FRAMEWORK_OSINTERFACE_H
