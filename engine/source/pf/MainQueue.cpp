/*
 * Queues tasks from any thread and runs them, in post order, on whichever thread calls poll. Each
 * task carries an owner pointer, which cancel and pending use to select it. All calls share one
 * mutex-guarded deque and counter, and tasks run outside the lock, so a task may post or cancel.
 */
#include <pf/MainQueue.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

namespace pf
{

namespace
{

struct Entry
{
	uint64_t number;
	const void* owner;
	MainQueue::Task task;
};

struct Queue
{
	std::mutex mutex;
	std::deque<Entry> entries;
	// Numbers the entries in post order; poll compares against this number to leave out entries
	// posted while it runs.
	uint64_t next = 0;
};

Queue& queue()
{
	// Never destroyed: services may post or cancel while static objects go away.
	static Queue* q = new Queue;
	return *q;
}

} // namespace

void MainQueue::post(const void* owner, Task task)
{
	// An empty task is dropped, so poll never calls an empty function.
	if (!task)
		return;
	Queue& q = queue();
	std::lock_guard<std::mutex> lock(q.mutex);
	q.entries.push_back(Entry{q.next++, owner, std::move(task)});
}

int MainQueue::poll()
{
	Queue& q = queue();
	uint64_t end;
	{
		std::lock_guard<std::mutex> lock(q.mutex);
		// Entries posted from now on wait for the next poll, including those posted by the tasks
		// run here, so a task that reposts itself cannot keep this loop going.
		end = q.next;
	}
	int count = 0;
	for (;;)
	{
		Task task;
		{
			std::lock_guard<std::mutex> lock(q.mutex);
			if (q.entries.empty() || q.entries.front().number >= end)
				break;
			task = std::move(q.entries.front().task);
			q.entries.pop_front();
		}
		++count;
		// Runs without the lock held; if it calls cancel, entries not yet reached can disappear
		// before the loop gets to them.
		task();
	}
	return count;
}

void MainQueue::cancel(const void* owner)
{
	Queue& q = queue();
	std::deque<Entry> dropped;
	{
		std::lock_guard<std::mutex> lock(q.mutex);
		for (auto it = q.entries.begin(); it != q.entries.end();)
		{
			if (it->owner == owner)
			{
				dropped.push_back(std::move(*it));
				it = q.entries.erase(it);
			}
			else
				++it;
		}
	}
	// The dropped tasks (and what they captured) are destroyed outside the lock.
}

size_t MainQueue::pending()
{
	Queue& q = queue();
	std::lock_guard<std::mutex> lock(q.mutex);
	return q.entries.size();
}

size_t MainQueue::pending(const void* owner)
{
	Queue& q = queue();
	std::lock_guard<std::mutex> lock(q.mutex);
	size_t n = 0;
	for (const Entry& e : q.entries)
		n += e.owner == owner;
	return n;
}

} // pf
