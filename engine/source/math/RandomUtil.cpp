#include <math/RandomUtil.h>
#include <cstdint>

namespace math
{

// Complementary-multiply-with-carry generator, lag 4096, multiplier 18782;
// its table is filled by a xorshift generator with fixed seeds.
static bool s_seedSet = false;
static uint32_t s_Q[4096];
static uint32_t s_index = 4095;
static uint32_t s_carry = 362436;
static uint32_t s_x = 123456789;
static uint32_t s_y = 362436069;
static uint32_t s_z = 521288629;
static uint32_t s_w = 88675123;

static uint32_t xorshift()
{
	const uint32_t t = s_x ^ (s_x << 11);
	s_x = s_y;
	s_y = s_z;
	s_z = s_w;
	s_w = s_w ^ (s_w >> 19) ^ t ^ (t >> 8);
	return s_w;
}

double RandomUtil::random()
{
	if (!s_seedSet)
	{
		for (int i = 0; i < 4096; ++i)
			s_Q[i] = xorshift();
		s_index = 4095;
		s_carry = 362436;
		s_seedSet = true;
	}

	s_index = (s_index + 1) & 4095;
	const uint64_t t = uint64_t(18782) * s_Q[s_index] + s_carry;
	s_carry = uint32_t(t >> 32);
	uint32_t x = uint32_t(t) + s_carry;
	if (x < s_carry)
	{
		++x;
		++s_carry;
	}
	s_Q[s_index] = 0xFFFFFFFEu - x;

	// 2^-32: the result is at least 0 and below 1
	return double(s_Q[s_index]) * 2.3283064365386963e-10;
}

} // math
