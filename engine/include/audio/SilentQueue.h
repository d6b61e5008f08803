#ifndef AUDIO_SILENTQUEUE_H
#define AUDIO_SILENTQUEUE_H

#include <stdint.h>

namespace audio
{

/**
 * The buffer queue of an output without a device: buffers are taken to play
 * one after another in real time, so the feeder refills them at the pace a
 * device would. Times are in microseconds of a monotonic clock.
 */
class SilentQueue
{
public:
	/** A queue of queueLength buffers of bufferBytes each, played at bytesPerSecond. */
	SilentQueue(int bufferBytes, int bytesPerSecond, int queueLength, int minBatch);

	/** The queue is full (all buffers freshly mixed) and starts playing at now. */
	void start(int64_t now);

	/**
	 * Buffers to mix now: the number the device has finished since the last
	 * refill, or 0 while fewer than minBatch are finished. When the whole queue
	 * has been played (it ran dry), all of them, and playing restarts at now.
	 * The returned count is taken as refilled.
	 */
	int poll(int64_t now);

	/** Buffers mixed since the last (re)start, the initial fill included. */
	int64_t buffersMixed() const { return m_mixed; }

private:
	int m_bufferBytes;
	int m_bytesPerSecond;
	int m_queueLength;
	int m_minBatch;
	int64_t m_start;
	int64_t m_mixed;
};

} // audio

#endif // AUDIO_SILENTQUEUE_H
