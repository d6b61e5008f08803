#ifndef MATH_FLOAT3X4_H
#define MATH_FLOAT3X4_H

namespace math
{

/**
 * 3x4 single-precision matrix: three rows of four floats, stored row by row.
 * The default constructor leaves the elements uninitialised.
 */
class float3x4
{
public:
	float3x4() = default;

	/** s on the diagonal ((0,0), (1,1), (2,2)), every other element 0. */
	explicit float3x4(float s);

	/** Element at row r, column c. */
	float& operator()(int r, int c) { return m_data[r * 4 + c]; }
	const float& operator()(int r, int c) const { return m_data[r * 4 + c]; }

	/** The twelve elements row by row. */
	float* data() { return m_data; }
	const float* data() const { return m_data; }

	bool operator==(const float3x4& o) const;
	bool operator!=(const float3x4& o) const { return !(*this == o); }

private:
	float m_data[12];
};

} // math

#endif // MATH_FLOAT3X4_H
