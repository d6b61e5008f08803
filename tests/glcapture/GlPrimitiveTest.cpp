// GL primitives on both builds: the buffer-object and client-array paths,
// uploads by lock type, statistics, vertex components per build, and the
// pixels that each primitive type draws.

#include "GlBuild.h"

#include <gr/ContextObject.h>
#include <gr/Shader.h>
#include <gr/VertexFormat.h>
#include <math/float4.h>

#include <GLES2/gl2.h>

#include <string>
#include <vector>

using namespace gltest;

namespace
{

// Fixed-function names missing from the OpenGL ES 2.0 headers.
const unsigned ES1_VERTEX_ARRAY = 0x8074;
// Passed to enableClientState as plain numbers, since the OpenGL ES 2.0 headers do not define the
// names.
const unsigned ES1_COLOR_ARRAY = 0x8076;

// Any usage other than USAGE_DYNAMIC is reported as "static".
const char* usageName(gr::Context::UsageFlags usage)
{
	return usage == gr::Context::USAGE_DYNAMIC ? "dynamic" : "static";
}

} // namespace

template<class B>
class GlPrimitiveTest : public GlTest<B>
{
protected:
	typedef typename B::Primitive Prim;

	// setVBOSupport is static and applies to every primitive of the build, so it is reset to
	// detection before and after each test; otherwise a test that forces VBO_ON or VBO_OFF would
	// leak that setting into the next one.
	void SetUp() override
	{
		Prim::setVBOSupport(Prim::VBO_DETECT);
		GlTest<B>::SetUp();
	}

	void TearDown() override
	{
		Prim::setVBOSupport(Prim::VBO_DETECT);
		GlTest<B>::TearDown();
	}

	// Position is always three floats; only the diffuse format varies, and it defaults to four
	// bytes.
	static gr::VertexFormat format(gr::VertexFormat::DataFormat diffuse = gr::VertexFormat::DF_B4)
	{
		gr::VertexFormat vf;
		vf.addPosition(gr::VertexFormat::DF_F3);
		vf.addDiffuse(diffuse);
		return vf;
	}

	/**
	 * A primitive of n vertices (positions in normalised device coordinates)
	 * and the given indices, all of one colour, written under a LOCK_WRITE lock.
	 */
	lang::Ptr<gr::Primitive> make(gr::Primitive::PrimType type, const std::vector<math::float3>& positions,
		const std::vector<int>& indices, gr::Context::UsageFlags usage, const math::float4& rgba,
		gr::VertexFormat::DataFormat diffuse = gr::VertexFormat::DF_B4)
	{
		const int n = int(positions.size());
		// The index count comes from the vector, so an empty vector makes a primitive without
		// indices, drawn as a plain array.
		lang::Ptr<gr::Primitive> p = this->context->createPrimitive(type, format(diffuse), n, int(indices.size()), usage);
		write(p.get(), positions, indices, rgba, diffuse);
		p->setShader(this->gl()->getPlainShader());
		return p;
	}

	static void write(gr::Primitive* p, const std::vector<math::float3>& positions, const std::vector<int>& indices,
		const math::float4& rgba, gr::VertexFormat::DataFormat diffuse)
	{
		const int n = int(positions.size());
		// Byte colours are stored in 0-255, float colours in 0-1.
		const bool bytes = diffuse == gr::VertexFormat::DF_B4 || diffuse == gr::VertexFormat::DF_B3;
		// Colours are always passed as four floats and converted to the stored format. For a byte
		// format, red 1.0 becomes 255; for a float format, 0.5 stays 0.5.
		const math::float4 c = bytes ? math::float4(rgba.x * 255, rgba.y * 255, rgba.z * 255, rgba.w * 255) : rgba;
		std::vector<math::float4> colours(size_t(n), c);
		// The lock ends at the end of this function; for a static primitive on buffers, that write
		// unlock is what uploads the data.
		gr::ContextObject::Lock lock(p, gr::ContextObject::LOCK_WRITE);
		p->setVertexData(gr::VertexFormat::DT_POSITION, 0, positions.data(), gr::VertexFormat::DF_F3, n);
		p->setVertexData(gr::VertexFormat::DT_DIFFUSE, 0, colours.data(), gr::VertexFormat::DF_F4, n);
		if (!indices.empty())
			p->setIndices(0, indices.data(), int(indices.size()));
	}

	/** Draws the primitive with its shader, as the batcher does. */
	void draw(gr::Primitive* p)
	{
		gr::Shader* shader = p->shader();
		shader->setFloat("ALPHA_FACTOR", 1.0f);
		shader->setFloat("COLOR_SATURATION", 1.0f);
		// The matrices are set after begin() and are all identity, so the positions reach the
		// screen as normalised device coordinates.
		const int passes = shader->begin();
		shader->setMatrix(gr::Shader::PARAM_WORLDTM, math::float4x4(1.0f));
		// Only the OpenGL ES 1.1 path takes a separate view matrix here.
		if (B::es == 1)
			shader->setMatrix(gr::Shader::PARAM_VIEWTM, math::float4x4(1.0f));
		shader->setMatrix(gr::Shader::PARAM_PROJTM, math::float4x4(1.0f));
		for (int i = 0; i < passes; ++i)
		{
			shader->beginPass(i);
			p->render();
			shader->endPass();
		}
		shader->end();
	}

	/** The left half of the frame as a 4-vertex quad. */
	static std::vector<math::float3> leftHalf()
	{
		// x runs from -1 to 0, so the quad covers pixel columns 0-31 of the 64-pixel frame; (16,
		// 32) is inside it and (48, 10) is outside.
		return {math::float3(-1, -1, 0), math::float3(0, -1, 0), math::float3(-1, 1, 0), math::float3(0, 1, 0)};
	}
};
TYPED_TEST_SUITE(GlPrimitiveTest, Builds, BuildNames);

TYPED_TEST(GlPrimitiveTest, WithoutTheExtensionEveryPrimitiveDrawsFromClientMemory)
{
	typedef typename TypeParam::Primitive Prim;
	// Mesa lists neither buffer-object extension; a device that does is not this case.
	if (this->gl()->isExtensionSupported("GL_OES_vertex_buffer_object") ||
		this->gl()->isExtensionSupported("GL_ARB_vertex_buffer_object"))
		GTEST_SKIP() << "this GL lists a buffer-object extension";

	Recorder rec(TypeParam::es);
	lang::Ptr<gr::Primitive> p = this->make(gr::Primitive::PRIM_TRIANGLES, this->leftHalf(), {0, 1, 2, 2, 1, 3},
		gr::Context::USAGE_STATIC, math::float4(1, 0, 0, 1));
	// With neither extension listed, buffer support is detected as off, and a primitive asked for
	// as static is made dynamic instead.
	EXPECT_FALSE(Prim::hasVBOsupport());
	EXPECT_EQ(gr::Context::USAGE_DYNAMIC, static_cast<Prim*>(p.get())->usage());
	this->draw(p.get());

	EXPECT_EQ(0, rec.count("GenBuffers"));
	EXPECT_EQ(0, rec.count("BufferData"));
	EXPECT_EQ(0, rec.count("BindBuffer"));
	const std::vector<std::string> pointers = rec.calls(TypeParam::es == 1 ? "VertexPointer" : "VertexAttribPointer");
	ASSERT_FALSE(pointers.empty());
	// Every attribute pointer must end with a pointer argument, drawing from client memory rather
	// than from a bound buffer.
	for (const std::string& c : pointers)
		EXPECT_EQ(",ptr)", c.substr(c.size() - 5)) << c;
	EXPECT_EQ((std::vector<std::string>{"DrawElements(4,6,5123,ptr)"}), rec.calls("DrawElements"));
}

TYPED_TEST(GlPrimitiveTest, OnlyAWriteUnlockUploadsEachComponentAndTheIndicesOnce)
{
	typedef typename TypeParam::Primitive Prim;
	Prim::setVBOSupport(Prim::VBO_ON);
	lang::Ptr<gr::Primitive> p = this->make(gr::Primitive::PRIM_TRIANGLES, this->leftHalf(), {0, 1, 2, 2, 1, 3},
		gr::Context::USAGE_STATIC, math::float4(1, 0, 0, 1));
	ASSERT_EQ(gr::Context::USAGE_STATIC, static_cast<Prim*>(p.get())->usage());

	struct Row
	{
		gr::ContextObject::LockType lock;
		int uploads;
	};
	// A read lock uploads nothing. A write or read-write lock uploads three buffers: the indices,
	// the positions and the colours.
	const Row rows[] = {
		{gr::ContextObject::LOCK_READ, 0},
		{gr::ContextObject::LOCK_WRITE, 3},
		{gr::ContextObject::LOCK_READWRITE, 3},
	};
	for (const Row& row : rows)
	{
		Recorder rec(TypeParam::es);
		p->lock(row.lock);
		p->unlock();
		EXPECT_EQ(row.uploads, rec.count("BufferData")) << "lock " << row.lock;
		if (row.uploads)
		{
			// The indices once (2 bytes each), then one buffer per component.
			EXPECT_EQ((std::vector<std::string>{"BufferData(34963,12,ptr,35044)", "BufferData(34962,48,ptr,35044)",
						  "BufferData(34962,16,ptr,35044)"}),
				rec.calls("BufferData"))
				<< "lock " << row.lock;
			// After uploading, both buffer bindings in the mirror must be back at 0.
			EXPECT_EQ(0, TypeParam::State::sm_current.arrayBuffer);
			EXPECT_EQ(0, TypeParam::State::sm_current.elementArrayBuffer);
		}
	}
	expectMirrorMatchesGL(TypeParam::es, "after uploads");
}

TYPED_TEST(GlPrimitiveTest, AStaticPrimitiveDrawnBeforeAnyWriteUnlockUploadsFirst)
{
	typedef typename TypeParam::Primitive Prim;
	Prim::setVBOSupport(Prim::VBO_ON);
	lang::Ptr<gr::Primitive> p = this->context->createPrimitive(gr::Primitive::PRIM_TRIANGLESTRIP, this->format(), 4, 0,
		gr::Context::USAGE_STATIC);
	// Data written without a write lock: the buffers have no storage yet.
	const std::vector<math::float3> pos = this->leftHalf();
	const std::vector<math::float4> colour(4, math::float4(0, 255, 0, 255));
	// setVertexData is called without a lock, so nothing is uploaded until the first draw.
	p->setVertexData(gr::VertexFormat::DT_POSITION, 0, pos.data(), gr::VertexFormat::DF_F3, 4);
	p->setVertexData(gr::VertexFormat::DT_DIFFUSE, 0, colour.data(), gr::VertexFormat::DF_F4, 4);
	p->setShader(this->gl()->getPlainShader());
	this->context->clear(0xFF000000, true, false, false);

	Recorder rec(TypeParam::es);
	this->draw(p.get());
	// The first draw uploads the two vertex components, position and colour, and there is no index
	// buffer.
	EXPECT_EQ(2, rec.count("BufferData"));
	const int drawn = rec.count("BufferData");
	this->draw(p.get());
	EXPECT_EQ(drawn, rec.count("BufferData")) << "a second draw uploads nothing";
	const Pixel px = readPixel(TypeParam::es, 16, 32);
	EXPECT_EQ(0, px.r);
	EXPECT_EQ(255, px.g);
	EXPECT_EQ(0u, glError(TypeParam::es));
}

TYPED_TEST(GlPrimitiveTest, StatisticsOfIndexedAndPlainDraws)
{
	typedef typename TypeParam::Primitive Prim;
	for (typename Prim::VBOSupport vbo : {Prim::VBO_OFF, Prim::VBO_ON})
	{
		Prim::setVBOSupport(vbo);
		lang::Ptr<gr::Primitive> indexed = this->make(gr::Primitive::PRIM_TRIANGLES, this->leftHalf(), {0, 1, 2, 2, 1, 3},
			gr::Context::USAGE_STATIC, math::float4(1, 1, 1, 1));
		lang::Ptr<gr::Primitive> strip = this->make(gr::Primitive::PRIM_TRIANGLESTRIP, this->leftHalf(), {},
			gr::Context::USAGE_STATIC, math::float4(1, 1, 1, 1));
		const std::string what = vbo == Prim::VBO_ON ? "buffers" : "client arrays";

		this->context->stats.reset();
		this->draw(indexed.get());
		// A 6-index triangle list and a 4-vertex strip both count 4 vertices, 2 triangles and 1
		// draw call, with buffers and with client arrays alike.
		EXPECT_EQ(4, this->context->stats.vertices) << what;
		EXPECT_EQ(2, this->context->stats.primitives) << what;
		EXPECT_EQ(1, this->context->stats.drawCalls) << what;

		this->context->stats.reset();
		this->draw(strip.get());
		EXPECT_EQ(4, this->context->stats.vertices) << what;
		EXPECT_EQ(2, this->context->stats.primitives) << what;
		EXPECT_EQ(1, this->context->stats.drawCalls) << what;
	}
}

TYPED_TEST(GlPrimitiveTest, ComponentsTheBuildCannotUseAreNotEnabled)
{
	// ES 2.0: the plain shader has no DT_TEX0 attribute (location -1).
	// ES 1.1: DT_SPECULAR has no client array.
	gr::VertexFormat vf = this->format();
	// Each build gets a component it cannot use: a texture coordinate on OpenGL ES 2.0, a specular
	// colour on OpenGL ES 1.1.
	if (TypeParam::es == 2)
		vf.addTextureCoordinate(gr::VertexFormat::DF_F2);
	else
		vf.setDataFormat(gr::VertexFormat::DT_SPECULAR, gr::VertexFormat::DF_B4);
	lang::Ptr<gr::Primitive> p = this->context->createPrimitive(gr::Primitive::PRIM_TRIANGLESTRIP, vf, 4, 0,
		gr::Context::USAGE_DYNAMIC);
	this->write(p.get(), this->leftHalf(), {}, math::float4(0, 0, 1, 1), gr::VertexFormat::DF_B4);
	p->setShader(this->gl()->getPlainShader());
	this->context->clear(0xFF000000, true, false, false);

	Recorder rec(TypeParam::es);
	this->draw(p.get());
	if (TypeParam::es == 2)
	{
		// Only position and diffuse are enabled, pointed and disabled; the texture coordinate's
		// attribute is skipped.
		EXPECT_EQ(2, rec.count("EnableVertexAttribArray"));
		EXPECT_EQ(2, rec.count("VertexAttribPointer"));
		EXPECT_EQ(2, rec.count("DisableVertexAttribArray"));
	}
	else
	{
		EXPECT_EQ((std::vector<std::string>{"EnableClientState(" + std::to_string(ES1_VERTEX_ARRAY) + ")",
					  "EnableClientState(" + std::to_string(ES1_COLOR_ARRAY) + ")"}),
			rec.calls("EnableClientState"));
		EXPECT_EQ(0, rec.count("TexCoordPointer"));
	}
	EXPECT_EQ(255, readPixel(TypeParam::es, 16, 32).b);
	expectMirrorMatchesGL(TypeParam::es, "after a draw");
}

TYPED_TEST(GlPrimitiveTest, PixelsOfEachTypeOnBothPaths)
{
	typedef typename TypeParam::Primitive Prim;
	// The 64 rows span device y from 1 down to -1, 2 / 64 = 1 / 32 each. Row 31 runs from 1 - 31 /
	// 32 = 1 / 32 down to 0, so its centre is 1 / 64.
	const float row31 = 1.0f / 64.0f; // centre of pixel row 31 (from the top) in device coordinates
	struct Row
	{
		const char* what;
		gr::Primitive::PrimType type;
		std::vector<math::float3> positions;
		std::vector<int> indices;
		int x, y; // a pixel the primitive covers
	};
	const std::vector<math::float3> quad = {math::float3(-1, -1, 0), math::float3(0, -1, 0), math::float3(-1, 1, 0),
		math::float3(0, 1, 0)};
	const std::vector<Row> rows = {
		{"indexed triangles", gr::Primitive::PRIM_TRIANGLES, quad, {0, 1, 2, 2, 1, 3}, 16, 32},
		{"triangles", gr::Primitive::PRIM_TRIANGLES, {quad[0], quad[1], quad[2], quad[2], quad[1], quad[3]}, {}, 16, 32},
		{"strip", gr::Primitive::PRIM_TRIANGLESTRIP, quad, {}, 16, 32},
		{"indexed strip", gr::Primitive::PRIM_TRIANGLESTRIP, {quad[3], quad[2], quad[1], quad[0]}, {3, 2, 1, 0}, 16, 32},
		{"fan", gr::Primitive::PRIM_TRIANGLEFAN, {quad[0], quad[1], quad[3], quad[2]}, {}, 16, 32},
		{"lines", gr::Primitive::PRIM_LINES, {math::float3(-1, row31, 0), math::float3(0, row31, 0)}, {}, 16, 31},
		{"indexed line strip", gr::Primitive::PRIM_LINESTRIP,
			{math::float3(-1, row31, 0), math::float3(-0.5f, row31, 0), math::float3(0, row31, 0)}, {0, 1, 2}, 24, 31},
	};
	struct Path
	{
		typename Prim::VBOSupport vbo;
		gr::Context::UsageFlags usage;
	};
	// Client arrays, static buffers and dynamic buffers are each run against every row of the
	// table.
	const Path paths[] = {
		{Prim::VBO_OFF, gr::Context::USAGE_STATIC},
		{Prim::VBO_ON, gr::Context::USAGE_STATIC},
		{Prim::VBO_ON, gr::Context::USAGE_DYNAMIC},
	};
	for (const Path& path : paths)
	{
		Prim::setVBOSupport(path.vbo);
		for (const Row& row : rows)
		{
			const std::string what = std::string(row.what) + ", " + usageName(path.usage) +
				(path.vbo == Prim::VBO_ON ? " with buffers" : " without buffers");
			lang::Ptr<gr::Primitive> p = this->make(row.type, row.positions, row.indices, path.usage,
				math::float4(1.0f, 0.5f, 0.0f, 1.0f));
			this->context->clear(0xFF000000, true, false, false);
			this->draw(p.get());
			const Pixel in = readPixel(TypeParam::es, row.x, row.y);
			EXPECT_EQ(255, in.r) << what;
			EXPECT_NEAR(128, in.g, 1) << what;
			EXPECT_EQ(0, in.b) << what;
			const Pixel out = readPixel(TypeParam::es, 48, 10);
			// The pixel at (48, 10) lies in the right half, which no row covers, so it must stay
			// black.
			EXPECT_EQ(0, out.r + out.g + out.b) << what << ": outside";
			EXPECT_EQ(0u, glError(TypeParam::es)) << what;
		}
	}
	expectMirrorMatchesGL(TypeParam::es, "after the table");
}

TYPED_TEST(GlPrimitiveTest, VertexColoursOfEveryWidthReachTheScreen)
{
	typedef typename TypeParam::Primitive Prim;
	// OpenGL ES 1.1 takes colour arrays of four components only: the others are widened.
	for (typename Prim::VBOSupport vbo : {Prim::VBO_OFF, Prim::VBO_ON})
	{
		Prim::setVBOSupport(vbo);
		for (gr::VertexFormat::DataFormat df : {gr::VertexFormat::DF_B4, gr::VertexFormat::DF_F4, gr::VertexFormat::DF_F3})
		{
			const std::string what = std::string(gr::VertexFormat::DF_F3 == df ? "F3" : df == gr::VertexFormat::DF_F4 ? "F4"
																													  : "B4") +
				(vbo == Prim::VBO_ON ? " with buffers" : " without buffers");
			lang::Ptr<gr::Primitive> p = this->make(gr::Primitive::PRIM_TRIANGLESTRIP, this->leftHalf(), {},
				gr::Context::USAGE_STATIC, math::float4(0.0f, 1.0f, 1.0f, 1.0f), df);
			// The frame is cleared to red, so a colour that never reached the screen would leave
			// red behind instead of the cyan drawn.
			this->context->clear(0xFFFF0000, true, false, false);
			Recorder rec(TypeParam::es);
			this->draw(p.get());
			if (TypeParam::es == 1)
			{
				// On OpenGL ES 1.1 every colour pointer must have 4 components, even for DF_F3
				// data.
				for (const std::string& c : rec.calls("ColorPointer"))
					EXPECT_EQ("ColorPointer(4,", c.substr(0, 15)) << what;
			}
			const Pixel px = readPixel(TypeParam::es, 16, 32);
			EXPECT_EQ(0, px.r) << what;
			EXPECT_EQ(255, px.g) << what;
			EXPECT_EQ(255, px.b) << what;
			EXPECT_EQ(0u, glError(TypeParam::es)) << what;
		}
	}
}

// Client arrays belong to OpenGL ES 1.1.
typedef GlTest<Build<1>> GlClientArrayTest;

TEST_F(GlClientArrayTest, ArraysAreSwitchedOnlyWhenTheMirrorDiffers)
{
	Recorder rec(1);
	gr::gles1::GL_Primitive::enableClientState(ES1_VERTEX_ARRAY);
	gr::gles1::GL_Primitive::enableClientState(ES1_VERTEX_ARRAY);
	// A second enable or disable of the same array makes no call, because the mirror already holds
	// that state.
	EXPECT_EQ(1, rec.count("EnableClientState"));
	gr::gles1::GL_Primitive::disableClientState(ES1_VERTEX_ARRAY);
	gr::gles1::GL_Primitive::disableClientState(ES1_VERTEX_ARRAY);
	EXPECT_EQ(1, rec.count("DisableClientState"));
	gr::gles1::GL_Primitive::enableClientState(0x0B71); // not an array: nothing
	// The two calls are the one enable and the one disable; 0x0B71 added none.
	EXPECT_EQ(2, rec.total());
	expectMirrorMatchesGL(1, "after switching arrays");
}
