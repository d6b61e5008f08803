/*
 * Exercises the gr context layer against a FakeContext whose log records the calls that reach it.
 * Each test builds a context and the objects it hands out with lang::Ptr, drops references in a
 * chosen order, and checks reference counts, the context's list of dependents, orphaning and the
 * log. The helper types count locks, unlocks, lifetimes and farewells through ints the test owns,
 * so the counts outlive the objects. The remaining tests check plain value types (Rect,
 * statistics, shader parameter names, RenderState2D defaults) and decoding an image from a bundle
 * folder.
 */
#include "FakeContext.h"

#include <gr/Context.h>
#include <gr/GraphicsException.h>
#include <gr/Rect.h>
#include <gr/Shader.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace gr;
using gr::test::FakeContext;

TEST(Rect, ConstructorsAndComparison)
{
	// With two arguments the rectangle starts at the origin, so the arguments become right and
	// bottom: 5 and 7.
	const Rect r(5, 7);
	EXPECT_EQ(0, r.left);
	EXPECT_EQ(0, r.top);
	EXPECT_EQ(5, r.right);
	EXPECT_EQ(7, r.bottom);

	const Rect base(1, 2, 3, 4);
	// Moving any one of the four edges must make the rectangles differ, which proves that all four
	// edges take part in the comparison.
	for (int edge = 0; edge < 4; ++edge)
	{
		Rect other = base;
		switch (edge)
		{
		case 0: other.setLeft(9); break;
		case 1: other.setTop(9); break;
		case 2: other.setRight(9); break;
		default: other.setBottom(9); break;
		}
		EXPECT_TRUE(other != base) << "edge " << edge;
	}
	EXPECT_FALSE(Rect(1, 2, 3, 4) != base);
}

namespace
{

// Counts locks, unlocks and its own lifetime into ints the caller owns: the constructor raises
// alive and the destructor lowers it, so alive is 0 exactly when every instance has been deleted.
class CountingObject : public ContextObject
{
public:
	CountingObject(int* locks, int* unlocks, int* alive) :
		ContextObject(CLASS_TEXTURE),
		m_locks(locks),
		m_unlocks(unlocks),
		m_alive(alive)
	{
		++*m_alive;
	}
	~CountingObject() override { --*m_alive; }
	void lock(LockType type) override
	{
		++*m_locks;
		m_type = type;
	}
	void unlock() override { ++*m_unlocks; }
	// Starts as LOCK_READ so that finding LOCK_WRITE here proves the guard passed its own lock
	// type through.
	LockType m_type = LOCK_READ;

private:
	int* m_locks;
	int* m_unlocks;
	int* m_alive;
};

/** A dependent that may hold another and counts its context's farewell and its own end. */
class Watcher : public ContextObject
{
public:
	// Registers with its owner context; the farewell drops held, which can destroy another
	// dependent while the context is still telling the rest.
	Watcher(Context* owner, int* farewells, int* deaths) :
		ContextObject(CLASS_IMAGE, owner),
		m_farewells(farewells),
		m_deaths(deaths)
	{}
	~Watcher() override { ++*m_deaths; }

	lang::Ptr<ContextObject> held;

protected:
	void contextDestroyed() noexcept override
	{
		++*m_farewells;
		held = nullptr;
	}

private:
	int* m_farewells;
	int* m_deaths;
};

// Sets the flag from its destructor, so a test can see the moment the last reference to the
// context goes.
class DyingContext : public FakeContext
{
public:
	explicit DyingContext(bool* dead) :
		m_dead(dead)
	{}
	~DyingContext() override { *m_dead = true; }

private:
	bool* m_dead;
};

} // namespace

TEST(ContextObject, LockLocksOnceAndKeepsTheObjectAlive)
{
	int locks = 0, unlocks = 0, alive = 0;
	// A raw pointer takes no reference, so the guard's reference is the only one and the object is
	// deleted when the guard ends.
	CountingObject* obj = new CountingObject(&locks, &unlocks, &alive);
	{
		ContextObject::Lock lock(obj, ContextObject::LOCK_WRITE);
		EXPECT_EQ(1, locks);
		EXPECT_EQ(0, unlocks);
		EXPECT_EQ(ContextObject::LOCK_WRITE, obj->m_type);
		EXPECT_EQ(1, obj->references());
	}
	// the guard held the only reference: the object went with it, after unlock
	EXPECT_EQ(1, unlocks);
	EXPECT_EQ(0, alive);
}

TEST(ContextObject, BaseAnswersReadWrite)
{
	int a = 0, b = 0, c = 0;
	lang::Ptr<CountingObject> obj = new CountingObject(&a, &b, &c);
	EXPECT_EQ(ContextObject::LOCK_READWRITE, obj->locked());
	EXPECT_EQ(ContextObject::CLASS_TEXTURE, obj->classId());
}

TEST(Context, RenderSceneBeginsAndEndsAndReleasesTheLastReference)
{
	bool dead = false;
	// Held only by a raw pointer, so the scene's reference is the context's last and the context
	// dies when the scene ends.
	DyingContext* ctx = new DyingContext(&dead);
	{
		Context::RenderScene scene(ctx);
		ASSERT_EQ(1u, ctx->log.calls.size());
		EXPECT_EQ("beginScene", ctx->log.calls[0]);
		EXPECT_FALSE(dead);
	}
	EXPECT_TRUE(dead);
}

TEST(Context, RenderSceneLeavesAContextThatOthersHold)
{
	// The Ptr keeps a reference of its own, so the scene only begins and ends and the count drops
	// back to 1.
	lang::Ptr<FakeContext> ctx = new FakeContext;
	{
		Context::RenderScene scene(ctx.get());
	}
	EXPECT_EQ(1, ctx->references());
	EXPECT_EQ((std::vector<std::string>{"beginScene", "endScene"}), ctx->log.calls);
}

TEST(Context, RegistryListsTheLivingDependentsOldestFirst)
{
	lang::Ptr<FakeContext> ctx = new FakeContext;
	lang::Ptr<Texture> texture = ctx->createTexture(2, 2, 0, SurfaceFormat::A8R8G8B8, 0);
	lang::Ptr<Shader> shader = ctx->createShader("s", 0);
	lang::Ptr<Image> image = ctx->createImage(2, 2, 0, SurfaceFormat::A8R8G8B8, Context::USAGE_STATIC);
	lang::Ptr<Shader> clone = shader->clone();
	EXPECT_EQ(1, texture->references()) << "handed out with the caller's reference only";
	EXPECT_EQ(1, clone->references());
	EXPECT_EQ(ctx.get(), clone->owner());
	// Dependents are listed in creation order; the image's own texture comes right after the
	// image, and a clone is registered under the shader's context.
	EXPECT_EQ((std::vector<ContextObject*>{texture.get(), shader.get(), image.get(), image->getTexture(), clone.get()}),
		ctx->dependents());

	// Releasing the shader and the image removes them, and the image's texture with them, from the
	// list.
	shader = nullptr;
	image = nullptr;
	EXPECT_EQ((std::vector<ContextObject*>{texture.get(), clone.get()}), ctx->dependents());

	// An object made without a context is nobody's dependent.
	lang::Ptr<Texture> loose = new gr::test::FakeTexture(&ctx->log, 1, 1, SurfaceFormat::A8R8G8B8);
	// An object without an owner is not orphaned by a context's end and checkContext keeps
	// passing; a registered texture is orphaned.
	EXPECT_EQ(nullptr, loose->owner());
	EXPECT_EQ(2u, ctx->dependents().size());
	ctx = nullptr;
	EXPECT_FALSE(loose->orphaned());
	EXPECT_NO_THROW(loose->checkContext());
	EXPECT_TRUE(texture->orphaned());
}

TEST(Context, ADyingContextOrphansWhatOutlivesIt)
{
	lang::Ptr<FakeContext> ctx = new FakeContext;
	lang::Ptr<Image> image = ctx->createImage(4, 2, 0, SurfaceFormat::A8R8G8B8, Context::USAGE_STATIC);
	lang::Ptr<Primitive> primitive = ctx->createPrimitive(Primitive::PRIM_TRIANGLES, VertexFormat().addPosition(VertexFormat::DF_F3), 3, 0,
		Context::USAGE_STATIC);
	// The dependents do not keep the context alive, so dropping this one reference destroys it and
	// orphans all three objects.
	ctx = nullptr;
	for (const ContextObject* obj : {static_cast<ContextObject*>(image.get()), static_cast<ContextObject*>(image->getTexture()),
			 static_cast<ContextObject*>(primitive.get())})
	{
		EXPECT_TRUE(obj->orphaned());
		EXPECT_EQ(nullptr, obj->owner());
	}
	// checkContext on an orphan throws a GraphicsException whose message names the class, here
	// Image.
	try
	{
		image->checkContext();
		ADD_FAILURE() << "no exception";
	}
	catch (const GraphicsException& e)
	{
		EXPECT_STREQ("Image used after its context was destroyed", e.what());
	}
	EXPECT_THROW(primitive->checkContext(), GraphicsException);
	// The test doubles record into the context's log, which is gone: they stay quiet.
	image->draw(nullptr, 0.0f, 0.0f, 0, 0, 4, 2, 4.0f, 2.0f);
	primitive->render();
	// The size stays readable after orphaning, since it is kept in the image itself.
	EXPECT_EQ(4, image->width());
}

TEST(Context, DependentsThatReleaseOthersWhileTheContextDiesLeaveTheRegistrySound)
{
	int farewells[4] = {0, 0, 0, 0};
	int deaths[4] = {0, 0, 0, 0};
	lang::Ptr<FakeContext> ctx = new FakeContext;
	// Oldest first: 0 kept by the test; 1 held only by 2 (newer, released first); 3 held only by 0 (older, released later).
	lang::Ptr<Watcher> w0 = new Watcher(ctx.get(), &farewells[0], &deaths[0]);
	lang::Ptr<Watcher> w1 = new Watcher(ctx.get(), &farewells[1], &deaths[1]);
	lang::Ptr<Watcher> w2 = new Watcher(ctx.get(), &farewells[2], &deaths[2]);
	lang::Ptr<Watcher> w3 = new Watcher(ctx.get(), &farewells[3], &deaths[3]);
	w2->held = w1;
	w0->held = w3;
	w1 = nullptr;
	w3 = nullptr;
	ASSERT_EQ(4u, ctx->dependents().size());

	// The expected counts fit only if dependents are told newest first: 3 hears first and holds
	// nothing, 2 then drops 1 so 1 dies unheard, and 0 hears last and drops 3. The list must stay
	// usable while entries vanish during this walk.
	ctx = nullptr;
	EXPECT_EQ(1, farewells[0]);
	EXPECT_EQ(0, farewells[1]) << "gone with 2 before its turn";
	EXPECT_EQ(1, farewells[2]);
	EXPECT_EQ(1, farewells[3]) << "newer than its holder: told first, released after";
	EXPECT_EQ((std::vector<int>{0, 1, 0, 1}), std::vector<int>(deaths, deaths + 4));
	EXPECT_TRUE(w0->orphaned());
	EXPECT_TRUE(w2->orphaned());
}

TEST(Context, StatisticsResetZeroesAllElevenCounters)
{
	Context::Statistics s;
	// The counters can also be reached by index: with every slot set to 100 plus its index,
	// textureBytes reads 107 and images 110.
	for (int i = 0; i < Context::Statistics::COUNTER_COUNT; ++i)
		s[i] = 100 + i;
	EXPECT_EQ(107, s.textureBytes);
	EXPECT_EQ(110, s.images);
	s.reset();
	for (int i = 0; i < Context::Statistics::COUNTER_COUNT; ++i)
		EXPECT_EQ(0, s[i]) << i;
}

TEST(Context, BaseDefaultsAndEmptyOperations)
{
	lang::Ptr<FakeContext> ctx = new FakeContext;
	// The base context has shadowing off and a batcher ready, and its hibernate, resume and
	// cached-state calls reach nothing that the fake logs.
	EXPECT_FALSE(ctx->isTextureShadowingEnabled());
	ASSERT_NE(nullptr, ctx->renderBatcher());
	ctx->hibernateContext();
	ctx->resumeContext();
	ctx->saveCachedState("a");
	ctx->restoreCachedState("a");
	ctx->resetCachedState();
	EXPECT_TRUE(ctx->log.calls.empty());
}

TEST(Shader, ParameterNames)
{
	const struct
	{
		Shader::ParamType p;
		const char* name;
	} cases[] = {
		{Shader::PARAM_NONE, "NONE"},
		{Shader::PARAM_WORLDTM, "WORLDTM"},
		{Shader::PARAM_VIEWTM, "VIEWTM"},
		{Shader::PARAM_PROJTM, "PROJTM"},
		{Shader::PARAM_TIME, "TIME"},
		{Shader::PARAM_LIGHTP0, "LIGHTP0"},
		{Shader::PARAM_LIGHTP7, "LIGHTP7"},
		{Shader::PARAM_LIGHTC0, "LIGHTC0"},
		{Shader::PARAM_LIGHTC7, "LIGHTC7"},
	};
	for (const auto& c : cases)
		EXPECT_STREQ(c.name, Shader::toString(c.p));
	// The ParamType values are fixed numbers: TIME is 9 and LIGHTC7 is 25, and one past the last,
	// 26, gets an empty name rather than a failure.
	EXPECT_EQ(9, int(Shader::PARAM_TIME));
	EXPECT_EQ(25, int(Shader::PARAM_LIGHTC7));
	EXPECT_STREQ("", Shader::toString(Shader::ParamType(26)));
}

TEST(RenderState2D, IdentityDefaults)
{
	const RenderState2D s;
	// The default clip rectangle spans -32000 to 32000 on both axes, and the matrices, scales and
	// factors start at identity and 1.
	EXPECT_FALSE(s.clipRect != Rect(-32000, -32000, 32000, 32000));
	EXPECT_EQ(1.0f, s.m00);
	EXPECT_EQ(0.0f, s.m01);
	EXPECT_EQ(0.0f, s.m10);
	EXPECT_EQ(1.0f, s.m11);
	EXPECT_EQ(1.0f, s.scaleX);
	EXPECT_EQ(1.0f, s.alphaFactor);
	EXPECT_EQ(1.0f, s.colorSaturation);
	EXPECT_TRUE(s.transform == math::float4x4(1.0f));
	EXPECT_EQ(1, s.reservedInt0);
	EXPECT_EQ(5, s.reservedInt1);
}

#include <io/IOException.h>
#include <io/detail/detail.h>
#include <fstream>

TEST(Context, CreateImageFromBundleDecodesTheFile)
{
	// a 2x1 24-bit BMP in a bundle folder of our own
	const std::string root = std::string(FLINDOR_BINARY_DIR) + "/tests/gr-bundle";
	// The folder is made through the shell, and the test stops there if that fails.
	ASSERT_EQ(0, std::system(("mkdir -p '" + root + "'").c_str()));
	const unsigned char bmp[] = {
		'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
		40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0,
		0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
		0x30, 0x20, 0x10, 0xFF, 0x00, 0x00, 0, 0};
	std::ofstream(root + "/pic.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof(bmp));
	// Must come before the load: the path passed to createImagefromBundle is looked up under this
	// folder.
	io::detail::setBundlePath(root);

	lang::Ptr<FakeContext> ctx = new FakeContext;
	lang::Ptr<Image> image = ctx->createImagefromBundle("/pic.bmp");
	ASSERT_TRUE(image);
	EXPECT_EQ(1, image->references()) << "handed out without a reference of the context's";
	EXPECT_EQ(2, image->width());
	EXPECT_EQ(1, image->height());
	void* data;
	int pitch;
	image->getData(&data, &pitch);
	const uint8_t* px = static_cast<const uint8_t*>(data); // R8G8B8: bytes B, G, R
	EXPECT_EQ(0x30, px[0]);
	EXPECT_EQ(0x10, px[2]);
	EXPECT_EQ(0xFF, px[3]);

	// A missing file throws an IOException rather than returning a null image.
	EXPECT_THROW(ctx->createImagefromBundle("missing.bmp"), io::IOException);
}
