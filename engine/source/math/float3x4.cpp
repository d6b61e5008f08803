/*
 * Builds a 3x4 float matrix with s at indices 0, 5 and 10 and zeros elsewhere. Matrices compare
 * element by element, so any NaN makes them unequal.
 */
#include <math/float3x4.h>

namespace math
{

float3x4::float3x4(float s)
{
	for (int i = 0; i < 12; ++i)
		m_data[i] = 0.f;
	m_data[0] = s;
	m_data[5] = s;
	m_data[10] = s;
}

bool float3x4::operator==(const float3x4& o) const
{
	for (int i = 0; i < 12; ++i)
		if (m_data[i] != o.m_data[i])
			return false;
	return true;
}

} // math
