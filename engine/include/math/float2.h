/*
 * Two-float vector value type with component-wise addition, subtraction, negation and scaling by a
 * float from either side; a default-constructed vector holds NaN in both components until it is
 * assigned.
 */
#ifndef MATH_FLOAT2_H
#define MATH_FLOAT2_H

#include <math/getNaN.h>

namespace math
{

/** Two-component single-precision vector. */
class float2
{
public:
	float x;
	float y;

	/** All components NaN. */
	float2() :
		x(getNaN()),
		y(getNaN())
	{}
	float2(float x0, float y0) :
		x(x0),
		y(y0)
	{}

	float& operator[](int i) { return (&x)[i]; }
	const float& operator[](int i) const { return (&x)[i]; }

	float2 operator+(const float2& o) const { return float2(x + o.x, y + o.y); }
	float2 operator-(const float2& o) const { return float2(x - o.x, y - o.y); }
	float2 operator-() const { return float2(-x, -y); }
	float2 operator*(float s) const { return float2(x * s, y * s); }

	// Exact component-wise comparison: NaN never equals anything, so two default-constructed
	// vectors compare unequal, even with themselves.
	bool operator==(const float2& o) const { return x == o.x && y == o.y; }
	bool operator!=(const float2& o) const { return !(*this == o); }
};

inline float2 operator*(float s, const float2& v)
{
	return v * s;
}

} // math

#endif // MATH_FLOAT2_H
