/*
 * Defines a four-float vector with component-wise arithmetic, scalar scaling from either side,
 * indexed access and exact comparison. The static asserts below check that it is four packed
 * floats, and xyz() and operator[] rely on that layout to treat the components as a contiguous
 * array starting at x.
 */
#ifndef MATH_FLOAT4_H
#define MATH_FLOAT4_H

#include <math/float3.h>

namespace math
{

/** Four-component single-precision vector. */
class float4
{
public:
	float x;
	float y;
	float z;
	float w;

	/** All components NaN. */
	float4() :
		x(getNaN()),
		y(getNaN()),
		z(getNaN()),
		w(getNaN())
	{}
	float4(float x0, float y0, float z0, float w0) :
		x(x0),
		y(y0),
		z(z0),
		w(w0)
	{}
	/** (v.x, v.y, v.z, w0). */
	float4(const float3& v, float w0) :
		x(v.x),
		y(v.y),
		z(v.z),
		w(w0)
	{}

	/** The first three components, sharing this vector's storage. */
	const float3& xyz() const { return *reinterpret_cast<const float3*>(&x); }
	float3& xyz() { return *reinterpret_cast<float3*>(&x); }

	// There is no bounds check, so i must be 0 to 3; 0 gives x and 3 gives w.
	float& operator[](int i) { return (&x)[i]; }
	const float& operator[](int i) const { return (&x)[i]; }

	float4 operator+(const float4& o) const { return float4(x + o.x, y + o.y, z + o.z, w + o.w); }
	float4 operator-(const float4& o) const { return float4(x - o.x, y - o.y, z - o.z, w - o.w); }
	float4 operator-() const { return float4(-x, -y, -z, -w); }
	float4 operator*(float s) const { return float4(x * s, y * s, z * s, w * s); }

	// The comparison is exact, so a default-constructed vector, being all NaN, is unequal even to
	// itself.
	bool operator==(const float4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
	bool operator!=(const float4& o) const { return !(*this == o); }
};

// Lets the scalar come first, so 2.0f * v gives the same result as v * 2.0f.
inline float4 operator*(float s, const float4& v)
{
	return v * s;
}

static_assert(sizeof(float3) == 3 * sizeof(float), "float3 must be three packed floats");
static_assert(sizeof(float4) == 4 * sizeof(float), "float4 must be four packed floats");

} // math

#endif // MATH_FLOAT4_H
