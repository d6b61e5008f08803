#include "AudioTestUtil.h"
#include "../../engine/source/audio/dummy/AudioOutputImpl_dummy.h"
#include <audio/AudioInput.h>
#include <audio/AudioMixer.h>
#include <audio/AudioOutput.h>
#include <audio/AudioOutputImpl.h>
#include <audio/AudioSession.h>
#include <audio/SilentQueue.h>
#include <lang/Exception.h>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace audio;
using namespace audiotest;

namespace
{

struct ConfigCase
{
	AudioConfiguration config;
	const char* error; // null: accepted
};

const ConfigCase CONFIG_CASES[] = {
	{AudioConfiguration(3, 16, 44100), "Unsupported count of channels while creating "},
	{AudioConfiguration(0, 16, 44100), "Unsupported count of channels while creating "},
	{AudioConfiguration(2, 24, 44100), "Unsupported bits per sample while creating "},
	{AudioConfiguration(2, 16, 44000), "Unsupported samples per second while creating "},
	// checked in the order channels, bits, rate
	{AudioConfiguration(3, 24, 44000), "Unsupported count of channels while creating "},
	{AudioConfiguration(1, 12, 44000), "Unsupported bits per sample while creating "},
	{AudioConfiguration(1, 8, 8000), nullptr},
	{AudioConfiguration(2, 16, 96000), nullptr},
};

const AudioConfiguration TEST_CONFIG(2, 16, 8000);

} // namespace

TEST(AudioOutputConfig, ErrorTable)
{
	for (const ConfigCase& c : CONFIG_CASES)
	{
		SCOPED_TRACE(std::to_string(c.config.channels) + "/" + std::to_string(c.config.bitsPerSample) + "/" +
			std::to_string(c.config.samplesPerSecond));
		for (const std::string owner : {"AudioOutput", "AudioInput"})
		{
			try
			{
				if (owner == "AudioOutput")
					lang::Ptr<AudioOutput> out = new AudioOutput(c.config);
				else
					lang::Ptr<AudioInput> in = new AudioInput(c.config);
				EXPECT_EQ(nullptr, c.error) << owner << " accepted";
			}
			catch (const lang::Exception& e)
			{
				ASSERT_NE(nullptr, c.error) << e.what();
				EXPECT_EQ(std::string(c.error) + owner, e.what());
			}
		}
	}
}

TEST(AudioOutputConfig, BufferBytes)
{
	struct
	{
		AudioConfiguration config;
		int bytes;
	} cases[] = {
		{AudioConfiguration(2, 16, 44100), 8192}, // 4410, 4412, 8192
		{AudioConfiguration(1, 8, 22050), 1024}, // 551, 1024
		{AudioConfiguration(2, 16, 8000), 1024}, // 800, 1024
		{AudioConfiguration(1, 16, 32000), 2048}, // 1600, 2048
		{AudioConfiguration(2, 8, 12000), 1024}, // 600, 1024
		{AudioConfiguration(1, 8, 64000), 2048}, // 1600, 2048
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.bytes, AudioOutputImpl::bufferBytesFor(c.config)) << c.config.samplesPerSecond;
}

TEST(AudioInput, ValidConfigurationCapturesNothing)
{
	AudioInput input(AudioConfiguration(1, 16, 44100));
	EXPECT_TRUE(input.startInput());
	input.stopInput();
}

TEST(SilentQueue, PacingTable)
{
	// 1000-byte buffers at 100000 bytes per second: one buffer every 10 ms; a queue of 6, refilled 2 or more at a time
	SilentQueue q(1000, 100000, 6, 2);
	q.start(1000000);
	struct
	{
		int64_t atMs;
		int refill;
	} steps[] = {
		{0, 0}, // just started, queue full
		{9, 0}, // nothing finished yet
		{15, 0}, // one finished: below the batch
		{20, 2}, // two finished
		{25, 0}, // they were refilled
		{45, 2}, // 4 finished in all, 2 new
		{59, 0}, // 5 in all: 1 new, below the batch
		{60, 2}, // 6 in all: 2 new
		{200, 6}, // ran dry: all of them, playing restarts here
		{210, 0}, // one finished since the restart
		{221, 2},
	};
	for (const auto& s : steps)
		EXPECT_EQ(s.refill, q.poll(1000000 + s.atMs * 1000)) << "at " << s.atMs << " ms";
}

TEST(AudioOutput, StartAndStopAreIdempotent)
{
	lang::Ptr<AudioOutput> out = new AudioOutput(TEST_CONFIG);
	const int before = AudioOutputImpl::outputStartedCount();
	EXPECT_EQ(-1.f, out->getMasterVolume());
	lang::Ptr<AudioClip> clip = clip16(noise(64, 100), 2);
	EXPECT_EQ(-1, out->playClip(clip.get(), 1.f, false, 0)); // stopped

	EXPECT_TRUE(out->startOutput());
	EXPECT_TRUE(out->startOutput());
	EXPECT_EQ(before + 1, AudioOutputImpl::outputStartedCount());
	EXPECT_TRUE(out->impl()->isStarted());
	EXPECT_TRUE(AudioSession::isActive());
	EXPECT_EQ(AudioSession::CATEGORY_AMBIENT_SOUND, AudioSession::category());
	EXPECT_FLOAT_EQ(1.f, out->getMasterVolume());
	EXPECT_GE(out->playClip(clip.get(), 1.f, false, 0), 0);

	out->stopOutput();
	out->stopOutput();
	EXPECT_EQ(before, AudioOutputImpl::outputStartedCount());
	EXPECT_FALSE(out->impl()->isStarted());
	EXPECT_FALSE(AudioSession::isActive());
	EXPECT_EQ(-1, out->playClip(clip.get(), 1.f, false, 0));
}

TEST(AudioOutput, MasterVolumeSetBeforeStartIsKept)
{
	lang::Ptr<AudioOutput> out = new AudioOutput(TEST_CONFIG);
	out->setMasterVolume(0.25f);
	EXPECT_FLOAT_EQ(0.25f, out->getMasterVolume());
	out->startOutput();
	EXPECT_FLOAT_EQ(0.25f, out->getMasterVolume());
	out->setMasterVolume(2.f); // not clamped
	EXPECT_FLOAT_EQ(2.f, out->getMasterVolume());
	out->stopOutput();
}

TEST(AudioOutput, ForwardsToTheMixer)
{
	lang::Ptr<AudioOutput> out = new AudioOutput(TEST_CONFIG);
	out->setTrackVolume(1.5f, 2);
	EXPECT_FLOAT_EQ(1.f, out->getTrackVolume(2));
	EXPECT_THROW(out->setTrackVolume(0.5f, 8), lang::Exception);
	out->setClipCountLimit(1, 1);
	out->startOutput();
	lang::Ptr<AudioClip> clip = clip16(noise(8000, 100), 2);
	int id = out->playClip(clip.get(), 1.f, true, 1);
	EXPECT_GE(id, 0);
	EXPECT_EQ(-1, out->playClip(clip.get(), 1.f, true, 1));
	EXPECT_TRUE(out->isClipPlaying(id));
	EXPECT_TRUE(out->isClipPlaying(clip.get()));
	out->setClipVolume(id, 0.5f);
	out->stopClip(clip.get());
	EXPECT_FALSE(out->isClipPlaying(id));
	int id2 = out->playClip(clip.get(), 1.f, true, 0);
	out->stopClips();
	EXPECT_FALSE(out->isClipPlaying(id2));
	out->stopOutput();
}

TEST(AudioSession, ListenerFollowsTheNewestOutput)
{
	lang::Ptr<AudioOutput> a = new AudioOutput(TEST_CONFIG);
	EXPECT_EQ(a->impl(), AudioSession::interruptionClient());
	lang::Ptr<AudioOutput> b = new AudioOutput(TEST_CONFIG);
	EXPECT_EQ(b->impl(), AudioSession::interruptionClient());
	a = nullptr;
	EXPECT_EQ(b->impl(), AudioSession::interruptionClient());
	b = nullptr;
	EXPECT_EQ(nullptr, AudioSession::interruptionClient());
	// an interruption with no output is harmless
	AudioSession::simulateInterruption(AudioSession::BEGIN_INTERRUPTION);
}

TEST(AudioSession, InterruptionStopsAndRestartsOutput)
{
	lang::Ptr<AudioOutput> out = new AudioOutput(TEST_CONFIG);
	ASSERT_TRUE(out->startOutput());
	// twelve buffers of sound (about 0.4 s): more than the feeder mixes before the interruption even on a
	// busy machine, and more than a start mixes, so the feeder thread itself must resume after the restart
	const int bufferSamples = AudioOutputImpl::bufferBytesFor(TEST_CONFIG) / 2;
	lang::Ptr<AudioClip> clip = clip16(noise(size_t(bufferSamples * 12), 1000), 2);
	int id = out->playClip(clip.get(), 1.f, false, 0);
	ASSERT_GE(id, 0);

	AudioSession::simulateInterruption(AudioSession::BEGIN_INTERRUPTION);
	EXPECT_FALSE(out->impl()->isStarted());
	EXPECT_FALSE(AudioSession::isActive());
	EXPECT_TRUE(out->isClipPlaying(id)); // kept while stopped

	AudioSession::simulateInterruption(AudioSession::END_INTERRUPTION);
	EXPECT_TRUE(out->impl()->isStarted());
	EXPECT_TRUE(AudioSession::isActive());
	// the restarted output plays the rest of the sound
	EXPECT_TRUE(waitFor([&] { return !out->isClipPlaying(id); }, testwait::LIMIT_MS)) << "the clip did not play to its end";
	out->stopOutput();
}

TEST(AudioOutputDummy, ConsumesSoundInRealTime)
{
	lang::Ptr<AudioOutputImpl> out = new AudioOutputImpl_dummy(TEST_CONFIG);
	EXPECT_TRUE(out->isSilent());
	EXPECT_EQ(-1.f, out->getMasterVolume());
	ASSERT_TRUE(out->startOutput());
	EXPECT_FLOAT_EQ(1.f, out->getMasterVolume());
	// 160 ms of sound queued behind the silent queue a start mixes (6 x 32 ms)
	lang::Ptr<AudioClip> clip = clip16(noise(8000 / 1000 * 160 * 2, 1000), 2);
	auto t0 = std::chrono::steady_clock::now();
	int id = out->mixer().playClip(clip.get(), 1.f, false, 0);
	ASSERT_GE(id, 0);
	ASSERT_TRUE(waitFor([&] { return !out->mixer().isClipPlaying(id); }, testwait::LIMIT_MS)) << "the clip did not play to its end";
	const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
	// mixed only as buffers play out: it cannot finish before most of its length has passed,
	// nor take much longer than that (a busy machine delays the feeder, but it keeps pace with the clock)
	EXPECT_GE(ms, 120);
	EXPECT_LE(ms, 1000);
	out->stopOutput();
	EXPECT_FALSE(out->isStarted());
}

// ---- tests run in a child process with their own OpenAL configuration ----

TEST(AudioOutputChild, FallsBackToSilentOutput)
{
	if (!isChild())
		GTEST_SKIP() << "runs inside AudioOutputProcess.FallsBackToSilentOutputWithoutADevice";
	lang::Ptr<AudioOutput> out = new AudioOutput(TEST_CONFIG);
	ASSERT_TRUE(out->impl()->isSilent());
	ASSERT_TRUE(out->startOutput());
	lang::Ptr<AudioClip> clip = clip16(noise(400, 1000), 2);
	int id = out->playClip(clip.get(), 1.f, false, 0);
	ASSERT_GE(id, 0);
	EXPECT_TRUE(waitFor([&] { return !out->isClipPlaying(id); }, testwait::LIMIT_MS)) << "the clip did not play to its end";
	out->stopOutput();
}

TEST(AudioOutputProcess, FallsBackToSilentOutputWithoutADevice)
{
	EXPECT_EQ(0, runChildTest("AudioOutputChild.FallsBackToSilentOutput", {"ALSOFT_DRIVERS=no-such-driver", "ALSOFT_CONF=/dev/null"}));
}

namespace
{

/** 50 ms of stereo sound at 8000 Hz, small enough to pass OpenAL Soft's 16-bit conversion unchanged. */
std::vector<int16_t> waveClipSamples()
{
	return noise(400 * 2, 16000, 777);
}

std::string waveCapturePath()
{
	return scratchDir() + "/capture.wav";
}

} // namespace

TEST(AudioOutputChild, PlaysIntoTheWaveWriter)
{
	if (!isChild())
		GTEST_SKIP() << "runs inside AudioOutputProcess.PlayedClipAppearsSampleExact";
	lang::Ptr<AudioOutput> out = new AudioOutput(TEST_CONFIG);
	ASSERT_FALSE(out->impl()->isSilent());
	ASSERT_TRUE(out->startOutput());
	lang::Ptr<AudioClip> clip = clip16(waveClipSamples(), 2);
	int id = out->playClip(clip.get(), 1.f, false, 0);
	ASSERT_GE(id, 0);
	ASSERT_TRUE(waitFor([&] { return !out->isClipPlaying(id); }, testwait::LIMIT_MS)) << "the clip did not play to its end";
	// let the queued buffers (6 x 32 ms) play out
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	out->stopOutput();
	out = nullptr; // closes the device, which completes the file
}

TEST(AudioOutputProcess, PlayedClipAppearsSampleExact)
{
	const std::string capture = waveCapturePath();
	const std::string conf = scratchDir() + "/alsoft-wave.conf";
	std::remove(capture.c_str());
	std::string text = "[general]\ndrivers=wave\nsample-type=int16\ndither=false\nchannels=stereo\nfrequency=8000\n[wave]\nfile=" +
		capture + "\n";
	writeFile(conf, Bytes(text.begin(), text.end()));
	ASSERT_EQ(0, runChildTest("AudioOutputChild.PlaysIntoTheWaveWriter", {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + conf}));

	Bytes data;
	int channels = 0;
	ASSERT_TRUE(wavData(readFile(capture), data, channels));
	ASSERT_EQ(2, channels);
	std::vector<int16_t> captured = samples16(data.data(), data.size());
	std::vector<int16_t> expected = waveClipSamples();

	size_t start = 0;
	while (start < captured.size() && captured[start] == 0)
		++start;
	ASSERT_LT(start, captured.size()) << "nothing was played";
	EXPECT_EQ(0u, start % 2) << "the sound starts on a frame";
	ASSERT_GE(captured.size() - start, expected.size());
	std::vector<int16_t> played(captured.begin() + long(start), captured.begin() + long(start + expected.size()));
	EXPECT_EQ(expected, played);
	for (size_t i = start + expected.size(); i < captured.size(); ++i)
		ASSERT_EQ(0, captured[i]) << "sound after the clip at " << i;
}

TEST(AudioOutput, ClipLetGoOfOnTheFeederThreadIsDestroyedOnTheMainThread)
{
	DestructionTrace trace;
	lang::Ptr<AudioOutput> out = new AudioOutput(TEST_CONFIG);
	ASSERT_TRUE(out->startOutput());
	const int id = out->playClip(new TracedClip(noise(64, 1000), 2, trace), 1.f, false, 0);
	ASSERT_GE(id, 0);
	// the feeder thread plays the clip to its end and drops the output's reference; main-thread calls release it
	EXPECT_TRUE(waitFor([&] { return !out->isClipPlaying(id) && trace.destroyed() == 1; }, testwait::LIMIT_MS)) << "the clip did not play to its end and go";
	EXPECT_EQ(std::this_thread::get_id(), trace.lastThread());
	out->stopOutput();
}

TEST(AudioOutputChild, ExitsWhilePlaying)
{
	if (!isChild())
		GTEST_SKIP() << "runs inside AudioOutputProcess.ExitWithTheOutputRunningClosesTheDeviceBeforeTheSoundLibraryCleansUp";
	// Left running: exit() with the device open and the feeder thread refilling it.
	AudioOutput* out = (new lang::Ptr<AudioOutput>(new AudioOutput(AudioConfiguration(2, 16, 44100))))->get();
	if (out->impl()->isSilent() || !out->startOutput())
		std::_Exit(2);
	lang::Ptr<AudioClip> clip = clip16(noise(44100 * 2, 1000), 2, 44100);
	out->playClip(clip.get(), 1.f, true, 0);
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	std::exit(5);
}

TEST(AudioOutputProcess, ExitWithTheOutputRunningClosesTheDeviceBeforeTheSoundLibraryCleansUp)
{
	// Each run ends by exit() while sound plays. OpenAL's clean-up at the end
	// of the process must find no device open: with one open (and the feeder
	// thread still calling into it) it complains, and may abort.
	const std::string log = scratchDir() + "/openal-exit.log";
	for (int i = 0; i < 10; ++i)
	{
		std::remove(log.c_str());
		ASSERT_EQ(5, runChildTest("AudioOutputChild.ExitsWhilePlaying", {"ALSOFT_DRIVERS=null", "ALSOFT_CONF=/dev/null", "ALSOFT_LOGLEVEL=1", "ALSOFT_LOGFILE=" + log}))
			<< "run " << i;
		const Bytes bytes = readFile(log);
		const std::string text(bytes.begin(), bytes.end());
		EXPECT_EQ(std::string::npos, text.find("not closed")) << "run " << i << ":\n"
															  << text;
	}
}

TEST(AudioOutput, ClosingAllOutputsStopsThemAndLeavesThemUsable)
{
	lang::Ptr<AudioOutput> out = new AudioOutput(TEST_CONFIG);
	ASSERT_TRUE(out->startOutput());
	AudioOutputImpl::closeAllOutputs();
	EXPECT_FALSE(out->impl()->isStarted());
	// Started again after its device was closed, it plays on silently at the device's pace.
	ASSERT_TRUE(out->startOutput());
	lang::Ptr<AudioClip> clip = clip16(noise(400, 1000), 2);
	const int id = out->playClip(clip.get(), 1.f, false, 0);
	ASSERT_GE(id, 0);
	EXPECT_TRUE(waitFor([&] { return !out->isClipPlaying(id); }, testwait::LIMIT_MS)) << "the clip did not play to its end";
	out->stopOutput();
}
