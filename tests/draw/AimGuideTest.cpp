// The aim guide: its dots along the predicted flight, their shrinking, and
// the launch speed limited by the largest translation per physics step.

#include "DrawTestSupport.h"

#include "draw/AimGuide.h"

#include <sstream>

using namespace drawtest;

namespace
{

class AimGuideTest : public DrawFixture
{
protected:
	void SetUp() override
	{
		DrawFixture::SetUp();
		addSprite("AIMGLASS_DOT", 4, 4, 2, 2);
		game = new lua::LuaObject(state.get());
		run(*game, "rubberBandPos = {x = 10, y = 20} physicsToWorld = 1 g_aim_glass_animation = 0");
		guide.reset(new draw::AimGuide(context.get(), resources.get(), *game));
	}

	void TearDown() override
	{
		guide.reset();
		game = nullptr;
		DrawFixture::TearDown();
	}

	/** The flight position of each dot: its drawn corner plus the pivot, times the dot's size f. */
	std::vector<std::pair<float, float>> dots(float k) const
	{
		std::vector<std::pair<float, float>> out;
		int i = 0;
		for (const std::string& d : draws())
		{
			std::istringstream in(d);
			std::string name;
			float x, y;
			in >> name >> x >> y;
			const float f = 1.0f - 0.2f * float(i++) / 3.0f;
			out.emplace_back((x + 2.0f) * f / k, (y + 2.0f) * f / k);
		}
		return out;
	}

	lang::Ptr<lua::LuaObject> game;
	std::unique_ptr<draw::AimGuide> guide;
};

TEST_F(AimGuideTest, FifteenDotsFollowTheFlightAndShrinkWhileTheStateIsRestored)
{
	run(*game, "physicsToWorld = 20");
	gr::RenderState2D& s = renderState();
	s.scaleX = 2.0f;
	s.scaleY = 3.0f;
	s.x = -40.0f;
	s.y = 12.0f;
	guide->draw(3.0f, -6.0f, 20.0f, 2.0f);

	const std::vector<std::pair<float, float>> flight = dots(20.0f);
	ASSERT_EQ(15u, flight.size());
	EXPECT_EQ("AIMGLASS_DOT 198 398", draws()[0]) << "the first dot at full size on the rubber band";
	// At t = 1 s (the sixth dot), 30 whole steps: x0 + v t, y0 + v t + (30^2 + 30) / 2 g dt^2.
	EXPECT_NEAR(10.0f + 3.0f, flight[5].first, 1e-3f);
	EXPECT_NEAR(20.0f - 6.0f + 465.0f * 20.0f / 900.0f, flight[5].second, 1e-3f);
	EXPECT_EQ(2.0f, s.scaleX);
	EXPECT_EQ(3.0f, s.scaleY);
	EXPECT_EQ(-40.0f, s.x);
	EXPECT_EQ(12.0f, s.y);
}

TEST_F(AimGuideTest, TheLaunchSpeedIsLimitedByTheLargestTranslationPerStep)
{
	struct Case
	{
		float maxTranslation;
		float x;
	};
	// 100 px/s against 2 per 1/30 s (60 px/s) and 4 per step (120 px/s): the second dot at t = 0.2 s.
	for (const Case& c : {Case{2.0f, 10.0f + 60.0f * 0.2f}, Case{4.0f, 10.0f + 100.0f * 0.2f}})
	{
		context->log.clear();
		guide->draw(100.0f, 0.0f, 0.0f, c.maxTranslation);
		EXPECT_NEAR(c.x, dots(1.0f).at(1).first, 1e-3f) << c.maxTranslation;
	}
}

TEST_F(AimGuideTest, ThePhaseMarchesTheDotsAlongThePath)
{
	run(*game, "g_aim_glass_animation = 0.5");
	guide->draw(10.0f, 0.0f, 0.0f, 2.0f);
	// t starts at 0.1: 15 dots up to 2.9 s, the first a thirtieth smaller.
	ASSERT_EQ(15u, draws().size());
	std::istringstream in(draws()[0]);
	std::string name;
	float x;
	in >> name >> x;
	const float f = 1.0f - 0.1f / 3.0f;
	EXPECT_NEAR((10.0f + 10.0f * 0.1f) / f, x + 2.0f, 1e-3f);
}

} // namespace
