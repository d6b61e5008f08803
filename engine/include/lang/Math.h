#ifndef LANG_MATH_H
#define LANG_MATH_H

namespace lang
{

/** Mathematical constants. */
class Math
{
public:
	/** Single-precision pi (3.14159274). */
	static constexpr float PI = 3.14159265358979323846f;
};

} // lang

#endif // LANG_MATH_H
