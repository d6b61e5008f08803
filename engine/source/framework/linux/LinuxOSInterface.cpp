/*
 * Implements the application's OS interface on Linux by routing resolution, orientation and update
 * calls to the AppController, its view and its graphics context. The remaining calls do nothing or
 * return fixed values.
 */
#include <framework/linux/LinuxOSInterface.h>
#include <framework/App.h>
#include <framework/AppController.h>
#include <framework/OrientationRules.h>

namespace framework
{

LinuxOSInterface::LinuxOSInterface(AppController& controller) :
	m_controller(controller),
	m_orientation(gr::Context::ORIENTATION_PORTRAIT)
{
}

LinuxOSInterface::~LinuxOSInterface()
{
}

void LinuxOSInterface::loadShaders(const std::string&, bool)
{
}

std::string LinuxOSInterface::getDefaultDataPath()
{
	return m_defaultDataPath;
}

void LinuxOSInterface::setResolution(int width, int height)
{
	// The context is reset before the App hears of the change, so resolutionChanged sees the new
	// size.
	if (gr::Context* context = m_controller.context())
		context->reset(width, height);
	if (App::initialized())
		App::get()->resolutionChanged();
}

void LinuxOSInterface::setOrientation(gr::Context::OrientationType orientation)
{
	// m_orientation is stored even when the context already has this orientation and the call
	// returns early.
	m_orientation = orientation;
	gr::Context* context = m_controller.context();
	if (context && context->orientation() == orientation)
		return;
	// The context's orientation is set before setResolution, so reset() swaps by the new one.
	if (context)
		context->setOrientation(orientation);

	int width = 0;
	int height = 0;
	m_controller.screenPixels(&width, &height);
	// The window takes the new shape; the context swaps the portrait-sense
	// size for the landscapes in reset().
	if (View* view = m_controller.view())
	{
		if (OrientationRules::isLandscape(orientation))
			view->setSurfaceSize(height, width);
		else
			view->setSurfaceSize(width, height);
	}
	setResolution(width, height);

	// The App is told only after the resolution is set, so both are current.
	if (App::initialized())
		App::get()->orientationChanged();
}

void LinuxOSInterface::allowSleep(bool allow)
{
	m_controller.platform().allowSleep(allow);
}

bool LinuxOSInterface::isSilentProfile()
{
	return false;
}

void LinuxOSInterface::startUpdate()
{
	m_controller.startUpdateByApplication();
}

void LinuxOSInterface::stopUpdate()
{
	m_controller.stopUpdateByApplication();
}

void LinuxOSInterface::setFullscreen(bool)
{
}

bool LinuxOSInterface::isFullscreen() const
{
	return true;
}

bool LinuxOSInterface::captureMouse(bool)
{
	return true;
}

bool LinuxOSInterface::isMouseCaptured() const
{
	return false;
}

bool LinuxOSInterface::setMousePosition(int, int)
{
	return false;
}

void LinuxOSInterface::setCursor(const std::string&)
{
}

} // framework
