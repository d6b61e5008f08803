#include <gr/Context.h>
#include <gr/Image.h>
#include <gr/RenderBatcher.h>
#include <io/BundleInputStream.h>

namespace gr
{

void Context::Statistics::reset()
{
	for (int i = 0; i < COUNTER_COUNT; ++i)
		(*this)[i] = 0;
}

int32_t& Context::Statistics::operator[](int i)
{
	int32_t* counters[COUNTER_COUNT] = {&reserved0, &reserved1, &vertices, &primitives, &drawCalls,
		&batchedSprites, &spriteBatches, &textureBytes, &textures, &imageBytes, &images};
	return *counters[(i >= 0 && i < COUNTER_COUNT) ? i : 0];
}

int32_t Context::Statistics::operator[](int i) const
{
	return const_cast<Statistics&>(*this)[i];
}

Context::RenderScene::RenderScene(Context* context) :
	m_context(context)
{
	m_context->beginScene();
}

Context::RenderScene::~RenderScene()
{
	m_context->endScene();
}

Context::Context() :
	m_textureShadowing(false)
{
	m_batcher = new RenderBatcher(this);
}

Context::~Context()
{
	m_batcher = nullptr;
}

void Context::hibernateContext()
{
}

void Context::resumeContext()
{
}

void Context::saveCachedState(const std::string&)
{
}

void Context::restoreCachedState(const std::string&)
{
}

void Context::resetCachedState()
{
}

Image* Context::createImagefromBundle(const std::string& name)
{
	lang::Ptr<io::BundleInputStream> in = new io::BundleInputStream(name);
	return createImage(*in, name);
}

} // gr
