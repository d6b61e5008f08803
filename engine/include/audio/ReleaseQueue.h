#ifndef AUDIO_RELEASEQUEUE_H
#define AUDIO_RELEASEQUEUE_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <atomic>
#include <mutex>
#include <vector>

namespace audio
{

/**
 * References that the feeder thread lets go of, kept until the main thread
 * releases them. So no clip, cursor or decoder dies on the feeder thread: a
 * clip's destruction closes its file and frees its decoders, which belongs to
 * the thread that loads and unloads sounds and must not hold up the sound.
 *
 * Any thread hands references over; the main thread releases them. The
 * queue's mutex is the last lock taken anywhere, and no reference is
 * released while it is held.
 */
class ReleaseQueue
{
public:
	ReleaseQueue();
	/** Releases what is still queued (on the thread destroying the queue's owner). */
	~ReleaseQueue();

	/** Takes over p's reference; p is left empty. */
	template<class T>
	void defer(lang::Ptr<T>& p)
	{
		if (!p)
			return;
		lang::Ptr<lang::Object> object(p.get());
		p = nullptr; // never the last reference: object holds one
		push(object);
	}

	/** Releases every reference handed over so far (main thread). Returns how many it released. */
	int releaseAll();

	/** References waiting to be released. */
	int pending() const { return m_pending.load(); }

private:
	std::mutex m_mutex;
	std::vector<lang::Ptr<lang::Object>> m_objects;
	std::atomic<int> m_pending;

	void push(lang::Ptr<lang::Object>& object);

	ReleaseQueue(const ReleaseQueue&) = delete;
	ReleaseQueue& operator=(const ReleaseQueue&) = delete;
};

} // audio

#endif // AUDIO_RELEASEQUEUE_H
