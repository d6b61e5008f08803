// Colour saturation of the OpenGL ES 2.0 build's 2-D drawing: at saturation 1
// the context draws with its effects' FullColor technique, whose programs do
// no grey mix; any other saturation still mixes every colour towards its grey.

#include "GlBuild.h"

#include <gr/Image.h>

#include <GLES2/gl2.h>

#include <string>
#include <vector>

using namespace gltest;

namespace
{

class GlColourSaturationTest : public GlTest<Build<2>>
{
protected:
	/** What the context draws with: a rectangle or an 8 x 8 image, opaque or not. */
	enum Shape
	{
		FILL_OPAQUE,
		FILL_TRANSLUCENT,
		IMAGE_OPAQUE,
		IMAGE_WITH_ALPHA
	};

	/** Draws shape in red at (8, 8)-(24, 24) with the saturation and flushes. */
	void draw(Shape shape, float saturation)
	{
		context->getRenderState2D().colorSaturation = saturation;
		if (shape == FILL_OPAQUE || shape == FILL_TRANSLUCENT)
		{
			context->fillRect2D(shape == FILL_OPAQUE ? 0xFFFF0000 : 0xFEFF0000, 8, 8, 16, 16);
		}
		else
		{
			const bool alpha = shape == IMAGE_WITH_ALPHA;
			const gr::SurfaceFormat format = alpha ? gr::SurfaceFormat::A8B8G8R8 : gr::SurfaceFormat::B8G8R8;
			lang::Ptr<gr::Image> image = context->createImage(8, 8, 0, format, gr::Context::USAGE_STATIC);
			const int bytes = alpha ? 4 : 3;
			std::vector<uint8_t> pixels(size_t(8 * 8 * bytes), 0);
			for (size_t i = 0; i < pixels.size(); i += size_t(bytes))
			{
				// Red (B8G8R8 lies in memory as R, G, B).
				pixels[i] = 255;
				if (alpha)
					pixels[i + 3] = 255;
			}
			image->blt(0, 0, pixels.data(), 8 * bytes, 0, 8, 8, format);
			image->draw(context.get(), 8.0f, 8.0f, 0, 0, 8, 8, 16.0f, 16.0f);
		}
		context->flush();
	}

	/** Whether the program GL drew with has the uniform COLOR_SATURATION. */
	bool programMixesTowardsGrey()
	{
		int program = 0;
		Build<2>::table().GetIntegerv(GL_CURRENT_PROGRAM, &program);
		EXPECT_NE(0, program);
		return Build<2>::table().GetUniformLocation(unsigned(program), "COLOR_SATURATION") != -1;
	}
};

const char* const SHAPE_NAMES[] = {"opaque rectangle", "translucent rectangle", "opaque image", "image with alpha"};

} // namespace

TEST_F(GlColourSaturationTest, FullSaturationDrawsWithoutTheGreyMix)
{
	for (int shape = FILL_OPAQUE; shape <= IMAGE_WITH_ALPHA; ++shape)
	{
		draw(Shape(shape), 1.0f);
		EXPECT_FALSE(programMixesTowardsGrey()) << SHAPE_NAMES[shape];
		draw(Shape(shape), 0.5f);
		EXPECT_TRUE(programMixesTowardsGrey()) << SHAPE_NAMES[shape];
		draw(Shape(shape), 1.0f);
		EXPECT_FALSE(programMixesTowardsGrey()) << SHAPE_NAMES[shape] << ", back at saturation 1";
	}
	EXPECT_EQ(0u, glError(2));
}

TEST_F(GlColourSaturationTest, SaturationMixesTowardsGrey)
{
	struct Case
	{
		float saturation;
		int r, gb;
	};
	// Red's grey is 0.299 x 255 = 76; saturation s gives grey + s x (colour - grey).
	const Case cases[] = {
		{1.0f, 255, 0},
		{0.5f, 166, 38},
		{0.0f, 76, 76},
	};
	for (int shape = FILL_OPAQUE; shape <= IMAGE_WITH_ALPHA; ++shape)
	{
		for (const Case& c : cases)
		{
			context->getRenderState2D().colorSaturation = 1.0f;
			context->clear(0xFF000000, true, false, false);
			draw(Shape(shape), c.saturation);
			const Pixel p = readPixel(2, 16, 16);
			// The translucent rectangle blends 254/255 of its colour over black.
			const float k = shape == FILL_TRANSLUCENT ? 254.0f / 255.0f : 1.0f;
			EXPECT_NEAR(int(float(c.r) * k + 0.5f), p.r, 2) << SHAPE_NAMES[shape] << " at saturation " << c.saturation;
			EXPECT_NEAR(int(float(c.gb) * k + 0.5f), p.g, 2) << SHAPE_NAMES[shape] << " at saturation " << c.saturation;
			EXPECT_NEAR(int(float(c.gb) * k + 0.5f), p.b, 2) << SHAPE_NAMES[shape] << " at saturation " << c.saturation;
		}
	}
	EXPECT_EQ(0u, glError(2));
}
