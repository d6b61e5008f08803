#ifndef TESTS_GL_SUPPORT_GLBUILD_H
#define TESTS_GL_SUPPORT_GLBUILD_H

// The two builds of the GL back-end as types, for typed tests that run the
// same case on OpenGL ES 1.1 and 2.0.

#include "GlTestSupport.h"

#include <gr/RenderBatcher.h>
#include <gr/RenderState2D.h>
#include <gr/gl/gles1.h>
#include <gr/gl/gles2.h>
#include <lang/Ptr.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace gltest
{

/** Counts the present callbacks. */
inline int& presents()
{
	static int n = 0;
	return n;
}

/** The present callback of the tests' contexts: counts into the int its user pointer names (presents()). */
inline void countPresent(void* user)
{
	++*static_cast<int*>(user);
}

template<int ES>
struct Build;

template<>
struct Build<1>
{
	static constexpr int es = 1;
	typedef gr::gles1::GL_Context Context;
	typedef gr::gles1::GL_State State;
	typedef gr::gles1::GL_Texture Texture;
	typedef gr::gles1::GL_Image Image;
	typedef gr::gles1::GL_Primitive Primitive;
	typedef gr::gles1::GL_Functions Functions;
	static Functions& table() { return gr::gles1::gl; }
	static lang::Ptr<gr::Context> create(int w, int h, gr::Context::OrientationType o = gr::Context::ORIENTATION_PORTRAIT)
	{
		return gr::gles1::GL_createContext(w, h, o, countPresent, &presents(), Session::getProcAddress);
	}
};

template<>
struct Build<2>
{
	static constexpr int es = 2;
	typedef gr::gles2::GL_Context Context;
	typedef gr::gles2::GL_State State;
	typedef gr::gles2::GL_Texture Texture;
	typedef gr::gles2::GL_Image Image;
	typedef gr::gles2::GL_Primitive Primitive;
	typedef gr::gles2::GL_Functions Functions;
	static Functions& table() { return gr::gles2::gl; }
	static lang::Ptr<gr::Context> create(int w, int h, gr::Context::OrientationType o = gr::Context::ORIENTATION_PORTRAIT)
	{
		return gr::gles2::GL_createContext(w, h, o, countPresent, &presents(), Session::getProcAddress);
	}
};

typedef ::testing::Types<Build<1>, Build<2>> Builds;

struct BuildNames
{
	template<class B>
	static std::string GetName(int)
	{
		return B::es == 1 ? "ES1" : "ES2";
	}
};

/**
 * A fresh GL context of the build and a gr context of the session's size on
 * it, with the bundle root "/" and the project's shader folder.
 */
template<class B>
class GlTest : public ::testing::Test
{
protected:
	typedef typename B::Context Ctx;

	std::unique_ptr<Session> session;
	lang::Ptr<gr::Context> context;

	void SetUp() override
	{
		session.reset(new Session(B::es));
		if (!session->error().empty())
			GTEST_FAIL() << "no GL context: " << session->error();
		Session::useRootAsBundle();
		context = B::create(Session::WIDTH, Session::HEIGHT);
		context->setShaderPath(Session::shaderDir());
	}

	void TearDown() override
	{
		context = nullptr;
		session.reset();
	}

	Ctx* gl() const { return static_cast<Ctx*>(context.get()); }
	gr::RenderBatcher* batcher() const { return context->renderBatcher(); }
	typename B::State& mirror() const { return B::State::sm_current; }

	/** Replaces the context by one of another size. */
	void recreate(int w, int h, gr::Context::OrientationType o = gr::Context::ORIENTATION_PORTRAIT)
	{
		context = nullptr;
		context = B::create(w, h, o);
		context->setShaderPath(Session::shaderDir());
	}
};

} // gltest

#endif
