#include <tally/Tally.h>

namespace tally
{

/** Without a session library there is nothing to hold: events are dropped. */
class Tally::Impl : public lang::Object
{
};

Tally::Tally() :
	m_impl(new Impl())
{
}

Tally::~Tally()
{
}

void Tally::startSession(const std::string&)
{
}

void Tally::endSession()
{
}

void Tally::logEvent(const std::string&)
{
}

void Tally::logEvent(const std::string&, const std::string&, const std::string&)
{
}

void Tally::logEvent(const std::string&, const std::map<std::string, std::string>&)
{
}

} // tally
