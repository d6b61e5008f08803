/*
 * Works out, from elapsed time alone, how many buffers a device playing a queue of m_queueLength
 * buffers would have finished by now, so that a caller without sound output can mix at real-time
 * pace.
 */
#include <audio/SilentQueue.h>

namespace audio
{

// Every argument that is not positive becomes 1, so the divisor in poll is never zero.
SilentQueue::SilentQueue(int bufferBytes, int bytesPerSecond, int queueLength, int minBatch) :
	m_bufferBytes(bufferBytes > 0 ? bufferBytes : 1),
	m_bytesPerSecond(bytesPerSecond > 0 ? bytesPerSecond : 1),
	m_queueLength(queueLength > 0 ? queueLength : 1),
	m_minBatch(minBatch > 0 ? minBatch : 1),
	m_start(0),
	m_mixed(m_queueLength)
{
}

void SilentQueue::start(int64_t now)
{
	m_start = now;
	m_mixed = m_queueLength;
}

int SilentQueue::poll(int64_t now)
{
	const int64_t elapsed = now > m_start ? now - m_start : 0;
	// buffers completely played since the start
	const int64_t played = int64_t((__int128(elapsed) * m_bytesPerSecond) / (__int128(m_bufferBytes) * 1000000));
	// m_mixed counts the buffers handed out since start, including the first queue; e.g. at 176400
	// bytes/s with 4096-byte buffers, 100 ms of playing finishes 4 buffers.
	const int64_t finished = played - (m_mixed - m_queueLength);
	// Falling a whole queue behind restarts the timing instead of catching up in one burst.
	if (finished >= m_queueLength)
	{
		start(now);
		return m_queueLength;
	}
	if (finished < m_minBatch)
		return 0;
	m_mixed += finished;
	return int(finished);
}

} // audio
