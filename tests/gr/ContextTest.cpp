#include "FakeContext.h"

#include <gr/Context.h>
#include <gr/Rect.h>
#include <gr/Shader.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace gr;
using gr::test::FakeContext;

TEST(Rect, ConstructorsAndComparison)
{
	const Rect r(5, 7);
	EXPECT_EQ(0, r.left);
	EXPECT_EQ(0, r.top);
	EXPECT_EQ(5, r.right);
	EXPECT_EQ(7, r.bottom);

	const Rect base(1, 2, 3, 4);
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
	LockType m_type = LOCK_READ;

private:
	int* m_locks;
	int* m_unlocks;
	int* m_alive;
};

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
	lang::Ptr<FakeContext> ctx = new FakeContext;
	{
		Context::RenderScene scene(ctx.get());
	}
	EXPECT_EQ(1, ctx->references());
	EXPECT_EQ((std::vector<std::string>{"beginScene", "endScene"}), ctx->log.calls);
}

TEST(Context, StatisticsResetZeroesAllElevenCounters)
{
	Context::Statistics s;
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
	EXPECT_EQ(9, int(Shader::PARAM_TIME));
	EXPECT_EQ(25, int(Shader::PARAM_LIGHTC7));
	EXPECT_STREQ("", Shader::toString(Shader::ParamType(26)));
}

TEST(RenderState2D, IdentityDefaults)
{
	const RenderState2D s;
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
	ASSERT_EQ(0, std::system(("mkdir -p '" + root + "'").c_str()));
	const unsigned char bmp[] = {
		'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
		40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0,
		0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
		0x30, 0x20, 0x10, 0xFF, 0x00, 0x00, 0, 0};
	std::ofstream(root + "/pic.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof(bmp));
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

	EXPECT_THROW(ctx->createImagefromBundle("missing.bmp"), io::IOException);
}
