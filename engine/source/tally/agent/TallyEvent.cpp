/*
 * Holds one logged event and encodes it into the report's binary layout, with times measured from
 * its session's start. It also keeps per-key counters that restart from 1 after resetAll.
 */
#include <tally/agent/TallyEvent.h>
#include <tally/agent/TallyProtocolData.h>
#include <lang/log.h>

namespace tally
{
namespace agent
{

namespace
{

/** A 64-bit count of milliseconds as the report carries it: its low 32 bits, sign-extended. */
int64_t low32(int64_t ms)
{
	// 3,000,000,000 ms keeps its low 32 bits and, because the top one of these is set, becomes
	// -1,294,967,296.
	return int64_t(int32_t(uint32_t(uint64_t(ms) & 0xffffffffu)));
}

} // namespace

TallyEvent::TallyEvent(const std::string& name) :
	TallyEvent(name, false, std::nullopt)
{
}

TallyEvent::TallyEvent(const std::string& name, bool timed) :
	TallyEvent(name, timed, std::nullopt)
{
}

// The start time is taken at construction; the end is not set here.
TallyEvent::TallyEvent(const std::string& name, bool timed, const std::optional<Parameters>& parameters) :
	m_name(name),
	m_started(TallyUtil::now()),
	m_timed(timed),
	m_parameters(parameters),
	m_automaticallyEnded(false),
	m_eventLogId(0)
{
}

int64_t TallyEvent::startOffsetFromSessionStart(Date sessionStart) const
{
	return TallyProtocolData::timeIntervalFrom(sessionStart, m_started);
}

int64_t TallyEvent::duration() const
{
	// Untimed events, and timed events not yet ended, report a duration of 0.
	if (!m_timed || !m_ended)
		return 0;
	return TallyProtocolData::timeIntervalFrom(m_started, m_ended);
}

std::string TallyEvent::dataRelativeToSessionStart(Date sessionStart) const
{
	std::string data;
	// Layout: log id, name, parameter count with its key and value strings, start offset,
	// duration.
	TallyProtocolData::appendUshort(m_eventLogId, data);
	TallyProtocolData::appendString(m_name, data);
	if (m_parameters)
	{
		// appendCount returns how many entries the count cannot cover; that many pairs are skipped
		// from the front in iteration order, so the written count matches the pairs that follow.
		size_t skip = TallyProtocolData::appendCount(m_parameters->size(), data);
		if (skip > 0)
			LANG_LOG_WARNING(TALLY_TAG, "An event has %zu parameters, more than a report can count; %zu are left out",
				m_parameters->size(), skip);
		for (const auto& pair : *m_parameters)
		{
			if (skip > 0)
			{
				--skip;
				continue;
			}
			TallyProtocolData::appendString(pair.first, data);
			TallyProtocolData::appendString(pair.second, data);
		}
	}
	else
	{
		// No parameter set is written as a zero count.
		TallyProtocolData::appendUshort(0, data);
	}
	TallyProtocolData::appendLong(low32(startOffsetFromSessionStart(sessionStart)), data);
	TallyProtocolData::appendLong(low32(duration()), data);
	return data;
}

TallyAutoIncrement& TallyAutoIncrement::instance()
{
	static TallyAutoIncrement* counters = new TallyAutoIncrement();
	return *counters;
}

int TallyAutoIncrement::nextCountFor(int key)
{
	auto it = m_counters.find(key);
	// The first call for a key returns 1, then 2, 3 and so on.
	const int next = it == m_counters.end() ? 1 : it->second + 1;
	m_counters[key] = next;
	return next;
}

void TallyAutoIncrement::resetAll()
{
	m_counters.clear();
}

} // agent
} // tally
