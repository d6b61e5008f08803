// 10,000 small sprites a frame from one atlas, through gr::Image::draw and
// the 2-D batcher, on a headless OpenGL ES 1.1 or 2.0 context (SDL's
// offscreen driver, Mesa's software renderer). Reports the CPU time per
// sprite and the draw calls per frame (one for one atlas and one state).

#include <gr/Image.h>
#include <gr/RenderBatcher.h>
#include <gr/gl/GL_createContext.h>
#include <gr/gl/gles1.h>
#include <gr/gl/gles2.h>
#include <io/detail/detail.h>
#include <lang/Ptr.h>

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{

const int SPRITES = 10000;
const int SIZE = 256;

/** data/shaders of the source tree (not found through __FILE__, which is relative under ccache's base folder). */
std::string shaderDir()
{
	return std::string(FLINDOR_SOURCE_DIR) + "/data/shaders";
}

void spriteFrames(benchmark::State& state)
{
	const int es = int(state.range(0));
	setenv("SDL_VIDEODRIVER", "offscreen", 0);
	setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
	setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
	if (SDL_Init(SDL_INIT_VIDEO) != 0)
	{
		state.SkipWithError(SDL_GetError());
		return;
	}
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, es);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es == 1 ? 1 : 0);
	SDL_Window* window = SDL_CreateWindow("bench", 0, 0, SIZE, SIZE, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
	SDL_GLContext glContext = window ? SDL_GL_CreateContext(window) : nullptr;
	if (!glContext)
	{
		state.SkipWithError(SDL_GetError());
		if (window)
			SDL_DestroyWindow(window);
		SDL_Quit();
		return;
	}

	{
		io::detail::setBundlePath("/");
		lang::Ptr<gr::Context> context = gr::GL_createContext(es == 1 ? gr::Context::PLATFORM_GLES1 : gr::Context::PLATFORM_GLES2,
			SIZE, SIZE, gr::Context::ORIENTATION_PORTRAIT, nullptr, nullptr, &SDL_GL_GetProcAddress);
		context->setShaderPath(shaderDir());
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

	SDL_GL_DeleteContext(glContext);
	SDL_DestroyWindow(window);
	SDL_Quit();
}

} // namespace

BENCHMARK(spriteFrames)->Arg(1)->Arg(2)->ArgName("es")->Unit(benchmark::kMillisecond);
