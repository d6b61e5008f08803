// Frame pacing on both builds: present() waits for the frame presented
// before it, through an EGL fence where the display has them and by
// finishing the frame where it has not, so a queueing driver (llvmpipe)
// never holds more than one frame of work.

#include "GlBuild.h"

#include <gr/gl/GL_FrameFence.h>

#include <memory>
#include <string>
#include <vector>

using namespace gltest;

namespace
{

/** EGL_CONDITION_SATISFIED_KHR */
const int SATISFIED = 0x30F6;

/** A fake EGL fence table that logs its calls; the real one is put back when it goes. */
struct FakeFences
{
	static FakeFences* current;

	gr::GL_FenceFunctions saved;
	void* display = reinterpret_cast<void*>(0x1);
	std::string extensions = "EGL_KHR_image_base EGL_KHR_fence_sync EGL_KHR_wait_sync";
	bool createFails = false;
	int made = 0;
	int live = 0;
	std::vector<std::string> log;

	FakeFences()
	{
		saved = gr::eglFence;
		current = this;
		gr::eglFence.GetCurrentDisplay = [] { return current->display; };
		gr::eglFence.QueryString = [](void*, int) { return current->extensions.c_str(); };
		gr::eglFence.CreateSyncKHR = [](void*, unsigned, const int*) -> void* {
			if (current->createFails)
				return nullptr;
			++current->live;
			current->log.push_back("create " + std::to_string(++current->made) + " after present " + std::to_string(presents()));
			return reinterpret_cast<void*>(intptr_t(current->made));
		};
		gr::eglFence.ClientWaitSyncKHR = [](void*, void* sync, int, uint64_t) {
			current->log.push_back("wait " + std::to_string(intptr_t(sync)) + " after present " + std::to_string(presents()));
			return SATISFIED;
		};
		gr::eglFence.DestroySyncKHR = [](void*, void* sync) -> unsigned {
			--current->live;
			current->log.push_back("destroy " + std::to_string(intptr_t(sync)));
			return 1;
		};
		gr::eglFence.loaded = true;
	}

	~FakeFences()
	{
		gr::eglFence = saved;
		current = nullptr;
	}
};

FakeFences* FakeFences::current = nullptr;

} // namespace

template<class B>
class GlFrameFenceTest : public GlTest<B>
{
protected:
	// Declared before the fixture's context goes (TearDown), destroyed after it.
	std::unique_ptr<FakeFences> fakes;

	/** A new context on the fake table: the pacing is chosen at its first present. */
	void useFakes()
	{
		this->context = nullptr;
		fakes.reset();
		fakes.reset(new FakeFences);
		this->recreate(Session::WIDTH, Session::HEIGHT);
		presents() = 0;
	}

	void presentFrames(int n)
	{
		for (int i = 0; i < n; ++i)
		{
			this->context->clear(0xFF000000, true, false, false);
			this->context->present();
		}
	}
};
TYPED_TEST_SUITE(GlFrameFenceTest, Builds, BuildNames);

TYPED_TEST(GlFrameFenceTest, PresentWaitsForTheFramePresentedBeforeIt)
{
	this->useFakes();
	Recorder rec(TypeParam::es);
	this->presentFrames(3);
	const std::vector<std::string> expected = {
		"create 1 after present 1",
		"wait 1 after present 2",
		"destroy 1",
		"create 2 after present 2",
		"wait 2 after present 3",
		"destroy 2",
		"create 3 after present 3",
	};
	ASSERT_EQ(expected, this->fakes->log);
	EXPECT_EQ(0, rec.count("Finish"));
	EXPECT_TRUE(this->gl()->frameFence().fenced());

	// The context takes its last fence with it, unwaited.
	this->context = nullptr;
	EXPECT_EQ("destroy 3", this->fakes->log.back());
	EXPECT_EQ(0, this->fakes->live);
}

TYPED_TEST(GlFrameFenceTest, WithoutFencesEveryPresentedFrameIsFinished)
{
	struct Case
	{
		const char* name;
		bool display;
		const char* extensions;
		bool createFails;
	};
	const Case cases[] = {
		{"not an EGL context", false, "EGL_KHR_fence_sync", false},
		{"display without fences", true, "EGL_KHR_fence_sync_more EGL_KHR_reusable_sync", false},
		{"fence cannot be made", true, "EGL_KHR_fence_sync", true},
	};
	for (const Case& c : cases)
	{
		this->useFakes();
		if (!c.display)
			this->fakes->display = nullptr;
		this->fakes->extensions = c.extensions;
		this->fakes->createFails = c.createFails;
		Recorder rec(TypeParam::es);
		this->presentFrames(3);
		EXPECT_EQ(3, rec.count("Finish")) << c.name;
		EXPECT_EQ(0, this->fakes->live) << c.name;
		EXPECT_FALSE(this->gl()->frameFence().fenced()) << c.name;
		EXPECT_EQ(3, presents()) << c.name;
	}
}

TYPED_TEST(GlFrameFenceTest, OffscreenMesaIsPacedByFences)
{
	Recorder rec(TypeParam::es);
	this->presentFrames(2);
	EXPECT_TRUE(this->gl()->frameFence().fenced());
	EXPECT_NE(nullptr, this->gl()->frameFence().pending());
	EXPECT_EQ(0, rec.count("Finish"));
	// The second frame's fence is waited for by the next present.
	this->presentFrames(1);
	EXPECT_NE(nullptr, this->gl()->frameFence().pending());
}
