#ifndef LANG_DEBUG_H
#define LANG_DEBUG_H

namespace lang
{

/** Debug output through lang::log. */
class Debug
{
public:
	/**
	 * Logs a printf-formatted message at DEBUG with tag "LOG_DEBUG"; one
	 * trailing line feed is removed.
	 */
	static void printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

} // lang

#endif // LANG_DEBUG_H
