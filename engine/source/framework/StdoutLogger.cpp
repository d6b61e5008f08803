/*
 * Echoes log events to standard output while the object lives: it joins the log's listeners on
 * construction and leaves them on destruction.
 */
#include <framework/StdoutLogger.h>

#include <cstdio>

namespace framework
{

StdoutLogger::StdoutLogger()
{
	lang::log::addListener(this);
}

StdoutLogger::~StdoutLogger()
{
	lang::log::removeListener(this);
}

void StdoutLogger::onLogEvent(const lang::log::Event& event)
{
	// Events without a source file print as is, with no added newline.
	if (!event.file)
		std::printf("%s", event.message.c_str());
	else if (!event.tag.empty())
		std::printf("[%s] (%s): %s\n", lang::log::priorityToString(event.priority), event.tag.c_str(), event.message.c_str());
	else
		std::printf("[%s]: %s\n", lang::log::priorityToString(event.priority), event.message.c_str());
}

} // framework
