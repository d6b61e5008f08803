/*
 * Keeps named load requests first in, first out: pushing a name already waiting does nothing, and
 * pop returns false when the queue is empty.
 */
#include <game/LoadQueue.h>

namespace game
{

void LoadQueue::push(const std::string& name, const std::string& path, int kind)
{
	for (const Entry& e : m_entries)
	{
		if (e.name == name)
			return;
	}
	m_entries.push_back(Entry{name, path, kind});
}

bool LoadQueue::pop(Entry& entry)
{
	if (m_entries.empty())
		return false;
	entry = m_entries.front();
	m_entries.erase(m_entries.begin());
	return true;
}

} // game
