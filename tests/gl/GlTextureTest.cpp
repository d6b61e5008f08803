// GL textures on both builds: formats and uploads, mip filters, NPOT
// decisions with the extension, the size limit, render targets and loading.

#include "GlBuild.h"

#include <gr/GraphicsException.h>
#include <gr/Image.h>
#include <gr/Texture.h>
#include <io/FileInputStream.h>
#include <io/IOException.h>
#include <lang/Exception.h>

#include <GLES2/gl2.h>

using namespace gltest;

namespace
{

// Builds name(a,b,...) in the same form the Recorder logs, with enums as decimal numbers.
std::string call(const char* name, std::initializer_list<std::string> args)
{
	std::string s = std::string(name) + "(";
	bool first = true;
	for (const std::string& a : args)
	{
		if (!first)
			s += ",";
		s += a;
		first = false;
	}
	return s + ")";
}

std::string n(unsigned v)
{
	return std::to_string(v);
}

} // namespace

template<class B>
class GlTextureTest : public GlTest<B>
{
protected:
	// Casts to the build's own texture type to reach GL-specific members.
	typename B::Texture* texture(gr::Texture* t) const { return static_cast<typename B::Texture*>(t); }
};
TYPED_TEST_SUITE(GlTextureTest, Builds, BuildNames);

TYPED_TEST(GlTextureTest, FormatsMapToWhatGLTakesAndUploadInTheirLayout)
{
	struct Case
	{
		gr::SurfaceFormat::SurfaceFormatType requested;
		gr::SurfaceFormat::SurfaceFormatType made;
		unsigned glFormat;
		unsigned glType;
	};
	// Formats GL cannot take are made as another: R8G8B8 becomes B8G8R8, and palette and PVRTC
	// formats are expanded to A8B8G8R8 bytes.
	const Case cases[] = {
		{gr::SurfaceFormat::R8G8B8, gr::SurfaceFormat::B8G8R8, GL_RGB, GL_UNSIGNED_BYTE},
		{gr::SurfaceFormat::B8G8R8, gr::SurfaceFormat::B8G8R8, GL_RGB, GL_UNSIGNED_BYTE},
		{gr::SurfaceFormat::A8R8G8B8, gr::SurfaceFormat::A8B8G8R8, GL_RGBA, GL_UNSIGNED_BYTE},
		{gr::SurfaceFormat::P8, gr::SurfaceFormat::A8B8G8R8, GL_RGBA, GL_UNSIGNED_BYTE},
		{gr::SurfaceFormat::P4, gr::SurfaceFormat::A8B8G8R8, GL_RGBA, GL_UNSIGNED_BYTE},
		{gr::SurfaceFormat::R5G6B5, gr::SurfaceFormat::R5G6B5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
		{gr::SurfaceFormat::R4G4B4A4, gr::SurfaceFormat::R4G4B4A4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
		{gr::SurfaceFormat::R5G5B5A1, gr::SurfaceFormat::R5G5B5A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
		{gr::SurfaceFormat::L8, gr::SurfaceFormat::L8, GL_LUMINANCE, GL_UNSIGNED_BYTE},
		{gr::SurfaceFormat::A8L8, gr::SurfaceFormat::A8L8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
		{gr::SurfaceFormat::A8, gr::SurfaceFormat::A8, GL_ALPHA, GL_UNSIGNED_BYTE},
		// No PVRTC on this device: decoded on the CPU into bytes.
		{gr::SurfaceFormat::RGBA_PVRTC_GL_4BPP, gr::SurfaceFormat::A8B8G8R8, GL_RGBA, GL_UNSIGNED_BYTE},
		{gr::SurfaceFormat::RGB_PVRTC_GL_2BPP, gr::SurfaceFormat::A8B8G8R8, GL_RGBA, GL_UNSIGNED_BYTE},
	};
	for (const Case& c : cases)
	{
		const std::string what = gr::SurfaceFormat(c.requested).toString();
		// One Recorder per case, so each case's log starts empty and the wrappers are removed
		// before the next.
		Recorder rec(TypeParam::es);
		lang::Ptr<gr::Texture> t = this->context->createTexture(4, 4, 0, c.requested, 0);
		EXPECT_EQ(c.made, t->format().type()) << what;
		// Creating without data uploads level 0 with a null pointer.
		EXPECT_EQ((std::vector<std::string>{call("TexImage2D", {"3553", "0", n(c.glFormat), "4", "4", "0", n(c.glFormat), n(c.glType), "null"})}),
			rec.calls("TexImage2D"))
			<< what;
		// Cleared so only the upload's calls are checked.
		rec.clear();
		// The pitch is one row of the made format. For R5G6B5 that is 4 pixels of 2 bytes, 8
		// bytes.
		std::vector<uint8_t> pixels(size_t(t->format().getMemoryUsage(4, 4)), 0x7F);
		t->blt(0, 0, pixels.data(), t->format().getMemoryUsage(4, 1), 0, 4, 4, t->format());
		// Exactly one PixelStorei is expected before the upload.
		EXPECT_EQ(std::vector<std::string>{"PixelStorei(3317,1)"}, rec.calls("PixelStorei")) << what;
		EXPECT_EQ((std::vector<std::string>{call("TexSubImage2D", {"3553", "0", "0", "0", "4", "4", n(c.glFormat), n(c.glType), "ptr"})}),
			rec.calls("TexSubImage2D"))
			<< what;
		EXPECT_EQ(0u, glError(TypeParam::es)) << what;
	}
	expectMirrorMatchesGL(TypeParam::es, "after uploads");
}

// 8 x 4 pixels at 4 bits each is 128 bits, 16 bytes. Nothing is uploaded at creation; the first
// blt sends the whole level compressed.
TYPED_TEST(GlTextureTest, ETC1StaysCompressedWhereGLOffersItAndUploadsAsAWholeLevel)
{
	Recorder rec(TypeParam::es);
	lang::Ptr<gr::Texture> t = this->context->createTexture(8, 4, 0, gr::SurfaceFormat::ETC1_RGB_4BPP, 0);
	EXPECT_EQ(gr::SurfaceFormat::ETC1_RGB_4BPP, t->format().type());
	EXPECT_EQ(0, rec.count("TexImage2D"));
	const std::vector<uint8_t> blocks(16, 0);
	t->blt(0, 0, blocks.data(), 16, 0, 8, 4, t->format());
	EXPECT_EQ((std::vector<std::string>{"CompressedTexImage2D(3553,0,36196,8,4,0,16,ptr)"}), rec.calls("CompressedTexImage2D"));
	EXPECT_EQ(0u, glError(TypeParam::es));
}

TYPED_TEST(GlTextureTest, FormatsWithoutAGLRowAreRefused)
{
	for (auto f : {gr::SurfaceFormat::DXT1, gr::SurfaceFormat::D16, gr::SurfaceFormat::UNKNOWN})
	{
		Recorder rec(TypeParam::es);
		try
		{
			lang::Ptr<gr::Texture> t = this->context->createTexture(4, 4, 0, f, 0);
			ADD_FAILURE() << "no exception for " << gr::SurfaceFormat(f).toString();
		}
		catch (const gr::GraphicsException& e)
		{
			EXPECT_EQ("Unsupported texture format: " + std::string(gr::SurfaceFormat(f).toString()), e.what());
		}
		// Equal counts mean any texture name made before the refusal was deleted again.
		EXPECT_EQ(rec.count("GenTextures"), rec.count("DeleteTextures"));
	}
}

TYPED_TEST(GlTextureTest, FullMipChainsFilterBetweenLevels)
{
	struct Case
	{
		int w, h, mips;
		int minFilter;
	};
	// A full chain reaches 1 x 1 on the longer side: 256 needs 8 levels below it, giving 9
	// uploads. A shorter chain (7) or none falls back to linear. A 1 x 1 texture with no levels is
	// already full.
	const Case cases[] = {
		{256, 256, 8, GL_LINEAR_MIPMAP_NEAREST},
		{256, 256, 7, GL_LINEAR},
		{256, 64, 8, GL_LINEAR_MIPMAP_NEAREST},
		{256, 64, 0, GL_LINEAR},
		{1, 1, 0, GL_LINEAR_MIPMAP_NEAREST},
	};
	for (const Case& c : cases)
	{
		Recorder rec(TypeParam::es);
		lang::Ptr<gr::Texture> t = this->context->createTexture(c.w, c.h, c.mips, gr::SurfaceFormat::A8B8G8R8, 0);
		// Order counts: the min filter is set before the mag filter.
		EXPECT_EQ((std::vector<std::string>{"TexParameteri(3553,10241," + std::to_string(c.minFilter) + ")",
					  "TexParameteri(3553,10240,9729)"}),
			rec.calls("TexParameteri"))
			<< c.w << "x" << c.h << " mips " << c.mips;
		EXPECT_EQ(c.mips + 1, rec.count("TexImage2D"));
		EXPECT_EQ(0u, glError(TypeParam::es));
	}
	// A 4 x 4 texture has at most two levels below it (2 x 2, 1 x 1), and asking for three throws.
	EXPECT_THROW(this->context->createTexture(4, 4, 3, gr::SurfaceFormat::A8B8G8R8, 0), gr::GraphicsException);
}

TYPED_TEST(GlTextureTest, NonPowerOfTwoWithTheExtensionKeepsRepeatAndMips)
{
	Recorder rec(TypeParam::es);
	lang::Ptr<gr::Texture> a = this->context->createTexture(100, 60, 0, gr::SurfaceFormat::A8B8G8R8, 0);
	lang::Ptr<gr::Texture> b = this->context->createTexture(100, 60, 1, gr::SurfaceFormat::A8B8G8R8, 0);
	// No TexParameteri with this parameter is expected for either texture, the mip one included.
	for (const std::string& c : rec.calls("TexParameteri"))
		EXPECT_EQ(std::string::npos, c.find(",10242,")) << c;
	lang::Ptr<gr::Image> image = this->context->createImage(100, 60, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);
	// The image's texture keeps 100 x 60 rather than being rounded up in size.
	EXPECT_EQ(100, image->getTexture()->width());
	EXPECT_EQ(60, image->getTexture()->height());
	EXPECT_EQ(100, image->width());
}

TYPED_TEST(GlTextureTest, TheLargestSizeGLTakesIsAcceptedAndOneMoreIsRefused)
{
	int maxSize = 0;
	TypeParam::table().GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
	// Guards that the maximum is large enough for the case to mean something.
	ASSERT_GE(maxSize, 2048);
	// A height of 1 in A8 keeps the allocation at maxSize bytes.
	lang::Ptr<gr::Texture> ok = this->context->createTexture(maxSize, 1, 0, gr::SurfaceFormat::A8, 0);
	EXPECT_EQ(maxSize, ok->width());
	Recorder rec(TypeParam::es);
	try
	{
		lang::Ptr<gr::Texture> t = this->context->createTexture(maxSize + 1, 1, 0, gr::SurfaceFormat::A8, 0);
		FAIL() << "no exception";
	}
	catch (const gr::GraphicsException& e)
	{
		const std::string m = std::to_string(maxSize);
		EXPECT_EQ("Texture is too large: " + std::to_string(maxSize + 1) + "x1, maximum supported size: " + m + "x" + m,
			std::string(e.what()));
	}
	// The size is refused before any texture name is made.
	EXPECT_EQ(0, rec.count("GenTextures"));
	EXPECT_THROW(this->context->createTexture(-1, 4, 0, gr::SurfaceFormat::A8, 0), gr::GraphicsException);
}

TYPED_TEST(GlTextureTest, ANewRenderTargetIsMagentaAndLeavesTheBoundFrameBuffer)
{
	lang::Ptr<gr::Texture> a = this->context->createTexture(16, 8, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_RENDERTARGET);
	int bound = -1;
	TypeParam::table().GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
	EXPECT_EQ(0, bound);
	// Making the target leaves its setup in the mirror: depth writes off and a magenta clear
	// colour.
	EXPECT_FALSE(this->mirror().depthMask);
	EXPECT_EQ(1.0f, this->mirror().clearColor[0]);
	EXPECT_EQ(0.0f, this->mirror().clearColor[1]);
	EXPECT_EQ(1.0f, this->mirror().clearColor[2]);
	EXPECT_TRUE(this->texture(a.get())->isRenderTarget());
	expectMirrorMatchesGL(TypeParam::es, "render target made");

	this->context->setRenderTarget(a.get());
	EXPECT_EQ(gr::Rect(0, 0, 16, 8), this->context->viewport());
	// The target is 8 rows tall, so y is flipped against 8.
	const Pixel p = readPixel(TypeParam::es, 3, 3, 8);
	EXPECT_EQ(255, p.r);
	EXPECT_EQ(0, p.g);
	EXPECT_EQ(255, p.b);
	EXPECT_EQ(255, p.a);

	// Made while a is bound, b leaves a bound.
	lang::Ptr<gr::Texture> b = this->context->createTexture(8, 8, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_RENDERTARGET);
	TypeParam::table().GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
	// Making b leaves a's framebuffer bound.
	EXPECT_EQ(int(this->texture(a.get())->frameBuffer()), bound);

	// Drawing goes to the target.
	this->context->clear(0xFF00FF00, true, false, false);
	EXPECT_EQ(255, readPixel(TypeParam::es, 3, 3, 8).g);

	this->context->setRenderTarget(nullptr);
	TypeParam::table().GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
	EXPECT_EQ(0, bound);
	EXPECT_EQ(gr::Rect(0, 0, Session::WIDTH, Session::HEIGHT), this->context->viewport());
	expectMirrorMatchesGL(TypeParam::es, "back on screen");

	// A depth target has a framebuffer but does not count as a render target.
	lang::Ptr<gr::Texture> depth = this->context->createTexture(8, 8, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_DEPTHTARGET);
	EXPECT_FALSE(this->texture(depth.get())->isRenderTarget());
	EXPECT_NE(0u, this->texture(depth.get())->frameBuffer());
}

TYPED_TEST(GlTextureTest, OnlyReadLocksAndNoReadBack)
{
	lang::Ptr<gr::Texture> t = this->context->createTexture(4, 4, 0, gr::SurfaceFormat::A8B8G8R8, 0);
	t->lock(gr::ContextObject::LOCK_READ);
	void* data = nullptr;
	int pitch = 0;
	try
	{
		// A read lock is accepted, but getting its data throws.
		t->getData(&data, &pitch);
		FAIL() << "no exception";
	}
	catch (const lang::Exception& e)
	{
		EXPECT_STREQ("Texture readback is not supported by OpenGL ES", e.what());
	}
	t->unlock();
	try
	{
		t->lock(gr::ContextObject::LOCK_WRITE);
		FAIL() << "no exception";
	}
	catch (const lang::Exception& e)
	{
		EXPECT_STREQ("Only LOCK_READ is supported when locking texture", e.what());
	}
	EXPECT_EQ(gr::Rect(4, 4), t->rect());
}

TYPED_TEST(GlTextureTest, LoadingAFileNamesTheTextureAndCountsIt)
{
	// 8 x 4 pixels of 4 bytes, all 200, which is 128 bytes and the textureBytes expected below.
	std::vector<uint8_t> rgba(8 * 4 * 4, 200);
	const std::string png = writePNG("load.png", 8, 4, rgba);
	this->context->stats.reset();
	lang::Ptr<gr::Texture> t = this->context->createTexture(png);
	EXPECT_EQ(png, t->getName());
	EXPECT_EQ(8, t->width());
	EXPECT_EQ(4, t->height());
	EXPECT_EQ(gr::SurfaceFormat::A8B8G8R8, t->format().type());
	EXPECT_EQ(1, this->context->stats.textures);
	EXPECT_EQ(8 * 4 * 4, this->context->stats.textureBytes);

	lang::Ptr<io::FileInputStream> in = new io::FileInputStream(png);
	lang::Ptr<gr::Image> image = this->context->createImage(*in, png);
	EXPECT_EQ(png, image->getTexture()->getName());
	EXPECT_EQ(1, this->context->stats.images);
	// Loading an image made a second texture.
	EXPECT_EQ(1, this->context->stats.textures - 1);

	// A missing file throws an I/O error.
	EXPECT_THROW(this->context->createTexture(Session::scratchDir() + "/missing.png"), io::IOException);
}

TYPED_TEST(GlTextureTest, AFailedLoadReleasesTheTextureItMade)
{
	// An uncompressed 32-bit 2 x 2 TGA whose pixels are cut short: the header
	// reads, the pixels do not.
	std::string tga(18, '\0');
	tga[2] = 2;
	tga[12] = 2;
	tga[14] = 2;
	tga[16] = 32;
	tga[17] = 0x28;
	// 2 x 2 pixels at 32 bits need 16 bytes; only 4 follow the header.
	tga += std::string(4, '\x7f');
	const std::string path = Session::writeFile("cut.tga", tga);

	Recorder rec(TypeParam::es);
	EXPECT_THROW(this->context->createTexture(path), io::IOException);
	// The texture made before the pixel read fails is deleted again, both when loading by path and
	// through createImage.
	EXPECT_EQ(1, rec.count("GenTextures"));
	EXPECT_EQ(1, rec.count("DeleteTextures"));

	rec.clear();
	lang::Ptr<io::FileInputStream> in = new io::FileInputStream(path);
	EXPECT_THROW(this->context->createImage(*in, path), io::IOException);
	EXPECT_EQ(1, rec.count("GenTextures"));
	EXPECT_EQ(1, rec.count("DeleteTextures"));
}

TYPED_TEST(GlTextureTest, PVRTCFilesAreDecodedWhereGLCannotSampleThem)
{
	// A version-3 PVR header (RGBA PVRTC 4 bits, 8 x 8, one level) and 32 bytes of blocks.
	const uint32_t header[13] = {0x03525650, 0, 3, 0, 0, 0, 8, 8, 1, 1, 1, 1, 0};
	// 13 words of 4 bytes give a 52-byte header.
	std::string pvr(reinterpret_cast<const char*>(header), sizeof(header));
	// 8 x 8 pixels at 4 bits each is 32 bytes of blocks.
	for (int i = 0; i < 32; ++i)
		pvr += char(i * 37);
	const std::string path = Session::writeFile("blocks.pvr", pvr);

	Recorder rec(TypeParam::es);
	lang::Ptr<gr::Texture> t = this->context->createTexture(path);
	EXPECT_EQ(gr::SurfaceFormat::A8B8G8R8, t->format().type());
	EXPECT_EQ(0, rec.count("CompressedTexImage2D"));
	// The decoded pixels go up as one 8 x 8 byte upload, with no compressed upload.
	EXPECT_EQ((std::vector<std::string>{"TexSubImage2D(3553,0,0,0,8,8,6408,5121,ptr)"}), rec.calls("TexSubImage2D"));
	EXPECT_EQ(0u, glError(TypeParam::es));
}
