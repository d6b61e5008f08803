#ifndef MATH_RANDOMUTIL_H
#define MATH_RANDOMUTIL_H

namespace math
{

/**
 * Random numbers from a complementary-multiply-with-carry generator (lag 4096)
 * with a fixed seed: every run of the program draws the same sequence.
 * The state is process-wide and unguarded: call from one thread only.
 */
class RandomUtil
{
public:
	/** Next value in [0, 1). */
	static double random();
};

} // math

#endif // MATH_RANDOMUTIL_H
