#include <framework/FrameTiming.h>
#include <framework/FramePacer.h>

namespace framework
{

int FrameTiming::frameInterval(int framerate)
{
	const int interval = framerate >= 1 ? 60 / framerate : 1;
	return interval >= 1 ? interval : 1;
}

float FrameTiming::timeStep(int64_t elapsedMicros)
{
	float dt = float(elapsedMicros) * 0.000001f;
	if (dt < 0.0f)
		dt = 0.0f;
	if (dt > MAX_TIME_STEP)
		dt = MAX_TIME_STEP;
	return dt;
}

FramePacer::FramePacer(int frameInterval) :
	m_period(0),
	m_next(0),
	m_scheduled(false)
{
	setFrameInterval(frameInterval);
}

void FramePacer::setFrameInterval(int frameInterval)
{
	if (frameInterval < 1)
		frameInterval = 1;
	// 1/60 s per display frame, rounded to the nearest microsecond.
	m_period = (int64_t(frameInterval) * 1000000 + 30) / 60;
}

int64_t FramePacer::delayBefore(int64_t now) const
{
	if (!m_scheduled || now >= m_next)
		return 0;
	const int64_t delay = m_next - now;
	// A clock that went back never makes the loop sleep for more than a period.
	return delay > m_period ? m_period : delay;
}

void FramePacer::frameStarted(int64_t now)
{
	if (!m_scheduled || now - m_next > m_period || m_next - now > m_period)
		m_next = now + m_period;
	else
		m_next += m_period;
	m_scheduled = true;
}

void FramePacer::reset()
{
	m_scheduled = false;
	m_next = 0;
}

} // framework
