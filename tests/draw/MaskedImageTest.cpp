// The masked batch on the recording context: shader by platform, batching,
// culling, flushes on a change of material or mask sheet, coordinates.

#include "DrawTestSupport.h"

#include "draw/MaskedImage.h"

#include <game/Sprite.h>

using namespace drawtest;

namespace
{

class MaskedImageTest : public DrawFixture
{
protected:
	void SetUp() override
	{
		DrawFixture::SetUp();
		context->setShaderPath("shaders");
		// Each entry is a name, its top-left corner in the 64 x 64 sheet, its size and its pivot,
		// so "block" is 20 x 10 with the pivot (10, 5); the later tests derive the mask
		// coordinates and the corner positions from these numbers.
		masks = addSheet("masks", 64, 64, {{"block", 0, 0, 20, 10, 10, 5}, {"round", 32, 0, 16, 16, 8, 8}});
		// "other" sits in a sheet of its own, so a quad masked by it cannot join a batch masked by
		// "masks".
		otherMasks = addSprite("other", 8, 8, 4, 4);
		wood = material("wood");
		rock = material("rock");
	}

	lang::Ptr<gr::Image> material(const std::string& name)
	{
		lang::Ptr<gr::Image> image = context->createImage(32, 16, 0, gr::SurfaceFormat::A8R8G8B8, gr::Context::USAGE_STATIC);
		// Naming the fake texture lets the log lines such as "BASEMAP wood" tell the two materials
		// apart.
		static_cast<gr::test::FakeImage*>(image.get())->fakeTexture()->setName(name);
		return image;
	}

	game::Sprite* sprite(const char* name) { return resources->getSprite(name); }

	/** The vertex count of each masked draw, in order. */
	std::vector<int> renders() const
	{
		std::vector<int> out;
		for (const std::string& line : context->log.matching("Primitive::render 3 0 "))
			out.push_back(std::stoi(line.substr(std::string("Primitive::render 3 0 ").size())));
		return out;
	}

	game::SpriteSheet* masks = nullptr;
	game::SpriteSheet* otherMasks = nullptr;
	lang::Ptr<gr::Image> wood;
	lang::Ptr<gr::Image> rock;
};

TEST_F(MaskedImageTest, TheShaderFollowsThePlatform)
{
	// Only the platform differs between the two contexts, and it alone picks the shader.
	lang::Ptr<gr::test::FakeContext> es1 = new gr::test::FakeContext(1024, 768, gr::Context::PLATFORM_GLES1);
	es1->setShaderPath("shaders");
	draw::MaskedImage onES1(es1.get());
	draw::MaskedImage onES2(context.get());
	EXPECT_EQ("shaders/sprite-straightalpha", onES1.shader()->name());
	EXPECT_EQ("shaders/2d-sprite-alpha-masked", onES2.shader()->name());
}

TEST_F(MaskedImageTest, ObjectsOfOneMaterialAndSheetDrawAsOnePrimitiveWithBothTexturesAndTheAlphaFactor)
{
	draw::MaskedImage batch(context.get());
	context->log.clear();
	// Rendering with nothing pending logs no call at all: no shader, texture or projection is set
	// up.
	batch.render();
	EXPECT_TRUE(context->log.calls.empty()) << "an empty batch does nothing:\n"
											<< context->log.text();

	// The alpha factor is taken from the render state; the log must show it as ALPHA_FACTOR 0.5.
	renderState().alphaFactor = 0.5f;
	batch.add(100, 100, wood.get(), sprite("block"));
	batch.add(300, 200, wood.get(), sprite("round"));
	// Two quads of six vertices each make 12.
	EXPECT_EQ(12, batch.pendingVertices());
	batch.render();
	EXPECT_EQ(std::vector<int>{12}, renders());
	EXPECT_EQ(0, batch.pendingVertices());
	const std::string log = context->log.text();
	EXPECT_NE(std::string::npos, log.find("Shader::setTexture shaders/2d-sprite-alpha-masked BASEMAP wood\n")) << log;
	EXPECT_NE(std::string::npos, log.find("Shader::setTexture shaders/2d-sprite-alpha-masked BASEMAP1 masks\n")) << log;
	EXPECT_NE(std::string::npos, log.find("Shader::setFloat shaders/2d-sprite-alpha-masked ALPHA_FACTOR 0.5\n")) << log;
	EXPECT_NE(std::string::npos, log.find("setOrthographicProjection")) << log;
	EXPECT_EQ(1, context->log.count("Shader::beginPass"));
}

TEST_F(MaskedImageTest, AnotherMaterialOrMaskSheetDrawsThePendingBatchFirst)
{
	draw::MaskedImage batch(context.get());
	batch.add(100, 100, wood.get(), sprite("block"));
	// Adding a rock quad to a batch of wood first draws the six pending wood vertices.
	batch.add(200, 100, rock.get(), sprite("block"));
	EXPECT_EQ(std::vector<int>{6}, renders()) << "the wood was drawn before the rock joined";
	batch.add(300, 100, rock.get(), sprite("other"));
	// The same material with a mask from another sheet flushes as well.
	EXPECT_EQ((std::vector<int>{6, 6}), renders()) << "a mask of another sheet";
	batch.render();
	EXPECT_EQ((std::vector<int>{6, 6, 6}), renders());
	const std::vector<std::string> textures = context->log.matching("Shader::setTexture shaders/2d-sprite-alpha-masked BASEMAP ");
	ASSERT_EQ(3u, textures.size());
	EXPECT_NE(std::string::npos, textures[0].find(" wood"));
	EXPECT_NE(std::string::npos, textures[1].find(" rock"));
}

TEST_F(MaskedImageTest, AQuadOffScreenIsDroppedAndBindsNothing)
{
	draw::MaskedImage batch(context.get());
	// Placed at x = -500, the 20-pixel-wide quad lies wholly left of the screen and adds no
	// vertices.
	batch.add(-500, 100, wood.get(), sprite("block"));
	EXPECT_EQ(0, batch.pendingVertices());
	batch.add(100, 100, rock.get(), sprite("block"));
	// Nothing is drawn here because the dropped quad left no pending batch for the rock quad to
	// flush.
	EXPECT_TRUE(renders().empty()) << "the dropped wood bound no material";
	// One corner on screen keeps the quad.
	batch.add(1024 + 9, 100, rock.get(), sprite("block"));
	batch.add(100, 768 + 4, rock.get(), sprite("block"));
	EXPECT_EQ(18, batch.pendingVertices());
}

TEST_F(MaskedImageTest, CornersFollowTheRenderStateAndTheMaterialStaysFixedToTheWorld)
{
	draw::MaskedImage batch(context.get());
	gr::RenderState2D& s = renderState();
	s.x = -12.0f;
	s.y = 4.0f;
	s.scaleX = 2.0f;
	s.scaleY = 2.0f;
	s.pivotX = 10.0f;
	s.pivotY = 5.0f;
	batch.add(100, 50, wood.get(), sprite("block"));
	s.x = -20.0f;
	batch.add(110, 50, wood.get(), sprite("block"));
	batch.render();
	// The render state changed between the two adds, yet both quads went into one primitive, so a
	// change of the render state alone does not flush.
	ASSERT_EQ(1u, context->dynamicPrimitives().size());
	gr::test::FakePrimitive& p = *context->dynamicPrimitives().back();
	math::float4 pos[12], material[12], mask[12];
	p.getVertexPositions(0, pos, 12);
	p.getVertexTextureCoordinates(0, 0, material, 12);
	p.getVertexTextureCoordinates(0, 1, mask, 12);

	// Corner A of the first quad: the sprite's top-left corner at (100 - 10, 50 - 5) plus the translation, times the scale.
	EXPECT_FLOAT_EQ(2.0f * 2.0f / 1024.0f * (90.0f - 12.0f) - 1.0f, pos[0].x);
	EXPECT_FLOAT_EQ(-2.0f * 2.0f / 768.0f * (45.0f + 4.0f) + 1.0f, pos[0].y);
	EXPECT_FLOAT_EQ(0.001f, pos[0].z);
	// The six corners A, B, C, C, B, D.
	EXPECT_EQ(pos[2].x, pos[3].x);
	EXPECT_EQ(pos[1].y, pos[4].y);
	EXPECT_FLOAT_EQ(pos[0].x + 2.0f * 2.0f / 1024.0f * 20.0f, pos[5].x);

	// The mask samples the sprite's rectangle in its sheet (64 x 64).
	EXPECT_FLOAT_EQ(0.0f, mask[0].x);
	EXPECT_FLOAT_EQ(20.0f / 64.0f, mask[5].x);
	EXPECT_FLOAT_EQ(10.0f / 64.0f, mask[5].y);

	// The second object moved 10 world pixels right and the camera 8 left: on screen it moved, but
	// its material coordinates moved by the world distance only (a 32 x 16 material).
	EXPECT_FLOAT_EQ(pos[0].x + 2.0f * 2.0f / 1024.0f * 2.0f, pos[6].x);
	// The second corner lies at world x 110 - 10 = 100, so it is 10 pixels past the first corner
	// at 90; over the 32-pixel material that is 10 / 32, whatever the camera did.
	EXPECT_FLOAT_EQ(material[0].x + 10.0f / 32.0f, material[6].x);
	EXPECT_FLOAT_EQ(material[0].y, material[6].y);
	// Material coordinates are the world corner divided by the material's size: 90 / 32 for corner
	// A.
	EXPECT_FLOAT_EQ((100.0f - 10.0f) / 32.0f, material[0].x);
}

} // namespace
