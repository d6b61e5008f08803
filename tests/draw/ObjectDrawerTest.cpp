// The level objects drawn in z order with their trajectories, mirrored,
// upright and scaled objects, composites, the masked batch, and the sprite
// and texture setters.

#include "DrawTestSupport.h"

#include "draw/DrawMethods.h"
#include "draw/MaskedImage.h"
#include "draw/ObjectDrawer.h"
#include "draw/Trajectories.h"
#include "physics/ContactScript.h"
#include "physics/PhysicsWorld.h"

#include <cmath>

using namespace drawtest;

namespace
{

// The physics world needs a contact script, and these tests want no collision callbacks to do
// anything.
class SilentContacts : public physics::ContactScript
{
public:
	void blockCollision(const std::string&, const std::string&, float, bool) override {}
	void projectileCollision(const std::string&, const std::string&, float, float) override {}
};

class ObjectDrawerTest : public DrawFixture
{
protected:
	void SetUp() override
	{
		DrawFixture::SetUp();
		// Each test sprite sits in a sheet named after it, which order() relies on to name draws;
		// "shape" is 20 x 10 with the pivot (10, 5).
		for (const char* name : {"red", "green", "TRAIL_WHITE_1"})
			addSprite(name, 10, 10, 5, 5);
		addSprite("shape", 20, 10, 10, 5);
		// The "wood" sheet is 64 x 32 and "odd" is 48 x 32; setTexture accepts the first and
		// rejects the second.
		addSheet("wood", 64, 32, {{"woodgrain", 0, 0, 1, 1, 0, 0}});
		addSheet("odd", 48, 32, {{"oddgrain", 0, 0, 1, 1, 0, 0}});

		host = new lua::LuaObject(state.get());
		objects = lua::LuaTable(state.get());
		world.reset(new physics::PhysicsWorld(state.get(), resources.get(), contacts));
		world->setGameTable(*host);
		world->setObjectsTable(objects);
		trajectories.reset(new draw::Trajectories(state.get()));
		masked = new draw::MaskedImage(context.get());
		drawer.reset(new draw::ObjectDrawer(context.get(), resources.get(), *world, *trajectories, *masked));
		draw::MethodParts parts;
		parts.objectDrawer = drawer.get();
		// registerMethods binds setSprite and setTexture onto the host table, and DrawFixture::run
		// calls them from there.
		draw::registerMethods(*host, parts);
	}

	void TearDown() override
	{
		// The drawer was built over the world, the trajectories and the masked batch, so it is
		// released before them.
		drawer.reset();
		masked = nullptr;
		trajectories.reset();
		world.reset();
		host = nullptr;
		DrawFixture::TearDown();
	}

	/** A static box of the sprite at (x, y) physics units in z order z. */
	physics::RenderObjectData& box(const std::string& name, const std::string& sprite, float x, float y, float z,
		bool controllable = false)
	{
		world->createBox(name, sprite, x, y, 1, 1, 0, 0, 0, true, controllable, z);
		return *world->findObject(name);
	}

	/** The sprite draws ("Image::drawUV sheet ...") and masked draws ("masked") in order. */
	std::vector<std::string> order() const
	{
		std::vector<std::string> out;
		for (const std::string& line : context->log.calls)
		{
			// "Image::drawUV " is 14 characters; the word after it, up to the next space, is the
			// drawn sheet's name.
			if (line.compare(0, 14, "Image::drawUV ") == 0)
				out.push_back(line.substr(14, line.find(' ', 14) - 14));
			else if (line.compare(0, 17, "Primitive::render") == 0)
				out.push_back("masked");
		}
		return out;
	}

	SilentContacts contacts;
	lang::Ptr<lua::LuaObject> host;
	lua::LuaTable objects;
	std::unique_ptr<physics::PhysicsWorld> world;
	std::unique_ptr<draw::Trajectories> trajectories;
	lang::Ptr<draw::MaskedImage> masked;
	std::unique_ptr<draw::ObjectDrawer> drawer;
	draw::WorldView view;
};

TEST_F(ObjectDrawerTest, GroupsDrawInZOrderWithTheMaskedBatchAfterItsGroupAndTheTrajectoriesOnce)
{
	box("top", "red", 1, 1, 2);
	box("plain", "green", 2, 1, 1, true);
	box("textured", "shape", 3, 1, 1);
	box("marked", "red", 4, 1, 1);
	world->setObjectParameter("marked", 1, 1);
	DrawFixture::run(*host, "setTexture('textured', 'wood')");
	// The trajectory draws only while a controllable object or an object marked through parameter
	// 1 exists, which the next test checks.
	trajectories->addToTrajectory(1, 0, 0);

	drawer->drawGame(view);
	// The trajectory comes first and only once. Group z 1 follows with its sprites, then the
	// masked batch holding "textured" is flushed after that group. Group z 2 comes last.
	EXPECT_EQ((std::vector<std::string>{"TRAIL_WHITE_1", "green", "red", "masked", "red"}), order());
	EXPECT_EQ(0, masked->pendingVertices());
}

TEST_F(ObjectDrawerTest, NoProjectileAndNoMarkedObjectDrawsNoTrajectory)
{
	box("a", "red", 1, 1, 0);
	trajectories->addToTrajectory(1, 0, 0);
	drawer->drawGame(view);
	EXPECT_EQ(std::vector<std::string>{"red"}, order());
}

TEST_F(ObjectDrawerTest, ObjectsDrawAtTwentyPixelsPerUnitThroughTheCameraTurnedAboutTheirPivot)
{
	physics::RenderObjectData& a = box("a", "shape", 3, 2, 0);
	a.drawAngle = 0.25f;
	view.topLeftX = 7.0f;
	view.topLeftY = -3.0f;
	view.worldScale = 2.0f;
	drawer->drawGame(view);
	// (3, 2) units at 20 pixels per unit is (60, 40), so the sprite is drawn at its pivot's
	// offset: (60 - 10, 40 - 5).
	EXPECT_EQ(std::vector<std::string>{"shape 50 35"}, draws());
	const gr::RenderState2D& s = renderState();
	EXPECT_EQ(2.0f, s.scaleX);
	// The camera's top-left is negated into the render state's translation, and worldScale becomes
	// its scale.
	EXPECT_EQ(-7.0f, s.x);
	EXPECT_EQ(3.0f, s.y);
	EXPECT_EQ(0.25f, s.angle);
	EXPECT_FLOAT_EQ(std::cos(0.25f), s.m00);
	// The pivot is measured from the sprite's drawn corner, so (50, 35) plus (10, 5) turns the
	// sprite about the object's position (60, 40).
	EXPECT_EQ(10.0f, s.pivotX);
	EXPECT_EQ(5.0f, s.pivotY);
}

TEST_F(ObjectDrawerTest, AMirroredObjectGetsANegativeXScaleANegatedAngleAndANegatedX)
{
	physics::RenderObjectData& a = box("a", "shape", 3, 2, 0);
	// Parameter 8 mirrors the object: x scale, angle and x translation are negated, and the sprite
	// is drawn at -60 - 10 = -70.
	world->setObjectParameter("a", 8, 1);
	a.drawAngle = 0.25f;
	view.topLeftX = 7.0f;
	view.worldScale = 2.0f;
	drawer->drawGame(view);
	const gr::RenderState2D& s = renderState();
	EXPECT_EQ(-2.0f, s.scaleX);
	EXPECT_EQ(2.0f, s.scaleY);
	EXPECT_EQ(-0.25f, s.angle);
	EXPECT_EQ(7.0f, s.x);
	EXPECT_EQ(std::vector<std::string>{"shape -70 35"}, draws());

	// Upright wins over the angle, mirrored or not.
	context->log.clear();
	// Parameter 10 keeps the object upright: the angle is forced to 0 while the mirroring stays.
	world->setObjectParameter("a", 10, 1);
	drawer->drawGame(view);
	EXPECT_EQ(0.0f, renderState().angle);
	EXPECT_EQ(-2.0f, renderState().scaleX);
}

TEST_F(ObjectDrawerTest, TheDrawingScaleScalesAboutThePivotAndZeroDrawsNothing)
{
	box("a", "shape", 3, 2, 0);
	// Parameter 5 is the drawing scale. At scale 2, position and translation are divided by it: 60
	// / 2 - 10 = 20, 40 / 2 - 5 = 15, and -8 / 2 = -4, so scaling about the pivot brings the
	// sprite back to its place.
	world->setObjectParameter("a", 5, 2);
	view.topLeftX = 8.0f;
	drawer->drawGame(view);
	EXPECT_EQ(2.0f, renderState().scaleX);
	EXPECT_EQ(-4.0f, renderState().x);
	EXPECT_EQ(std::vector<std::string>{"shape 20 15"}, draws());

	context->log.clear();
	world->setObjectParameter("a", 5, 0);
	drawer->drawGame(view);
	EXPECT_TRUE(draws().empty());
}

TEST_F(ObjectDrawerTest, CompositeObjectsDrawEachEntryAboutTheObjectsPosition)
{
	loadComposites("set.qx4f", {{"pair", {{"red", -10, 0}, {"green", 10, 4}}}});
	box("a", "pair", 1, 1, 0);
	ASSERT_TRUE(world->findObject("a")->isCompoSprite);
	drawer->drawGame(view);
	// Each entry adds its offset to the object's (20, 20) and subtracts its sprite's pivot 5: red
	// (20 - 10 - 5, 20 + 0 - 5), green (20 + 10 - 5, 20 + 4 - 5).
	EXPECT_EQ((std::vector<std::string>{"red 5 15", "green 25 19"}), draws());
	// The state left over is green's: its pivot 5 less its offset 10, which again points back to
	// the object's position.
	EXPECT_EQ(5.0f - 10.0f, renderState().pivotX);
}

TEST_F(ObjectDrawerTest, SetSpriteTakesACompositeOrASpriteAndSetTextureAPowerOfTwoMaterial)
{
	loadComposites("set.qx4f", {{"pair", {{"red", -10, 0}}}});
	physics::RenderObjectData& a = box("a", "red", 1, 1, 0);
	DrawFixture::run(*host, "setSprite('a', 'pair')");
	EXPECT_TRUE(a.isCompoSprite);
	EXPECT_EQ(resources->getCompoSprite("pair"), a.compoSprite.get());
	// An unknown object name is ignored, and a sprite name clears the composite flag.
	DrawFixture::run(*host, "setSprite('a', 'green') setSprite('nobody', 'green')");
	EXPECT_FALSE(a.isCompoSprite);
	EXPECT_EQ(resources->getSprite("green"), a.sprite.get());
	DrawFixture::run(*host, "setSprite('a', 'not loaded')");
	EXPECT_EQ(nullptr, a.sprite.get());

	// An unknown sheet or object leaves the texture as it was, without any error.
	DrawFixture::run(*host, "setTexture('a', 'wood') setTexture('a', 'no sheet') setTexture('nobody', 'wood')");
	EXPECT_EQ(resources->getSpriteSheet("wood")->getImage(), a.texture.get());
	// A material that is not a power of two in size is a script error that names its size and
	// leaves the texture unchanged.
	const std::string message = scriptError(*host, "setTexture('a', 'odd')");
	EXPECT_NE(std::string::npos, message.find("48 x 32")) << message;
	EXPECT_NE(std::string::npos, message.find("Call stack")) << message;
	EXPECT_EQ(resources->getSpriteSheet("wood")->getImage(), a.texture.get());
}

} // namespace
