// Mixing cost of the audio mixer: eight looping 16-bit stereo clips mixed into
// one device buffer of 44100 Hz 16-bit stereo output. The "realtime" counter is
// the processor time spent per second of mixed sound, shown as a time: 10ms
// means mixing takes 1% of real time.
//
// MP3 clips (made with sox and lame when they are installed): the main
// thread's cost of starting a sound (its instance gets a decoder of its own,
// which reads the file's header) and the feeder's cost of mixing two
// overlapping plays of one clip.
#include <audio/AudioClip.h>
#include <audio/AudioMixer.h>
#include <audio/AudioOutputImpl.h>
#include <benchmark/benchmark.h>
#include <io/FileInputStream.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

void BM_MixEightStereoClips(benchmark::State& state)
{
	const audio::AudioConfiguration config(2, 16, 44100);
	const int bufferBytes = audio::AudioOutputImpl::bufferBytesFor(config);
	const int clipChannels = int(state.range(0));

	// one second of sound per clip
	std::vector<uint8_t> pcm(size_t(44100 * 2 * clipChannels));
	uint32_t x = 1;
	for (uint8_t& b : pcm)
	{
		x = x * 1664525u + 1013904223u;
		b = uint8_t(x >> 24);
	}
	audio::AudioMixer mixer;
	mixer.start();
	std::vector<lang::Ptr<audio::AudioClip>> clips;
	for (int i = 0; i < 8; ++i)
	{
		clips.push_back(new audio::AudioClip(nullptr, pcm.data(), int(pcm.size()), audio::AudioConfiguration(clipChannels, 16, 44100)));
		mixer.playClip(clips.back().get(), 0.5f + 0.05f * float(i), true, i);
	}

	std::vector<uint8_t> out(static_cast<size_t>(bufferBytes));
	for (auto _ : state)
	{
		mixer.mixUnlimited16(config, out.data(), unsigned(bufferBytes));
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	const double secondsPerBuffer = double(bufferBytes) / (44100.0 * 4.0);
	state.counters["realtime"] = benchmark::Counter(double(state.iterations()) * secondsPerBuffer,
		benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	state.SetBytesProcessed(int64_t(state.iterations()) * bufferBytes);
}

/** Ten seconds of 44100 Hz stereo MP3 in a temporary folder (removed at exit); "" without sox and lame. */
const std::string& benchMp3()
{
	struct File
	{
		std::string dir, path;
		File()
		{
			char name[] = "/tmp/flindor_bench_XXXXXX";
			if (!mkdtemp(name))
				return;
			dir = name;
			const std::string cmd = "sox -q -D -n -r 44100 -c 2 -b 16 " + dir + "/a.wav synth 10 sine 440 sine 660 && lame --quiet " + dir +
				"/a.wav " + dir + "/a.mp3";
			if (std::system(cmd.c_str()) == 0)
				path = dir + "/a.mp3";
		}
		~File()
		{
			if (!dir.empty())
				std::system(("rm -rf " + dir).c_str());
		}
	};
	static File file;
	return file.path;
}

void BM_PlayMp3Clip(benchmark::State& state)
{
	if (benchMp3().empty())
	{
		state.SkipWithError("sox and lame are needed");
		return;
	}
	lang::Ptr<audio::AudioClip> clip = new audio::AudioClip(nullptr, new io::FileInputStream(benchMp3()), io::FILEFORMAT_MP3);
	audio::AudioMixer mixer;
	mixer.start();
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(mixer.playClip(clip.get(), 1.f, false, 0));
		mixer.stopClip(clip.get());
		mixer.flushQueueAndRemoveEndedClips();
		mixer.releaseDeferred();
	}
}

void BM_MixTwoMp3Instances(benchmark::State& state)
{
	if (benchMp3().empty())
	{
		state.SkipWithError("sox and lame are needed");
		return;
	}
	const audio::AudioConfiguration config(2, 16, 44100);
	const int bufferBytes = audio::AudioOutputImpl::bufferBytesFor(config);
	lang::Ptr<audio::AudioClip> clip = new audio::AudioClip(nullptr, new io::FileInputStream(benchMp3()), io::FILEFORMAT_MP3);
	audio::AudioMixer mixer;
	mixer.start();
	std::vector<uint8_t> out(static_cast<size_t>(bufferBytes));
	mixer.playClip(clip.get(), 0.5f, true, 0);
	for (int i = 0; i < 3; ++i)
		mixer.mixUnlimited16(config, out.data(), unsigned(bufferBytes));
	mixer.playClip(clip.get(), 0.5f, true, 1);
	for (auto _ : state)
	{
		mixer.mixUnlimited16(config, out.data(), unsigned(bufferBytes));
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	const double secondsPerBuffer = double(bufferBytes) / (44100.0 * 4.0);
	state.counters["realtime"] = benchmark::Counter(double(state.iterations()) * secondsPerBuffer,
		benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_PlayMp3Clip);
BENCHMARK(BM_MixTwoMp3Instances);
BENCHMARK(BM_MixEightStereoClips)->Arg(2)->ArgName("clip_channels");
BENCHMARK(BM_MixEightStereoClips)->Arg(1)->ArgName("clip_channels");
