/*
 * Tests the 2D render batcher against a recording FakeContext. Each test builds a Fixture, whose
 * log and statistics are cleared after setup, and submits quads or lines through the batcher. It
 * then flushes the context and inspects the logged calls, the sprite counters and the vertices of
 * the last dynamic primitive. Nothing reaches the log as "Primitive::render" until ctx->flush() or
 * present(), so draws are counted only after one of those calls.
 */
#include "FakeContext.h"

#include <gr/RenderBatcher.h>
#include <gtest/gtest.h>

using namespace gr;
using gr::test::FakeContext;
using gr::test::FakePrimitive;

namespace
{

// One unit quad in the z = 0 plane. The batcher turns its corners into the triangles 0-1-2 and
// 2-1-3, which the second test reads back.
const math::float3 CORNERS[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
const math::float2 UV[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
// Components are given in the 0..255 range. The flush test reads 255 back as -1, because colours
// are stored as signed bytes.
const math::float4 COLOURS[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 9}};

// Members are initialised in declaration order, so ctx must come first. The batcher reference
// belongs to ctx and is valid only while the fixture lives.
struct Fixture
{
	lang::Ptr<FakeContext> ctx = new FakeContext;
	lang::Ptr<Shader> shader = ctx->createShader("s", 0);
	lang::Ptr<Shader> other = ctx->createShader("t", 0);
	lang::Ptr<Image> image = ctx->createImage(4, 4, 0, SurfaceFormat::A8R8G8B8, Context::USAGE_STATIC);
	lang::Ptr<Image> image2 = ctx->createImage(4, 4, 0, SurfaceFormat::A8R8G8B8, Context::USAGE_STATIC);
	RenderBatcher& batcher = *ctx->renderBatcher();

	Fixture()
	{
		// The name is set before the log is cleared, so "img" can appear in later setTexture lines
		// without the setName call being logged; image2 stays unnamed.
		image->getTexture()->setName("img");
		ctx->log.clear();
		ctx->stats.reset();
	}

	// A null shader or image selects the fixture's own. The defaults give one textured, colourless
	// BATCH_IMAGES quad, so tests change only the argument they compare.
	void quad(RenderBatcher::Type type = RenderBatcher::BATCH_IMAGES, Shader* s = nullptr, Image* img = nullptr,
		const math::float2* uv = UV, const math::float4* colours = nullptr)
	{
		batcher.render(type, s ? s : shader.get(), CORNERS, uv, colours, img ? img : image.get());
	}

	// Counts logged draw calls, not vertices: two joined quads give 1.
	int draws() const { return ctx->log.count("Primitive::render"); }
};

} // namespace

// An empty batch must neither draw nor touch any statistics counter.
TEST(RenderBatcher, FlushWithNothingPendingDrawsNothing)
{
	Fixture f;
	f.batcher.flush();
	f.ctx->flush();
	EXPECT_TRUE(f.ctx->log.calls.empty());
	for (int i = 0; i < Context::Statistics::COUNTER_COUNT; ++i)
		EXPECT_EQ(0, f.ctx->stats[i]);
}

// Two quads of 6 vertices each give 12 vertices in one draw. The vertex size is 20 bytes: a
// 12-byte F3 position plus an 8-byte F2 uv.
TEST(RenderBatcher, TwoJoinedQuadsAreOneDrawOfTwelveVertices)
{
	Fixture f;
	f.quad();
	f.quad();
	// Until the flush, the quads are only pending and the batch holds the image.
	EXPECT_EQ(0, f.draws());
	EXPECT_EQ(f.image.get(), f.batcher.getImage());
	f.ctx->flush();
	ASSERT_EQ(1, f.draws());
	EXPECT_EQ("Primitive::render 3 0 12 0 0 s", f.ctx->log.matching("Primitive::render")[0]);
	EXPECT_EQ("getDynamicPrimitive 3 20 12 0", f.ctx->log.matching("getDynamicPrimitive")[0]) << "F3 position and F2 uv";
	EXPECT_EQ(2, f.ctx->stats.batchedSprites);
	EXPECT_EQ(1, f.ctx->stats.spriteBatches);
	// A flush clears the held image and the pending count, so the next render starts a new batch.
	EXPECT_EQ(nullptr, f.batcher.getImage());
	EXPECT_EQ(0, f.batcher.pendingVertices());

	// the quad's corners become triangles 0-1-2 and 2-1-3
	FakePrimitive* p = f.ctx->dynamicPrimitives().back().get();
	math::float4 pos[6];
	p->getVertexPositions(0, pos, 6);
	const int order[6] = {0, 1, 2, 2, 1, 3};
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(math::float4(CORNERS[order[i]], 0), pos[i]) << i;
}

// Each row starts a fresh fixture, adds one default quad and then a quad that differs in one way.
// Two draws show that this difference split the batch; render-state changes go through
// getRenderState2D before the second quad.
TEST(RenderBatcher, JoinRules)
{
	const struct
	{
		const char* what;
		void (*change)(Fixture&);
	} rows[] = {
		{"another image", [](Fixture& f) { f.quad(RenderBatcher::BATCH_IMAGES, nullptr, f.image2.get()); }},
		{"another shader", [](Fixture& f) { f.quad(RenderBatcher::BATCH_IMAGES, f.other.get()); }},
		{"another type", [](Fixture& f) { f.quad(RenderBatcher::BATCH_QUADS); }},
		{"another clip", [](Fixture& f) {f.ctx->getRenderState2D().clipRect = Rect(0, 0, 10, 10); f.quad(); }},
		{"another alpha factor", [](Fixture& f) {f.ctx->getRenderState2D().alphaFactor = 0.5f; f.quad(); }},
		{"another colour saturation", [](Fixture& f) {f.ctx->getRenderState2D().colorSaturation = 0.0f; f.quad(); }},
		{"another transform", [](Fixture& f) {f.ctx->getRenderState2D().transform(0, 3) = 1.0f; f.quad(); }},
		{"colours given", [](Fixture& f) { f.quad(RenderBatcher::BATCH_IMAGES, nullptr, nullptr, UV, COLOURS); }},
		{"no texture coordinates", [](Fixture& f) { f.quad(RenderBatcher::BATCH_IMAGES, nullptr, nullptr, nullptr); }},
	};
	for (const auto& row : rows)
	{
		Fixture f;
		f.quad();
		row.change(f);
		f.ctx->flush();
		EXPECT_EQ(2, f.draws()) << row.what;
	}

	Fixture same;
	same.quad();
	same.ctx->getRenderState2D().x = 50; // a field the batch does not compare
	same.quad();
	same.ctx->flush();
	EXPECT_EQ(1, same.draws());
}

// Runs on both platforms with two shader passes. The expected order is lock/unlock of the dynamic
// primitive, then the clip and shader state, begin, matrices, one render per pass, and end. VIEWTM
// is set only on GLES1.
TEST(RenderBatcher, FlushSetsStateAndDrawsEveryPass)
{
	for (Context::PlatformType platform : {Context::PLATFORM_GLES1, Context::PLATFORM_GLES2})
	{
		lang::Ptr<FakeContext> ctx = new FakeContext(1024, 768, platform);
		ctx->setShaderPasses(2);
		lang::Ptr<Shader> shader = ctx->createShader("s", 0);
		lang::Ptr<Image> image = ctx->createImage(4, 4, 0, SurfaceFormat::A8R8G8B8, Context::USAGE_STATIC);
		image->getTexture()->setName("img");
		ctx->getRenderState2D().alphaFactor = 0.5f;
		ctx->getRenderState2D().clipRect = Rect(1, 2, 3, 4);
		ctx->log.clear();

		ctx->renderBatcher()->render(RenderBatcher::BATCH_IMAGES, shader.get(), CORNERS, UV, COLOURS, image.get());
		ctx->flush();

		// The vertex size is 24 = 12 (F3 position) + 8 (F2 uv) + 4 (B4 colour), and one quad is 6
		// vertices.
		std::vector<std::string> expected = {
			"getDynamicPrimitive 3 24 6 0",
			"Primitive::lock 2",
			"Primitive::unlock",
			"setClipRect 1 2 3 4",
			"Shader::setFloat s ALPHA_FACTOR 0.5",
			"Shader::setFloat s COLOR_SATURATION 1",
			"Shader::setTexture s BASEMAP img",
			"Shader::begin s",
			"Shader::setMatrix s WORLDTM",
		};
		if (platform == Context::PLATFORM_GLES1)
			expected.push_back("Shader::setMatrix s VIEWTM");
		expected.push_back("Shader::setMatrix s PROJTM");
		for (int pass = 0; pass < 2; ++pass)
		{
			expected.push_back("Shader::beginPass s " + std::to_string(pass));
			expected.push_back("Primitive::render 3 0 6 0 0 s");
			expected.push_back("Shader::endPass s");
		}
		expected.push_back("Shader::end s");
		EXPECT_EQ(expected, ctx->log.calls) << "platform " << platform;

		// colours are stored as DF_B4
		FakePrimitive* p = ctx->dynamicPrimitives().back().get();
		math::float4 c;
		p->getVertexDiffuseColors(0, &c, 1);
		EXPECT_EQ(math::float4(-1, 0, 0, -1), c) << "255 stored as the byte 0xFF";
		uint8_t* data;
		int stride;
		p->getVertexDataPtr(VertexFormat::DT_DIFFUSE, &data, &stride);
		EXPECT_EQ(0xFF, data[0]);
	}
}

// Each line render adds two corners, so 2 + 2 = 4 pending vertices in one draw. Lines pass no uv
// and no image, and they do not count as batched sprites.
TEST(RenderBatcher, LinesAndReset)
{
	Fixture f;
	f.batcher.render(RenderBatcher::BATCH_LINES, f.shader.get(), CORNERS, nullptr, COLOURS, nullptr);
	f.batcher.render(RenderBatcher::BATCH_LINES, f.shader.get(), CORNERS + 2, nullptr, COLOURS, nullptr);
	EXPECT_EQ(4, f.batcher.pendingVertices());
	f.ctx->flush();
	EXPECT_EQ("Primitive::render 1 0 4 0 0 s", f.ctx->log.matching("Primitive::render")[0]);
	EXPECT_EQ(0, f.ctx->stats.batchedSprites);

	f.quad();
	f.batcher.reset();
	EXPECT_EQ(nullptr, f.batcher.getImage());
	f.ctx->flush();
	// The log is not cleared after the line draw, so the expected 1 is that earlier draw; the
	// reset quad adds none.
	EXPECT_EQ(1, f.draws()) << "reset drops the batch without drawing";
}

// While a quad is pending, the batch holds a second reference to the image. present() flushes and
// drops it, and its own log entry comes last.
TEST(RenderBatcher, ReleasesItsReferencesAfterAFlush)
{
	Fixture f;
	f.quad();
	EXPECT_EQ(2, f.image->references());
	f.ctx->present();
	EXPECT_EQ(1, f.image->references());
	EXPECT_EQ("present", f.ctx->log.calls.back());
}
