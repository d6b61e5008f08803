// The 2-D batcher, images and 2-D shapes on both builds: the join rule,
// the counters, the matrices handed to shaders, image placement and
// culling, and the shapes' corners and shaders.

#include "GlBuild.h"

#include <gr/Image.h>
#include <gr/Shader.h>
#include <math/float4x4.h>

using namespace gltest;

namespace
{

/** A shader that draws nothing and remembers the matrices it is given. */
class MatrixShader : public gr::Shader
{
public:
	// Only the ParamType overload of setMatrix records anything. Every other setter is a no-op, so
	// the test sees which matrices the batcher sets and in what order.
	std::vector<std::pair<ParamType, math::float4x4>> matrices;

	// A clone starts with an empty record and does not copy the matrices already stored.
	lang::Ptr<Shader> clone() const override { return new MatrixShader; }
	void setTechnique(const char*) override {}
	bool hasTechnique(const char*) override { return true; }
	void setTexture(ParamType, gr::BaseTexture*) override {}
	void setTexture(const char*, gr::BaseTexture*) override {}
	// The pairs are appended in call order, and the tests compare this order by parameter type.
	void setMatrix(ParamType p, const math::float4x4& m) override { matrices.emplace_back(p, m); }
	void setMatrix(const char*, const math::float4x4&) override {}
	void setMatrixArray(ParamType, math::float4x4**, int) override {}
	void setVector(ParamType, const math::float4&) override {}
	void setVector(const char*, const math::float4&) override {}
	void setFloat(ParamType, float) override {}
	void setFloat(const char*, float) override {}
	gr::BaseTexture* getTexture(const char*) override { return nullptr; }
	math::float4x4 getMatrix(const char*) override { return math::float4x4(0.0f); }
	math::float4 getVector(const char*) override { return math::float4(0, 0, 0, 0); }
	float getFloat(const char*) override { return 0.0f; }
	int begin() override { return 1; }
	void beginPass(int) override {}
	void endPass() override {}
	void end() override {}
	void setName(const std::string&) override {}
	void setSort(SortType) override {}
	int priority() const override { return 0; }
	SortType sort() const override { return SORT_NONE; }
	bool enabled() const override { return true; }
	const std::string& name() const override
	{
		static std::string n = "matrix";
		return n;
	}
};

// Corners in the order top-left, top-right, bottom-left, bottom-right at z 0.001. The expected
// clip positions later in the file keep the same z.
const math::float3 QUAD[4] = {
	math::float3(-0.5f, 0.5f, 0.001f), math::float3(0.5f, 0.5f, 0.001f),
	math::float3(-0.5f, -0.5f, 0.001f), math::float3(0.5f, -0.5f, 0.001f)};
// Texture coordinates for the same four corners, with (0, 0) at the top-left.
const math::float2 UV[4] = {math::float2(0, 0), math::float2(1, 0), math::float2(0, 1), math::float2(1, 1)};
// Four equal per-corner colours, so passing them changes the batch key but not the colour.
const math::float4 COLOURS[4] = {
	math::float4(255, 0, 0, 255), math::float4(255, 0, 0, 255), math::float4(255, 0, 0, 255), math::float4(255, 0, 0, 255)};

// The image vertex layout: a three-float position and a two-float texture coordinate.
gr::VertexFormat imageFormat()
{
	gr::VertexFormat vf;
	vf.addPosition(gr::VertexFormat::DF_F3);
	vf.addTextureCoordinate(gr::VertexFormat::DF_F2);
	return vf;
}

// The shape vertex layout: a three-float position and a four-byte diffuse colour.
gr::VertexFormat shapeFormat()
{
	gr::VertexFormat vf;
	vf.addPosition(gr::VertexFormat::DF_F3);
	vf.addDiffuse(gr::VertexFormat::DF_B4);
	return vf;
}

} // namespace

// Runs on each build in Builds. The helpers read back the dynamic primitive the batcher filled for
// a vertex format.
template<class B>
class GlBatchTest : public GlTest<B>
{
protected:
	/** Positions of the last batch drawn with the given vertex format. */
	std::vector<math::float4> drawn(const gr::VertexFormat& vf, int n)
	{
		// Asking for the dynamic primitive with the same format returns the buffer the last batch
		// used. Its first n positions are copied into a zeroed vector.
		lang::Ptr<gr::Primitive> p = this->context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLES, vf, n, 0);
		std::vector<math::float4> out(size_t(n), math::float4(0, 0, 0, 0));
		p->getVertexPositions(0, out.data(), n);
		return out;
	}

	gr::Shader* drawnShader(const gr::VertexFormat& vf)
	{
		// Six vertices are requested because every check of the drawn shader follows a single
		// quad.
		return this->context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLES, vf, 6, 0)->shader();
	}
};
// Each typed test runs once per build, and BuildNames labels the runs.
TYPED_TEST_SUITE(GlBatchTest, Builds, BuildNames);

TYPED_TEST(GlBatchTest, OneDifferenceBetweenTwoQuadsGivesTwoDraws)
{
	lang::Ptr<gr::Image> a = this->context->createImage(8, 8, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);
	lang::Ptr<gr::Image> b = this->context->createImage(8, 8, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);
	gr::Shader* s1 = this->gl()->getSpriteAlphaShader();
	gr::Shader* s2 = this->gl()->getSpriteShader();
	gr::RenderBatcher* batcher = this->batcher();

	struct Row
	{
		const char* what;
		int draws;
	};
	// Each row changes one input between two renders. "nothing" must merge both quads into a
	// single draw, and every other change must split them.
	const Row rows[] = {
		{"nothing", 1},
		{"image", 2},
		{"shader", 2},
		{"type", 2},
		{"clip rectangle", 2},
		{"alpha factor", 2},
		{"colour saturation", 2},
		{"transform", 2},
		{"colours given", 2},
		{"texture coordinates given", 2},
	};
	for (const Row& row : rows)
	{
		const std::string what = row.what;
		// The render state is saved here and restored at the end of the row, so one row's change
		// does not leak into the next.
		const gr::RenderState2D saved = this->context->getRenderState2D();
		// The recorder is created before the first render, so the counts cover both quads of this
		// row.
		Recorder rec(TypeParam::es);
		batcher->render(gr::RenderBatcher::BATCH_IMAGES, s1, QUAD, UV, nullptr, a.get());

		// The state is changed by reference after the first quad is queued, so the batcher has to
		// compare state when the second render call arrives.
		gr::RenderState2D& rs = this->context->getRenderState2D();
		gr::RenderBatcher::Type type = gr::RenderBatcher::BATCH_IMAGES;
		gr::Shader* shader = s1;
		gr::Image* image = a.get();
		const math::float2* uv = UV;
		const math::float4* colours = nullptr;
		if (what == "image")
			image = b.get();
		else if (what == "shader")
			shader = s2;
		else if (what == "type")
			type = gr::RenderBatcher::BATCH_QUADS;
		else if (what == "clip rectangle")
			rs.clipRect = gr::Rect(0, 0, 10, 10);
		else if (what == "alpha factor")
			rs.alphaFactor = 0.5f;
		else if (what == "colour saturation")
			rs.colorSaturation = 0.5f;
		else if (what == "transform")
			rs.transform(0, 3) = 0.25f;
		else if (what == "colours given")
			colours = COLOURS;
		else if (what == "texture coordinates given")
			uv = nullptr;
		// With uv set to nullptr the second quad carries no texture coordinates, unlike the first.
		batcher->render(type, shader, QUAD, uv, colours, image);
		batcher->flush();
		EXPECT_EQ(row.draws, rec.count("DrawArrays")) << what;
		if (row.draws == 1)
		{
			// The merged draw is GL_TRIANGLES (4) from vertex 0 over 12 vertices: two quads of 6.
			EXPECT_EQ((std::vector<std::string>{"DrawArrays(4,0,12)"}), rec.calls("DrawArrays")) << what;
		}
		EXPECT_EQ(0u, glError(TypeParam::es)) << what;
		// Assigning through the reference puts back the full saved state, including clipRect and
		// transform.
		this->context->getRenderState2D() = saved;
	}
}

TYPED_TEST(GlBatchTest, CountersCountQuadsAndBatches)
{
	lang::Ptr<gr::Image> a = this->context->createImage(8, 8, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);
	// Resetting the stats makes the counts below cover only this test's draws.
	this->context->stats.reset();
	{
		Recorder rec(TypeParam::es);
		// A flush with nothing pending issues no GL calls at all.
		this->batcher()->flush();
		EXPECT_EQ(0, rec.total());
	}
	// Three images drawn side by side share the image and state, so they join into one batch.
	for (int i = 0; i < 3; ++i)
		a->draw(this->context.get(), float(i * 8), 0.0f, 0, 0, 8, 8, 8.0f, 8.0f);
	// The rectangle is a different batch type and splits the run. The image after it starts a
	// second sprite batch.
	this->context->fillRect2D(0xFFFFFFFF, 0, 0, 4, 4);
	a->draw(this->context.get(), 0.0f, 20.0f, 0, 0, 8, 8, 8.0f, 8.0f);
	this->context->flush();
	// Sprites counts the 4 image quads but not the rectangle. Sprite batches counts the 2 image
	// runs. Draw calls counts 3: image run, rectangle, image.
	EXPECT_EQ(4, this->context->stats.batchedSprites);
	EXPECT_EQ(2, this->context->stats.spriteBatches);
	EXPECT_EQ(3, this->context->stats.drawCalls);
	// 3 quads × 6 vertices, then 6 for the rectangle and 6 for the last image.
	EXPECT_EQ(18 + 6 + 6, this->context->stats.vertices);
}

TYPED_TEST(GlBatchTest, ShadersGetTheProjectionTimesTheTransformAndTheViewOnlyOnES1)
{
	lang::Ptr<MatrixShader> shader = new MatrixShader;
	math::float4x4 projection(1.0f);
	projection(0, 0) = 0.5f;
	this->context->setProjection(projection);
	math::float4x4 transform(1.0f);
	// A translation in the 2-D transform makes a product that differs from the plain projection.
	transform(1, 3) = 0.25f;
	this->context->getRenderState2D().transform = transform;

	// Two rounds check that the second flush sets the same product and does not multiply on top of
	// the first.
	for (int round = 0; round < 2; ++round)
	{
		shader->matrices.clear();
		this->batcher()->render(gr::RenderBatcher::BATCH_QUADS, shader.get(), QUAD, nullptr, COLOURS, nullptr);
		this->batcher()->flush();
		std::vector<gr::Shader::ParamType> params;
		for (const auto& m : shader->matrices)
			params.push_back(m.first);
		// ES1 sets world, view and projection. The other build sets only world and projection.
		const std::vector<gr::Shader::ParamType> expected = TypeParam::es == 1 ? std::vector<gr::Shader::ParamType>{gr::Shader::PARAM_WORLDTM, gr::Shader::PARAM_VIEWTM, gr::Shader::PARAM_PROJTM} : std::vector<gr::Shader::ParamType>{gr::Shader::PARAM_WORLDTM, gr::Shader::PARAM_PROJTM};
		ASSERT_EQ(expected, params);
		EXPECT_EQ(math::float4x4(1.0f), shader->matrices[0].second);
		// The last matrix set is the projection matrix, and it is expected to equal projection ×
		// transform.
		EXPECT_EQ(projection * transform, shader->matrices.back().second) << "round " << round;
	}
	// The combined matrix is only handed to the shader. The context's own projection keeps the
	// value set before the rounds.
	EXPECT_EQ(projection, this->context->projectionTransform());
}

TYPED_TEST(GlBatchTest, ES1ProjectionOfABatchDoesNotCompound)
{
	// The fixed-function shader loads PROJTM into GL; the context's own projection stays.
	math::float4x4 transform(1.0f);
	transform(0, 3) = 0.5f;
	this->context->getRenderState2D().transform = transform;
	// Two flushed batches in a row, both under the same translated transform.
	this->context->fillRect2D(0xFFFFFFFF, 0, 0, 4, 4);
	this->context->flush();
	this->context->fillRect2D(0xFFFFFFFF, 0, 0, 4, 4);
	this->context->flush();
	// The context's projection stays identity after both batches.
	EXPECT_EQ(math::float4x4(1.0f), this->context->projectionTransform());
	if (TypeParam::es == 1)
	{
		const float* p = this->mirror().matrices[TypeParam::State::MATRIX_PROJECTION];
		// The 0.5 translation appears once in GL's projection on ES1, not 1.0 from two batches.
		EXPECT_EQ(0.5f, p[3]);
	}
	expectMirrorMatchesGL(TypeParam::es, "after two batches");
}

TYPED_TEST(GlBatchTest, AnImageDestroyedWhilePendingIsDrawnFirstAndDestroyedOnce)
{
	// An owner outside lang::Ptr that deletes the image itself below.
	lang::Ptr<gr::Image> made = this->context->createImage(8, 8, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);
	// The raw pointer takes its own reference here, so dropping the Ptr next does not free the
	// image.
	gr::Image* image = made.get();
	// This reference keeps the image alive after made is set to nullptr. The delete below then
	// ends the image while it is still pending.
	image->addReference();
	made = nullptr;
	image->draw(this->context.get(), 0.0f, 0.0f, 0, 0, 8, 8, 8.0f, 8.0f);
	ASSERT_EQ(image, this->batcher()->getImage());
	Recorder rec(TypeParam::es);
	// Deleting an image the batcher is holding first flushes its pending quad, giving one
	// DrawArrays, and then deletes the texture exactly once.
	delete image;
	EXPECT_EQ(1, rec.count("DrawArrays"));
	EXPECT_EQ(1, rec.count("DeleteTextures"));
	EXPECT_EQ(nullptr, this->batcher()->getImage());
	EXPECT_EQ(0, this->batcher()->pendingVertices());
}

TYPED_TEST(GlBatchTest, ImagesMapToClipSpaceAndAreCulledAtTheEdges)
{
	this->recreate(480, 320);
	lang::Ptr<gr::Image> image = this->context->createImage(8, 8, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);
	// Drawing at (0, 0) with the full 480 × 320 size covers the whole target.
	image->draw(this->context.get(), 0.0f, 0.0f, 0, 0, 8, 8, 480.0f, 320.0f);
	this->context->flush();
	const std::vector<math::float4> v = this->drawn(imageFormat(), 6);
	// Vertex order is top-left, top-right, bottom-left, then bottom-right at index 5. Pixel x 0
	// and 480 map to clip -1 and 1, and y is flipped.
	EXPECT_EQ(math::float4(-1, 1, 0.001f, 0), v[0]);
	EXPECT_EQ(math::float4(1, 1, 0.001f, 0), v[1]);
	EXPECT_EQ(math::float4(-1, -1, 0.001f, 0), v[2]);
	EXPECT_EQ(math::float4(1, -1, 0.001f, 0), v[5]);

	image->draw(this->context.get(), 480.0f, 0.0f, 0, 0, 8, 8, 10.0f, 10.0f);
	// An image whose left edge starts at x = 480 is culled, so it adds no vertices.
	EXPECT_EQ(0, this->batcher()->pendingVertices()) << "left edge on clip x = 1";
	image->draw(this->context.get(), -480.0f, 0.0f, 0, 0, 8, 8, 480.0f, 10.0f);
	// An image from x = -480 with width 480 has its right edge on clip x = -1, and it is still
	// queued.
	EXPECT_EQ(6, this->batcher()->pendingVertices()) << "right edge on clip x = -1";
	this->context->flush();

	this->context->getRenderState2D().scaleX = -1.0f;
	// With scaleX = -1, a quad drawn at x 10 is mirrored to negative x, wholly off screen, and
	// culled.
	image->draw(this->context.get(), 10.0f, 0.0f, 0, 0, 8, 8, 20.0f, 20.0f);
	EXPECT_EQ(0, this->batcher()->pendingVertices()) << "mirrored off the left edge";
}

TYPED_TEST(GlBatchTest, ImageShaderFollowsTheFormatsAlphaAndTheAlphaFactor)
{
	lang::Ptr<gr::Image> opaque = this->context->createImage(8, 8, 0, gr::SurfaceFormat::R5G6B5, gr::Context::USAGE_STATIC);
	opaque->draw(this->context.get(), 0.0f, 0.0f, 0, 0, 8, 8, 8.0f, 8.0f);
	this->context->flush();
	// R5G6B5 has no alpha channel, so at alpha factor 1 the opaque sprite shader is chosen.
	EXPECT_EQ(this->gl()->getSpriteShader(), this->drawnShader(imageFormat()));

	this->context->getRenderState2D().alphaFactor = 0.5f;
	opaque->draw(this->context.get(), 0.0f, 0.0f, 0, 0, 8, 8, 8.0f, 8.0f);
	this->context->flush();
	// An alpha factor below 1 needs blending even for an opaque format.
	EXPECT_EQ(this->gl()->getSpriteAlphaShader(), this->drawnShader(imageFormat()));
	EXPECT_EQ(TypeParam::es == 1 ? "sprite-alpha" : "2d-sprite-alpha", this->gl()->getSpriteAlphaShader()->name());
	EXPECT_EQ(TypeParam::es == 1 ? "sprite" : "2d-sprite", this->gl()->getSpriteShader()->name());

	// Source rectangles are taken in texels of the texture.
	this->context->getRenderState2D().alphaFactor = 1.0f;
	// The source rectangle (2, 4, 4, 4) on the 8 × 8 texture gives the texture coordinates checked
	// below.
	opaque->draw(this->context.get(), 0.0f, 0.0f, 2, 4, 4, 4, 8.0f, 8.0f);
	this->context->flush();
	lang::Ptr<gr::Primitive> p = this->context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLES, imageFormat(), 6, 0);
	math::float4 uv[6];
	p->getVertexTextureCoordinates(0, 0, uv, 6);
	// Top-left is u = 2/8 = 0.25 and v = 4/8 = 0.5.
	EXPECT_EQ(math::float4(0.25f, 0.5f, 0, 0), uv[0]);
	// Bottom-right is u = (2+4)/8 = 0.75 and v = (4+4)/8 = 1.
	EXPECT_EQ(math::float4(0.75f, 1.0f, 0, 0), uv[5]);
}

TYPED_TEST(GlBatchTest, RectanglesCoverTheScreenAndAreCulledOutside)
{
	this->recreate(1024, 768);
	// A rectangle the size of the 1024 × 768 target maps to the clip-space corners.
	this->context->fillRect2D(0xFFFFFFFF, 0, 0, 1024, 768);
	this->context->flush();
	const std::vector<math::float4> v = this->drawn(shapeFormat(), 6);
	EXPECT_EQ(math::float4(-1, 1, 0.001f, 0), v[0]);
	EXPECT_EQ(math::float4(1, 1, 0.001f, 0), v[1]);
	EXPECT_EQ(math::float4(-1, -1, 0.001f, 0), v[2]);
	EXPECT_EQ(math::float4(1, -1, 0.001f, 0), v[5]);

	// Spanning x from -20 to -10, this rectangle is wholly off screen and is culled.
	this->context->fillRect2D(0xFFFFFFFF, -20, 0, 10, 10);
	EXPECT_EQ(0, this->batcher()->pendingVertices());
	// Spanning x from -10 to 0, this rectangle reaches the left edge and is kept, adding 6
	// vertices.
	this->context->fillRect2D(0xFFFFFFFF, -10, 0, 10, 10);
	EXPECT_EQ(6, this->batcher()->pendingVertices());
	this->context->flush();
}

TYPED_TEST(GlBatchTest, ShapeShaderFollowsTheColoursAlphaAndTheAlphaFactor)
{
	struct Case
	{
		uint32_t colour;
		float alphaFactor;
		bool alpha;
	};
	// The plain shader is chosen only when the colour's alpha byte is 0xFF and the alpha factor is
	// 1. An alpha of 0xFE or a factor of 0.5 selects the alpha shader.
	const Case cases[] = {{0xFF102030, 1.0f, false}, {0xFE102030, 1.0f, true}, {0xFF102030, 0.5f, true}};
	for (const Case& c : cases)
	{
		this->context->getRenderState2D().alphaFactor = c.alphaFactor;
		this->context->fillRect2D(c.colour, 0, 0, 4, 4);
		this->context->flush();
		EXPECT_EQ(c.alpha ? this->gl()->getPlainAlphaShader() : this->gl()->getPlainShader(), this->drawnShader(shapeFormat()));
		lang::Ptr<gr::Primitive> p = this->context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLES, shapeFormat(), 6, 0);
		math::float4 colour;
		// Only vertex 0's colour is read: 0x10, 0x20 and 0x30 come back as 16, 32 and 48.
		p->getVertexDiffuseColors(0, &colour, 1);
		// DF_B4 reads back signed: 0xFF is -1.
		EXPECT_EQ(math::float4(16, 32, 48, float(int8_t(c.colour >> 24))), colour);
	}
	EXPECT_EQ("2d-vertexcolor", this->gl()->getPlainShader()->name());
	EXPECT_EQ("2d-vertexcolor-alpha", this->gl()->getPlainAlphaShader()->name());
}

TYPED_TEST(GlBatchTest, LinesCirclesAndTheEmptyShapes)
{
	// A zero-length line adds no vertices.
	this->context->drawLine2D(0xFFFFFFFF, 5, 5, 5, 5, 3);
	EXPECT_EQ(0, this->batcher()->pendingVertices());

	// A radius-10 filled circle is built from 16 wedges of 6 vertices each.
	this->context->fillCircle2D(0xFFFFFFFF, 32, 32, 10);
	EXPECT_EQ(16 * 6, this->batcher()->pendingVertices());
	this->context->flush();
	const std::vector<math::float4> v = this->drawn(shapeFormat(), 96);
	for (int k = 0; k < 16; ++k)
	{
		// Vertex 1 of each wedge is the circle's centre, and (32, 32) is expected at clip origin.
		EXPECT_FLOAT_EQ(0.0f, v[size_t(k * 6 + 1)].x) << "centre of wedge " << k;
		EXPECT_FLOAT_EQ(0.0f, v[size_t(k * 6 + 1)].y) << "centre of wedge " << k;
	}

	int points[4] = {0, 0, 10, 10};
	math::float4 sb(1, 0, 0, 0);
	this->context->drawLine2D(0xFFFFFFFF, points, 2, 1);
	this->context->drawCircle2D(0xFFFFFFFF, 10, 10, 5, 1);
	this->context->fillTriangle2D(0xFFFFFFFF, 0, 0, 10, 0, 0, 10);
	this->context->texturizeRect2D(nullptr, sb, 0, 0, 10, 10);
	this->context->texturizeCircle2D(nullptr, sb, 0, 0, 10);
	this->context->texturizeTriangle2D(nullptr, sb, 0, 0, 10, 0, 0, 10);
	// None of these outline, triangle or texturize calls leaves anything pending in the batcher.
	EXPECT_EQ(0, this->batcher()->pendingVertices());
}
