// Mixing cost of the audio mixer: eight looping 16-bit stereo clips mixed into
// one device buffer of 44100 Hz 16-bit stereo output. The "realtime" counter is
// the processor time spent per second of mixed sound, shown as a time: 10ms
// means mixing takes 1% of real time.
#include <audio/AudioClip.h>
#include <audio/AudioMixer.h>
#include <audio/AudioOutputImpl.h>
#include <benchmark/benchmark.h>
#include <cstdint>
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

} // namespace

BENCHMARK(BM_MixEightStereoClips)->Arg(2)->ArgName("clip_channels");
BENCHMARK(BM_MixEightStereoClips)->Arg(1)->ArgName("clip_channels");
