/*
 * Tests the flindor host's command-line parsing and usage text. parse turns a list of strings into
 * an argv array for HostOptions::parse, and error returns the refusal message, or '(accepted)'
 * when nothing was thrown. The last test builds usage texts with extra program rows and uses
 * usageOptions to check that all option lines share one text column and that --help comes last.
 */
#include <framework/HostOptions.h>
#include <lang/Exception.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using framework::HostOptions;

namespace
{

HostOptions parse(const std::vector<std::string>& args)
{
	// No program name is added, so the first element is read as the first argument; the pointers
	// borrow from args, which outlives the call.
	std::vector<const char*> argv;
	for (const std::string& a : args)
		argv.push_back(a.c_str());
	return HostOptions::parse(int(argv.size()), argv.data());
}

std::string error(const std::vector<std::string>& args)
{
	try
	{
		parse(args);
	}
	catch (const lang::Exception& e)
	{
		return e.what();
	}
	// Returned when parsing did not throw, so a missing refusal shows up as a mismatch against the
	// expected message.
	return "(accepted)";
}

} // namespace

TEST(HostOptions, Defaults)
{
	const HostOptions o = parse({});
	EXPECT_EQ("", o.dataDir);
	EXPECT_EQ("", o.documentsDir);
	EXPECT_FALSE(o.headless);
	EXPECT_EQ(0, o.frames);
	EXPECT_FALSE(o.fixedStep);
	// -1 when no --renderer is given; es1 gives 0 and es2 gives 1.
	EXPECT_EQ(-1, o.renderer);
	EXPECT_EQ(0, o.width);
	EXPECT_EQ(0, o.height);
	EXPECT_EQ("", o.screenshot);
	EXPECT_EQ("", o.input);
	EXPECT_EQ("", o.url);
	EXPECT_FALSE(o.help);
}

TEST(HostOptions, EveryOption)
{
	// A value may be the next argument or follow '=', and the one bare argument becomes the URL.
	const HostOptions o = parse({"--data", "/b", "--documents=/d", "--headless", "--frames", "3", "--fixed-step",
		"--renderer", "es1", "--size", "1024x768", "--screenshot", "out.png", "--input", "in.txt", "flindor://level?id=3"});
	EXPECT_EQ("/b", o.dataDir);
	EXPECT_EQ("/d", o.documentsDir);
	EXPECT_TRUE(o.headless);
	EXPECT_EQ(3, o.frames);
	EXPECT_TRUE(o.fixedStep);
	EXPECT_EQ(0, o.renderer);
	EXPECT_EQ(1024, o.width);
	EXPECT_EQ(768, o.height);
	EXPECT_EQ("out.png", o.screenshot);
	EXPECT_EQ("in.txt", o.input);
	EXPECT_EQ("flindor://level?id=3", o.url);

	EXPECT_EQ(1, parse({"--renderer=es2"}).renderer);
	EXPECT_TRUE(parse({"--help"}).help);
	// After "--" an argument starting with '-' is the URL.
	EXPECT_EQ("-x", parse({"--", "-x"}).url);
}

TEST(HostOptions, Refusals)
{
	struct Case
	{
		std::vector<std::string> args;
		const char* message;
	};
	// Frame counts must be whole, positive and in range; sizes must be WxH with both sides from 1
	// to 16384 and no sign.
	const Case cases[] = {
		{{"--bogus"}, "Unknown option: --bogus"},
		{{"-h"}, "Unknown option: -h"},
		{{"--frames"}, "Option --frames needs a value"},
		{{"--frames", "0"}, "Invalid frame count: 0"},
		{{"--frames", "-2"}, "Invalid frame count: -2"},
		{{"--frames", "3x"}, "Invalid frame count: 3x"},
		{{"--frames", "99999999999"}, "Invalid frame count: 99999999999"},
		{{"--renderer", "es3"}, "Invalid renderer (es1 or es2): es3"},
		{{"--size", "1024"}, "Invalid size (WxH, 1 to 16384): 1024"},
		{{"--size", "0x768"}, "Invalid size (WxH, 1 to 16384): 0x768"},
		{{"--size", "20000x10"}, "Invalid size (WxH, 1 to 16384): 20000x10"},
		{{"--size", "+5x5"}, "Invalid size (WxH, 1 to 16384): +5x5"},
		{{"--headless=yes"}, "Option --headless takes no value"},
		{{"--data="}, "Option --data needs a non-empty value"},
		{{"--input"}, "Option --input needs a value"},
		{{"--input="}, "Option --input needs a non-empty value"},
		{{"a://x", "b://y"}, "Only one URL may be given: b://y"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.message, error(c.args));
}

TEST(HostOptions, DefaultDocumentsFolder)
{
	EXPECT_EQ("/x/data/flindor", HostOptions::defaultDocumentsDir("/x/data", "/home/u"));
	EXPECT_EQ("/home/u/.local/share/flindor", HostOptions::defaultDocumentsDir(nullptr, "/home/u"));
	EXPECT_EQ("/home/u/.local/share/flindor", HostOptions::defaultDocumentsDir("relative", "/home/u"));
	EXPECT_EQ("/home/u/.local/share/flindor", HostOptions::defaultDocumentsDir("", "/home/u"));
	// The first folder is used only when it is absolute; otherwise the home-based path is used,
	// and with neither folder a relative name is returned.
	EXPECT_EQ("flindor-documents", HostOptions::defaultDocumentsDir(nullptr, nullptr));
}

namespace
{

/** An option line of a usage text: the option's form and the column where its text starts. */
struct UsageOption
{
	std::string form;
	size_t column;
};

/**
 * The option lines of a usage text, in order; a text line under one (it
 * starts with spaces only) must start in its column or further in, else a
 * failure is added.
 */
std::vector<UsageOption> usageOptions(const std::string& text)
{
	std::vector<UsageOption> options;
	size_t start = 0;
	while (start < text.size())
	{
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		const std::string line = text.substr(start, end - start);
		start = end + 1;
		if (line.compare(0, 4, "  --") == 0)
		{
			// The form ends at the first two-space gap after the indent, and the text column is
			// the first non-space after that gap, or npos when the line holds only a form.
			const size_t formEnd = line.find("  ", 2);
			const size_t column = formEnd == std::string::npos ? std::string::npos : line.find_first_not_of(' ', formEnd);
			// With no gap, formEnd - 2 wraps around and substr takes the rest of the line.
			options.push_back({line.substr(2, formEnd - 2), column});
		}
		else if (!options.empty())
		{
			// Continuation lines must start at or to the right of the last option's column.
			EXPECT_GE(line.find_first_not_of(' '), options.back().column) << "a text line left of its column: " << line;
		}
	}
	return options;
}

} // namespace

TEST(HostOptions, TheUsageIsOneAlignedTableEndingWithHelp)
{
	const struct
	{
		std::vector<HostOptions::UsageRow> program;
		std::vector<std::string> forms;
	} cases[] = {
		{{},
			{"--data DIR", "--documents DIR", "--headless", "--frames N", "--fixed-step", "--renderer es1|es2", "--size WxH",
				"--screenshot FILE", "--input FILE", "--help"}},
		{{{"--settings FILE", {"the game's settings file"}}},
			{"--data DIR", "--documents DIR", "--headless", "--frames N", "--fixed-step", "--renderer es1|es2", "--size WxH",
				"--screenshot FILE", "--input FILE", "--settings FILE", "--help"}},
		// A longer form moves the one column for all.
		{{{"--a-much-longer-option VALUE", {"first line", "second line"}}, {"--x", {"x"}}},
			{"--data DIR", "--documents DIR", "--headless", "--frames N", "--fixed-step", "--renderer es1|es2", "--size WxH",
				"--screenshot FILE", "--input FILE", "--a-much-longer-option VALUE", "--x", "--help"}},
	};
	for (const auto& c : cases)
	{
		const std::string text = HostOptions::usage(c.program);
		SCOPED_TRACE(text);
		EXPECT_EQ(0u, text.find("usage: flindor [options] [URL]\n"));
		const std::vector<UsageOption> options = usageOptions(text);
		std::vector<std::string> forms;
		size_t longest = 0;
		for (const UsageOption& o : options)
		{
			forms.push_back(o.form);
			longest = std::max(longest, o.form.size());
		}
		EXPECT_EQ(c.forms, forms);
		for (const UsageOption& o : options)
			EXPECT_EQ(2 + longest + 2, o.column) << o.form;
	}
}
