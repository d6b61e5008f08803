// "playVideo" in the game: the player covers the game (no script "update"
// or "draw"), draws backdrop, picture and close button, the close button
// cancels it, and the game's frames go on after every end.

#include "FakeContext.h"
#include "FlindorTestSupport.h"
#include "GameLuaFixture.h"
#include "TestClip.h"
#include "Waits.h"

#include "GameLua.h"
#include "platform/VideoGlue.h"
#include "files/DeviceIdentity.h"
#include "files/GameSettings.h"

#include <framework/App.h>
#include <game/Resources.h>
#include <lua/LuaState.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

using namespace flindortest;

namespace
{

/** Counts the frames the script sees and the events of the player. */
class Events : public pf::VideoPlayerListener
{
public:
	std::vector<std::string> seen;
	// Records the player's events in the order they arrive.
	void onVideoStarted(pf::VideoPlayer&, pf::VideoPlayerPlayListItem) override { seen.push_back("started"); }
	void onVideoCancelled(pf::VideoPlayer&) override { seen.push_back("cancelled"); }
	void onVideoEnded(pf::VideoPlayer&, pf::VideoPlayerPlayListItem, PlaybackEndReason reason, float, float) override
	{
		// The reason is printed as its number: the tests expect 0 after a natural end and 6 after
		// a missing file.
		seen.push_back("ended " + std::to_string(int(reason)));
	}
	void onVideoPlaylistEnded(pf::VideoPlayer&, std::vector<pf::VideoPlayerPlayListItem>) override { seen.push_back("over"); }
};

class VideoGlueTest : public GameLuaFixture
{
protected:
	void SetUp() override
	{
		// The clip must exist. It is copied into the bundle's data folder as video/intro.ogg,
		// replacing any copy already there.
		ASSERT_FALSE(testclip::clip().empty());
		GameLuaFixture::SetUp();
		std::filesystem::create_directories(bundle + "/data_ipad/video");
		std::filesystem::copy_file(testclip::clip(), bundle + "/data_ipad/video/intro.ogg",
			std::filesystem::copy_options::overwrite_existing);
		createGame(files::GameSettings::load(writeTestSettings(root)));
		// The script counts its update and draw calls, so a test can see whether the player covers
		// the game.
		run("updates = 0; draws = 0; function update() updates = updates + 1 end; function draw() draws = draws + 1 end");
		game->video().player().addListener(&events);
	}

	/** One frame as the application runs it. */
	void frame()
	{
		// Update, then draw, as the application runs a frame. The sleep gives the player time to
		// decode.
		game->update(0.016f);
		game->draw();
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}

	template<class Done>
	bool framesUntil(Done done)
	{
		// done() is checked after each frame until testwait's deadline passes.
		for (const auto end = testwait::deadline(); testwait::before(end);)
		{
			frame();
			if (done())
				return true;
		}
		return false;
	}

	float number(const char* name) { return game->getNumber(name); }

	Events events;
};

} // namespace

TEST_F(VideoGlueTest, TheVideoCoversTheGameUntilItEndsThenTheGameGoesOn)
{
	runIn(state.get(), *game, "playVideo('video/intro.ogg')");
	EXPECT_TRUE(game->video().isShowing());
	// A serial above zero means the player has a decoded picture. Until the end, neither script
	// function has run.
	ASSERT_TRUE(framesUntil([&] { return game->video().player().frame().serial > 0; })) << "the movie showed no picture";
	EXPECT_EQ(0.0f, number("updates"));
	EXPECT_EQ(0.0f, number("draws"));

	context.log.clear();
	game->draw();
	// The backdrop fills the whole 1024 x 768 screen, exactly once in a draw.
	EXPECT_EQ(1, context.log.count("fillRect2D 0xff001a00 0 0 1024 768")) << context.log.text();
	// The 64 x 48 picture fitted to the 1024 x 768 screen.
	EXPECT_EQ((std::vector<std::string>{"Image::draw  0 0 0 0 64 48 1024 768"}), context.log.matching("Image::draw"))
		<< context.log.text();
	// The close button's X is two white lines.
	EXPECT_EQ(2, context.log.count("drawLine2D 0xffffffff")) << "the close button's x";

	ASSERT_TRUE(framesUntil([&] { return !game->video().isShowing(); })) << "the movie did not end";
	// A natural end gives a start, an end with reason 0, then the playlist's end.
	EXPECT_EQ((std::vector<std::string>{"started", "ended 0", "over"}), events.seen);
	const float updates = number("updates");
	frame();
	frame();
	// Each of the two frames after the end runs the script's update once.
	EXPECT_EQ(updates + 2, number("updates")) << "the game's frames go on";
	context.log.clear();
	game->draw();
	// After the end, draw no longer fills the backdrop.
	EXPECT_EQ(0, context.log.count("fillRect2D 0xff001a00"));
}

TEST_F(VideoGlueTest, TheCloseButtonCancelsAndAMissingFileLetsTheGameGoOn)
{
	runIn(state.get(), *game, "playVideo('video/intro.ogg')");
	ASSERT_TRUE(framesUntil([&] { return !events.seen.empty(); })) << "the movie did not start";
	platform::VideoGlue& video = game->video();
	// Touch 1 begins off the button and ends on it; touch 2 begins on it and ends off it. Neither
	// closes the video.
	video.touchBegan(1, 200, 200);
	video.touchEnded(1, 10, 10);
	video.touchBegan(2, 10, 10);
	video.touchEnded(2, 100, 10);
	EXPECT_TRUE(video.isShowing()) << "only a touch that begins and ends on the button closes";
	// Touch 3 begins and ends within the button's area, so it cancels. A cancel reports
	// "cancelled" and no end.
	video.touchBegan(3, 5, 5);
	video.touchEnded(3, 30, 30);
	EXPECT_FALSE(video.isShowing());
	EXPECT_EQ((std::vector<std::string>{"started", "cancelled"}), events.seen);
	frame();
	// The frame after the cancel gives the script its first update, so none ran while the video
	// showed.
	EXPECT_EQ(1.0f, number("updates"));

	events.seen.clear();
	runIn(state.get(), *game, "playVideo('video/missing.ogg')");
	ASSERT_TRUE(framesUntil([&] { return !game->video().isShowing(); })) << "the missing movie was not given up";
	// A missing file never starts: it ends at once with reason 6, then the playlist ends.
	EXPECT_EQ((std::vector<std::string>{"ended 6", "over"}), events.seen);
	const float updates = number("updates");
	frame();
	EXPECT_EQ(updates + 1, number("updates"));
}

TEST_F(VideoGlueTest, ANameOutsideTheDataFolderIsAScriptErrorAndPlaysNothing)
{
	// A movie beside the data folder, and a link in it that leads there.
	std::filesystem::copy_file(testclip::clip(), bundle + "/outside.ogg", std::filesystem::copy_options::overwrite_existing);
	// create_symlink fails on an existing path, so any old link is removed first.
	std::filesystem::remove(bundle + "/data_ipad/video/link.ogg");
	// From data_ipad/video, the link climbs two folders to the bundle's outside.ogg, so the name
	// looks local but the file is not.
	std::filesystem::create_symlink("../../outside.ogg", bundle + "/data_ipad/video/link.ogg");
	// Each name, and the text its error must contain.
	const struct
	{
		std::string name;
		const char* why;
	} cases[] = {
		{"../outside.ogg", "a file name cannot leave its folder"},
		{"video/../../outside.ogg", "a file name cannot leave its folder"},
		{bundle + "/outside.ogg", "a file name cannot be absolute"},
		{"video/link.ogg", "lies outside"},
	};
	for (const auto& c : cases)
	{
		std::string message;
		try
		{
			runIn(state.get(), *game, "playVideo('" + c.name + "')");
		}
		catch (const std::exception& e)
		{
			message = e.what();
		}
		// The error must give both the reason and the name it rejected.
		EXPECT_NE(std::string::npos, message.find(c.why)) << c.name << ": " << message;
		EXPECT_NE(std::string::npos, message.find(c.name)) << c.name << ": " << message;
		EXPECT_FALSE(game->video().isShowing()) << c.name;
		frame();
		// No player event follows a rejected name, even after a frame.
		EXPECT_TRUE(events.seen.empty()) << c.name;
	}
	// The data folder's own movies still play.
	runIn(state.get(), *game, "playVideo('video/intro.ogg')");
	EXPECT_TRUE(game->video().isShowing());
}
