#ifndef MATH_GETNAN_H
#define MATH_GETNAN_H

namespace math
{

/**
 * Returns a quiet NaN. Default-constructed vectors are filled with it so that
 * a value that was never assigned stays visible as such.
 */
float getNaN();

} // math

#endif // MATH_GETNAN_H
