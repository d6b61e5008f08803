// Masked objects on headless OpenGL ES 1.1 and 2.0: the material shows only
// where the mask's alpha is above 0, faded by the mask's alpha and the
// alpha factor, repeating fixed to the world; both builds give the same
// picture.

#include "GlBuild.h"

#include "draw/MaskedImage.h"

#include <game/SpriteSheet.h>
#include <gr/Image.h>
#include <io/FileInputStream.h>

#include <cstdlib>

using namespace gltest;

namespace
{

/** A 16 x 16 RGBA PNG from a pixel function. */
lang::Ptr<gr::Image> picture(gr::Context* context, const std::string& name, uint32_t (*rgba)(int x, int y))
{
	std::vector<uint8_t> pixels;
	for (int y = 0; y < 16; ++y)
	{
		for (int x = 0; x < 16; ++x)
		{
			const uint32_t c = rgba(x, y);
			pixels.push_back(uint8_t(c >> 24));
			pixels.push_back(uint8_t(c >> 16));
			pixels.push_back(uint8_t(c >> 8));
			pixels.push_back(uint8_t(c));
		}
	}
	const std::string png = writePNG(name, 16, 16, pixels);
	lang::Ptr<io::FileInputStream> in = new io::FileInputStream(png);
	return context->createImage(*in, png);
}

/** Material: red in its left half, blue in its right half, opaque. */
uint32_t material(int x, int)
{
	return x < 8 ? 0xFF0000FFu : 0x0000FFFFu;
}

/** Mask: its left half opaque at the top and half transparent below, its right half transparent. */
uint32_t mask(int x, int y)
{
	if (x >= 8)
		return 0xFFFFFF00u;
	return y < 8 ? 0xFFFFFFFFu : 0xFFFFFF80u;
}

/**
 * Two masked objects: one at (24, 24) world pixels, then, faded to half by
 * the alpha factor, one at (48, 24). The mask's pivot is its centre, so the
 * first covers the frame's pixels 16..31, the second 40..55.
 */
std::vector<uint8_t> drawScene(gr::Context* context, int es)
{
	context->clear(0xFF000000, true, true, false);
	lang::Ptr<gr::Image> wood = picture(context, "material.png", material);
	lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(picture(context, "mask.png", mask).get());
	game::Sprite* shape = sheet->createSprite("shape", 0, 0, 16, 16, 8, 8);

	// As the game draws objects: the render state turns them about their sprite's pivot.
	context->getRenderState2D().pivotX = 8.0f;
	context->getRenderState2D().pivotY = 8.0f;
	lang::Ptr<draw::MaskedImage> batch = new draw::MaskedImage(context);
	batch->add(24.0f, 24.0f, wood.get(), shape);
	batch->render();
	context->getRenderState2D().alphaFactor = 0.5f;
	batch->add(48.0f, 24.0f, wood.get(), shape);
	batch->render();
	context->getRenderState2D() = gr::RenderState2D();
	return readFrame(es);
}

void expectPixel(int es, int x, int y, int r, int g, int b, const char* what)
{
	const Pixel p = readPixel(es, x, y);
	EXPECT_NEAR(r, p.r, 3) << "ES" << es << " " << what << " at " << x << "," << y;
	EXPECT_NEAR(g, p.g, 3) << "ES" << es << " " << what << " at " << x << "," << y;
	EXPECT_NEAR(b, p.b, 3) << "ES" << es << " " << what << " at " << x << "," << y;
}

TEST(MaskedPixels, TheMaterialShowsInTheMasksShapeAlikeOnBothBuilds)
{
	std::vector<uint8_t> frames[2];
	for (int es = 1; es <= 2; ++es)
	{
		Session session(es);
		ASSERT_EQ("", session.error());
		Session::useRootAsBundle();
		lang::Ptr<gr::Context> context =
			es == 1 ? Build<1>::create(Session::WIDTH, Session::HEIGHT) : Build<2>::create(Session::WIDTH, Session::HEIGHT);
		context->setShaderPath(Session::shaderDir());
		frames[es - 1] = drawScene(context.get(), es);

		// First object: world x 16..23 is the material's red half.
		expectPixel(es, 16, 16, 255, 0, 0, "opaque mask");
		expectPixel(es, 23, 23, 255, 0, 0, "opaque mask's last pixel");
		expectPixel(es, 20, 28, 128, 0, 0, "half-transparent mask");
		expectPixel(es, 24, 20, 0, 0, 0, "transparent mask");
		expectPixel(es, 15, 20, 0, 0, 0, "left of the object");
		expectPixel(es, 20, 32, 0, 0, 0, "below the object");
		// Second object: the material stays in the world, so world x 40..47 is its blue half; faded by the alpha factor.
		expectPixel(es, 44, 20, 0, 0, 128, "faded object");
		expectPixel(es, 44, 28, 0, 0, 64, "faded object under a half-transparent mask");
		expectPixel(es, 50, 20, 0, 0, 0, "faded object's transparent mask");
	}
	ASSERT_EQ(frames[0].size(), frames[1].size());
	int differing = 0;
	for (size_t i = 0; i < frames[0].size(); ++i)
	{
		if (std::abs(int(frames[0][i]) - int(frames[1][i])) > 3)
			++differing;
	}
	EXPECT_EQ(0, differing);
}

} // namespace
