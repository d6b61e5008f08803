/*
 * Wraps the agent library behind a small facade whose every string goes through the platform text
 * conversion before it reaches agent::Tally. Constructing it enables secure transport and sets the
 * report server host. Destroying its Impl shuts the agent library down.
 */
#include <tally/Tally.h>
#include <tally/agent/Tally.h>
#include <tally/agent/TallyNetworkUtil.h>
#include <tally/agent/TallyUtil.h>

namespace tally
{

/** What the facade holds of the library: its configuration, and its end when the facade goes. */
class Tally::Impl : public lang::Object
{
public:
	// Both settings are made through static calls, so they apply to the agent library as a whole,
	// not to this object.
	explicit Impl(const std::string& reportServer)
	{
		agent::Tally::setSecureTransportEnabled(true);
		agent::TallyNetworkUtil::setServerHost(reportServer);
	}

	// Destroying the Impl runs agent::Tally::shutdown, which resets all library state and stops
	// the heart beat.
	~Impl() override { agent::Tally::shutdown(); }
};

namespace
{

// Names, keys, values and the API key all pass through this one conversion on their way into the
// agent.
std::string text(const std::string& s)
{
	return agent::TallyUtil::platformText(s);
}

} // namespace

Tally::Tally(const std::string& reportServer) :
	m_impl(new Impl(reportServer))
{
}

Tally::~Tally()
{
}

void Tally::startSession(const std::string& apiKey)
{
	agent::Tally::startSession(text(apiKey));
}

void Tally::endSession()
{
}

void Tally::setScreenSize(int width, int height)
{
	agent::Tally::setScreenSize(width, height);
}

void Tally::logEvent(const std::string& name)
{
	agent::Tally::logEvent(text(name), agent::Parameters());
}

// The single key-value pair becomes a one-entry parameter set.
void Tally::logEvent(const std::string& name, const std::string& key, const std::string& value)
{
	agent::Parameters parameters;
	parameters[text(key)] = text(value);
	agent::Tally::logEvent(text(name), parameters);
}

void Tally::logEvent(const std::string& name, const std::map<std::string, std::string>& parameters)
{
	agent::Parameters copy;
	for (const auto& pair : parameters)
		copy[text(pair.first)] = text(pair.second);
	agent::Tally::logEvent(text(name), copy);
}

} // tally
