/*
 * Row-major 4x4 float matrices, with element (r,c) at index r*4+c. The file covers scaled-identity
 * construction, products, transpose, transforming a column vector, a perspective projection and
 * exact comparison.
 */
#include <math/float4x4.h>
#include <cmath>

namespace math
{

float4x4::float4x4(float s)
{
	for (int i = 0; i < 16; ++i)
		m_data[i] = 0.f;
	m_data[0] = s;
	m_data[5] = s;
	m_data[10] = s;
	m_data[15] = s;
}

float4x4 float4x4::operator*(const float4x4& b) const
{
	// each result row is a(r,0)*b.row0 + a(r,1)*b.row1 + a(r,2)*b.row2 + a(r,3)*b.row3,
	// accumulated in that order (the same rounding as a four-lane multiply-add chain)
	float4x4 res;
	const float* a = m_data;
	const float* bd = b.m_data;
	for (int r = 0; r < 4; ++r)
	{
		const float* ar = a + r * 4;
		float* out = res.m_data + r * 4;
		for (int c = 0; c < 4; ++c)
		{
			float sum = ar[0] * bd[c];
			sum += ar[1] * bd[4 + c];
			sum += ar[2] * bd[8 + c];
			sum += ar[3] * bd[12 + c];
			out[c] = sum;
		}
	}
	return res;
}

float4x4 float4x4::transpose() const
{
	float4x4 res;
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			res.m_data[c * 4 + r] = m_data[r * 4 + c];
	return res;
}

// Treats v as a column vector: out[r] is row r dotted with v. So (M*N).transform(v) equals
// M.transform(N.transform(v)), up to rounding.
float4 float4x4::transform(const float4& v) const
{
	float out[4];
	for (int r = 0; r < 4; ++r)
	{
		const float* row = m_data + r * 4;
		float sum = row[0] * v.x;
		sum += row[1] * v.y;
		sum += row[2] * v.z;
		sum += row[3] * v.w;
		out[r] = sum;
	}
	return float4(out[0], out[1], out[2], out[3]);
}

void float4x4::setPerspectiveProjection(float angle, float front, float back, float k)
{
	const float c = std::fabs(1.f / std::tan(angle * .5f));
	const float w = 2.f * front / c;
	// w and h cancel out. (1,1) = 2*front/h = 2*front*k/w = c*k, so angle pi/2 and k 1.5 give c 1
	// and (1,1) 1.5.
	const float h = w / k;

	for (int i = 0; i < 16; ++i)
		m_data[i] = 0.f;

	// Row 2 yields zscale*(z-front) and row 3 yields z. With front 1 and back 3, zscale is 1.5: z
	// 1 gives 0/1 = 0, and z 3 gives 3/3 = 1.
	const float zscale = back / (back - front);
	m_data[0] = c; // (0,0)
	m_data[5] = 2.f * front / h; // (1,1) = |c| * k
	m_data[10] = zscale; // (2,2)
	m_data[11] = -(zscale * front); // (2,3)
	m_data[14] = 1.f; // (3,2)
}

// Exact float comparison. A NaN element makes any two matrices unequal, even a matrix compared
// with itself.
bool float4x4::operator==(const float4x4& o) const
{
	for (int i = 0; i < 16; ++i)
		if (m_data[i] != o.m_data[i])
			return false;
	return true;
}

} // math
