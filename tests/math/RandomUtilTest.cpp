#include <math/RandomUtil.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>

using math::RandomUtil;

namespace
{

// Runs in a freshly started copy of the test program (the generator's state
// is process-wide), so these are the first values drawn.
[[noreturn]] void checkFirstValues()
{
	const double expected[3] = {0.42612952436320484, 0.8464619207661599, 0.6211437596939504};
	bool ok = true;
	for (int i = 0; i < 3; ++i)
	{
		const double v = RandomUtil::random();
		if (v != expected[i])
		{
			std::fprintf(stderr, "value %d is %.17g, expected %.17g\n", i, v, expected[i]);
			ok = false;
		}
	}
	std::fflush(stderr);
	std::_Exit(ok ? 0 : 1);
}

} // namespace

TEST(RandomUtil, FirstThreeValuesOfAFreshProcess)
{
	// "threadsafe" re-executes the test program for the child: a fresh process
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(checkFirstValues(), testing::ExitedWithCode(0), "");
}

TEST(RandomUtil, ValuesStayInHalfOpenUnitInterval)
{
	double sum = 0;
	const int n = 20000;
	for (int i = 0; i < n; ++i)
	{
		const double v = RandomUtil::random();
		ASSERT_GE(v, 0.0);
		ASSERT_LT(v, 1.0);
		sum += v;
	}
	// a rough check that the values spread over the interval
	EXPECT_NEAR(0.5, sum / n, 0.02);
}
