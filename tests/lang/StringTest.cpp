/*
 * Table-driven checks of the lang::string helpers: ASCII-only case mapping that leaves other bytes
 * alone, trimming of blank, tab, line feed and carriage return at both ends, splitting on a
 * possibly multi-character delimiter that keeps empty pieces, and hexValue giving 0 to 15 for a
 * hex digit of either case and -1 otherwise.
 */
#include <lang/String.h>
#include <gtest/gtest.h>
#include <cctype>
#include <string>
#include <vector>

namespace str = lang::string;

TEST(String, CaseMapping)
{
	EXPECT_EQ("hello, world 42", str::tolower("HeLLo, World 42"));
	EXPECT_EQ("HELLO, WORLD 42", str::toupper("HeLLo, World 42"));
	EXPECT_EQ("", str::tolower(""));
	// bytes outside ASCII pass unchanged (and never reach tolower as negative values)
	const std::string utf8 = "\xC3\x89t\xC3\xA9";
	EXPECT_EQ("\xC3\x89T\xC3\xA9", str::toupper(utf8));
	EXPECT_EQ("\xC3\x89t\xC3\xA9", str::tolower(utf8));
	// Built with an explicit length so both bytes are kept exactly.
	const std::string high("\x80\xFF", 2);
	EXPECT_EQ(high, str::tolower(high));
	EXPECT_EQ(high, str::toupper(high));
}

TEST(String, Trim)
{
	struct Case
	{
		std::string in;
		std::string out;
	};
	const Case cases[] = {
		{"  a b \t\r\n", "a b"},
		{" \t", ""},
		{"", ""},
		{"x", "x"},
		{"\n\r\tx y\n", "x y"},
		{"\vx\f", "\vx\f"}, // only blank, line feed, tab and carriage return are trimmed
		{std::string("\0a\0", 3), std::string("\0a\0", 3)},
	};
	// The NUL case needs the length form of std::string, since a literal would end at its first
	// NUL; NUL is not trimmed.
	for (const Case& c : cases)
		EXPECT_EQ(c.out, str::trim(c.in)) << '"' << c.in << '"';
}

TEST(String, Split)
{
	typedef std::vector<std::string> V;
	struct Case
	{
		std::string text;
		std::string delimiter;
		V pieces;
	};
	const Case cases[] = {
		{"a,,b", ",", V{"a", "", "b"}},
		{"", ",", V{""}},
		{"a,", ",", V{"a", ""}},
		{",a", ",", V{"", "a"}},
		{"a::b", "::", V{"a", "b"}},
		{"abc", ",", V{"abc"}},
		{":::", "::", V{"", ":"}}, // no overlapping matches, searched from the left
		{"a::::b", "::", V{"a", "", "b"}},
		{"one two  three", " ", V{"one", "two", "", "three"}},
		{"a,b", "", V{"a,b"}}, // an empty delimiter gives the whole text
		{"", "", V{""}},
	};
	// Matches are taken from the left without overlap: in a::::b the delimiter is found at offsets
	// 1 and 3, leaving an empty piece between; text without a match, or an empty delimiter, gives
	// a single piece.
	for (const Case& c : cases)
		EXPECT_EQ(c.pieces, str::split(c.text, c.delimiter)) << '"' << c.text << "\" at \"" << c.delimiter << '"';
}

TEST(String, HexValue)
{
	const std::string digits = "0123456789abcdef";
	for (size_t i = 0; i < digits.size(); ++i)
	{
		EXPECT_EQ(int(i), str::hexValue(digits[i])) << digits[i];
		EXPECT_EQ(int(i), str::hexValue(char(std::toupper(digits[i])))) << digits[i];
	}
	// char(0xC3) is negative where char is signed, so this also checks that such bytes give -1.
	for (const char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '%', char(0xC3)})
		EXPECT_EQ(-1, str::hexValue(c)) << int(c);
}
