#ifndef LANG_LOG_H
#define LANG_LOG_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace lang
{

/**
 * Process-wide logging switchboard: events go to every registered Listener.
 * With no listener, a log call returns before formatting anything.
 */
namespace log
{

/** Event priorities (see priorityToString). */
enum Priority
{
	AUDIT = 0,
	ERROR = 1,
	WARNING = 2,
	INFO = 3,
	DEBUG = 4,
	VERBOSE = 5,
};

/** One log record; lives only while the listeners run. */
struct Event
{
	/** Milliseconds since 1970 for log(), whole seconds since 1970 for logInternal(). */
	int64_t time;
	/** Source file path; may be null. */
	const char* file;
	const char* function;
	int line;
	int priority;
	std::string message;
	std::string tag;
};

/** Receiver of log events. May be called on several threads at once. */
class Listener
{
public:
	virtual ~Listener() {}

	virtual void onLogEvent(const Event& event) = 0;
};

/** Logs one printf-formatted event. */
void log(const std::string& tag, const char* file, const char* function, int line, int priority, const char* format, ...)
	__attribute__((format(printf, 6, 7)));

/**
 * Logs with a ready argument list; the time is in whole seconds and one
 * trailing line feed of the message is removed.
 */
void logInternal(const std::string& tag, const char* file, const char* function, int line, int priority, const char* format, va_list arguments)
	__attribute__((format(printf, 6, 0)));

/** Registers a listener (not owned); adding one twice changes nothing. */
void addListener(Listener* listener);

/**
 * Unregisters a listener. When it returns, no other thread is still inside
 * the listener's onLogEvent (unless called from inside a listener).
 */
void removeListener(Listener* listener);

/** "AUDIT", "ERROR", "WARNING", "INFO", "DEBUG", "VERBOSE", else "UNKNOWN". */
const char* priorityToString(int priority);

namespace detail
{
/** Size of the shared format buffer; 0 while no listener is registered (for tests). */
size_t formatBufferSize();
} // detail

} // log

} // lang

/** Call-site helpers passing the source position. */
#define LANG_LOG(priority, tag, ...) ::lang::log::log((tag), __FILE__, __func__, __LINE__, (priority), __VA_ARGS__)
#define LANG_LOG_ERROR(tag, ...) LANG_LOG(::lang::log::ERROR, tag, __VA_ARGS__)
#define LANG_LOG_WARNING(tag, ...) LANG_LOG(::lang::log::WARNING, tag, __VA_ARGS__)
#define LANG_LOG_INFO(tag, ...) LANG_LOG(::lang::log::INFO, tag, __VA_ARGS__)
#define LANG_LOG_DEBUG(tag, ...) LANG_LOG(::lang::log::DEBUG, tag, __VA_ARGS__)

#endif // LANG_LOG_H
