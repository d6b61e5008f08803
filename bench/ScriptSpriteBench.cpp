// 10,000 sprites a frame from one atlas on a headless OpenGL ES 1.1 or 2.0
// context, drawn three ways: by a native loop over the image (as
// GlSpriteBench), by a native loop over the sprites by name
// (game::Resources::drawSprite), and by a script loop calling the game's
// drawing method res.drawSprite. Reports the CPU time per sprite and the
// draw calls per frame; the script path's cost over the native paths is the
// price of the script bridge.

#include "HeadlessGl.h"

#include <game/Anchor.h>
#include <game/LuaResources.h>
#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <gr/Image.h>
#include <gr/gl/GL_createContext.h>
#include <gr/gl/gles1.h>
#include <gr/gl/gles2.h>
#include <io/ByteArrayInputStream.h>
#include <io/detail/detail.h>
#include <lang/Ptr.h>
#include <lua/LuaObject.h>
#include <lua/LuaState.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

const int SPRITES = 10000;
const int SIZE = 256;

enum Path
{
	IMAGE_LOOP = 0,
	SPRITE_LOOP = 1,
	SCRIPT_LOOP = 2,
};

/** The script's frame: the same sprites, positions and order as the native loops. */
const char* const SCRIPT = "names = {}\n"
						   "for i = 0, 255 do names[i + 1] = 'c' .. i end\n"
						   "function frame()\n"
						   "  local draw = res.drawSprite\n"
						   "  for i = 0, 9999 do\n"
						   "    draw(names[i % 256 + 1], (i * 7) % 240, (i * 13) % 240)\n"
						   "  end\n"
						   "end\n";

void frames(benchmark::State& state)
{
	const int es = int(state.range(0));
	const Path path = Path(state.range(1));
	benchgl::HeadlessGl gl(es, SIZE, SIZE);
	if (!gl.ok())
	{
		state.SkipWithError(gl.error().c_str());
		return;
	}
	{
		lang::Ptr<gr::Context> context = gl.createContext();
		lang::Ptr<lua::LuaState> lua = new lua::LuaState();
		lang::Ptr<game::LuaResources> res = new game::LuaResources(lua.get(), context.get());
		game::Resources& resources = *res->getResources();

		lang::Ptr<gr::Image> atlas = context->createImage(256, 256, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);
		lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(atlas.get());
		std::vector<std::string> names;
		for (int cell = 0; cell < 256; ++cell)
		{
			names.push_back("c" + std::to_string(cell));
			sheet->createSprite(names.back(), (cell % 16) * 16, (cell / 16) * 16, 16, 16, 0, 0);
		}
		resources.addSpriteSheet("atlas", sheet.get());

		lang::Ptr<lua::LuaObject> game = new lua::LuaObject(lua.get());
		game->setTable("res", *res);
		io::ByteArrayInputStream script(SCRIPT, int(std::string(SCRIPT).size()));
		lua->compile(script, "bench", game.get());

		const game::Anchor anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
		int64_t drawCalls = 0;
		int64_t count = 0;
		for (auto _ : state)
		{
			context->stats.reset();
			context->clear(0xFF000000, true, false, false);
			switch (path)
			{
			case IMAGE_LOOP:
				for (int i = 0; i < SPRITES; ++i)
				{
					const int cell = i % 256;
					atlas->draw(context.get(), float((i * 7) % (SIZE - 16)), float((i * 13) % (SIZE - 16)), (cell % 16) * 16,
						(cell / 16) * 16, 16, 16, 16.0f, 16.0f);
				}
				break;
			case SPRITE_LOOP:
				for (int i = 0; i < SPRITES; ++i)
					resources.drawSprite(names[size_t(i % 256)], float((i * 7) % (SIZE - 16)), float((i * 13) % (SIZE - 16)), anchor);
				break;
			case SCRIPT_LOOP:
				game->call("frame");
				break;
			}
			context->present();
			if (es == 1)
				gr::gles1::gl.Finish();
			else
				gr::gles2::gl.Finish();
			drawCalls += context->stats.drawCalls;
			++count;
		}
		state.counters["draw_calls_per_frame"] = benchmark::Counter(count ? double(drawCalls) / double(count) : 0.0);
		state.counters["cpu_per_sprite"] = benchmark::Counter(double(state.iterations()) * SPRITES,
			benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
		state.SetItemsProcessed(state.iterations() * SPRITES);
		game = nullptr;
		res = nullptr;
	}
}

} // namespace

// (es, path): path 0 the image loop, 1 the sprites by name, 2 the script loop through res.drawSprite.
BENCHMARK(frames)->ArgsProduct({{1, 2}, {IMAGE_LOOP, SPRITE_LOOP, SCRIPT_LOOP}})->ArgNames({"es", "path"})->Unit(benchmark::kMillisecond);
