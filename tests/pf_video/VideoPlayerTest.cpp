// The video player: the events of a short generated clip and of a playlist
// in order, the close button, a missing file, and listeners that leave
// during their own call. The clip is made at test time with gst-launch-1.0.

#include "TestClip.h"
#include "Waits.h"

#include <pf/VideoPlayer.h>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using testclip::clip;

/** Writes every event as a line. */
class Recorder : public pf::VideoPlayerListener
{
public:
	std::vector<std::string> events;
	// When set, add() removes this recorder from that player inside the player's own callback,
	// after the event has been recorded, so the event that triggers the removal still appears in
	// events.
	pf::VideoPlayer* removeOnEvent = nullptr;
	// -1 means no ended event has arrived yet; onVideoEnded overwrites both with what the player
	// passed.
	float lastTime = -1;
	float lastDuration = -1;

	void onVideoPreparing(pf::VideoPlayer& p, pf::VideoPlayerPlayListItem item) override { add(p, "preparing " + name(item)); }
	void onVideoStarted(pf::VideoPlayer& p, pf::VideoPlayerPlayListItem item) override { add(p, "started " + name(item)); }
	void onVideoCancelled(pf::VideoPlayer& p) override { add(p, "cancelled"); }
	void onVideoEnded(pf::VideoPlayer& p, pf::VideoPlayerPlayListItem item, PlaybackEndReason reason, float time, float duration) override
	{
		lastTime = time;
		lastDuration = duration;
		add(p, "ended " + name(item) + " " + std::to_string(int(reason)));
	}
	// The player's visibility is read at the moment of the call, so the expected "hidden" shows
	// the player hides before it announces the end of the playlist.
	void onVideoPlaylistEnded(pf::VideoPlayer& p, std::vector<pf::VideoPlayerPlayListItem> list) override
	{
		add(p, "playlist ended " + std::to_string(list.size()) + (p.isShown() ? " shown" : " hidden"));
	}

private:
	static std::string name(const pf::VideoPlayerPlayListItem& item)
	{
		return item.url.substr(item.url.find_last_of('/') + 1);
	}
	void add(pf::VideoPlayer&, const std::string& line)
	{
		events.push_back(line);
		if (removeOnEvent)
			removeOnEvent->removeListener(this);
	}
};

/** Calls update() as a frame loop would until done() or the time is up. */
template<class Done>
bool runUntil(pf::VideoPlayer& player, Done done)
{
	// Polls on the test thread up to testwait's deadline; callbacks come out of update(), since
	// play() itself delivers only the first preparing event.
	const auto end = testwait::deadline();
	while (testwait::before(end))
	{
		player.update();
		if (done())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	// Timing out returns false, and every caller asserts on it with the events so far as the
	// message.
	return false;
}

class VideoPlayerTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// An ASSERT in SetUp ends the test before its body runs, so a machine without GStreamer or
		// without the clip fails here with a readable message.
		ASSERT_TRUE(pf::VideoPlayer::isSupported()) << "GStreamer with playbin and appsink";
		ASSERT_FALSE(clip().empty()) << "gst-launch-1.0 made no clip";
	}
};

} // namespace

TEST_F(VideoPlayerTest, APlaylistAnnouncesEachItemInOrderThenItsEndOnceAfterClosing)
{
	lang::Ptr<pf::VideoPlayer> player = new pf::VideoPlayer();
	Recorder recorder;
	player->addListener(&recorder);
	// Added twice, yet the expected lists hold each event once, so a duplicate add does not double
	// the calls.
	player->addListener(&recorder);
	const std::string missing = std::string(FLINDOR_BINARY_DIR) + "/tests/no-such-clip.ogg";
	// Three items: the clip, a file that does not exist, then the clip again; the failing middle
	// item must not stop the playlist.
	player->setSource({{clip(), 2}, {missing, 0}, {clip(), 2}});
	player->play();
	player->show();
	// Only the first preparing event may come out of play(); everything else must wait for
	// update().
	EXPECT_EQ((std::vector<std::string>{"preparing video-test-clip.ogg"}), recorder.events) << "nothing more inside play()";
	EXPECT_TRUE(player->isShown());
	EXPECT_TRUE(player->isBusy());

	bool sawPicture = false;
	ASSERT_TRUE(runUntil(*player, [&] {
		// sawPicture latches once any frame has a serial above 0, is 64 by 48, and has 64 × 48 × 4
		// = 12288 bytes of pixels.
		sawPicture = sawPicture || (player->frame().serial > 0 && player->frame().width == 64 && player->frame().height == 48 && player->frame().pixels.size() == 64u * 48u * 4u);
		// "playlist ended" is 14 characters, so this is a prefix test that ignores the item count
		// and visibility suffix.
		return !recorder.events.empty() && recorder.events.back().compare(0, 14, "playlist ended") == 0;
	})) << testing::PrintToString(recorder.events);
	EXPECT_TRUE(sawPicture);
	// The missing file gets preparing and ended with 6 but no started line, and playback goes on
	// to the third item.
	EXPECT_EQ((std::vector<std::string>{
				  "preparing video-test-clip.ogg",
				  "started video-test-clip.ogg",
				  "ended video-test-clip.ogg 0",
				  "preparing no-such-clip.ogg",
				  "ended no-such-clip.ogg 6",
				  "preparing video-test-clip.ogg",
				  "started video-test-clip.ogg",
				  "ended video-test-clip.ogg 0",
				  "playlist ended 3 hidden",
			  }),
		recorder.events);
	// The generated clip runs between 0.3 and 1 second, and a clip that plays to its end reports
	// its time equal to its duration.
	EXPECT_GT(recorder.lastDuration, 0.3f);
	EXPECT_LT(recorder.lastDuration, 1.0f);
	EXPECT_FLOAT_EQ(recorder.lastDuration, recorder.lastTime);
	EXPECT_FALSE(player->isShown());
	EXPECT_FALSE(player->isBusy());
}

TEST_F(VideoPlayerTest, TheCloseButtonCancelsWithoutEndingAndAMissingFileFails)
{
	lang::Ptr<pf::VideoPlayer> player = new pf::VideoPlayer();
	Recorder recorder;
	player->addListener(&recorder);
	player->setSource(clip());
	player->play();
	player->show();
	// Two events means preparing and started, so the close button is pressed during playback.
	ASSERT_TRUE(runUntil(*player, [&] { return recorder.events.size() == 2; })) << "the player's events so far: " << testing::PrintToString(recorder.events);
	// Hiding happens at once inside the call, before any further update().
	player->closeButtonClicked();
	EXPECT_FALSE(player->isShown());
	// About 100 ms of updates give any late event time to arrive; the expectation below shows
	// cancelled is the last one, with no ended or playlist ended line.
	for (int i = 0; i < 20; ++i)
	{
		player->update();
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	EXPECT_EQ((std::vector<std::string>{"preparing video-test-clip.ogg", "started video-test-clip.ogg", "cancelled"}),
		recorder.events);

	recorder.events.clear();
	// A single path makes a one-item playlist, hence "playlist ended 1".
	player->setSource("/nonexistent/movie.ogg");
	player->play();
	player->show();
	ASSERT_TRUE(runUntil(*player, [&] { return recorder.events.size() == 3; })) << testing::PrintToString(recorder.events);
	EXPECT_EQ((std::vector<std::string>{"preparing movie.ogg", "ended movie.ogg 6", "playlist ended 1 hidden"}), recorder.events);

	recorder.events.clear();
	// A loopback URL still fails with reason 6; only index 1 is checked, because the failure
	// reason is the point.
	player->setSource("http://127.0.0.1:9/remote.ogg");
	player->play();
	ASSERT_TRUE(runUntil(*player, [&] { return recorder.events.size() == 3; })) << "the player's events so far: " << testing::PrintToString(recorder.events);
	EXPECT_EQ("ended remote.ogg 6", recorder.events[1]) << "only local files are played";
}

TEST_F(VideoPlayerTest, AListenerRemovedDuringItsOwnCallIsNotCalledAgain)
{
	lang::Ptr<pf::VideoPlayer> player = new pf::VideoPlayer();
	Recorder leaving;
	Recorder staying;
	// The leaving recorder removes itself on its first event, so it must see only "preparing"
	// while staying still sees all three events.
	leaving.removeOnEvent = player.get();
	player->addListener(&leaving);
	player->addListener(&staying);
	player->setSource("/nonexistent/movie.ogg");
	player->play();
	ASSERT_TRUE(runUntil(*player, [&] { return staying.events.size() == 3; })) << "the player's events so far: " << testing::PrintToString(staying.events);
	EXPECT_EQ((std::vector<std::string>{"preparing movie.ogg"}), leaving.events);
	EXPECT_EQ(3u, staying.events.size());
}

TEST_F(VideoPlayerTest, AFifoAtTheMoviePathFailsWithoutHoldingTheCaller)
{
	// The process id keeps the FIFO path apart from other runs; the unlink clears a leftover, and
	// its result is ignored.
	const std::string fifo = std::string(FLINDOR_BINARY_DIR) + "/tests/video-fifo-" + std::to_string(getpid()) + ".ogg";
	unlink(fifo.c_str());
	ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600)) << fifo;
	// The player is driven from a thread of its own here, so that a player held
	// inside the FIFO fails the test instead of hanging it.
	std::promise<std::vector<std::string>> outcome;
	std::future<std::vector<std::string>> events = outcome.get_future();
	std::thread driver([&] {
		std::vector<std::string> seen;
		{
			lang::Ptr<pf::VideoPlayer> player = new pf::VideoPlayer();
			Recorder recorder;
			player->addListener(&recorder);
			player->setSource({{fifo, 2}, {"file://" + fifo, 0}});
			player->play();
			player->show();
			// Five events are two preparing/ended pairs plus the playlist end; the result is
			// ignored because the promised vector is compared below.
			runUntil(*player, [&] { return recorder.events.size() == 5; });
			// recorder is destroyed before player, in reverse declaration order, so it is taken
			// off the player first.
			player->removeListener(&recorder);
			seen = recorder.events;
		}
		// The value is set only after the player's scope closes, so a ready future also covers the
		// player's teardown.
		outcome.set_value(seen);
	});
	const bool finished = events.wait_for(testwait::LIMIT) == std::future_status::ready;
	// A writer that comes and goes lets a reader held in open() go on to the end of the stream.
	for (int i = 0; !finished && i < 100 && events.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; ++i)
	{
		// On Linux, opening a FIFO with O_RDWR | O_NONBLOCK returns at once and acts as a writer;
		// closing it lets a reader blocked in open() reach end of stream. There are at most 100
		// rounds of 100 ms, and only after the wait failed.
		const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		if (fd >= 0)
			close(fd);
	}
	// The thread is joined before the unlink and the asserts, because it captures the promise and
	// the path by reference.
	driver.join();
	unlink(fifo.c_str());
	// finished was taken before the helper writer ran, so a player that needed that help still
	// fails the test.
	ASSERT_TRUE(finished) << "the player was held by the FIFO";
	const std::string name = fifo.substr(fifo.find_last_of('/') + 1);
	EXPECT_EQ((std::vector<std::string>{"preparing " + name, "ended " + name + " 6", "preparing " + name, "ended " + name + " 6",
				  "playlist ended 2 hidden"}),
		events.get());
}

TEST_F(VideoPlayerTest, AMovieThatDoesNotStartInTimeFailsAndIsLeftWithoutWaiting)
{
	lang::Ptr<pf::VideoPlayer> player = new pf::VideoPlayer();
	Recorder recorder;
	player->addListener(&recorder);
	// No time at all: the movie is still loading when the frame looks.
	pf::VideoPlayer::setStartTimeout(0.0f);
	player->setSource(clip());
	player->play();
	player->show();
	const auto start = std::chrono::steady_clock::now();
	// A single update must report the failure and the playlist end, and it must take under half a
	// second.
	player->update();
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	pf::VideoPlayer::setStartTimeout(-1.0f);
	EXPECT_LT(seconds, 0.5) << "the frame waited for the dropped movie";
	EXPECT_EQ((std::vector<std::string>{"preparing video-test-clip.ogg", "ended video-test-clip.ogg 6", "playlist ended 1 hidden"}),
		recorder.events);

	// With the time-out back the same movie plays.
	recorder.events.clear();
	// play() without a new setSource replays the previous one-item source.
	player->play();
	ASSERT_TRUE(runUntil(*player, [&] { return recorder.events.size() >= 2; })) << "the player's events so far: " << testing::PrintToString(recorder.events);
	EXPECT_EQ("started video-test-clip.ogg", recorder.events[1]);
}

TEST_F(VideoPlayerTest, TheTestsPlayNoSoundIntoTheMachinesSoundServers)
{
	// The tests' environment (tests/CMakeLists.txt) ranks every audio sink out of GStreamer's
	// automatic choice, which the player takes for a movie's sound: that choice then plays into
	// a silent sink of its own, and no test waits on, or leaves anything in, a sound server.
	GList* sinks = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO,
		GST_RANK_MARGINAL);
	std::string names;
	for (GList* item = sinks; item; item = item->next)
		names += std::string(names.empty() ? "" : ", ") + gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(item->data));
	// The list holds references, so it is freed whether or not it was empty.
	gst_plugin_feature_list_free(sinks);
	ASSERT_EQ("", names) << "audio sinks the automatic choice may take: rank them out in FLINDOR_TEST_AUDIO_SINKS";

	GstElement* automatic = gst_element_factory_make("autoaudiosink", nullptr);
	ASSERT_NE(nullptr, automatic);
	// This takes the floating reference, so the unref after the state change destroys the element.
	gst_object_ref_sink(automatic);
	std::string chosen;
	// autoaudiosink picks its child when it goes to READY; if the change fails, chosen stays empty
	// and the final check fails.
	if (gst_element_set_state(automatic, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE)
	{
		GstIterator* children = gst_bin_iterate_elements(GST_BIN(automatic));
		GValue child = G_VALUE_INIT;
		while (gst_iterator_next(children, &child) == GST_ITERATOR_OK)
		{
			chosen += GST_OBJECT_NAME(gst_element_get_factory(GST_ELEMENT(g_value_get_object(&child))));
			// The value is reset after each child so the next gst_iterator_next can fill it, and
			// unset once after the loop.
			g_value_reset(&child);
		}
		g_value_unset(&child);
		gst_iterator_free(children);
	}
	gst_element_set_state(automatic, GST_STATE_NULL);
	gst_object_unref(automatic);
	// A single child whose factory is fakesink gives exactly this string.
	EXPECT_EQ("fakesink", chosen);
}
