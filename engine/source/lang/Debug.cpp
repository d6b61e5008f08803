/*
 * Forwards printf-style debug output to the logger at DEBUG level under the LOG_DEBUG tag.
 */
#include <lang/Debug.h>
#include <lang/log.h>
#include <cstdarg>

namespace lang
{

void Debug::printf(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	log::logInternal("LOG_DEBUG", __FILE__, "printf", __LINE__, log::DEBUG, format, args);
	va_end(args);
}

} // lang
