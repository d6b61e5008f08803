#ifndef TALLY_AGENT_TALLYEVENT_H
#define TALLY_AGENT_TALLYEVENT_H

#include <tally/agent/TallyUtil.h>
#include <optional>
#include <string>

namespace tally
{
namespace agent
{

/** One logged event of a session's event log. */
class TallyEvent
{
public:
	/** An untimed event without parameters, started now. */
	explicit TallyEvent(const std::string& name);
	TallyEvent(const std::string& name, bool timed);
	TallyEvent(const std::string& name, bool timed, const std::optional<Parameters>& parameters);

	/** Timed and not ended yet. */
	bool isUnterminated() const { return m_timed && !m_ended; }

	/** Milliseconds from the given date to the event's start. */
	int64_t startOffsetFromSessionStart(Date sessionStart) const;

	/** Milliseconds from start to end of a timed event that has ended; 0 otherwise. */
	int64_t duration() const;

	/** The event record of the report, with offsets from the session's start. */
	std::string dataRelativeToSessionStart(Date sessionStart) const;

	const std::string& name() const { return m_name; }
	Date started() const { return m_started; }
	const std::optional<Date>& ended() const { return m_ended; }
	bool timed() const { return m_timed; }
	const std::optional<Parameters>& parameters() const { return m_parameters; }
	bool automaticallyEnded() const { return m_automaticallyEnded; }
	int eventLogId() const { return m_eventLogId; }

	void setName(const std::string& name) { m_name = name; }
	void setStarted(Date date) { m_started = date; }
	void setEnded(const std::optional<Date>& date) { m_ended = date; }
	void setTimed(bool timed) { m_timed = timed; }
	void setParameters(const std::optional<Parameters>& parameters) { m_parameters = parameters; }
	void setAutomaticallyEnded(bool ended) { m_automaticallyEnded = ended; }
	void setEventLogId(int id) { m_eventLogId = id; }

private:
	std::string m_name;
	Date m_started;
	std::optional<Date> m_ended;
	bool m_timed;
	std::optional<Parameters> m_parameters;
	bool m_automaticallyEnded;
	int m_eventLogId;
};

/**
 * The shared sequence counters: counter 1 numbers errors, counter 2 events.
 * Callers hold the library lock.
 */
class TallyAutoIncrement
{
public:
	static constexpr int ERROR_COUNTER = 1;
	static constexpr int EVENT_COUNTER = 2;

	static TallyAutoIncrement& instance();

	/** 1 for a counter not used yet, else its last number plus 1; the result is kept. */
	int nextCountFor(int key);

	/** Forgets every counter. */
	void resetAll();

	const std::map<int, int>& counters() const { return m_counters; }

private:
	std::map<int, int> m_counters;
};

} // agent
} // tally

#endif // TALLY_AGENT_TALLYEVENT_H
