#ifndef FRAMEWORK_STDOUTLOGGER_H
#define FRAMEWORK_STDOUTLOGGER_H

#include <lang/log.h>

namespace framework
{

/**
 * Console log listener: registers itself with lang::log while it lives and
 * writes each event to standard output with one printf:
 * "[PRIORITY] (tag): message\n" for tagged events, "[PRIORITY]: message\n"
 * for untagged ones, and the bare message for events without a source file.
 */
class StdoutLogger : public lang::log::Listener
{
public:
	StdoutLogger();
	~StdoutLogger() override;

	void onLogEvent(const lang::log::Event& event) override;

private:
	StdoutLogger(const StdoutLogger&) = delete;
	StdoutLogger& operator=(const StdoutLogger&) = delete;
};

} // framework

#endif // FRAMEWORK_STDOUTLOGGER_H
