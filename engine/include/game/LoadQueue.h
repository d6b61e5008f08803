#ifndef GAME_LOADQUEUE_H
#define GAME_LOADQUEUE_H

#include <string>
#include <vector>

namespace game
{

/**
 * Pending loads, oldest first, at most one per name. The queue only keeps
 * the entries; its owner performs them (game::Resources::loadQueued).
 */
class LoadQueue
{
public:
	/** Kinds of queued loads. */
	enum Kind
	{
		QUEUE_SPRITESHEET = 0,
		QUEUE_COMPOSPRITESET = 1,
		QUEUE_BITMAPFONT = 2,
		QUEUE_TEXTGROUPSET = 3,
		QUEUE_AUDIO = 4,
	};

	class Entry
	{
	public:
		std::string name;
		std::string path;
		int kind;
	};

	/** Appends {name, path, kind} unless an entry of that name, of any kind, is queued already. */
	void push(const std::string& name, const std::string& path, int kind);

	/** Removes the oldest entry into entry; false (entry untouched) when the queue is empty. */
	bool pop(Entry& entry);

	int size() const { return int(m_entries.size()); }
	bool empty() const { return m_entries.empty(); }

	/** The pending entries, oldest first. */
	const std::vector<Entry>& getEntries() const { return m_entries; }

private:
	std::vector<Entry> m_entries;
};

} // game

#endif // GAME_LOADQUEUE_H
