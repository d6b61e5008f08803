// Objects that outlive their context, on both builds: the dying context
// deletes their GL objects, releasing them later makes no GL call (even with
// the GL context gone), and using them raises a clear GraphicsException.
// Run under the sanitizer build, any read of the freed context fails here.

#include "GlBuild.h"

#include <gr/GraphicsException.h>
#include <gr/Image.h>
#include <gr/Primitive.h>
#include <gr/Shader.h>
#include <gr/Texture.h>
#include <gr/VertexFormat.h>
#include <math/float3.h>
#include <math/float4.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace gltest;

// A fixture that holds one dependent of each kind in its own pointers, so they can outlive the
// context. TearDown drops them and puts VBO detection back before the base fixture tears down.
template<class B>
class GlLifetimeTest : public GlTest<B>
{
protected:
	// The build's primitive class, used here for its static VBO switch.
	typedef typename B::Primitive Prim;

	lang::Ptr<gr::Texture> texture;
	lang::Ptr<gr::Texture> target;
	lang::Ptr<gr::Image> image;
	lang::Ptr<gr::Primitive> primitive;
	lang::Ptr<gr::Shader> shader;

	/** One dependent of each kind; the primitive with GL buffers (an index and a position buffer). */
	void makeDependents()
	{
		texture = this->context->createTexture(4, 4, 0, gr::SurfaceFormat::A8B8G8R8, 0);
		// As a render target, target also gets a framebuffer and a renderbuffer, and the image has
		// a texture of its own, making three textures in all.
		target = this->context->createTexture(8, 8, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_RENDERTARGET);
		image = this->context->createImage(8, 8, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);
		// Forcing VBOs on gives the primitive its two GL buffers, which the deletion count depends
		// on; the switch is static, so TearDown resets it.
		Prim::setVBOSupport(Prim::VBO_ON);
		gr::VertexFormat vf;
		vf.addPosition(gr::VertexFormat::DF_F3);
		primitive = this->context->createPrimitive(gr::Primitive::PRIM_TRIANGLES, vf, 4, 6, gr::Context::USAGE_STATIC);
		// The template name differs by build: sprite on ES 1 and 2d-sprite on ES 2.
		shader = this->context->createShader(Session::shaderDir() + (B::es == 1 ? "/sprite" : "/2d-sprite"), 0);
		image->draw(this->context.get(), 0.0f, 0.0f, 0, 0, 8, 8, 8.0f, 8.0f);
	}

	void releaseDependents()
	{
		// These are the fixture's last references; once the context is gone, dropping them must
		// make no GL call.
		texture = nullptr;
		target = nullptr;
		image = nullptr;
		primitive = nullptr;
		shader = nullptr;
	}

	void TearDown() override
	{
		releaseDependents();
		Prim::setVBOSupport(Prim::VBO_DETECT);
		GlTest<B>::TearDown();
	}
};
TYPED_TEST_SUITE(GlLifetimeTest, Builds, BuildNames);

TYPED_TEST(GlLifetimeTest, TheDyingContextDeletesTheGLObjectsOfItsDependentsAndOrphansThem)
{
	this->makeDependents();
	// The list is copied now because the context that owns it is destroyed below.
	const std::vector<gr::ContextObject*> registry = this->context->dependents();
	// The image's texture is checked as a dependent in its own right, besides the image.
	const gr::ContextObject* objects[] = {this->texture.get(), this->target.get(), this->image.get(), this->image->getTexture(),
		this->primitive.get(), this->shader.get()};
	for (const gr::ContextObject* obj : objects)
	{
		EXPECT_NE(registry.end(), std::find(registry.begin(), registry.end(), obj)) << gr::ContextObject::toString(obj->classId());
		EXPECT_EQ(this->context.get(), obj->owner());
		EXPECT_FALSE(obj->orphaned());
	}
	{
		Recorder rec(TypeParam::es);
		this->context = nullptr;
		EXPECT_EQ(3, rec.count("DeleteTextures")) << "texture, target and the image's texture";
		// The ES 1 build calls the OES-suffixed framebuffer functions.
		const std::string oes = TypeParam::es == 1 ? "OES" : "";
		EXPECT_EQ(1, rec.count("DeleteFramebuffers" + oes));
		EXPECT_EQ(1, rec.count("DeleteRenderbuffers" + oes));
		EXPECT_EQ(2, rec.count("DeleteBuffers")) << "the primitive's index and position buffers";
	}
	EXPECT_EQ(0u, glError(TypeParam::es));
	for (const gr::ContextObject* obj : objects)
	{
		EXPECT_TRUE(obj->orphaned()) << gr::ContextObject::toString(obj->classId());
		EXPECT_EQ(nullptr, obj->owner()) << gr::ContextObject::toString(obj->classId());
	}
	// After orphaning, the texture name and the framebuffer read 0, so a later release has nothing
	// left to delete.
	EXPECT_EQ(0u, static_cast<typename TypeParam::Texture*>(this->texture.get())->textureName());
	EXPECT_EQ(0u, static_cast<typename TypeParam::Texture*>(this->target.get())->frameBuffer());
}

TYPED_TEST(GlLifetimeTest, DependentsReleasedAfterTheirContextAndGLContextMakeNoGLCall)
{
	this->makeDependents();
	this->context = nullptr;
	// The GL context goes as well, so any GL call made during release would have no current
	// context.
	this->session.reset();
	Recorder rec(TypeParam::es);
	this->releaseDependents();
	// On failure, the first recorded call is printed.
	EXPECT_EQ(0, rec.total()) << (rec.calls().empty() ? std::string() : rec.calls()[0]);
}

TYPED_TEST(GlLifetimeTest, UsingADependentAfterItsContextRaisesAClearError)
{
	this->makeDependents();
	this->context = nullptr;

	// The buffer fits the largest upload: 8 x 8 pixels at four bytes each is 256 bytes.
	const std::vector<uint8_t> pixels(8 * 8 * 4, 0xFF);
	const math::float3 corners[4] = {math::float3(0, 0, 0), math::float3(8, 0, 0), math::float3(0, 8, 0), math::float3(8, 8, 0)};
	const math::float2 uv[4] = {math::float2(0, 0), math::float2(1, 0), math::float2(0, 1), math::float2(1, 1)};
	struct Case
	{
		const char* what;
		std::function<void()> use;
		const char* message;
	};
	// Each use that would reach GL must throw with the message for its own class. The image cases
	// pass a null context, so the error must come before any context is touched.
	const Case cases[] = {
		{"texture blt", [&] { this->texture->blt(0, 0, pixels.data(), 16, 0, 4, 4, gr::SurfaceFormat::A8B8G8R8); },
			"Texture used after its context was destroyed"},
		{"texture lock", [&] { this->texture->lock(gr::ContextObject::LOCK_READ); }, "Texture used after its context was destroyed"},
		{"image draw", [&] { this->image->draw(nullptr, 0.0f, 0.0f, 0, 0, 8, 8, 8.0f, 8.0f); },
			"Image used after its context was destroyed"},
		{"image draw with uv", [&] { this->image->draw(nullptr, 0.0f, 0.0f, 8.0f, 8.0f, uv); },
			"Image used after its context was destroyed"},
		{"image draw of corners", [&] { this->image->draw(nullptr, corners, uv, nullptr); },
			"Image used after its context was destroyed"},
		{"image blt", [&] { this->image->blt(0, 0, pixels.data(), 32, 0, 8, 8, gr::SurfaceFormat::A8B8G8R8); },
			"Image used after its context was destroyed"},
		{"primitive render", [&] { this->primitive->render(); }, "Primitive used after its context was destroyed"},
		{"primitive lock", [&] { this->primitive->lock(gr::ContextObject::LOCK_WRITE); },
			"Primitive used after its context was destroyed"},
		{"shader begin", [&] { this->shader->begin(); }, "Shader used after its context was destroyed"},
		{"shader pass", [&] { this->shader->beginPass(0); }, "Shader used after its context was destroyed"},
		{"shader clone", [&] { this->shader->clone(); }, "Shader used after its context was destroyed"},
	};
	for (const Case& c : cases)
	{
		try
		{
			c.use();
			ADD_FAILURE() << c.what << ": no exception";
		}
		catch (const gr::GraphicsException& e)
		{
			EXPECT_STREQ(c.message, e.what()) << c.what;
		}
	}
	// An unlock ends a lock begun before the context died without a word.
	this->primitive->unlock();
	// What the objects know of themselves still answers.
	EXPECT_EQ(4, this->texture->width());
	EXPECT_EQ(8, this->image->height());
	EXPECT_EQ(gr::SurfaceFormat::A8B8G8R8, this->image->format().type());
	EXPECT_EQ(4, this->primitive->vertices());

	// Nor does a new context take them.
	this->recreate(Session::WIDTH, Session::HEIGHT);
	// A new context will not take orphans: setting the target throws and leaves no target bound,
	// capture throws, and the failed draw leaves the batcher empty.
	EXPECT_THROW(this->context->setRenderTarget(this->target.get()), gr::GraphicsException);
	EXPECT_EQ(nullptr, this->gl()->renderTarget());
	EXPECT_THROW(this->context->capture(this->image.get()), gr::GraphicsException);
	EXPECT_THROW(this->image->draw(this->context.get(), 0.0f, 0.0f, 0, 0, 8, 8, 8.0f, 8.0f), gr::GraphicsException);
	EXPECT_EQ(0, this->batcher()->pendingVertices());
}

TYPED_TEST(GlLifetimeTest, ARenderTargetIsHeldWhileBound)
{
	lang::Ptr<gr::Texture> bound = this->context->createTexture(8, 8, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_RENDERTARGET);
	this->context->setRenderTarget(bound.get());
	// The last outside reference is dropped while the target is bound; the context keeps it alive,
	// so the same pointer is still reported.
	gr::Texture* raw = bound.get();
	bound = nullptr;
	ASSERT_EQ(raw, this->gl()->renderTarget());
	Recorder rec(TypeParam::es);
	this->context->setViewport(gr::Rect(0, 0, 4, 4));
	// The box is flipped against the target's height: y = 8 - (0 + 4) = 4.
	EXPECT_EQ(std::vector<std::string>{"Viewport(0,4,4,4)"}, rec.calls("Viewport")) << "the target's height, 8, flips the box";
	rec.clear();
	// Unbinding releases the context's hold, and the texture is deleted at once.
	this->context->setRenderTarget(nullptr);
	EXPECT_EQ(1, rec.count("DeleteTextures")) << "released with the binding";
}
