/*
 * Three-float vector value type whose operators act component by component; a default-constructed
 * vector holds NaN in every component.
 */
#ifndef MATH_FLOAT3_H
#define MATH_FLOAT3_H

#include <math/getNaN.h>

namespace math
{

/** Three-component single-precision vector. */
class float3
{
public:
	float x;
	float y;
	float z;

	/** All components NaN. */
	float3() :
		x(getNaN()),
		y(getNaN()),
		z(getNaN())
	{}
	float3(float x0, float y0, float z0) :
		x(x0),
		y(y0),
		z(z0)
	{}

	float& operator[](int i) { return (&x)[i]; }
	const float& operator[](int i) const { return (&x)[i]; }

	float3 operator+(const float3& o) const { return float3(x + o.x, y + o.y, z + o.z); }
	float3 operator-(const float3& o) const { return float3(x - o.x, y - o.y, z - o.z); }
	float3 operator-() const { return float3(-x, -y, -z); }
	float3 operator*(float s) const { return float3(x * s, y * s, z * s); }

	// A NaN in any component makes == false and != true, even against the same vector.
	bool operator==(const float3& o) const { return x == o.x && y == o.y && z == o.z; }
	bool operator!=(const float3& o) const { return !(*this == o); }
};

// Lets the scalar come first: 2 * float3(1, 2, 3) gives (2, 4, 6), the same as v * 2.
inline float3 operator*(float s, const float3& v)
{
	return v * s;
}

} // math

#endif // MATH_FLOAT3_H
