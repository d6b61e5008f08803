/*
 * Tests AudioMixer through its public calls. Instances of clips are queued with playClip onto a
 * numbered track, and mixUnlimited16 or mixUnlimited8 then mixes them into a caller's buffer. The
 * helpers here fill that buffer with 0xAB first, so any byte the mixer leaves unwritten shows up
 * in the result. The tests cover fixed-point gain and clamping, mono to stereo, loops, composites,
 * WAV data that ends in a partial frame, track limits and track volumes, and failing reads. The
 * threaded tests run a feeder thread that mixes while the main thread plays, stops and queries.
 * They check that main-thread calls never wait behind a clip's read, and that clips and decoders
 * the feeder lets go of are destroyed only on the main thread, either at its next call or at
 * releaseDeferred.
 */
#include "AudioTestUtil.h"
#include "../lang/LogCapture.h"
#include <audio/AudioClipCursor.h>
#include <audio/AudioClipInstance.h>
#include <audio/AudioMixer.h>
#include <audio/CompositeAudioClip.h>
#include <audio/AudioReader.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/IOException.h>
#include <lang/Exception.h>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <cmath>
#include <limits>
#include <thread>

using namespace audio;
using namespace audiotest;

namespace
{

// All four configurations run at 8000 Hz, like the test clips, so no rate conversion is involved.
const AudioConfiguration STEREO16(2, 16, 8000);
const AudioConfiguration MONO16(1, 16, 8000);
const AudioConfiguration STEREO8(2, 8, 8000);
const AudioConfiguration MONO8(1, 8, 8000);

// Because of the 0xAB fill, a sample the mixer does not write reads as 0xABAB instead of silence.
std::vector<int16_t> mix16(AudioMixer& mixer, const AudioConfiguration& out, unsigned bytes)
{
	Bytes buf(bytes, 0xAB);
	mixer.mixUnlimited16(out, buf.data(), bytes);
	return samples16(buf.data(), bytes);
}

Bytes mix8(AudioMixer& mixer, const AudioConfiguration& out, unsigned bytes)
{
	Bytes buf(bytes, 0xAB);
	mixer.mixUnlimited8(out, buf.data(), bytes);
	return buf;
}

/** A clip whose reads fail, as a streamed clip's can on a broken file. */
class FailingClip : public AudioClip
{
public:
	// Built without a stream. Its getData always throws, with the message "disk gone", which
	// FailingClipEndsWithALogLine looks for in the log.
	FailingClip() :
		AudioClip(nullptr)
	{}
	int getData(void*, int, AudioClipCursor*) override
	{
		throw io::IOException(lang::Format("disk gone"));
	}
	int channels() const override { return 2; }
};

} // namespace

// gain returns a fixed-point factor in which the argument one stands for unity. 1 x 1 at 4096
// gives 4096, and 0.5 x 0.5 at 256 gives 64. 0.0001 x 4096 is about 0.41, which gives 0. Results
// stay within 0 to 65535: negative and NaN volumes give 0, and huge or infinite volumes give
// 65535.
TEST(AudioMixer, GainTable)
{
	struct Case
	{
		float volume, track;
		double one;
		int gain;
	} cases[] = {
		{1.f, 1.f, 4096.0, 4096},
		{0.5f, 1.f, 4096.0, 2048},
		{0.5f, 0.5f, 256.0, 64},
		{0.0001f, 1.f, 4096.0, 0},
		{16.f, 1.f, 4096.0, 65535},
		{1e30f, 1.f, 4096.0, 65535},
		{-1.f, 1.f, 4096.0, 0},
		{std::numeric_limits<float>::quiet_NaN(), 1.f, 4096.0, 0},
		{std::numeric_limits<float>::infinity(), 1.f, 256.0, 65535},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.gain, AudioMixer::gain(c.volume, c.track, c.one)) << c.volume << " x " << c.track;
}

// The two instances play on tracks 0 and 1. 30000 + 30000 = 60000 saturates to 32767, while 100 +
// 100 = 200 passes unchanged.
TEST(AudioMixer, FullScaleInstancesSaturate)
{
	AudioMixer mixer;
	mixer.start();
	lang::Ptr<AudioClip> clip = clip16({30000, -30000, 20000, -20000, 100, -100, 0, 0}, 2);
	mixer.playClip(clip.get(), 1.f, false, 0);
	mixer.playClip(clip.get(), 1.f, false, 1);
	std::vector<int16_t> out = mix16(mixer, STEREO16, 16);
	EXPECT_EQ((std::vector<int16_t>{32767, -32768, 32767, -32768, 200, -200, 0, 0}), out);
}

TEST(AudioMixer, LoudVolumeClampsInsteadOfWrapping)
{
	AudioMixer mixer;
	mixer.start();
	lang::Ptr<AudioClip> clip = clip16({32767, -32768, 1000, -1000}, 2);
	mixer.playClip(clip.get(), 16.f, false, 0);
	// Volume 16 gives gain 65535. 1000 * 65535 >> 12 is 15999, and -1000 gives -16000 because the
	// shift rounds toward negative infinity.
	EXPECT_EQ((std::vector<int16_t>{32767, -32768, 15999, -16000}), mix16(mixer, STEREO16, 8));

	lang::Ptr<AudioClip> nanClip = clip16({5000, 5000}, 2);
	// The first clip's four samples were used up by the last mix, so only the NaN-volume instance
	// plays, and it is silent.
	mixer.playClip(nanClip.get(), std::numeric_limits<float>::quiet_NaN(), false, 0);
	EXPECT_EQ((std::vector<int16_t>{0, 0}), mix16(mixer, STEREO16, 4));
}

// 8-bit samples are unsigned around 128. At full volume all 256 byte values must come back
// unchanged.
TEST(AudioMixer, EightBitAtFullVolumeReproducesTheBytes)
{
	AudioMixer mixer;
	mixer.start();
	Bytes data;
	for (int i = 0; i < 256; ++i)
		data.push_back(uint8_t(i));
	lang::Ptr<AudioClip> clip = clip8(data, 1);
	mixer.playClip(clip.get(), 1.f, false, 3);
	EXPECT_EQ(data, mix8(mixer, MONO8, 256));
	// after the end: silence
	EXPECT_EQ(Bytes(64, 128), mix8(mixer, MONO8, 64));
}

// A mono sample is written to both channels of a stereo frame, both in 16-bit and in 8-bit output.
TEST(AudioMixer, MonoClipFillsBothStereoChannels)
{
	{
		AudioMixer mixer;
		mixer.start();
		lang::Ptr<AudioClip> clip = clip16({100, -200, 300, 32767}, 1);
		mixer.playClip(clip.get(), 1.f, false, 0);
		EXPECT_EQ((std::vector<int16_t>{100, 100, -200, -200, 300, 300, 32767, 32767}), mix16(mixer, STEREO16, 16));
	}
	{
		AudioMixer mixer;
		mixer.start();
		lang::Ptr<AudioClip> clip = clip8({0, 128, 255, 10}, 1);
		mixer.playClip(clip.get(), 1.f, false, 0);
		EXPECT_EQ((Bytes{0, 0, 128, 128, 255, 255, 10, 10}), mix8(mixer, STEREO8, 8));
	}
}

// The near-silent instance must advance through its data in every mix, just as the loud one does,
// so that both end in the same mix. Six mixes cover the last data and the mix that notices the
// end.
TEST(AudioMixer, QuietInstanceAdvancesAndEndsOnTime)
{
	AudioMixer mixer;
	mixer.start();
	// 3.5 buffers of 16 bytes
	lang::Ptr<AudioClip> loud = clip16(noise(28, 1000), 2);
	lang::Ptr<AudioClip> quiet = clip16(noise(28, 1000), 2);
	int a = mixer.playClip(loud.get(), 1.f, false, 0);
	int b = mixer.playClip(quiet.get(), 0.0001f, false, 0);
	for (int i = 0; i < 6; ++i)
	{
		mix16(mixer, STEREO16, 16);
		EXPECT_EQ(mixer.isClipPlaying(a), mixer.isClipPlaying(b)) << "mix " << i;
	}
	EXPECT_FALSE(mixer.isClipPlaying(b));
}

TEST(AudioMixer, QuietInstanceIsInaudible)
{
	AudioMixer mixer;
	mixer.start();
	lang::Ptr<AudioClip> clip = clip16({30000, 30000}, 2);
	mixer.playClip(clip.get(), 0.0001f, false, 0);
	// 30000 at gain 0 mixes to 0.
	EXPECT_EQ((std::vector<int16_t>{0, 0}), mix16(mixer, STEREO16, 4));
}

// Instance ids count up from 0, and a refused play returns -1 without using an id, so the play on
// track 5 gets 2. stopClip stops every instance of the clip, and the playing count drops at once.
// A limit of -1 removes the limit.
TEST(AudioMixer, TrackLimit)
{
	AudioMixer mixer;
	mixer.start();
	lang::Ptr<AudioClip> clip = clip16(noise(64, 100), 2);
	mixer.setClipCountLimit(4, 2);
	int a = mixer.playClip(clip.get(), 1.f, false, 4);
	int b = mixer.playClip(clip.get(), 1.f, false, 4);
	EXPECT_EQ(0, a);
	EXPECT_EQ(1, b);
	EXPECT_EQ(-1, mixer.playClip(clip.get(), 1.f, false, 4));
	// other tracks are not limited
	EXPECT_EQ(2, mixer.playClip(clip.get(), 1.f, false, 5));
	EXPECT_EQ(2, mixer.getPlayingClipCount(4));

	mixer.stopClip(clip.get());
	EXPECT_EQ(0, mixer.getPlayingClipCount(4));
	mixer.flushQueueAndRemoveEndedClips();
	EXPECT_EQ(3, mixer.playClip(clip.get(), 1.f, false, 4));

	mixer.setClipCountLimit(4, -1);
	for (int i = 0; i < 10; ++i)
		EXPECT_GE(mixer.playClip(clip.get(), 1.f, false, 4), 0);
}

// The two-sample clip is one stereo frame, and the limit on track 0 is one instance.
TEST(AudioMixer, InstanceThatEndsFreesItsPlaceOnTheTrack)
{
	AudioMixer mixer;
	mixer.start();
	mixer.setClipCountLimit(0, 1);
	lang::Ptr<AudioClip> shortClip = clip16({1, 2}, 2);
	ASSERT_EQ(0, mixer.playClip(shortClip.get(), 1.f, false, 0));
	EXPECT_EQ(-1, mixer.playClip(shortClip.get(), 1.f, false, 0));
	mix16(mixer, STEREO16, 16); // plays it to its end
	mix16(mixer, STEREO16, 16); // finds the end
	EXPECT_EQ(0, mixer.getPlayingClipCount(0));
	EXPECT_EQ(1, mixer.playClip(shortClip.get(), 1.f, false, 0));
}

// The pattern is three frames long. 64 bytes hold 32 samples, so the pattern repeats five and a
// third times within one buffer.
TEST(AudioMixer, ShortLoopRepeatsWithinOneBuffer)
{
	AudioMixer mixer;
	mixer.start();
	std::vector<int16_t> pattern = {1, 2, 3, 4, 5, 6};
	lang::Ptr<AudioClip> clip = clip16(pattern, 2);
	int id = mixer.playClip(clip.get(), 1.f, true, 0);
	std::vector<int16_t> out = mix16(mixer, STEREO16, 64);
	for (size_t i = 0; i < out.size(); ++i)
		ASSERT_EQ(pattern[i % pattern.size()], out[i]) << i;
	// the next buffer continues where this one stopped
	std::vector<int16_t> next = mix16(mixer, STEREO16, 8);
	for (size_t i = 0; i < next.size(); ++i)
		EXPECT_EQ(pattern[(out.size() + i) % pattern.size()], next[i]);
	EXPECT_TRUE(mixer.isClipPlaying(id));
}

// A looping clip with no data must end rather than keep mixing nothing; the mix writes silence.
TEST(AudioMixer, LoopWithoutDataEnds)
{
	AudioMixer mixer;
	mixer.start();
	lang::Ptr<AudioClip> empty = clip16({}, 2);
	int id = mixer.playClip(empty.get(), 1.f, true, 0);
	EXPECT_EQ((std::vector<int16_t>(8, 0)), mix16(mixer, STEREO16, 16));
	EXPECT_FALSE(mixer.isClipPlaying(id));

	// Calls fetchData on a bare instance directly: it returns 0 bytes and marks the instance
	// ended.
	AudioClipInstance instance;
	instance.clip = empty;
	instance.cursor = new AudioClipCursor;
	instance.loop = true;
	uint8_t buf[8];
	EXPECT_EQ(0, instance.fetchData(buf, 8));
	EXPECT_TRUE(instance.ended);
}

TEST(AudioMixer, CompositePlaysPartsBackToBack)
{
	// part sizes in samples: 5 ends inside the first buffer, 3 ends exactly at its end, 6 crosses into the next
	std::vector<int16_t> p1 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
	std::vector<int16_t> p2 = {11, 12, 13, 14, 15, 16};
	std::vector<int16_t> p3 = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
	lang::Ptr<AudioClip> composite =
		new CompositeAudioClip(nullptr, {clip16(p1, 2), clip16(p2, 2), clip16(p3, 2)});
	// 10 + 6 + 12 samples at two bytes each is 56 bytes.
	EXPECT_EQ(56, composite->dataSize());
	EXPECT_EQ(2, composite->channels());

	AudioMixer mixer;
	mixer.start();
	int id = mixer.playClip(composite.get(), 1.f, false, 0);
	std::vector<int16_t> out = mix16(mixer, STEREO16, 32); // 16 samples: p1 and p2 exactly
	std::vector<int16_t> expected = p1;
	expected.insert(expected.end(), p2.begin(), p2.end());
	EXPECT_EQ(expected, out);
	// p3 fills 12 of the 16 samples, and the rest is silence.
	std::vector<int16_t> out2 = mix16(mixer, STEREO16, 32);
	std::vector<int16_t> expected2 = p3;
	expected2.resize(16, 0);
	EXPECT_EQ(expected2, out2);
	// The third mix notices the end.
	mix16(mixer, STEREO16, 32);
	EXPECT_FALSE(mixer.isClipPlaying(id));
}

TEST(AudioMixer, LoopingCompositeStartsOverAtItsFirstPart)
{
	lang::Ptr<AudioClip> composite = new CompositeAudioClip(nullptr, {clip16({1, 2}, 2), clip16({3, 4}, 2)});
	AudioMixer mixer;
	mixer.start();
	mixer.playClip(composite.get(), 1.f, true, 0);
	// 20 bytes hold ten samples: two full rounds of 1, 2, 3, 4 followed by 1, 2.
	EXPECT_EQ((std::vector<int16_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2}), mix16(mixer, STEREO16, 20));
}

namespace
{

/** A WAV sound whose data is not a whole number of frames, with the sound it should play. */
struct PartialFrameCase
{
	const char* name;
	int channels;
	int bits;
	/** Bytes of the data chunk's size field beyond the whole frames. */
	int extraDeclared;
	/** Bytes of them the file really holds (the rest is cut off). */
	int extraPresent;
};

// In the first case the size field claims 4 extra bytes but the file holds only 1. In the second,
// all 3 extra bytes are present and are followed by a pad byte.
const PartialFrameCase PARTIAL_FRAME_CASES[] = {
	{"16-bit stereo cut 3 bytes short", 2, 16, 4, 1},
	{"16-bit stereo, 3 stray bytes and a pad byte", 2, 16, 3, 3},
	{"16-bit mono, odd size", 1, 16, 1, 1},
	{"8-bit stereo, odd size", 2, 8, 1, 1},
};

/** frames whole frames of varied sound; the WAV adds the stray bytes of the case. */
lang::Ptr<AudioClip> partialFrameClip(const PartialFrameCase& c, int frames, uint32_t seed, Bytes& wholeFrames)
{
	// A frame holds one sample per channel: 4 bytes for 16-bit stereo. 16-bit noise with amplitude
	// 12000 is packed by pcm16. 8-bit noise of ±100 is shifted by 128 into unsigned bytes.
	const int frameBytes = c.channels * c.bits / 8;
	if (c.bits == 16)
		wholeFrames = pcm16(noise(size_t(frames * c.channels), 12000, seed));
	else
	{
		wholeFrames.clear();
		for (int16_t s : noise(size_t(frames * c.channels), 100, seed))
			wholeFrames.push_back(uint8_t(128 + s));
	}
	EXPECT_EQ(size_t(frames * frameBytes), wholeFrames.size());
	Bytes data = wholeFrames;
	for (int i = 0; i < c.extraPresent; ++i)
		data.push_back(0x7F);
	// The size field declares the whole frames plus extraDeclared bytes, while the data holds only
	// extraPresent extra bytes.
	Bytes dataChunk = chunk("data", data, int64_t(wholeFrames.size()) + c.extraDeclared);
	// RIFF chunks are padded to an even length. For 37 stereo 16-bit frames, 148 + 3 = 151 bytes,
	// so one pad byte is added.
	if (c.extraPresent == c.extraDeclared && (data.size() & 1))
		dataChunk.push_back(0);
	Bytes file = riff({chunk("fmt ", fmtBody(1, unsigned(c.channels), 8000, unsigned(c.bits))), dataChunk});
	return new AudioClip(nullptr, new io::ByteArrayInputStream(file.data(), int(file.size())), io::FILEFORMAT_WAV);
}

// Mixes with the 16-bit or the 8-bit routine, to match the output's sample size.
Bytes mixBytes(AudioMixer& mixer, const AudioConfiguration& out, unsigned bytes)
{
	Bytes buf(bytes, 0xAB);
	if (out.bitsPerSample == 16)
		mixer.mixUnlimited16(out, buf.data(), bytes);
	else
		mixer.mixUnlimited8(out, buf.data(), bytes);
	return buf;
}

/** pattern repeated to n bytes. */
Bytes repeated(const Bytes& pattern, size_t n)
{
	// The pattern is appended whole, then the result is cut to n bytes.
	Bytes b;
	while (b.size() < n)
		b.insert(b.end(), pattern.begin(), pattern.end());
	b.resize(n);
	return b;
}

} // namespace

TEST(AudioMixer, PartialLastFrameIsDroppedSoLoopsStayAligned)
{
	for (const PartialFrameCase& c : PARTIAL_FRAME_CASES)
	{
		SCOPED_TRACE(c.name);
		// The output has the clip's channels and sample size, so at full volume the mixed bytes
		// equal the clip's bytes.
		const AudioConfiguration out(c.channels, c.bits, 8000);
		const int frameBytes = c.channels * c.bits / 8;
		Bytes frames;
		lang::Ptr<AudioClip> clip = partialFrameClip(c, 37, 99, frames);
		EXPECT_EQ(int(frames.size()), clip->dataSize());
		EXPECT_EQ(0, clip->dataSize() % frameBytes);

		// three and a half rounds of the loop in one buffer: every round starts on a frame
		AudioMixer mixer;
		mixer.start();
		mixer.playClip(clip.get(), 1.f, true, 0);
		// For 16-bit stereo, 148 * 7 / 2 = 518 bytes, rounded down to whole frames: 516.
		const unsigned bytes = unsigned(frames.size() * 7 / 2 / frameBytes * frameBytes);
		EXPECT_EQ(repeated(frames, bytes), mixBytes(mixer, out, bytes));
	}
}

TEST(AudioMixer, PartialLastFrameOfEveryCompositePartIsDropped)
{
	for (const PartialFrameCase& c : PARTIAL_FRAME_CASES)
	{
		SCOPED_TRACE(c.name);
		const AudioConfiguration out(c.channels, c.bits, 8000);
		Bytes a, b;
		lang::Ptr<AudioClip> partA = partialFrameClip(c, 11, 5, a);
		lang::Ptr<AudioClip> partB = partialFrameClip(c, 17, 6, b);
		// Each part drops its own partial frame, so the composite's data is exactly a, b and a
		// again.
		lang::Ptr<AudioClip> composite = new CompositeAudioClip(nullptr, {partA, partB, partA});
		Bytes whole = a;
		whole.insert(whole.end(), b.begin(), b.end());
		whole.insert(whole.end(), a.begin(), a.end());
		EXPECT_EQ(int(whole.size()), composite->dataSize());

		AudioMixer mixer;
		mixer.start();
		mixer.playClip(composite.get(), 1.f, true, 0);
		// Two full rounds of the loop.
		const unsigned bytes = unsigned(whole.size() * 2);
		EXPECT_EQ(repeated(whole, bytes), mixBytes(mixer, out, bytes));
	}
}

TEST(AudioMixer, CompositeNeedsParts)
{
	// Building a composite with no parts, or with a null part, throws.
	EXPECT_THROW(CompositeAudioClip(nullptr, {}), lang::Exception);
	EXPECT_THROW(CompositeAudioClip(nullptr, {clip16({1}, 1), nullptr}), lang::Exception);
}

TEST(AudioMixer, TrackVolumes)
{
	AudioMixer mixer;
	// A track that was never set has volume 1. Set values are clamped to the range 0 to 1, and NaN
	// becomes 0.
	EXPECT_FLOAT_EQ(1.f, mixer.getTrackVolume(7));
	mixer.setTrackVolume(1.5f, 2);
	EXPECT_FLOAT_EQ(1.f, mixer.getTrackVolume(2));
	mixer.setTrackVolume(-0.5f, 2);
	EXPECT_FLOAT_EQ(0.f, mixer.getTrackVolume(2));
	mixer.setTrackVolume(std::numeric_limits<float>::quiet_NaN(), 2);
	EXPECT_FLOAT_EQ(0.f, mixer.getTrackVolume(2));
	mixer.setTrackVolume(0.5f, 1);
	EXPECT_FLOAT_EQ(0.5f, mixer.getTrackVolume(1));

	try
	{
		mixer.setTrackVolume(0.5f, 8);
		ADD_FAILURE() << "no exception";
	}
	catch (const lang::Exception& e)
	{
		// The exception's message names the invalid track.
		EXPECT_NE(std::string(e.what()).find("8"), std::string::npos) << e.what();
	}
	EXPECT_THROW(mixer.getTrackVolume(-1), lang::Exception);
	EXPECT_THROW(mixer.setClipCountLimit(8, 1), lang::Exception);
	EXPECT_THROW(mixer.getPlayingClipCount(100), lang::Exception);
	mixer.start();
	lang::Ptr<AudioClip> clip = clip16({1}, 1);
	EXPECT_THROW(mixer.playClip(clip.get(), 1.f, false, 8), lang::Exception);

	// track volume scales the track's instances
	mixer.playClip(clip16({1000, 1000}, 2).get(), 1.f, false, 1);
	// Track 1 is at 0.5, so 1000 mixes to 500.
	EXPECT_EQ((std::vector<int16_t>{500, 500}), mix16(mixer, STEREO16, 4));
}

TEST(AudioMixer, PlayStopAndQueries)
{
	AudioMixer mixer;
	lang::Ptr<AudioClip> clip = clip16(noise(100, 100), 2);
	// Plays are refused until start is called, and a null clip is refused too.
	EXPECT_EQ(-1, mixer.playClip(clip.get(), 1.f, false, 0)); // stopped
	mixer.start();
	EXPECT_EQ(-1, mixer.playClip(nullptr, 1.f, false, 0));
	int a = mixer.playClip(clip.get(), 1.f, false, 0);
	EXPECT_EQ(0, a);
	// An instance that is queued but not yet mixed already counts as playing, whether it is looked
	// up by id or by clip.
	EXPECT_TRUE(mixer.isClipPlaying(a)); // queued counts
	EXPECT_TRUE(mixer.isClipPlaying(clip.get()));
	EXPECT_FALSE(mixer.isClipPlaying(99));
	mixer.stopClip(clip.get());
	EXPECT_FALSE(mixer.isClipPlaying(a));
	EXPECT_FALSE(mixer.isClipPlaying(clip.get()));

	int b = mixer.playClip(clip.get(), 1.f, true, 1);
	int c = mixer.playClip(clip.get(), 1.f, true, 2);
	EXPECT_EQ(1, b);
	EXPECT_EQ(2, c);
	mix16(mixer, STEREO16, 8);
	mixer.setClipVolume(b, 0.f);
	// An unknown id is ignored.
	mixer.setClipVolume(1234, 0.f);
	EXPECT_TRUE(mixer.isClipPlaying(b));
	mixer.stopClips();
	EXPECT_FALSE(mixer.isClipPlaying(b));
	EXPECT_FALSE(mixer.isClipPlaying(c));

	// instances survive a stop of the mixer
	int d = mixer.playClip(clip.get(), 1.f, true, 0);
	// stop keeps the existing instances but refuses new plays.
	mixer.stop();
	EXPECT_TRUE(mixer.isClipPlaying(d));
	EXPECT_EQ(-1, mixer.playClip(clip.get(), 1.f, false, 0));
}

TEST(AudioMixer, ClipVolumeChangesAPlayingInstance)
{
	AudioMixer mixer;
	mixer.start();
	lang::Ptr<AudioClip> clip = clip16({1000, 1000}, 2);
	// The instance loops, so it is still playing for the second mix, where 1000 x 0.25 gives 250.
	int id = mixer.playClip(clip.get(), 1.f, true, 0);
	EXPECT_EQ((std::vector<int16_t>{1000, 1000}), mix16(mixer, STEREO16, 4));
	mixer.setClipVolume(id, 0.25f);
	EXPECT_EQ((std::vector<int16_t>{250, 250}), mix16(mixer, STEREO16, 4));
}

TEST(AudioMixer, FailingClipEndsWithALogLine)
{
	LogCapture log;
	AudioMixer mixer;
	mixer.start();
	lang::Ptr<AudioClip> bad = new FailingClip;
	lang::Ptr<AudioClip> good = clip16({7, 7, 7, 7}, 2);
	int b = mixer.playClip(bad.get(), 1.f, true, 0);
	int g = mixer.playClip(good.get(), 1.f, true, 1);
	// The failing instance contributes nothing, and the good instance on track 1 still mixes in
	// full.
	EXPECT_EQ((std::vector<int16_t>{7, 7, 7, 7}), mix16(mixer, STEREO16, 8));
	EXPECT_FALSE(mixer.isClipPlaying(b));
	EXPECT_TRUE(mixer.isClipPlaying(g));
	bool found = false;
	// The exception's message must be logged at ERROR level under the tag "Audio".
	for (const LogCapture::Record& r : log.withTag("Audio"))
		if (r.priority == lang::log::ERROR && r.message.find("disk gone") != std::string::npos)
			found = true;
	EXPECT_TRUE(found);
}

TEST(AudioMixer, ConcurrentPlayAndStopWhileMixing)
{
	AudioMixer mixer;
	mixer.start();
	lang::Ptr<AudioClip> clip = clip16(noise(300, 2000), 2);
	lang::Ptr<AudioClip> mono = clip16(noise(100, 2000), 1);
	mixer.setClipCountLimit(3, 4);
	std::atomic<bool> done(false);
	// The feeder mixes continuously while the main thread runs every public call against it, on
	// tracks 0 to 7.
	std::thread feeder([&] {
		Bytes buf(256);
		while (!done.load())
			mixer.mixUnlimited16(STEREO16, buf.data(), 256);
	});
	for (int i = 0; i < 2000; ++i)
	{
		int id = mixer.playClip((i & 1) ? clip.get() : mono.get(), 0.5f, (i % 3) == 0, i % 8);
		mixer.setClipVolume(id, 0.7f);
		mixer.setTrackVolume(float(i % 10) / 10.f, i % 8);
		mixer.isClipPlaying(id);
		mixer.getPlayingClipCount(i % 8);
		if (i % 5 == 0)
			mixer.stopClip(clip.get());
		if (i % 50 == 0)
			mixer.stopClips();
	}
	done.store(true);
	feeder.join();
	mixer.stopClips();
	mixer.flushQueueAndRemoveEndedClips();
	// After stopClips and a flush, no instance is left on limited track 3.
	EXPECT_EQ(0, mixer.getPlayingClipCount(3));
}

TEST(AudioMixer, OverlappingPlaysOfAnMp3ClipDecodeEachBufferOnce)
{
	Bytes reference;
	// makeMp3 returns the path of the encoded file and fills reference with the decoded PCM the
	// clip should produce.
	const std::string mp3 = makeMp3("overlap", "-r 44100 -c 2 -b 16", "0.6 sine 440 sine 660", "", reference);
	ASSERT_FALSE(mp3.empty());
	ASSERT_GT(reference.size(), 80000u);
	lang::Ptr<AudioClip> clip = new AudioClip(nullptr, new io::FileInputStream(mp3), io::FILEFORMAT_MP3);

	const AudioConfiguration out(2, 16, 44100);
	const unsigned bufferBytes = 8192;
	const int laterBuffers = 3;
	const AudioReader::DecodeCounts before = AudioReader::mp3DecodeCounts();
	AudioMixer mixer;
	mixer.start();
	// the second instance starts three buffers after the first, each at half volume
	ASSERT_GE(mixer.playClip(clip.get(), 0.5f, false, 0), 0);
	std::vector<int16_t> mixed;
	// Mixes until neither instance plays; the assertion at the end caps the loop at 1000 buffers.
	for (int i = 0; mixer.isClipPlaying(clip.get()); ++i)
	{
		if (i == laterBuffers)
		{
			ASSERT_GE(mixer.playClip(clip.get(), 0.5f, false, 1), 0);
		}
		std::vector<int16_t> buffer = mix16(mixer, out, bufferBytes);
		mixed.insert(mixed.end(), buffer.begin(), buffer.end());
		ASSERT_LT(i, 1000);
	}
	const AudioReader::DecodeCounts after = AudioReader::mp3DecodeCounts();

	// each instance decodes the sound once, straight through
	EXPECT_EQ(0, after.jumps - before.jumps);
	// Two instances decoded straight through, with no jumps, decode exactly twice the reference's
	// bytes.
	EXPECT_EQ(int64_t(2 * reference.size()), after.decodedBytes - before.decodedBytes);

	// and the mix is the exact sum of the two
	const std::vector<int16_t> ref = samples16(reference.data(), reference.size());
	// Three buffers of 8192 bytes are 12288 interleaved samples.
	const size_t offset = laterBuffers * bufferBytes / 2;
	ASSERT_GE(mixed.size(), ref.size() + offset);
	const int halfGain = AudioMixer::gain(0.5f, 1.f, 4096.0);
	size_t wrong = 0;
	for (size_t i = 0; i < mixed.size(); ++i)
	{
		int32_t sum = 0;
		// The expected sample is each instance's sample times the half gain, shifted right by 12,
		// summed and clamped to 16 bits. Only the first mismatch is reported.
		if (i < ref.size())
			sum += (int32_t(ref[i]) * halfGain) >> 12;
		if (i >= offset && i - offset < ref.size())
			sum += (int32_t(ref[i - offset]) * halfGain) >> 12;
		if (mixed[i] != int16_t(std::min(32767, std::max(-32768, sum))) && wrong++ == 0)
			ADD_FAILURE() << "first wrong sample at " << i;
	}
	EXPECT_EQ(0u, wrong);
}

namespace
{

/** A clip whose reads wait at a gate, as a slow decoder or disk would. */
class GateClip : public AudioClip
{
public:
	// A clip whose getData records that a read has entered and then blocks until open() is called.
	// Its destructor counts itself and records its thread in the optional DestructionTrace, under
	// the trace's mutex.
	explicit GateClip(DestructionTrace* trace = nullptr) :
		AudioClip(nullptr),
		m_trace(trace)
	{}
	~GateClip() override
	{
		if (m_trace)
		{
			std::lock_guard<std::mutex> lock(m_trace->mutex);
			++m_trace->count;
			m_trace->thread = std::this_thread::get_id();
		}
	}
	int getData(void* buffer, int n, AudioClipCursor*) override
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		m_entered = true;
		m_changed.notify_all();
		// Waiting with a predicate handles spurious wakeups and a gate that was opened before the
		// read began.
		m_changed.wait(lock, [this] { return m_open; });
		std::memset(buffer, 0, size_t(n));
		return n;
	}
	int channels() const override { return 2; }

	bool waitUntilEntered()
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		// Returns false if no read arrives within testwait::LIMIT.
		return m_changed.wait_for(lock, testwait::LIMIT, [this] { return m_entered; });
	}
	void open()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_open = true;
		m_changed.notify_all();
	}

private:
	DestructionTrace* m_trace;
	std::mutex m_mutex;
	std::condition_variable m_changed;
	bool m_entered = false;
	bool m_open = false;
};

} // namespace

TEST(AudioMixer, MainThreadNeverWaitsBehindAClipRead)
{
	AudioMixer mixer;
	mixer.start();
	lang::Ptr<GateClip> slow = new GateClip;
	ASSERT_GE(mixer.playClip(slow.get(), 1.f, true, 0), 0);
	std::thread feeder([&] { mix16(mixer, STEREO16, 64); });
	ASSERT_TRUE(slow->waitUntilEntered()) << "the feeder did not reach the clip's read";

	// the feeder stands inside the slow clip's read; a watchdog opens the gate
	// if the calls below wait for it (which fails the test)
	std::atomic<bool> done(false), openedByWatchdog(false);
	std::thread watchdog([&] {
		// Waits up to 500 x 10 ms, about five seconds.
		for (int i = 0; i < 500 && !done.load(); ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		if (!done.load())
			openedByWatchdog.store(true);
		// The watchdog always opens the gate, so feeder.join below returns even if the test fails.
		slow->open();
	});
	lang::Ptr<AudioClip> other = clip16({5, 5, 5, 5}, 2);
	const int id = mixer.playClip(other.get(), 1.f, false, 1);
	EXPECT_TRUE(mixer.isClipPlaying(id));
	EXPECT_TRUE(mixer.isClipPlaying(slow.get()));
	mixer.setClipVolume(id, 0.5f);
	EXPECT_EQ(1, mixer.getPlayingClipCount(1));
	mixer.stopClip(other.get());
	EXPECT_FALSE(mixer.isClipPlaying(id));
	done.store(true);
	watchdog.join();
	feeder.join();
	EXPECT_FALSE(openedByWatchdog.load());

	// the next mix goes on as before: the stopped clip is gone, the slow one still plays
	EXPECT_TRUE(mixer.isClipPlaying(slow.get()));
	mixer.stopClips();
}

TEST(AudioMixer, ClipLetGoOfOnTheFeederThreadIsDestroyedOnTheMainThread)
{
	DestructionTrace trace;
	AudioMixer mixer;
	mixer.start();
	// the mixer holds the only reference: a clip shorter than one buffer, ended in the first mix, dropped in the second
	const int id = mixer.playClip(new TracedClip({1, 2, 3, 4}, 2, trace), 1.f, false, 0);
	ASSERT_GE(id, 0);
	std::thread feeder([&] {
		for (int i = 0; i < 3; ++i)
			mix16(mixer, STEREO16, 64);
	});
	feeder.join();
	// The clip ended and was dropped on the feeder, but its destruction must be deferred.
	EXPECT_EQ(0, trace.destroyed()) << "destroyed on the feeder thread";

	// the next call of the main thread releases it
	EXPECT_FALSE(mixer.isClipPlaying(id));
	EXPECT_EQ(1, trace.destroyed());
	EXPECT_EQ(std::this_thread::get_id(), trace.lastThread());

	// or an explicit release, which reports the clip and its cursor
	mixer.playClip(new TracedClip({1, 2, 3, 4}, 2, trace), 1.f, false, 0);
	std::thread feeder2([&] {
		for (int i = 0; i < 3; ++i)
			mix16(mixer, STEREO16, 64);
	});
	feeder2.join();
	EXPECT_EQ(1, trace.destroyed());
	// Returns 2: the clip and its cursor.
	EXPECT_EQ(2, mixer.releaseDeferred());
	EXPECT_EQ(2, trace.destroyed());
	EXPECT_EQ(std::this_thread::get_id(), trace.lastThread());
	// Nothing is left to release.
	EXPECT_EQ(0, mixer.releaseDeferred());
}

TEST(AudioMixer, InstanceFlushedAwayDuringAMixIsReleasedOnTheMainThread)
{
	DestructionTrace trace;
	AudioMixer mixer;
	mixer.start();
	lang::Ptr<GateClip> slow = new GateClip(&trace);
	mixer.playClip(slow.get(), 1.f, true, 0);
	std::thread feeder([&] { mix16(mixer, STEREO16, 64); });
	ASSERT_TRUE(slow->waitUntilEntered()) << "the feeder did not reach the clip's read";

	// while the mix reads it, the instance is stopped and flushed out of the list on this thread
	mixer.stopClip(slow.get());
	mixer.flushQueueAndRemoveEndedClips();
	GateClip* gate = slow.get();
	slow = nullptr;
	// The feeder's mix still holds the clip, so this release cannot destroy it.
	mixer.releaseDeferred(); // the mix's copy still holds the clip
	EXPECT_EQ(0, trace.destroyed());
	gate->open();
	feeder.join();
	EXPECT_EQ(0, trace.destroyed()) << "destroyed on the feeder thread";
	// The clip the feeder let go of when its mix ended is destroyed here, on the main thread.
	mixer.releaseDeferred();
	EXPECT_EQ(1, trace.destroyed());
	EXPECT_EQ(std::this_thread::get_id(), trace.lastThread());
}

TEST(AudioMixer, DecoderOfAnEndedMp3InstanceIsDestroyedOnTheMainThread)
{
	Bytes reference;
	const std::string mp3 = makeMp3("short", "-r 8000 -c 1 -b 16", "0.1 sine 440", "-m m -b 16", reference);
	ASSERT_FALSE(mp3.empty());
	lang::Ptr<AudioClip> clip = new AudioClip(nullptr, new io::FileInputStream(mp3), io::FILEFORMAT_MP3);
	// mp3ReaderCount counts the MP3 decoders that are alive; each instance gets its own.
	const int readers = AudioReader::mp3ReaderCount();

	AudioMixer mixer;
	mixer.start();
	const int id = mixer.playClip(clip.get(), 1.f, false, 0);
	ASSERT_GE(id, 0);
	EXPECT_EQ(readers + 1, AudioReader::mp3ReaderCount()); // the instance's own decoder
	std::thread feeder([&] {
		// Each mix is as long as the whole decoded sound, so four mixes play it, end it and drop
		// it.
		for (int i = 0; i < 4; ++i)
			mix16(mixer, MONO16, unsigned(reference.size()));
	});
	feeder.join();
	EXPECT_EQ(readers + 1, AudioReader::mp3ReaderCount()) << "decoder destroyed on the feeder thread";
	EXPECT_FALSE(mixer.isClipPlaying(id));
	// The main thread's call destroyed the decoder.
	EXPECT_EQ(readers, AudioReader::mp3ReaderCount());
}
