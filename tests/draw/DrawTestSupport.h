#ifndef TESTS_DRAW_DRAWTESTSUPPORT_H
#define TESTS_DRAW_DRAWTESTSUPPORT_H

// Support of the drawing tests: a recording context with resources whose
// sprites are made in memory (each sheet's image named after the sheet, so
// the log tells which sprite drew), data files written into a scratch
// bundle (composite sets, a fixed-width bitmap font), a script table that
// carries the drawing methods, and readers of the recorded draws.

#include "FakeContext.h"
#include "QX4FBytes.h"
#include "TestBundle.h"

#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <img/ImageWriter.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileOutputStream.h>
#include <io/detail/detail.h>
#include <lang/Ptr.h>
#include <lua/LuaException.h>
#include <lua/LuaObject.h>
#include <lua/LuaState.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

namespace drawtest
{

/** Big-endian bytes of the QX4F data files. */
using Bytes = testsupport::Bytes;

/** A composite: its name and entries (sprite name, x, y). */
struct Composite
{
	std::string name;
	std::vector<std::tuple<std::string, int, int>> entries;
};

/** The recording context, resources over a scratch bundle root, and a script state. */
class DrawFixture : public ::testing::Test
{
protected:
	void SetUp() override
	{
		root = testbundle::scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
		io::detail::setBundlePath(root);
		state = new lua::LuaState();
		resources.reset(new game::Resources(context.get()));
	}

	void TearDown() override
	{
		resources.reset();
		state = nullptr;
	}

	/**
	 * A sheet of size w x h whose image's texture is named after the sheet,
	 * with sprites (name, x, y, width, height, pivot x, pivot y), stored in
	 * the resources under its name.
	 */
	game::SpriteSheet* addSheet(const std::string& name, int w, int h,
		const std::vector<std::tuple<std::string, int, int, int, int, int, int>>& sprites)
	{
		lang::Ptr<gr::Image> image = context->createImage(w, h, 0, gr::SurfaceFormat::A8R8G8B8, gr::Context::USAGE_STATIC);
		static_cast<gr::test::FakeImage*>(image.get())->fakeTexture()->setName(name);
		lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.get());
		for (const auto& s : sprites)
			sheet->createSprite(std::get<0>(s), std::get<1>(s), std::get<2>(s), std::get<3>(s), std::get<4>(s), std::get<5>(s), std::get<6>(s));
		resources->addSpriteSheet(name, sheet.get());
		return sheet.get();
	}

	/** A sheet of one sprite of the sheet's name (w x h at (0, 0), pivot (px, py)). */
	game::SpriteSheet* addSprite(const std::string& name, int w, int h, int px, int py)
	{
		return addSheet(name, w, h, {{name, 0, 0, w, h, px, py}});
	}

	/** Writes a COMP file of the composites into the bundle and loads it (its sprites must be loaded). */
	void loadComposites(const std::string& file, const std::vector<Composite>& composites)
	{
		Bytes payload;
		payload.i16(1).i16(int(composites.size()));
		for (const Composite& c : composites)
		{
			payload.utf(c.name).i16(int(c.entries.size()));
			for (const auto& e : c.entries)
				payload.utf(std::get<0>(e)).i16(std::get<1>(e)).i16(std::get<2>(e));
		}
		testbundle::writeFile(root + "/" + file, Bytes::file("COMP", payload));
		resources->createCompoSpriteSet(file, true);
	}

	/**
	 * Writes and loads a bitmap font whose printable ASCII glyphs are all
	 * advance pixels wide (tracking 0), and makes it the current font.
	 */
	void loadFixedWidthFont(const std::string& name, int advance)
	{
		const int first = 32;
		const int last = 126;
		const int count = last - first + 1;
		const int w = advance * count;
		const int h = 8;
		std::vector<uint8_t> pixels(size_t(w * h * 4), 255);
		lang::Ptr<io::FileOutputStream> out = new io::FileOutputStream(root + "/" + name + ".png");
		img::ImageWriter::writePNG(*out, pixels.data(), w, h, gr::SurfaceFormat::A8B8G8R8);
		out = nullptr;

		Bytes payload;
		payload.i16(1).utf(name + ".png").i16(10).i16(0).i16(count);
		for (int code = first; code <= last; ++code)
			payload.i16(code).i16((code - first) * advance).i16(0).i16(advance).i16(h).i16(h);
		testbundle::writeFile(root + "/" + name + ".qx4f", Bytes::file("FONT", payload));
		resources->createBitmapFont(name + ".qx4f", true);
		resources->useFont(name);
	}

	/**
	 * The sprite draws of the log as "texture x y" (the image draws of the
	 * recording context, whose texture names are the sheet names here).
	 */
	std::vector<std::string> draws() const
	{
		std::vector<std::string> out;
		for (const std::string& line : context->log.matching("Image::drawUV "))
		{
			std::istringstream in(line.substr(14));
			std::string name, x, y;
			in >> name >> x >> y;
			out.push_back(name + " " + x + " " + y);
		}
		return out;
	}

	/** The names of the sheets drawn, in order. */
	std::vector<std::string> drawnNames() const
	{
		std::vector<std::string> out;
		for (const std::string& d : draws())
			out.push_back(d.substr(0, d.find(' ')));
		return out;
	}

	/** Runs Lua text with the table as its globals. */
	void run(lua::LuaTable& environment, const std::string& text)
	{
		io::ByteArrayInputStream in(text.data(), int(text.size()));
		state->compile(in, "test", &environment);
	}

	/** The message of the lua::LuaException that running the text raises ("" when none). */
	std::string scriptError(lua::LuaTable& environment, const std::string& text)
	{
		try
		{
			run(environment, text);
		}
		catch (const lua::LuaException& e)
		{
			return e.what();
		}
		return "";
	}

	gr::RenderState2D& renderState() { return context->getRenderState2D(); }

	std::string root;
	lang::Ptr<gr::test::FakeContext> context = new gr::test::FakeContext(1024, 768);
	lang::Ptr<lua::LuaState> state;
	std::unique_ptr<game::Resources> resources;
};

} // namespace drawtest

#endif // TESTS_DRAW_DRAWTESTSUPPORT_H
