/*
 * Tests that lang::Throwable and its subclasses take their text from a Format and log one WARNING
 * under the tag "Throwable" when created with a message. Copying, assigning, default construction
 * or rethrowing through throwError adds no further event. The tests also check that these
 * exceptions are catchable as std::exception and that a malformed message pattern surfaces as a
 * FormatException. Each test installs a LogCapture first so events can be counted.
 */
#include "LogCapture.h"
#include <lang/Exception.h>
#include <lang/FormatException.h>
#include <lang/ThreadInterruptedException.h>
#include <gtest/gtest.h>

using lang::Exception;
using lang::Format;
using lang::FormatException;
using lang::Throwable;

namespace
{

// Counts only captured events tagged "Throwable".
int creationEvents(const LogCapture& log)
{
	return static_cast<int>(log.withTag("Throwable").size());
}

} // namespace

TEST(Throwable, CreationLogsOneWarning)
{
	LogCapture log;
	const Exception e(Format("Failed to open {0} with errno {1}", "a/b.png", 2));
	EXPECT_STREQ("Failed to open a/b.png with errno 2", e.what());

	const auto events = log.withTag("Throwable");
	ASSERT_EQ(1u, events.size());
	EXPECT_EQ(lang::log::WARNING, events[0].priority);
	EXPECT_EQ("Created Throwable( \"Failed to open a/b.png with errno 2\" )", events[0].message);
	EXPECT_EQ("Throwable", events[0].function);
	EXPECT_NE(std::string::npos, events[0].file.find("Throwable"));
}

TEST(Throwable, CopiesAndThrowErrorAreNotLoggedAgain)
{
	LogCapture log;
	const Exception original(Format("x{0}", 1));
	ASSERT_EQ(1, creationEvents(log));

	const Exception copy(original);
	Exception assigned;
	assigned = original;
	EXPECT_EQ(1, creationEvents(log));
	EXPECT_STREQ("x1", copy.what());
	EXPECT_STREQ("x1", assigned.what());
	EXPECT_EQ("x{0}", copy.getMessage().pattern());
	EXPECT_EQ("x1", copy.getMessage().format());

	log.clear();
	try
	{
		// After clear(), the one event is the creation of the temporary, so throwError itself logs
		// nothing more.
		lang::throwError<Exception>(Exception(Format("thrown {0}", "here")));
	}
	catch (const Throwable& e)
	{
		EXPECT_STREQ("thrown here", e.what());
	}
	EXPECT_EQ(1, creationEvents(log));
}

TEST(Throwable, DefaultIsEmptyAndSilent)
{
	LogCapture log;
	const Throwable t;
	const Exception e;
	const lang::ThreadInterruptedException i;
	EXPECT_STREQ("", t.what());
	EXPECT_STREQ("", e.what());
	EXPECT_STREQ("", i.what());
	EXPECT_EQ("", t.getMessage().format());
	EXPECT_EQ(0, creationEvents(log));
}

TEST(Throwable, HierarchyCatches)
{
	LogCapture log;
	int caughtAsStd = 0;
	try
	{
		lang::throwError(FormatException(Format("f")));
	}
	catch (const std::exception& e)
	{
		++caughtAsStd;
		EXPECT_NE(nullptr, dynamic_cast<const Exception*>(&e));
		EXPECT_NE(nullptr, dynamic_cast<const FormatException*>(&e));
	}
	EXPECT_EQ(1, caughtAsStd);
}

TEST(Throwable, MalformedMessagePatternRaisesFormatException)
{
	LogCapture log;
	try
	{
		// Index 1 with one argument is out of range; position 5 is the '1' in "bad {1}", counted
		// from 0. The throw happens during construction, so this Exception is never completed or
		// logged.
		Exception e(Format("bad {1}", "only one"));
		ADD_FAILURE() << "no exception";
	}
	catch (const FormatException& e)
	{
		EXPECT_STREQ("Failed to format \"bad {1}\", invalid argument index at 5", e.what());
	}
	// Only the FormatException itself was completed and logged.
	const auto events = log.withTag("Throwable");
	ASSERT_EQ(1u, events.size());
	EXPECT_EQ("Created Throwable( \"Failed to format \"bad {1}\", invalid argument index at 5\" )", events[0].message);
}

TEST(Throwable, OutsideTextAsArgumentStaysLiteral)
{
	LogCapture log;
	// Braces and backslashes in an argument's text are copied as they are, not parsed as a
	// pattern.
	const std::string outside = "server said {0} \\ {x}";
	const Exception e(Format("{0}", outside));
	EXPECT_EQ(outside, e.what());
}
