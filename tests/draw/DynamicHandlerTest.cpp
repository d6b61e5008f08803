// The dynamic asset handler: requirement ids, the files' reference counts
// (shared sheets, delayed releases), the load queue, profile folders and
// misuse from scripts.

#include "FakeContext.h"
#include "TestBundle.h"

#include "draw/DynamicHandler.h"

#include <game/CompoSpriteSet.h>
#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <io/ByteArrayInputStream.h>
#include <io/detail/detail.h>
#include <lang/log.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

/** Big-endian bytes of the older sprite sheet layout. */
std::string u16(int v)
{
	return std::string{char((v >> 8) & 0xff), char(v & 0xff)};
}

std::string utf(const std::string& text)
{
	return u16(int(text.size())) + text;
}

/** A 1-by-1 uncompressed 32-bit TGA. */
std::string tga()
{
	std::string header(18, '\0');
	header[2] = 2;
	header[12] = 1;
	header[14] = 1;
	header[16] = 32;
	header[17] = 8;
	return header + std::string("\x10\x20\x30\xff", 4);
}

class LogLines : public lang::log::Listener
{
public:
	LogLines() { lang::log::addListener(this); }
	~LogLines() override { lang::log::removeListener(this); }
	void onLogEvent(const lang::log::Event& event) override
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_lines.push_back(event.message);
	}
	bool has(const std::string& part)
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		for (const std::string& line : m_lines)
		{
			if (line.find(part) != std::string::npos)
				return true;
		}
		return false;
	}

private:
	std::mutex m_mutex;
	std::vector<std::string> m_lines;
};

/**
 * The bundle holds the sheets a, b, c, d, e, shared (each with one sprite
 * named after it and an image of its own) and the empty composite set "set"
 * in data/images/hd, and the sheet "plain" in data/images. The handler's
 * base path is "images" and the script's selector answers "hd".
 */
class DynamicHandlerTest : public testing::Test
{
protected:
	void SetUp() override
	{
		root = testbundle::scratchFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
		for (const char* name : {"a", "b", "c", "d", "e", "shared"})
			writeSheet(std::string("images/hd/") + name, name);
		writeSheet("images/plain", "plain");
		testbundle::writeFile(root + "/data/images/hd/set.dat", std::string("QX4F\0\0\0\0", 8));
		io::detail::setBundlePath(root);

		state = new lua::LuaState();
		resources.reset(new game::Resources(&context));
		resources->setPath("data");
		handler = new draw::DynamicHandler(*state, *resources, "images");
		state->globals().setTable("assets", *handler);
		script("assets.setselector(function(name) return 'hd' end)");
	}

	void TearDown() override
	{
		handler = nullptr;
		resources.reset();
		state = nullptr;
	}

	void writeSheet(const std::string& path, const std::string& name)
	{
		testbundle::writeFile(root + "/data/" + path + ".tga", tga());
		const std::string image = path.substr(path.rfind('/') + 1) + ".tga";
		testbundle::writeFile(root + "/data/" + path + ".dat",
			utf(image) + u16(1) + utf(name + "_sprite") + u16(0) + u16(0) + u16(1) + u16(1) + u16(0) + u16(0));
	}

	void script(const std::string& text)
	{
		io::ByteArrayInputStream in(text.data(), int(text.size()));
		state->compile(in, "test", &state->globals());
	}

	/** Whether the sheet of that name is loaded. */
	bool loaded(const std::string& name) { return resources->getSpriteSheet(name) != nullptr; }

	/** How often the sheet's image was read. */
	int reads(const std::string& name) { return context.log.count("createImage data/images/hd/" + name + ".tga"); }

	static std::string path(const std::string& name) { return "images/hd/" + name + ".dat"; }

	std::string root;
	lang::Ptr<gr::test::FakeContext> contextPtr = new gr::test::FakeContext(1024, 768);
	gr::test::FakeContext& context = *contextPtr;
	lang::Ptr<lua::LuaState> state;
	std::unique_ptr<game::Resources> resources;
	lang::Ptr<draw::DynamicHandler> handler;
};

TEST_F(DynamicHandlerTest, ASheetSharedByTwoIdsIsReadOnceAndReleasedWithTheLastOfThem)
{
	script("assets.addreq{ menu = { sheets = { 'a', 'shared' } }, level = { sheets = { 'shared', 'b' }, compos = { 'set' } } }");
	script("assets.load('menu')");
	EXPECT_TRUE(loaded("a"));
	EXPECT_TRUE(loaded("shared"));
	EXPECT_EQ(1, handler->refCount(path("shared")));

	script("assets.load{ 'level', 'menu' }"); // menu is loaded already: no count changes
	EXPECT_EQ(2, handler->refCount(path("shared")));
	EXPECT_EQ(1, handler->refCount(path("a")));
	EXPECT_EQ(1, reads("shared"));
	EXPECT_NE(nullptr, resources->getCompoSpriteSet("set"));

	script("assets.release('menu')");
	EXPECT_FALSE(loaded("a"));
	EXPECT_TRUE(loaded("shared"));
	EXPECT_EQ(1, handler->refCount(path("shared")));
	EXPECT_FALSE(handler->isCurrent("menu"));

	script("assets.release('menu')"); // not loaded: nothing changes
	EXPECT_EQ(1, handler->refCount(path("shared")));

	script("assets.release{ 'level' }");
	EXPECT_FALSE(loaded("shared"));
	EXPECT_FALSE(loaded("b"));
	EXPECT_EQ(nullptr, resources->getCompoSpriteSet("set"));
	EXPECT_EQ(0, handler->refCount(path("shared")));

	// Files added to an id while it is loaded do not unbalance its release.
	script("assets.load('menu'); assets.addreq{ menu = { sheets = { 'c' } } }");
	EXPECT_EQ(3u, handler->requirements("menu").size());
	script("assets.release('menu')");
	EXPECT_EQ(0, handler->refCount(path("a")));
	EXPECT_EQ(-1, handler->refCount(path("c")));
	script("assets.load('menu')");
	EXPECT_TRUE(loaded("c"));
}

TEST_F(DynamicHandlerTest, ADelayedReleaseKeepsTheSheetForTheNextLoadThatNeedsIt)
{
	script("assets.addreq{ one = { sheets = { 'shared', 'a' } }, two = { sheets = { 'shared', 'b' } }, three = { sheets = { 'c' } } }");
	script("assets.load('one'); assets.delayrelease('one')");
	EXPECT_TRUE(loaded("shared"));
	EXPECT_TRUE(loaded("a"));
	EXPECT_EQ(0, handler->refCount(path("shared")));

	script("assets.load('two')");
	EXPECT_TRUE(loaded("shared"));
	EXPECT_EQ(1, reads("shared")) << "read once, kept over the delayed release";
	EXPECT_FALSE(loaded("a")) << "released by the next load";

	// A plain release lets go at once; "reload" reads every file ever loaded again.
	script("assets.release('two'); assets.load('three')");
	EXPECT_FALSE(loaded("b"));
	script("assets.reload()");
	EXPECT_TRUE(loaded("b"));
	EXPECT_TRUE(loaded("c"));
	EXPECT_EQ(2, reads("c"));
}

TEST_F(DynamicHandlerTest, QueuedLoadsAreReadAFewAtATime)
{
	script("assets.addreq{ five = { sheets = { 'a', 'b', 'c', 'd', 'e' } } }");
	script("assets.queueload('five')");
	EXPECT_EQ(5, resources->queueSize());
	EXPECT_FALSE(loaded("a"));

	const struct
	{
		const char* call;
		int result;
		int left;
	} steps[] = {
		{"n = assets.loadqueued(0)", 0, 5},
		{"n = assets.loadqueued(2.9)", 2, 3},
		{"n = assets.loadqueued(-4)", 0, 3},
		{"n = assets.loadqueued()", 3, 0},
		{"n = assets.loadqueued(7)", 0, 0},
	};
	for (const auto& step : steps)
	{
		script(step.call);
		EXPECT_EQ(float(step.result), state->globals().getNumber("n")) << step.call;
		EXPECT_EQ(step.left, resources->queueSize()) << step.call;
	}
	EXPECT_TRUE(loaded("a"));
	EXPECT_TRUE(loaded("e"));
}

TEST_F(DynamicHandlerTest, PathsComeFromTheSelectorWithDatAppendedOnce)
{
	LogLines log;
	script("assets.addreq{ x = { sheets = { 'a', 'b.dat' }, compos = { 'set' } } }");
	script("assets.setselector(function(name) if name == 'bad' then error('no profile') end"
		   " if name == 'number' then return 2 end return 'hd' end)");
	script("assets.addreq{ y = { sheets = { 'bad', 'number' } } }");
	const std::vector<draw::DynamicHandler::Sheet> x = handler->requirements("x");
	ASSERT_EQ(3u, x.size());
	EXPECT_EQ("images/hd/a.dat", x[0].path);
	EXPECT_EQ(draw::DynamicHandler::SpriteSheetType, x[0].type);
	EXPECT_EQ("images/hd/b.dat", x[1].path);
	EXPECT_EQ("images/hd/set.dat", x[2].path);
	EXPECT_EQ(draw::DynamicHandler::CompoSpriteSetType, x[2].type);

	// A selector that fails or gives no string leaves the sheet in the base folder.
	const std::vector<draw::DynamicHandler::Sheet> y = handler->requirements("y");
	ASSERT_EQ(2u, y.size());
	EXPECT_EQ("images/bad.dat", y[0].path);
	EXPECT_EQ("images/number.dat", y[1].path);
	EXPECT_TRUE(log.has("no profile")) << "the selector's error is logged";
	EXPECT_TRUE(log.has("not a string"));

	// An integer key is no requirement id: logged and skipped.
	script("assets.addreq{ { sheets = { 'a' } }, z = { sheets = { 'plain' } } }");
	EXPECT_TRUE(log.has("Invalid requirement id in dynamic asset profile, should be a string"));
	script("assets.load('nothing')");
	EXPECT_TRUE(log.has("Asset requirements missing for nothing"));
}

TEST_F(DynamicHandlerTest, MisuseIsAScriptErrorThatChangesNoCounts)
{
	script("assets.addreq{ one = { sheets = { 'a', 'shared' } }, other = { compos = { 'shared' } } }");
	script("assets.load('one')");

	const char* const misuse[] = {
		"assets.load('other')", // a sheet of one id is a composite set of another
		"assets.addreq({}, {})",
		"assets.addreq()",
		"assets.load(3)",
		"assets.loadqueued('2')",
		"assets.setselector('hd')",
	};
	for (const char* text : misuse)
	{
		try
		{
			script(text);
			ADD_FAILURE() << text << " went through";
		}
		catch (const lua::LuaException& e)
		{
			EXPECT_NE(std::string::npos, std::string(e.what()).find("Call stack")) << e.what();
		}
	}
	EXPECT_EQ(1, handler->refCount(path("shared")));
	EXPECT_EQ(1, handler->refCount(path("a")));
	EXPECT_FALSE(handler->isCurrent("other"));

	// Without a selector no sheet can be placed.
	lang::Ptr<draw::DynamicHandler> bare = new draw::DynamicHandler(*state, *resources, "images");
	state->globals().setTable("bare", *bare);
	EXPECT_THROW(script("bare.addreq{ one = { sheets = { 'a' } } }"), lua::LuaException);
}

TEST_F(DynamicHandlerTest, TheHandlerReleasesItsFilesWhenItGoes)
{
	script("assets.addreq{ one = { sheets = { 'a' } }, two = { sheets = { 'b' } } }");
	script("assets.load{ 'one', 'two' }; assets.delayrelease('two')");
	EXPECT_TRUE(loaded("a"));
	EXPECT_TRUE(loaded("b"));
	resources->createSpriteSheet("images/plain.dat", false); // not the handler's
	handler = nullptr;
	EXPECT_FALSE(loaded("a"));
	EXPECT_FALSE(loaded("b"));
	EXPECT_TRUE(loaded("plain"));
	EXPECT_THROW(script("assets.load('one')"), lua::LuaException) << "the script's table outlives the handler";
}

} // namespace
