/*
 * Implements the base graphics context. Its Statistics counters can be reached by index, and
 * RenderScene calls beginScene when made and endScene when destroyed. Dependent ContextObjects are
 * kept in a doubly linked list headed by the newest. On destruction the batcher is dropped first;
 * then every dependent is unlinked, told the context is gone, and left with no owner and marked
 * orphaned. The placement, hibernation and cached-state hooks do nothing at this level.
 */
#include <gr/Context.h>
#include <gr/ContextObject.h>
#include <gr/Image.h>
#include <gr/RenderBatcher.h>
#include <io/BundleInputStream.h>

namespace gr
{

void Context::Statistics::reset()
{
	// Each counter is cleared through the indexed operator, so every counter in its table is
	// reset.
	for (int i = 0; i < COUNTER_COUNT; ++i)
		(*this)[i] = 0;
}

int32_t& Context::Statistics::operator[](int i)
{
	int32_t* counters[COUNTER_COUNT] = {&reserved0, &reserved1, &vertices, &primitives, &drawCalls,
		&batchedSprites, &spriteBatches, &textureBytes, &textures, &imageBytes, &images};
	// Example: index 4 is drawCalls; an index outside 0 to COUNTER_COUNT - 1, such as -1, falls
	// back to reserved0.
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
	m_textureShadowing(false),
	m_newestDependent(nullptr)
{
	m_batcher = new RenderBatcher(this);
}

Context::~Context()
{
	m_batcher = nullptr;
	releaseDependents();
}

void Context::link(ContextObject* obj) noexcept
{
	// A newly linked object becomes the head; its m_older points to the previous newest object.
	obj->m_newer = nullptr;
	obj->m_older = m_newestDependent;
	if (m_newestDependent)
		m_newestDependent->m_newer = obj;
	m_newestDependent = obj;
}

void Context::unlink(ContextObject* obj) noexcept
{
	// Works for an object anywhere in the list; the head moves only when obj has no newer
	// neighbour and is the head.
	if (obj->m_newer)
		obj->m_newer->m_older = obj->m_older;
	else if (m_newestDependent == obj)
		m_newestDependent = obj->m_older;
	if (obj->m_older)
		obj->m_older->m_newer = obj->m_newer;
	obj->m_newer = nullptr;
	obj->m_older = nullptr;
}

void Context::releaseDependents() noexcept
{
	// Freeing one dependent may release others (an image its texture): they
	// unlink themselves, so the registry is read afresh after each one.
	while (ContextObject* obj = m_newestDependent)
	{
		unlink(obj);
		obj->contextDestroyed();
		obj->m_owner = nullptr;
		obj->m_orphaned = true;
	}
}

std::vector<ContextObject*> Context::dependents() const
{
	std::vector<ContextObject*> out;
	for (ContextObject* obj = m_newestDependent; obj; obj = obj->m_older)
		out.push_back(obj);
	// The list is walked newest to oldest and then reversed, so the result is in link order,
	// oldest first.
	return std::vector<ContextObject*>(out.rbegin(), out.rend());
}

void Context::setBackBufferPlacement(int, int, const Rect&)
{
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

lang::Ptr<Image> Context::createImagefromBundle(const std::string& name)
{
	lang::Ptr<io::BundleInputStream> in = new io::BundleInputStream(name);
	// The bundle name is passed on with the stream, so createImage receives the name along with
	// the data.
	return createImage(*in, name);
}

} // gr
