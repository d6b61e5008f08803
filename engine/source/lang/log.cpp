#include <lang/log.h>
#include <lang/System.h>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace lang
{

namespace log
{

namespace
{

/** An immutable set of listeners; loggers deliver to the snapshot they took. */
struct Snapshot
{
	std::set<Listener*> listeners;
	uint64_t generation;
};

/**
 * The registry. It is never destroyed, so logging stays safe during static
 * destruction; "no registry" is the state without a snapshot and buffer.
 */
struct Registry
{
	std::mutex mutex;
	std::condition_variable drained;
	/** Current listeners; null while none is registered. */
	std::shared_ptr<const Snapshot> snapshot;
	/** Shared format buffer (512 bytes at start, only grows); empty while none is registered. */
	std::vector<char> buffer;
	/** Deliveries in progress per snapshot generation. */
	std::map<uint64_t, int> inFlight;
	uint64_t generation = 0;
};

Registry& registry()
{
	static Registry* r = new Registry;
	return *r;
}

/** Fast test for "no listener". */
std::atomic<bool> s_active(false);

/** Listener calls in progress on this thread. */
thread_local int t_delivering = 0;

const size_t INITIAL_BUFFER = 512;

/** Formats into the shared buffer; the caller holds the registry's mutex. */
std::string formatMessage(std::vector<char>& buffer, const char* format, va_list arguments)
{
	if (!format)
		return std::string();
	if (buffer.empty())
		buffer.resize(INITIAL_BUFFER);
	for (;;)
	{
		va_list args;
		va_copy(args, arguments);
		const int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
		va_end(args);
		if (n < 0)
		{
			// An encoding error does not go away with more room.
			return std::string("<unformattable log message> ") + format;
		}
		if (static_cast<size_t>(n) >= buffer.size())
		{
			buffer.resize(static_cast<size_t>(n) + 1);
			continue;
		}
		return std::string(buffer.data(), static_cast<size_t>(n));
	}
}

void deliver(const std::string& tag, const char* file, const char* function, int line, int priority,
	int64_t time, bool stripLineFeed, const char* format, va_list arguments)
{
	Registry& r = registry();
	std::shared_ptr<const Snapshot> snapshot;
	std::string message;
	{
		std::lock_guard<std::mutex> lock(r.mutex);
		if (!r.snapshot)
			return;
		snapshot = r.snapshot;
		message = formatMessage(r.buffer, format, arguments);
		++r.inFlight[snapshot->generation];
	}

	if (stripLineFeed && !message.empty() && message.back() == '\n')
		message.pop_back();

	struct Done
	{
		Registry& r;
		uint64_t generation;
		~Done()
		{
			--t_delivering;
			std::lock_guard<std::mutex> lock(r.mutex);
			auto it = r.inFlight.find(generation);
			if (it != r.inFlight.end() && --it->second <= 0)
				r.inFlight.erase(it);
			r.drained.notify_all();
		}
	};
	++t_delivering;
	Done done{r, snapshot->generation};

	const Event event = {time, file, function, line, priority, message, tag};
	for (Listener* listener : snapshot->listeners)
		listener->onLogEvent(event);
}

} // namespace

void log(const std::string& tag, const char* file, const char* function, int line, int priority, const char* format, ...)
{
	if (!s_active.load(std::memory_order_acquire))
		return;
	const int64_t time = System::currentTimeMillis();
	va_list args;
	va_start(args, format);
	deliver(tag, file, function, line, priority, time, false, format, args);
	va_end(args);
}

void logInternal(const std::string& tag, const char* file, const char* function, int line, int priority, const char* format, va_list arguments)
{
	if (!s_active.load(std::memory_order_acquire))
		return;
	const int64_t time = static_cast<int64_t>(std::time(nullptr));
	deliver(tag, file, function, line, priority, time, true, format, arguments);
}

void addListener(Listener* listener)
{
	if (!listener)
		return;
	Registry& r = registry();
	std::lock_guard<std::mutex> lock(r.mutex);
	if (r.snapshot && r.snapshot->listeners.count(listener))
		return;
	auto next = std::make_shared<Snapshot>();
	if (r.snapshot)
		next->listeners = r.snapshot->listeners;
	else
		r.buffer.assign(INITIAL_BUFFER, 0);
	next->listeners.insert(listener);
	next->generation = ++r.generation;
	r.snapshot = next;
	s_active.store(true, std::memory_order_release);
}

void removeListener(Listener* listener)
{
	Registry& r = registry();
	std::unique_lock<std::mutex> lock(r.mutex);
	if (!r.snapshot || !r.snapshot->listeners.count(listener))
		return;
	const uint64_t generation = ++r.generation;
	if (r.snapshot->listeners.size() == 1)
	{
		r.snapshot.reset();
		std::vector<char>().swap(r.buffer);
		s_active.store(false, std::memory_order_release);
	}
	else
	{
		auto next = std::make_shared<Snapshot>();
		next->listeners = r.snapshot->listeners;
		next->listeners.erase(listener);
		next->generation = generation;
		r.snapshot = next;
	}

	// Wait for deliveries to older snapshots (which may hold the listener) to
	// finish, unless this thread is itself inside a listener.
	if (t_delivering == 0)
		r.drained.wait(lock, [&] { return r.inFlight.empty() || r.inFlight.begin()->first >= generation; });
}

const char* priorityToString(int priority)
{
	switch (priority)
	{
	case AUDIT: return "AUDIT";
	case ERROR: return "ERROR";
	case WARNING: return "WARNING";
	case INFO: return "INFO";
	case DEBUG: return "DEBUG";
	case VERBOSE: return "VERBOSE";
	default: return "UNKNOWN";
	}
}

namespace detail
{

size_t formatBufferSize()
{
	Registry& r = registry();
	std::lock_guard<std::mutex> lock(r.mutex);
	return r.buffer.size();
}

} // detail

} // log

} // lang
