#ifndef MATH_FLOAT4X4_H
#define MATH_FLOAT4X4_H

#include <math/float4.h>

namespace math
{

/**
 * 4x4 single-precision matrix, stored row by row: element (r, c) is the float
 * at index 4r + c. Vectors are columns (a point transforms as matrix times
 * vector), so a translation sits in the fourth column.
 * The default constructor leaves the elements uninitialised.
 */
class float4x4
{
public:
	float4x4() = default;

	/** s on the diagonal, every other element 0; float4x4(1.0f) is the identity. */
	explicit float4x4(float s);

	/** Element at row r, column c. */
	float& operator()(int r, int c) { return m_data[r * 4 + c]; }
	const float& operator()(int r, int c) const { return m_data[r * 4 + c]; }

	/** The sixteen elements row by row. */
	float* data() { return m_data; }
	const float* data() const { return m_data; }

	/** The product this times b. */
	float4x4 operator*(const float4x4& b) const;

	/** The transposed copy. */
	float4x4 transpose() const;

	/** Matrix times column vector. */
	float4 transform(const float4& v) const;

	/**
	 * Overwrites all elements with a perspective projection: with
	 * c = 1 / tan(angle / 2), (0,0) = |c|, (1,1) = |c| * k,
	 * (2,2) = back / (back - front), (2,3) = -(2,2) * front, (3,2) = 1.
	 * Depth maps front to 0 and back to 1; w' equals the input z.
	 */
	void setPerspectiveProjection(float angle, float front, float back, float k);

	bool operator==(const float4x4& o) const;
	bool operator!=(const float4x4& o) const { return !(*this == o); }

private:
	float m_data[16];
};

} // math

#endif // MATH_FLOAT4X4_H
