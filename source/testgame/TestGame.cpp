// A stand-in game for running the host until the real game exists: the two
// start-up hooks and an application object that clears the screen to one
// colour each frame. Remove this folder when the game's own hooks arrive.

#include <framework/App.h>
#include <framework/OSInterface.h>
#include <gr/Context.h>
#include <lang/log.h>

namespace
{

const char* const TAG = "TestGame";

/** The colour every frame is cleared to (0xAARRGGBB). */
const uint32_t CLEAR_COLOUR = 0xFF2060A0;

class TestGame : public framework::App
{
public:
	explicit TestGame(framework::OSInterface* os) :
		framework::App(os),
		m_frames(0)
	{
	}

	~TestGame() override
	{
		LANG_LOG_INFO(TAG, "Ended after %d frames", m_frames);
	}

	void update(float, gr::Context* context, int) override
	{
		if (m_frames++ == 0)
			LANG_LOG_INFO(TAG, "First frame, %dx%d", context->width(), context->height());
		context->clear(CLEAR_COLOUR, true, false, false);
		context->present();
	}

	void activate(bool active) override
	{
		framework::App::activate(active);
		LANG_LOG_INFO(TAG, active ? "Resumed" : "Paused");
	}

	void loadFromUrl(const std::string& url) override
	{
		LANG_LOG_INFO(TAG, "Opened with %s", url.c_str());
	}

private:
	int m_frames;
};

} // namespace

namespace framework
{

void configure(App::Configuration& config, OSInterface&)
{
	config.autoOrientations.push_back(gr::Context::ORIENTATION_LANDSCAPE_LEFT);
	config.autoOrientations.push_back(gr::Context::ORIENTATION_LANDSCAPE_RIGHT);
	config.renderer.push_back(gr::Context::PLATFORM_GLES2);
	config.width = 768;
	config.height = 1024;
	config.name = "flindor (test game)";
}

App* init(OSInterface* os, gr::Context*)
{
	return new TestGame(os);
}

} // framework
