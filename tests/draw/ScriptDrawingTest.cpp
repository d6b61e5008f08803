// The scripts' direct drawing: rectangles, lines, textured rectangles,
// composite sprites, the render state from scripts, throwException.

#include "DrawTestSupport.h"

#include "draw/DrawMethods.h"
#include "draw/ScriptDrawing.h"

#include <lang/Exception.h>

#include <cmath>

using namespace drawtest;

namespace
{

// Fixture that builds a ScriptDrawing on the fixture's context and resources and registers only
// its methods on a Lua host object, so scripts passed to run() call straight into it.
class ScriptDrawingTest : public DrawFixture
{
protected:
	void SetUp() override
	{
		DrawFixture::SetUp();
		drawing.reset(new draw::ScriptDrawing(context.get(), resources.get()));
		host = new lua::LuaObject(state.get());
		draw::MethodParts parts;
		parts.scriptDrawing = drawing.get();
		// MethodParts keeps a raw pointer to drawing, so drawing must exist before registration
		// and live as long as host.
		draw::registerMethods(*host, parts);
	}

	void TearDown() override
	{
		// Drops this fixture's reference to the host before the base fixture tears down the Lua
		// state the host was built on.
		host = nullptr;
		DrawFixture::TearDown();
	}

	void run(const std::string& text) { DrawFixture::run(*host, text); }

	std::unique_ptr<draw::ScriptDrawing> drawing;
	lang::Ptr<lua::LuaObject> host;
};

TEST_F(ScriptDrawingTest, RectanglesScaleChannelsToBytesAndResetTheStateUnlessKept)
{
	struct Case
	{
		const char* call;
		const char* expected;
		// The render state's scaleX after the call: 1 when the state went back to identity, 3 when
		// the last argument kept it.
		float scaleAfter;
	};
	// Arguments are r, g, b, a, x1, y1, x2, y2, keep. Channels scale by 255 and truncate, so 0.5
	// gives 0x7f and 0.25 gives 0x3f. The log shows x, y, x2 - x1, y2 - y1, each truncated toward
	// zero: 110.5 - 10.9 = 99.6 gives 99, and -5.5 gives -5.
	const Case cases[] = {
		{"drawRect(1, 0.5, 0, 1, 10.9, 20.2, 110.5, 70, false)", "fillRect2D 0xffff7f00 10 20 99 49", 1.0f},
		// Kept: drawn through the current transform, which stays.
		{"drawRect(0, 0, 1, 0.25, -5.5, 0, 5.5, 10, true)", "fillRect2D 0x3f0000ff -5 0 11 10", 3.0f},
		// A channel out of 0..1 is clamped, never spilling into its neighbour.
		{"drawRect(2, -1, 0.5, 7, 0, 0, 1, 1, false)", "fillRect2D 0xffff007f 0 0 1 1", 1.0f},
	};
	for (const Case& c : cases)
	{
		context->log.clear();
		// A non-identity state is set before every call, so a reset shows as scaleX 1.
		renderState().scaleX = 3.0f;
		renderState().x = 40.0f;
		run(c.call);
		EXPECT_EQ(std::vector<std::string>{c.expected}, context->log.matching("fillRect2D")) << c.call;
		EXPECT_EQ(c.scaleAfter, renderState().scaleX) << c.call;
	}
}

TEST_F(ScriptDrawingTest, LinesTakeByteChannelsAndLeaveTheRenderState)
{
	renderState().scaleX = 2.0f;
	// Channels are given as bytes in r, g, b, a order and logged as alpha, red, green, blue: 200,
	// 255, 128, 0 gives 0xc8ff8000. The width 3.7 truncates to 3, and 300 and -4 clamp to 0xff and
	// 0x00.
	run("drawLine2D(1.9, 2, 30.5, 40, 3.7, 255, 128, 0, 200)\n"
		"drawLine2D(0, 0, 1, 1, 1, 300, -4, 0, 255)");
	EXPECT_EQ((std::vector<std::string>{"drawLine2D 0xc8ff8000 1 2 30 40 3", "drawLine2D 0xffff0000 0 0 1 1 1"}),
		context->log.matching("drawLine2D"));
	EXPECT_EQ(2.0f, renderState().scaleX);
}

TEST_F(ScriptDrawingTest, TexturedRectanglesUseTheSpritesSheetAndTheIdentityState)
{
	addSheet("atlas", 64, 32, {{"brick", 16, 8, 10, 10, 0, 0}});
	renderState().scaleX = 4.0f;
	// 160.5 - 100 = 60.5 logs as 60. The unknown sprite name adds nothing to the log.
	run("drawTexturedRect('brick', 100, 50, 160.5, 90, true)\n"
		"drawTexturedRect('missing', 0, 0, 10, 10, false)");
	EXPECT_EQ(std::vector<std::string>{"texturizeRect2D 100 50 60 40"}, context->log.matching("texturizeRect2D"));
	EXPECT_EQ(1.0f, renderState().scaleX);
}

TEST_F(ScriptDrawingTest, CompositesDrawEachSpriteAboutTheCompositesOrigin)
{
	addSheet("dots", 16, 16, {{"dot", 0, 0, 4, 4, 2, 2}});
	loadComposites("set.qx4f", {{"pair", {{"dot", -10, 0}, {"dot", 10, 5}}}});

	// With pivot (2, 2), the offsets (-10, 0) and (10, 5) about the origin (100, 50) give 100 - 10
	// - 2 = 88, 50 - 2 = 48 and 108, 53.
	run("drawCompoSprite('pair', 100, 50)");
	// Each dot's pivot lands on the origin plus its offset.
	EXPECT_EQ((std::vector<std::string>{"dots 88 48", "dots 108 53"}), draws());
	// The last entry leaves the pivot at the origin, seen from its own corner.
	EXPECT_EQ(2.0f - 10.0f, renderState().pivotX);
	// The last entry's offset is (10, 5), so the pivot ends at 2 - 10 = -8 and 2 - 5 = -3.
	EXPECT_EQ(2.0f - 5.0f, renderState().pivotY);

	context->log.clear();
	run("drawCompoSprite('nothing', 0, 0)");
	EXPECT_TRUE(draws().empty());
}

TEST_F(ScriptDrawingTest, RenderStateTakesTwoToEightNumbers)
{
	struct Case
	{
		const char* call;
		float x, y, scaleX, scaleY, angle, pivotX, pivotY, alpha;
	};
	// Odd counts drop their last number: 3 arguments set only x and y, and 6 set only up to the
	// angle. Pivots come as a pair, and alpha needs all 8.
	const Case cases[] = {
		{"setRenderState(1, 2)", 1, 2, 1, 1, 0, 0, 0, 1},
		{"setRenderState(1, 2, 9)", 1, 2, 1, 1, 0, 0, 0, 1},
		{"setRenderState(1, 2, 3, 4)", 1, 2, 3, 4, 0, 0, 0, 1},
		{"setRenderState(1, 2, 3, 4, 0.5)", 1, 2, 3, 4, 0.5f, 0, 0, 1},
		{"setRenderState(1, 2, 3, 4, 0.5, 9)", 1, 2, 3, 4, 0.5f, 0, 0, 1},
		{"setRenderState(1, 2, 3, 4, 0.5, 6, 7)", 1, 2, 3, 4, 0.5f, 6, 7, 1},
		{"setRenderState(1, 2, 3, 4, 0.5, 6, 7, 0.25)", 1, 2, 3, 4, 0.5f, 6, 7, 0.25f},
	};
	for (const Case& c : cases)
	{
		// Each case starts from the default state, so fields the call leaves alone show their
		// defaults: scale 1, alpha 1, everything else 0.
		renderState() = gr::RenderState2D();
		run(c.call);
		const gr::RenderState2D& s = renderState();
		EXPECT_EQ(c.x, s.x) << c.call;
		EXPECT_EQ(c.y, s.y) << c.call;
		EXPECT_EQ(c.scaleX, s.scaleX) << c.call;
		EXPECT_EQ(c.scaleY, s.scaleY) << c.call;
		EXPECT_EQ(c.angle, s.angle) << c.call;
		EXPECT_FLOAT_EQ(std::cos(c.angle), s.m00) << c.call;
		EXPECT_FLOAT_EQ(std::sin(c.angle), s.m01) << c.call;
		EXPECT_FLOAT_EQ(-std::sin(c.angle), s.m10) << c.call;
		EXPECT_EQ(c.pivotX, s.pivotX) << c.call;
		EXPECT_EQ(c.pivotY, s.pivotY) << c.call;
		EXPECT_EQ(c.alpha, s.alphaFactor) << c.call;
	}

	for (const char* call : {"setRenderState(1)", "setRenderState(1, 2, 3, 4, 5, 6, 7, 8, 9)"})
	{
		renderState() = gr::RenderState2D();
		const std::string message = scriptError(*host, call);
		EXPECT_NE(std::string::npos, message.find("count >= 2 && count <= 8")) << message;
		EXPECT_NE(std::string::npos, message.find("Call stack")) << message;
		// The failed call must leave the state untouched.
		EXPECT_EQ(0.0f, renderState().x) << call;
	}
	const std::string message = scriptError(*host, "setRenderState(1, '2')");
	// The text is matched as the message spells it.
	EXPECT_NE(std::string::npos, message.find("Excepted type")) << message;
}

// A lua::LuaException is caught first, so a script error fails the test and does not count as the
// expected plain exception. The message text 'ignored' does not reach the exception.
TEST_F(ScriptDrawingTest, ThrowExceptionRaisesAnEmptyException)
{
	try
	{
		run("throwException('ignored')");
		FAIL() << "no exception";
	}
	catch (const lua::LuaException& e)
	{
		FAIL() << "a script error instead of the exception: " << e.what();
	}
	catch (const lang::Exception& e)
	{
		EXPECT_EQ(std::string(), e.what());
	}
}

} // namespace
