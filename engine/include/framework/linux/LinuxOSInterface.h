#ifndef FRAMEWORK_LINUX_LINUXOSINTERFACE_H
#define FRAMEWORK_LINUX_LINUXOSINTERFACE_H

#include <framework/OSInterface.h>
#include <string>

namespace framework
{

class AppController;

/**
 * The host's services for the application on Linux, bound to the
 * application controller that owns it (the host platform makes it for the
 * controller, HostPlatform::createOSInterface).
 */
class LinuxOSInterface : public OSInterface
{
public:
	explicit LinuxOSInterface(AppController& controller);
	~LinuxOSInterface() override;

	/** Nothing. */
	void loadShaders(const std::string& path, bool reload) override;
	/** Empty: data files resolve against the bundle root. */
	std::string getDefaultDataPath() override;
	/** Resets the context to the size, then tells the application. */
	void setResolution(int width, int height) override;
	/** Turns the screen: the context, the window's shape, the resolution, then the application. */
	void setOrientation(gr::Context::OrientationType orientation) override;
	void allowSleep(bool allow) override;
	/** False. */
	bool isSilentProfile() override;
	/** Lets the frame loop run again (while the application is active). */
	void startUpdate() override;
	/** Stops the frame loop until startUpdate. */
	void stopUpdate() override;
	/** Nothing. */
	void setFullscreen(bool fullscreen) override;
	/** True. */
	bool isFullscreen() const override;
	/** True, nothing else. */
	bool captureMouse(bool capture) override;
	/** False. */
	bool isMouseCaptured() const override;
	/** False, nothing else. */
	bool setMousePosition(int x, int y) override;
	/** Nothing. */
	void setCursor(const std::string& name) override;

	/** The last orientation requested. */
	gr::Context::OrientationType orientation() const { return m_orientation; }

private:
	AppController& m_controller;
	gr::Context::OrientationType m_orientation;
	std::string m_defaultDataPath;
};

} // framework

#endif // FRAMEWORK_LINUX_LINUXOSINTERFACE_H
