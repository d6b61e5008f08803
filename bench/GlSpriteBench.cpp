// 10,000 small sprites a frame from one atlas, through gr::Image::draw and
// the 2-D batcher, on a headless OpenGL ES 1.1 or 2.0 context (SDL's
// offscreen driver, Mesa's software renderer). Reports the CPU time per
// sprite and the draw calls per frame (one for one atlas and one state).

#include "HeadlessGl.h"

#include <gr/Image.h>
#include <gr/RenderBatcher.h>
#include <gr/gl/GL_createContext.h>
#include <gr/gl/gles1.h>
#include <gr/gl/gles2.h>
#include <io/detail/detail.h>
#include <lang/Ptr.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{

const int SPRITES = 10000;
const int SIZE = 256;

void spriteFrames(benchmark::State& state)
{
	const int es = int(state.range(0));
	benchgl::HeadlessGl gl(es, SIZE, SIZE);
	if (!gl.ok())
	{
		state.SkipWithError(gl.error().c_str());
		return;
	}
	{
		lang::Ptr<gr::Context> context = gl.createContext();
		lang::Ptr<gr::Image> atlas = context->createImage(256, 256, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);

		int64_t drawCalls = 0;
		int64_t frames = 0;
		for (auto _ : state)
		{
			context->stats.reset();
			context->clear(0xFF000000, true, false, false);
			for (int i = 0; i < SPRITES; ++i)
			{
				const int cell = i % 256;
				atlas->draw(context.get(), float((i * 7) % (SIZE - 16)), float((i * 13) % (SIZE - 16)),
					(cell % 16) * 16, (cell / 16) * 16, 16, 16, 16.0f, 16.0f);
			}
			context->present();
			if (es == 1)
				gr::gles1::gl.Finish();
			else
				gr::gles2::gl.Finish();
			drawCalls += context->stats.drawCalls;
			++frames;
		}
		state.counters["draw_calls_per_frame"] = benchmark::Counter(frames ? double(drawCalls) / double(frames) : 0.0);
		state.counters["cpu_per_sprite"] = benchmark::Counter(double(state.iterations()) * SPRITES,
			benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
		state.SetItemsProcessed(state.iterations() * SPRITES);
	}
}

} // namespace

BENCHMARK(spriteFrames)->Arg(1)->Arg(2)->ArgName("es")->Unit(benchmark::kMillisecond);
