#include <audio/ReleaseQueue.h>
#include <utility>

namespace audio
{

namespace
{

/** Room kept for references, so that handing one over seldom allocates on the feeder thread. */
const size_t INITIAL_ROOM = 32;

} // namespace

ReleaseQueue::ReleaseQueue() :
	m_pending(0)
{
	m_objects.reserve(INITIAL_ROOM);
}

ReleaseQueue::~ReleaseQueue()
{
	releaseAll();
}

void ReleaseQueue::push(lang::Ptr<lang::Object>& object)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_objects.push_back(std::move(object));
	m_pending.store(int(m_objects.size()));
}

int ReleaseQueue::releaseAll()
{
	if (m_pending.load() == 0)
		return 0;
	std::vector<lang::Ptr<lang::Object>> objects;
	objects.reserve(INITIAL_ROOM);
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		objects.swap(m_objects);
		m_pending.store(0);
	}
	const int count = int(objects.size());
	objects.clear(); // the releases, outside the lock
	return count;
}

} // audio
