// Load-time cost of the general pixel converters and the texture decoders.
#include <gr/SurfaceFormat.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{

// Fills n bytes from a linear congruential generator with a fixed seed, so every run converts the
// same input; each byte is bits 16 to 23 of the state, which vary more than its low bits.
std::vector<uint8_t> noise(size_t n)
{
	std::vector<uint8_t> v(n);
	uint32_t x = 12345;
	for (uint8_t& b : v)
	{
		x = x * 1103515245u + 12345u;
		b = uint8_t(x >> 16);
	}
	return v;
}

void convert(benchmark::State& state, gr::SurfaceFormat::SurfaceFormatType dst, gr::SurfaceFormat::SurfaceFormatType src)
{
	const int w = 512, h = 512;
	const gr::SurfaceFormat d(dst), s(src);
	const std::vector<uint8_t> in = noise(size_t(s.getMemoryUsage(w, h)));
	// Both buffers are sized by each format's own memory use for 512 x 512, so a compressed source
	// is smaller than its output.
	std::vector<uint8_t> out(size_t(d.getMemoryUsage(w, h)));
	for (auto _ : state)
	{
		// The row pitch is the memory use of one row of w pixels in each format.
		d.copyPixels(out.data(), d.getMemoryUsage(w, 1), gr::SurfaceFormat(), nullptr, s, in.data(), s.getMemoryUsage(w, 1),
			gr::SurfaceFormat(), nullptr, w, h);
		// Keeps the written output alive so the conversion is not dropped as unused.
		benchmark::DoNotOptimize(out.data());
	}
	// Counts pixels, 262,144 per iteration, so the reported rate is pixels per second.
	state.SetItemsProcessed(state.iterations() * w * h);
}

} // namespace

// Each name reads source_to_destination, while the arguments come destination first.
BENCHMARK_CAPTURE(convert, A8R8G8B8_to_R5G6B5, gr::SurfaceFormat::R5G6B5, gr::SurfaceFormat::A8R8G8B8);
BENCHMARK_CAPTURE(convert, B8G8R8_to_A8B8G8R8, gr::SurfaceFormat::A8B8G8R8, gr::SurfaceFormat::B8G8R8);
BENCHMARK_CAPTURE(convert, A8R8G8B8_to_A16B16G16R16F, gr::SurfaceFormat::A16B16G16R16F, gr::SurfaceFormat::A8R8G8B8);
BENCHMARK_CAPTURE(convert, DXT5_to_A8R8G8B8, gr::SurfaceFormat::A8R8G8B8, gr::SurfaceFormat::DXT5);
BENCHMARK_CAPTURE(convert, ETC1_to_A8B8G8R8, gr::SurfaceFormat::A8B8G8R8, gr::SurfaceFormat::ETC1_RGB_4BPP);
BENCHMARK_CAPTURE(convert, PVRTC4_to_A8B8G8R8, gr::SurfaceFormat::A8B8G8R8, gr::SurfaceFormat::RGBA_PVRTC_GL_4BPP);
BENCHMARK_CAPTURE(convert, PVRTC2_to_R5G6B5, gr::SurfaceFormat::R5G6B5, gr::SurfaceFormat::RGB_PVRTC_GL_2BPP);
