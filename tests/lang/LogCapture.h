/*
 * Records every lang::log event it receives into a vector guarded by a mutex, so events may come
 * from any logging thread while a test reads them. The constructor adds it to the log's listeners
 * and the destructor removes it only when registered is true, letting tests keep one unregistered
 * or add and remove it by hand. records() returns a copy taken under the lock, and withTag()
 * filters that copy.
 */
#ifndef TESTS_LANG_LOGCAPTURE_H
#define TESTS_LANG_LOGCAPTURE_H

#include <lang/log.h>
#include <mutex>
#include <string>
#include <vector>

/** A log listener that records every event; registered for its lifetime. */
class LogCapture : public lang::log::Listener
{
public:
	struct Record
	{
		int64_t time;
		std::string file;
		std::string function;
		int line;
		int priority;
		std::string message;
		std::string tag;
	};

	explicit LogCapture(bool registered = true) :
		m_registered(registered)
	{
		if (m_registered)
			lang::log::addListener(this);
	}

	~LogCapture() override
	{
		if (m_registered)
			lang::log::removeListener(this);
	}

	void onLogEvent(const lang::log::Event& e) override
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		/* Null file or function pointers become empty strings, since a std::string cannot be built
		   from a null pointer. */
		m_records.push_back({e.time, e.file ? e.file : "", e.function ? e.function : "", e.line, e.priority, e.message, e.tag});
	}

	std::vector<Record> records() const
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_records;
	}

	/** Records with the given tag. */
	std::vector<Record> withTag(const std::string& tag) const
	{
		std::vector<Record> out;
		for (const Record& r : records())
			if (r.tag == tag)
				out.push_back(r);
		return out;
	}

	void clear()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_records.clear();
	}

private:
	bool m_registered;
	mutable std::mutex m_mutex;
	std::vector<Record> m_records;
};

#endif
