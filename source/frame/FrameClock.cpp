#include "FrameClock.h"

#include <cmath>

namespace frame
{

void FixedStepClock::advance(float dt)
{
	if (!(dt > 0.0f) || !std::isfinite(dt))
		return;
	m_owed += dt;
	// Keep less than one step beyond the bound, so the drawn blend stays as it was.
	const float bound = STEP * float(MAX_STEPS_PER_FRAME + 1);
	if (m_owed >= bound)
		m_owed = STEP * float(MAX_STEPS_PER_FRAME) + std::fmod(m_owed, STEP);
}

bool FixedStepClock::takeStep()
{
	if (m_owed < STEP)
		return false;
	m_owed -= STEP;
	return true;
}

} // frame
