#ifndef UTIL_BASE16_H
#define UTIL_BASE16_H

#include <util/BaseN.h>
#include <string>

namespace util
{

/** Upper-case hexadecimal text of bytes. */
class Base16
{
public:
	/** Two characters per byte, high nibble first ("" for no bytes). */
	static std::string encode(const std::string& bytes);

private:
	/** The process-wide encoder with the alphabet "0123456789ABCDEF". */
	static const BaseN<1, 2>& encoder();
};

} // util

#endif // UTIL_BASE16_H
