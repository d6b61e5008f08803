// The particle system: emission limits, ageing and animation, the removal
// rules, drawing through the recording context, and misuse from scripts.

#include "FakeContext.h"

#include "draw/Particles.h"

#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <gr/RenderState2D.h>
#include <io/ByteArrayInputStream.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

/** One sprite drawn: the image (named after its sprite), where, and the render state at that moment. */
struct Drawn
{
	std::string sprite;
	float x;
	float y;
	gr::RenderState2D state;
};

/** An image that records the render state each time a sprite of it is drawn. */
class StateImage : public gr::test::FakeImage
{
public:
	StateImage(gr::Context* context, const std::string& name, std::vector<Drawn>* drawn) :
		gr::test::FakeImage(nullptr, 64, 64, gr::SurfaceFormat::A8R8G8B8, context),
		m_context(context),
		m_name(name),
		m_drawn(drawn)
	{}

	void draw(gr::Context*, float x, float y, float, float, const math::float2*) override
	{
		m_drawn->push_back(Drawn{m_name, x, y, m_context->getRenderState2D()});
	}

private:
	gr::Context* m_context;
	std::string m_name;
	std::vector<Drawn>* m_drawn;
};

/**
 * The kinds of the tests: "still" stays where it is made, scale 2, turned by
 * 90 degrees; "free" is the same without the list limits; "flip" cycles
 * through four sprites over its lifetime; "bare" has no sprites; "flat" has
 * the scale 0; "instant" lives no time; "pulse" scales back and forth; and
 * "fall" drops.
 */
const char* const KINDS = R"(
particleTable = { particles = {
	still = { sprites = { "dot" }, lifeTime = 1, minScaleBegin = 2, maxScaleBegin = 2, minScaleEnd = 2, maxScaleEnd = 2,
		minAngle = 90, maxAngle = 90 },
	free = { sprites = { "dot" }, lifeTime = 1, minScaleBegin = 1, maxScaleBegin = 1, ignoreLimits = true },
	flip = { sprites = { "s1", "s2", "s3", "s4" }, animation = "lifeTime", lifeTime = 1, minScaleBegin = 1,
		maxScaleBegin = 1, minScaleEnd = 1, maxScaleEnd = 1 },
	bare = { sprites = {}, animation = "lifeTime", lifeTime = 1, minScaleBegin = 1, maxScaleBegin = 1 },
	flat = { sprites = { "dot" }, lifeTime = 1 },
	instant = { sprites = { "dot" }, lifeTime = 0, minScaleBegin = 1, maxScaleBegin = 1 },
	pulse = { sprites = { "dot" }, lifeTime = 2, minScaleBegin = 1, maxScaleBegin = 1, minScaleEnd = 3, maxScaleEnd = 3,
		scaleBackAndForth = true },
	fall = { sprites = { "dot" }, lifeTime = 10, gravityY = 100, minScaleBegin = 1, maxScaleBegin = 1 },
} }
)";

class ParticlesTest : public testing::Test
{
protected:
	void SetUp() override
	{
		state = new lua::LuaState();
		resources.reset(new game::Resources(&context));
		gameTable = lua::LuaTable(state.get());
		run(gameTable, KINDS);
		for (const char* name : {"dot", "s1", "s2", "s3", "s4"})
			addSprite(name);
		particles = new draw::Particles(state.get(), gameTable, resources.get());
	}

	void TearDown() override
	{
		particles = nullptr;
		resources.reset();
		gameTable = lua::LuaTable();
		state = nullptr;
	}

	/** A sheet of its own for each sprite: 8 by 6 with the pivot (3, 2). */
	void addSprite(const std::string& name)
	{
		lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(new StateImage(&context, name, &drawn));
		sheet->createSprite(name, 0, 0, 8, 6, 3, 2);
		resources->addSpriteSheet(name, sheet.get());
	}

	void run(lua::LuaTable& environment, const std::string& text)
	{
		io::ByteArrayInputStream in(text.data(), int(text.size()));
		state->compile(in, "test", &environment);
	}

	/** Runs text with the script globals (where "particles" lives). */
	void script(const std::string& text) { run(state->globals(), text); }

	/** count particles at (x, y) on a point area, not bound by the level limits. */
	void emit(const char* kind, float count, float x, float y, int layer)
	{
		particles->addParticles(kind, count, x, y, 0, 0, 0, layer, true);
	}

	lang::Ptr<gr::test::FakeContext> contextPtr = new gr::test::FakeContext(1024, 768);
	gr::test::FakeContext& context = *contextPtr;
	lang::Ptr<lua::LuaState> state;
	std::unique_ptr<game::Resources> resources;
	lua::LuaTable gameTable;
	lang::Ptr<draw::Particles> particles;
	std::vector<Drawn> drawn;
};

TEST_F(ParticlesTest, EmissionsIntoAFullListAreHalvedThenCutUnlessTheKindIgnoresTheLimits)
{
	struct Case
	{
		int before;
		const char* kind;
		float asked;
		size_t made;
	};
	const Case cases[] = {
		{30, "still", 20, 10},
		{120, "still", 20, 5},
		{25, "still", 21, 11}, // 10.5 particles: the loop runs while i < 10.5
		{10, "still", 30, 30},
		{30, "free", 20, 20},
		{120, "free", 20, 20},
		{200, "still", 20, 0},
	};
	for (const Case& c : cases)
	{
		for (int layer : {0, 1, 2})
		{
			particles->clearParticleCache();
			emit("free", float(c.before), 0, -1, layer);
			emit(c.kind, c.asked, 0, -1, layer);
			const std::vector<draw::ParticleData>& list = layer == 0 ? particles->menuParticles()
				: layer == 2                                         ? particles->levelParticles()
																	 : particles->gameParticles();
			EXPECT_EQ(c.before + c.made, list.size()) << c.before << " + " << c.asked << " " << c.kind << " on layer " << layer;
		}
	}
}

TEST_F(ParticlesTest, OnlyParticlesWithinTheLevelLimitsAreMadeUnlessBoundsAreIgnored)
{
	// The initial limits (0, 0) let only x = 0 through.
	particles->addParticles("still", 3, 0, -1, 0, 0, 0, 1, false);
	particles->addParticles("still", 3, 1, -1, 0, 0, 0, 1, false);
	EXPECT_EQ(3u, particles->gameParticles().size());

	particles->setLevelLimits(-100, 100);
	particles->addParticles("still", 5, 99, -1, 0, 0, 0, 1, false);
	particles->addParticles("still", 5, 101, -1, 0, 0, 0, 1, false);
	particles->addParticles("still", 5, 101, -1, 0, 0, 0, 1, true);
	EXPECT_EQ(13u, particles->gameParticles().size());
}

TEST_F(ParticlesTest, AnAnimatedKindShowsTheNextSpriteEachQuarterOfItsLifetime)
{
	emit("flip", 1, 50, 50, 0);
	const draw::ParticleData& particle = particles->menuParticles().at(0);
	EXPECT_EQ("s1", particle.spriteName);
	// Steps of an eighth (exact in binary): a quarter's last moment still shows its sprite.
	const char* const shown[] = {"s1", "s1", "s2", "s2", "s3", "s3", "s4", "s4"};
	for (const char* sprite : shown)
	{
		particles->updateMenuParticles(0.125f, &context);
		ASSERT_EQ(1u, particles->menuParticles().size());
		EXPECT_EQ(sprite, particles->menuParticles()[0].spriteName) << "at age " << particles->menuParticles()[0].age;
	}
	particles->updateMenuParticles(0.125f, &context);
	EXPECT_TRUE(particles->menuParticles().empty()) << "the particle outlived its lifetime";
}

TEST_F(ParticlesTest, ParticlesLeaveByAgeAndGameParticlesAlsoBelowGroundOrOutsideTheLimits)
{
	particles->setLevelLimits(-100, 100);
	emit("instant", 4, 0, -10, 1); // expired at birth
	emit("fall", 1, 0, -1, 1); // falls below y = 0
	emit("fall", 1, 0, -1000, 1); // stays above the ground a while
	emit("fall", 1, 150, -1000, 1); // outside the limits
	emit("fall", 1, 150, 50, 0); // a menu particle: age alone counts
	emit("pulse", 1, 0, -1000, 2);
	EXPECT_EQ(3u, particles->gameParticles().size());

	particles->updateGameParticles(0.5f, &context);
	particles->updateMenuParticles(0.5f, &context);
	ASSERT_EQ(2u, particles->gameParticles().size());
	EXPECT_GT(particles->gameParticles()[0].y, 0.0f) << "the first one fell below the ground in this step";
	EXPECT_FLOAT_EQ(-1000 + 100 * 0.5f * 0.5f, particles->gameParticles()[1].y) << "the new velocity moves it";
	// Menu particles move in screen pixels scaled by the height over 768 (here 1).
	ASSERT_EQ(1u, particles->menuParticles().size());
	EXPECT_FLOAT_EQ(50 + 25, particles->menuParticles()[0].y);

	particles->updateGameParticles(0.5f, &context);
	EXPECT_EQ(1u, particles->gameParticles().size());

	// Back and forth: the largest scale at half the lifetime, the start scale at its end.
	ASSERT_EQ(1u, particles->levelParticles().size());
	EXPECT_NEAR(3.0f, particles->levelParticles()[0].scale, 1e-5f);
	particles->updateGameParticles(1.0f, &context);
	ASSERT_EQ(1u, particles->levelParticles().size());
	EXPECT_NEAR(1.0f, particles->levelParticles()[0].scale, 1e-5f);
}

TEST_F(ParticlesTest, GameAndLevelParticlesDrawThroughTheCameraAtTheirScaleTimesTheLayer)
{
	emit("still", 1, 40, -20, 1);
	emit("still", 1, 40, -20, 3); // a game particle of another layer: never drawn
	const draw::Particles::View view{0.5f, 100, -50};

	particles->draw(&context, view);
	ASSERT_EQ(1u, drawn.size());
	const Drawn& d = drawn[0];
	EXPECT_EQ("dot", d.sprite);
	// Position over the scale, less the pivot (3, 2).
	EXPECT_FLOAT_EQ(40 / 2.0f - 3, d.x);
	EXPECT_FLOAT_EQ(-20 / 2.0f - 2, d.y);
	EXPECT_FLOAT_EQ(-100 / 2.0f, d.state.x);
	EXPECT_FLOAT_EQ(50 / 2.0f, d.state.y);
	EXPECT_FLOAT_EQ(2 * 0.5f, d.state.scaleX);
	EXPECT_FLOAT_EQ(2 * 0.5f, d.state.scaleY);
	EXPECT_FLOAT_EQ(3, d.state.pivotX);
	EXPECT_FLOAT_EQ(2, d.state.pivotY);
	EXPECT_NEAR(1.5707964f, d.state.angle, 1e-4f);
	EXPECT_NEAR(0, d.state.m00, 1e-4f);
	EXPECT_NEAR(1, d.state.m01, 1e-4f);
	EXPECT_NEAR(-1, d.state.m10, 1e-4f);
	EXPECT_NEAR(0, d.state.m11, 1e-4f);

	// Afterwards the render state is the identity.
	const gr::RenderState2D identity;
	const gr::RenderState2D& after = context.getRenderState2D();
	EXPECT_EQ(identity.x, after.x);
	EXPECT_EQ(identity.scaleX, after.scaleX);
	EXPECT_EQ(identity.angle, after.angle);
	EXPECT_EQ(identity.m10, after.m10);
	EXPECT_EQ(identity.pivotX, after.pivotX);
	EXPECT_EQ(identity.clipRect.left, after.clipRect.left);

	// Level particles split over layers 1 and 2; each draw takes its layer, layer 2 at twice the size.
	particles->clearGameParticles();
	emit("still", 40, 40, -20, 2);
	int layerTwo = 0;
	for (const draw::ParticleData& p : particles->levelParticles())
		layerTwo += p.layer == 2;
	EXPECT_GT(layerTwo, 5);
	EXPECT_LT(layerTwo, 35);
	drawn.clear();
	particles->drawLevelParticles(&context, 2, view);
	ASSERT_EQ(size_t(layerTwo), drawn.size());
	EXPECT_FLOAT_EQ(2 * 0.5f * 2, drawn[0].state.scaleX);
	drawn.clear();
	particles->drawLevelParticles(&context, 1, view);
	EXPECT_EQ(size_t(40 - layerTwo), drawn.size());
}

TEST_F(ParticlesTest, MenuParticlesDrawAtTheirScaleTimesTheMenuScaleKeepingTheTranslation)
{
	emit("still", 1, 40, 20, 0);
	particles->setMenuScale(4);
	context.getRenderState2D().x = 7;
	particles->drawMenuParticles(&context);
	ASSERT_EQ(1u, drawn.size());
	EXPECT_FLOAT_EQ(8, drawn[0].state.scaleX);
	EXPECT_FLOAT_EQ(7, drawn[0].state.x);
	EXPECT_FLOAT_EQ(40 / 8.0f - 3, drawn[0].x);
	EXPECT_FLOAT_EQ(20 / 8.0f - 2, drawn[0].y);
	EXPECT_EQ(0, context.getRenderState2D().x) << "the identity state follows";
}

TEST_F(ParticlesTest, KindsWithoutSpritesOrWithTheScaleZeroDrawNothing)
{
	for (int layer : {0, 1})
	{
		emit("bare", 2, 0, -1, layer);
		emit("flat", 2, 0, -1, layer);
	}
	particles->updateGameParticles(0.3f, &context);
	particles->updateMenuParticles(0.3f, &context);
	EXPECT_EQ(4u, particles->gameParticles().size());
	EXPECT_EQ(4u, particles->menuParticles().size());

	particles->draw(&context, draw::Particles::View{1, 0, 0});
	particles->drawMenuParticles(&context);
	EXPECT_TRUE(drawn.empty());
}

TEST_F(ParticlesTest, ScriptsEmitAndClearThroughTheGlobalAndMisuseIsAScriptError)
{
	script("particles.addParticles('free', 3, 0, -1, 10, 10, 0, 1, true)"
		   "; particles.addParticles('free', 2, 0, 0, 0, 0, 0, 0, true)");
	EXPECT_EQ(3u, particles->gameParticles().size());
	EXPECT_EQ(2u, particles->menuParticles().size());
	script("particles.clearGameParticlesNative()");
	EXPECT_TRUE(particles->gameParticles().empty());
	EXPECT_EQ(2u, particles->menuParticles().size());
	script("particles.clearMenuParticlesNative()");
	EXPECT_TRUE(particles->menuParticles().empty());

	const char* const misuse[] = {
		"particles.addParticles('nothing', 1, 0, 0, 0, 0, 0, 1, true)",
		"particles.addParticles('free', 0/0, 0, 0, 0, 0, 0, 1, true)",
		"particles.addParticles('free', 1, 1/0, 0, 0, 0, 0, 1, true)",
		"particles.addParticles('free', 1e9, 0, 0, 0, 0, 0, 1, true)",
		"particles.addParticles('free', 1, 0, 0, 0, 0, 0, 1)",
		"particles.addParticles('free', '1', 0, 0, 0, 0, 0, 1, true)",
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
	EXPECT_TRUE(particles->gameParticles().empty());

	for (float scale : {0.0f, -1.0f, 100.0f, NAN})
	{
		EXPECT_THROW(particles->setMenuScale(scale), lua::LuaException) << scale;
		EXPECT_EQ(1.0f, particles->getMenuScale());
	}
	particles->setMenuScale(99.5f);
	EXPECT_EQ(99.5f, particles->getMenuScale());
}

TEST_F(ParticlesTest, KindsAreCachedUntilTheCacheIsCleared)
{
	emit("free", 1, 0, -1, 1);
	EXPECT_EQ(1.0f, particles->gameParticles()[0].scale);
	script("particles.clearParticleCache()");
	EXPECT_TRUE(particles->gameParticles().empty());

	run(gameTable, "particleTable.particles.free.minScaleBegin = 5; particleTable.particles.free.maxScaleBegin = 5");
	emit("free", 1, 0, -1, 1);
	EXPECT_EQ(5.0f, particles->gameParticles()[0].scale);
	run(gameTable, "particleTable.particles.free.minScaleBegin = 7; particleTable.particles.free.maxScaleBegin = 7");
	emit("free", 1, 0, -1, 1);
	EXPECT_EQ(5.0f, particles->gameParticles()[1].scale) << "the cached kind is used";
}

} // namespace
