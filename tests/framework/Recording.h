/*
 * Each fake takes a plain Calls pointer that it does not own, so the log must outlive every fake,
 * including objects the host destroys, such as the App and the context, which log as they go.
 * FakePlatform answers the host's queries from public fields the test can set. createView builds a
 * FakeView for the first GLES renderer in the requested list. createContext builds a
 * RecordingContext and keeps its present callback. RecordingApp logs each call and passes touches
 * and activation on to framework::App, so its own handling still runs. Tests then read the log
 * through only, count or text.
 */
#ifndef TESTS_FRAMEWORK_RECORDING_H
#define TESTS_FRAMEWORK_RECORDING_H

// Recording fakes for the application shell's tests: an App that logs every
// call, a view, and a host platform with a settable clock whose context
// factory hands out FakeContexts. Everything writes one line per call into
// a shared Calls log.

#include "FakeContext.h"

#include <framework/App.h>
#include <framework/HostPlatform.h>
#include <framework/OSInterface.h>
#include <framework/View.h>
#include <framework/linux/LinuxOSInterface.h>
#include <gr/GraphicsException.h>
#include <lang/Format.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace shelltest
{

/** The shared call log. */
struct Calls
{
	// Kept in the order of the calls, since every fake appends here as it is called.
	std::vector<std::string> lines;

	void add(const std::string& line) { lines.push_back(line); }
	void clear() { lines.clear(); }

	/** The lines that start with one of the prefixes, in order. */
	std::vector<std::string> only(const std::vector<std::string>& prefixes) const
	{
		// Each line is tested against the prefixes in turn and copied at most once, because of the
		// break, even when several prefixes match it; an empty prefix matches every line.
		std::vector<std::string> out;
		for (const std::string& l : lines)
		{
			for (const std::string& p : prefixes)
			{
				if (l.compare(0, p.size(), p) == 0)
				{
					out.push_back(l);
					break;
				}
			}
		}
		return out;
	}

	// Counts whole-line matches only, unlike only, which matches prefixes.
	int count(const std::string& line) const
	{
		int n = 0;
		for (const std::string& l : lines)
			n += l == line;
		return n;
	}

	// Every line gets a trailing newline; an empty log gives an empty string.
	std::string text() const
	{
		std::string s;
		for (const std::string& l : lines)
			s += l + "\n";
		return s;
	}
};

// The printf format attribute lets the compiler check each caller's arguments against its format
// string.
inline std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string fmt(const char* format, ...)
{
	// vsnprintf cuts longer output to 511 characters plus the terminator, so a long line is
	// truncated rather than overflowing.
	char buffer[512];
	va_list args;
	va_start(args, format);
	std::vsnprintf(buffer, sizeof(buffer), format, args);
	va_end(args);
	return buffer;
}

/** An application object that records every call of the host. */
class RecordingApp : public framework::App
{
public:
	// The log is borrowed and must outlive the app, since the destructor still writes to it.
	RecordingApp(framework::OSInterface* os, Calls* calls) :
		framework::App(os),
		m_calls(calls)
	{}
	// The "~App" line is how the host tests see that the application object was deleted, and when.
	~RecordingApp() override { m_calls->add("~App"); }

	void update(float dt, gr::Context* context, int flags) override
	{
		// With six decimals, a 60 Hz fixed step logs as "update 0.016667 3".
		m_calls->add(fmt("update %.6f %d", dt, flags));
		// Kept so that onUpdate can clear and present through the context the host passed in.
		lastContext = context;
		if (onUpdate)
			onUpdate(this);
	}
	void keyDown(KeyType key) override { m_calls->add(fmt("keyDown %d", int(key))); }
	void keyUp(KeyType key) override { m_calls->add(fmt("keyUp %d", int(key))); }
	void orientationChanged() override { m_calls->add("orientationChanged"); }
	void resolutionChanged() override { m_calls->add("resolutionChanged"); }
	void mouseMove(int x, int y) override { m_calls->add(fmt("mouseMove %d %d", x, y)); }
	void mouseWheel(int delta) override { m_calls->add(fmt("mouseWheel %d", delta)); }
	void touchBegan(const framework::TouchEvent& t) override
	{
		m_calls->add(fmt("touchBegan %d %d %d", t.id, t.x, t.y));
		// Logged first, then handed to App so that the base class still sees the touch.
		App::touchBegan(t);
	}
	void touchMoved(const framework::TouchEvent& t) override
	{
		m_calls->add(fmt("touchMoved %d %d %d", t.id, t.x, t.y));
		App::touchMoved(t);
	}
	void touchEnded(const framework::TouchEvent& t) override
	{
		m_calls->add(fmt("touchEnded %d %d %d", t.id, t.x, t.y));
		App::touchEnded(t);
	}
	void touchCancel() override
	{
		m_calls->add("touchCancel");
		App::touchCancel();
	}
	void activate(bool active) override
	{
		m_calls->add(fmt("activate %d", int(active)));
		// The base class runs before onActivate, so a hook that calls quit acts on an app that has
		// already taken the change.
		App::activate(active);
		if (onActivate)
			onActivate(this, active);
	}
	bool activateAudio(bool active) override
	{
		m_calls->add(fmt("activateAudio %d", int(active)));
		// Always reports success, whatever the request.
		return true;
	}
	void loadFromUrl(const std::string& url) override { m_calls->add("loadFromUrl " + url); }

	gr::Context* lastContext = nullptr;
	// A plain function pointer, so hooks can be captureless lambdas only; it runs after the update
	// is logged and lastContext is set.
	void (*onUpdate)(RecordingApp* app) = nullptr;
	/** Runs after each activation change is recorded. */
	void (*onActivate)(RecordingApp* app, bool active) = nullptr;
	/** What keyboardKey answers and wantsTextInput says. */
	bool takeKeys = false;
	bool wantText = false;
	// Logs the keysym in hex, pressed as 0 or 1 and the modifier bits in decimal; the answer is
	// takeKeys, which tests flip between frames.
	bool keyboardKey(uint32_t keysym, bool pressed, uint32_t modifiers) override
	{
		m_calls->add(fmt("rawKey %x %d %u", keysym, int(pressed), modifiers));
		return takeKeys;
	}
	void textInput(const std::string& text) override { m_calls->add("textInput " + text); }
	// Read by the host to decide whether text input should be on; tests change wantText between
	// frames.
	bool wantsTextInput() const override { return wantText; }

private:
	Calls* m_calls;
};

/** A view that records presents, current-making and reshaping. */
class FakeView : public framework::View
{
public:
	// The size given here is what surfaceWidth and surfaceHeight report until setSurfaceSize
	// changes it.
	FakeView(Calls* calls, gr::Context::PlatformType renderer, int width, int height) :
		m_calls(calls),
		m_renderer(renderer),
		m_width(width),
		m_height(height)
	{}
	~FakeView() override { m_calls->add("~View"); }

	gr::Context::PlatformType selectedRenderer() const override { return m_renderer; }
	void present() override { m_calls->add("present"); }
	void makeCurrent() override { m_calls->add("makeCurrent"); }
	// Stores the new size so that later surface queries see it, as a real window's would.
	void setSurfaceSize(int w, int h) override
	{
		m_calls->add(fmt("setSurfaceSize %d %d", w, h));
		m_width = w;
		m_height = h;
	}
	int surfaceWidth() const override { return m_width; }
	int surfaceHeight() const override { return m_height; }
	// Fixed at 1, so surface and picture sizes are never scaled by the view.
	float contentScale() const override { return 1.0f; }

private:
	Calls* m_calls;
	gr::Context::PlatformType m_renderer;
	int m_width;
	int m_height;
};

/** A FakeContext that records its orientation, size resets and destruction. */
class RecordingContext : public gr::test::FakeContext
{
public:
	// m_w and m_h are kept apart from the base so that reset can change what width and height
	// report.
	RecordingContext(Calls* calls, int width, int height, PlatformType platform, OrientationType orientation) :
		gr::test::FakeContext(width, height, platform),
		m_calls(calls),
		m_w(width),
		m_h(height),
		m_orientation(orientation)
	{}
	~RecordingContext() override { m_calls->add("~Context"); }

	void setOrientation(OrientationType o) override
	{
		m_calls->add(fmt("context setOrientation %d", int(o)));
		m_orientation = o;
	}
	OrientationType orientation() const override { return m_orientation; }
	// Logs the new size and reports it from then on.
	void reset(int w, int h) override
	{
		m_calls->add(fmt("context reset %d %d", w, h));
		m_w = w;
		m_h = h;
	}
	int width() const override { return m_w; }
	int height() const override { return m_h; }

private:
	Calls* m_calls;
	int m_w;
	int m_h;
	OrientationType m_orientation;
};

/** Host platform with a settable clock, a fake view and a recording context factory. */
class FakePlatform : public framework::HostPlatform
{
public:
	explicit FakePlatform(Calls* calls) :
		m_calls(calls)
	{}

	// Microseconds; a test sets it to drive the controller's clock by hand.
	int64_t now = 1000000000;
	// A portrait 768 x 1024 screen at scale 1.
	framework::ScreenBounds bounds = framework::ScreenBounds(768, 1024, 1.0f);
	int orientation = 1;
	int idiom = 1;
	framework::ViewParameters lastView;
	RecordingContext* lastContext = nullptr;

	int64_t currentTimeMicros() override { return now; }
	framework::ScreenBounds screenBounds() override { return bounds; }
	int interfaceOrientation() override { return orientation; }
	int userInterfaceIdiom() override { return idiom; }

	/** The host's own OS interface over the controller, as the SDL host makes it. */
	std::unique_ptr<framework::OSInterface> createOSInterface(framework::AppController& controller) override
	{
		// A real LinuxOSInterface, so the app sees the same interface it gets from the SDL host.
		return std::unique_ptr<framework::OSInterface>(new framework::LinuxOSInterface(controller));
	}

	// Only GLES1 and GLES2 entries count, tried in list order; any other value is passed over, and
	// a list without either throws before a view exists.
	std::unique_ptr<framework::View> createView(const framework::ViewParameters& p) override
	{
		lastView = p;
		m_calls->add(fmt("createView %dx%d bits %d depth %d", p.width, p.height, p.bits, int(p.depth)));
		for (gr::Context::PlatformType r : p.renderers)
		{
			if (r == gr::Context::PLATFORM_GLES1 || r == gr::Context::PLATFORM_GLES2)
				return std::unique_ptr<framework::View>(new FakeView(m_calls, r, p.width, p.height));
		}
		// The same message the SDL host tests expect when the renderer list runs out.
		throw gr::GraphicsException(lang::Format("No renderer was chosen"));
	}

	lang::Ptr<gr::Context> createContext(gr::Context::PlatformType platform, int w, int h,
		gr::Context::OrientationType o, gr::Context::PresentCallback present, void* presentUser) override
	{
		m_calls->add(fmt("createContext %d %dx%d %d", int(platform), w, h, int(o)));
		// Binds the user pointer so that a test can fire the controller's present as a plain call.
		presentCallback = [present, presentUser] { present(presentUser); };
		// Orientations 1 and 3 swap the sides: 768 x 1024 asked with orientation 1 gives a 1024 x
		// 768 context.
		const bool landscape = o == 1 || o == 3;
		// A plain pointer, kept only so the test can inspect the newest context.
		lastContext = new RecordingContext(m_calls, landscape ? h : w, landscape ? w : h, platform, o);
		return lastContext;
	}

	void allowSleep(bool allow) override { m_calls->add(fmt("allowSleep %d", int(allow))); }

	/** The present callback the controller registered, called with its user pointer. */
	std::function<void()> presentCallback;

private:
	Calls* m_calls;
};

} // shelltest

#endif // TESTS_FRAMEWORK_RECORDING_H
