#include <math/getNaN.h>
#include <cmath>

namespace math
{

float getNaN()
{
	// square root of -1: a quiet NaN, computed once
	static const float s_nan = std::sqrt(-1.f);
	return s_nan;
}

} // math
