#ifndef LANG_ASSERT_H
#define LANG_ASSERT_H

#include <cstdio>
#include <cstdlib>

namespace lang
{

/**
 * Reports a failed assertion on stderr and stops the process.
 * Active in every build type: a broken invariant never runs on.
 */
[[noreturn]] inline void assertionFailed(const char* expression, const char* function, const char* file, int line) noexcept
{
	std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s, line %d.\n", expression, function, file, line);
	std::fflush(stderr);
	std::abort();
}

} // lang

/** Stops the process when expr is false, naming the expression, function, file and line. Not compiled out by NDEBUG. */
#define LANG_ASSERT(expr) \
	(static_cast<bool>(expr) ? static_cast<void>(0) : ::lang::assertionFailed(#expr, __func__, __FILE__, __LINE__))

#endif // LANG_ASSERT_H
