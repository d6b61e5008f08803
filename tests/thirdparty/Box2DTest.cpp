// Box2D with our settings: linear slop 0.05, sleep tolerance 0.1, and the
// per-step translation limit adjustable at run time.
#include <box2d/box2d.h>

#include <gtest/gtest.h>

namespace
{

TEST(Box2D, Settings)
{
	EXPECT_EQ(b2_linearSlop, 0.05f);
	EXPECT_EQ(b2_polygonRadius, 0.1f);
	EXPECT_EQ(b2_linearSleepTolerance, 0.1f);
	EXPECT_EQ(b2_maxTranslation, 2.0f);
	EXPECT_EQ(b2_maxTranslationSquared, 4.0f);
	EXPECT_EQ(b2_maxPolygonVertices, 8);
}

// Restores the translation limit whatever the test does.
class Box2DTranslation : public ::testing::Test
{
protected:
	void TearDown() override
	{
		b2_maxTranslation = 2.0f;
		b2_maxTranslationSquared = 4.0f;
	}

	// Distance a free body moving at `speed` covers in one 1/60 s step.
	static float distanceInOneStep(float speed)
	{
		b2World world(b2Vec2(0.0f, 0.0f));
		b2BodyDef def;
		def.type = b2_dynamicBody;
		def.position.Set(0.0f, 0.0f);
		def.linearVelocity.Set(speed, 0.0f);
		b2Body* body = world.CreateBody(&def);
		b2CircleShape circle;
		circle.m_radius = 0.5f;
		body->CreateFixture(&circle, 1.0f);
		world.Step(1.0f / 60.0f, 8, 3);
		return body->GetPosition().x;
	}
};

TEST_F(Box2DTranslation, LimitChangesHowFarAFastBodyMoves)
{
	struct Case
	{
		float maxTranslation;
		float expected;
	};
	const Case cases[] = {
		{2.0f, 2.0f}, // default limit clamps 600/60 = 10
		{5.0f, 5.0f},
		{20.0f, 10.0f}, // limit above the free distance: no clamp
		{0.5f, 0.5f},
	};
	for (const Case& c : cases)
	{
		b2_maxTranslation = c.maxTranslation;
		b2_maxTranslationSquared = c.maxTranslation * c.maxTranslation;
		EXPECT_NEAR(distanceInOneStep(600.0f), c.expected, 1e-4f) << "limit " << c.maxTranslation;
	}
}

} // namespace
