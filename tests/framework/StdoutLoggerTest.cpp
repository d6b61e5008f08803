/*
 * Checks the line StdoutLogger writes for each priority and tag, and that it receives lang::log
 * events only while it exists. StdoutCapture points file descriptor 1 at a temporary file, so the
 * test reads exactly what reached standard output.
 */
#include <framework/StdoutLogger.h>
#include <lang/log.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{

/** Collects what is written to standard output while it lives. */
class StdoutCapture
{
public:
	// Flushing first keeps earlier buffered output out of the capture. The saved duplicate of
	// descriptor 1 is what restore puts back.
	StdoutCapture()
	{
		std::fflush(stdout);
		m_file = std::tmpfile();
		m_saved = dup(1);
		dup2(fileno(m_file), 1);
	}

	~StdoutCapture()
	{
		restore();
		std::fclose(m_file);
	}

	// Restoring before reading flushes stdio's buffer into the file. Afterwards the destructor's
	// restore does nothing, because m_saved is then -1.
	std::string text()
	{
		restore();
		std::string out;
		std::rewind(m_file);
		char buffer[1024];
		size_t n;
		while ((n = std::fread(buffer, 1, sizeof(buffer), m_file)) > 0)
			out.append(buffer, n);
		return out;
	}

private:
	FILE* m_file;
	int m_saved;

	void restore()
	{
		if (m_saved >= 0)
		{
			std::fflush(stdout);
			dup2(m_saved, 1);
			close(m_saved);
			m_saved = -1;
		}
	}
};

lang::log::Event event(const char* file, const std::string& tag, int priority, const std::string& message)
{
	lang::log::Event e;
	e.time = 0;
	e.file = file;
	e.function = "f";
	e.line = 1;
	e.priority = priority;
	e.message = message;
	e.tag = tag;
	return e;
}

} // namespace

TEST(StdoutLogger, ThreeFormats)
{
	struct Case
	{
		const char* file;
		const char* tag;
		int priority;
		const char* message;
		const char* expected;
	};
	// A null file prints the bare message with no prefix or newline. An unknown priority such as 9
	// shows as UNKNOWN. The "%" and braces come out unchanged, so the message is not used as a
	// format.
	const Case cases[] = {
		{"a.cpp", "AppController", lang::log::ERROR, "Push notification registration failed: no network",
			"[ERROR] (AppController): Push notification registration failed: no network\n"},
		{"a.cpp", "", lang::log::INFO, "plain", "[INFO]: plain\n"},
		{"a.cpp", "LOG_DEBUG", lang::log::DEBUG, "x=1", "[DEBUG] (LOG_DEBUG): x=1\n"},
		{nullptr, "tag", lang::log::WARNING, "bare text", "bare text"},
		{"a.cpp", "", 9, "odd", "[UNKNOWN]: odd\n"},
		{"a.cpp", "", lang::log::AUDIT, "100% {0} \\n", "[AUDIT]: 100% {0} \\n\n"},
	};
	for (const Case& c : cases)
	{
		framework::StdoutLogger logger;
		StdoutCapture capture;
		logger.onLogEvent(event(c.file, c.tag, c.priority, c.message));
		EXPECT_EQ(c.expected, capture.text());
	}
}

TEST(StdoutLogger, RegistersWhileItLives)
{
	std::string text;
	{
		StdoutCapture capture;
		{
			framework::StdoutLogger logger;
			LANG_LOG_INFO("Shell", "inside %d", 1);
		}
		// This message comes after the logger was destroyed, so it must not appear in the captured
		// text.
		LANG_LOG_INFO("Shell", "after %d", 2);
		text = capture.text();
	}
	EXPECT_EQ("[INFO] (Shell): inside 1\n", text);
}
