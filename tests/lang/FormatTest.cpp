#include <lang/Format.h>
#include <lang/FormatException.h>
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using lang::Format;
using lang::FormatException;
using lang::Formattable;

namespace
{

/** A Format of the pattern with the given arguments (0 to 10). */
Format makeFormat(const std::string& p, const std::vector<Formattable>& a)
{
	switch (a.size())
	{
	case 0: return Format(p);
	case 1: return Format(p, a[0]);
	case 2: return Format(p, a[0], a[1]);
	case 3: return Format(p, a[0], a[1], a[2]);
	case 4: return Format(p, a[0], a[1], a[2], a[3]);
	case 5: return Format(p, a[0], a[1], a[2], a[3], a[4]);
	case 6: return Format(p, a[0], a[1], a[2], a[3], a[4], a[5]);
	case 7: return Format(p, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
	case 8: return Format(p, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
	case 9: return Format(p, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
	case 10: return Format(p, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
	}
	ADD_FAILURE() << "too many arguments";
	return Format();
}

struct RenderCase
{
	const char* pattern;
	std::vector<Formattable> args;
	const char* expected;
};

const double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(Format, RendersTable)
{
	const RenderCase cases[] = {
		// numbers without and with a number format
		{"{0}", {3.5}, "3.5"},
		{"{0,0.00}", {3.14159}, "3.14"},
		{"{0,0.00}", {-2.5}, "-2.50"},
		{"{0,000}", {5}, "005"},
		{"{0,#.#}", {2}, "2.0"},
		{"{0,#}", {2.6}, "3"},
		{"{0,.000}", {1}, "1.000"},
		{"{0}", {1234567.0}, "1.23457e+06"},
		{"{0}", {1234567.0f}, "1.23457e+06"},
		// integers keep all their digits (byte counts, sizes, indexes)
		{"{0}", {1234567}, "1234567"},
		{"{0} bytes, more than the {1} allowed", {69206016, 67108864}, "69206016 bytes, more than the 67108864 allowed"},
		{"{0}", {static_cast<size_t>(17179869184ull)}, "17179869184"},
		{"{0}", {std::numeric_limits<unsigned long long>::max()}, "18446744073709551615"},
		{"{0}", {std::numeric_limits<long long>::min()}, "-9223372036854775808"},
		{"{0}", {-42L}, "-42"},
		{"{0,#.#}", {69206016}, "69206016.0"},
		{"{0,x}", {69206016}, "4200000"},
		{"game_{0}", {0}, "game_0"},
		{"{0}", {1.0}, "1"},
		// integer conversions: truncation and saturation
		{"{0,X}", {255}, "FF"},
		{"{0,x}", {255}, "ff"},
		{"{0x}", {255}, "ff"},
		{"{0,x}", {-1}, "0"},
		{"{0,x}", {1e12}, "ffffffff"},
		{"{0,08X}", {255}, "FF"},
		{"{0,d}", {3.9}, "3"},
		{"{0,i}", {-3.9}, "-3"},
		{"{0,d}", {1e12}, "2147483647"},
		{"{0,d}", {-1e12}, "-2147483648"},
		{"{0,d}", {NaN}, "0"},
		{"{0,0.0x}", {16.7}, "10"},
		// other format characters are ignored
		{"{0, 5 }", {2.5}, "2.5"},
		// strings ignore the number format
		{"{0,0.00}", {"abc"}, "abc"},
		{"{0,x}", {std::string("def")}, "def"},
		{"<{0}>", {Formattable()}, "<>"},
		{"<{0}>", {static_cast<const char*>(nullptr)}, "<>"},
		// only one digit is the index: {12} is argument 1 with the number format "2"
		{"{12}", {"a", "b"}, "b"},
		{"{12}", {"a", 7}, "7"},
		// order, repetition and all ten slots
		{"{1}-{0}-{1}", {"a", "b"}, "b-a-b"},
		{"{0}{1}{2}{3}{4}{5}{6}{7}{8}{9}", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "0123456789"},
		{"{9}", {0, 1, 2, 3, 4, 5, 6, 7, 8, "last"}, "last"},
		// escapes and lone braces
		{"a\\{0}", {"X"}, "a{0}"},
		{"a\\{0}", {}, "a{0}"},
		{"\\\\", {}, "\\"},
		{"\\\\{0}", {"X"}, "\\X"},
		{"{", {}, "{"},
		{"ab{", {}, "ab{"},
		{"}", {}, "}"},
		{"a}b", {}, "a}b"},
		{"no \\escapes\\ left", {}, "no escapes left"},
		{"ends in backslash\\", {}, "ends in backslash"},
		{"", {}, ""},
		// a placeholder in an argument's text stays literal
		{"{0}", {"{1}\\x"}, "{1}\\x"},
	};
	for (const RenderCase& c : cases)
	{
		SCOPED_TRACE(c.pattern);
		const Format f = makeFormat(c.pattern, c.args);
		EXPECT_EQ(c.expected, f.format());
		EXPECT_EQ(static_cast<int>(c.args.size()), f.arguments());
	}
}

TEST(Format, MalformedPatternsNameTheirPosition)
{
	struct ErrorCase
	{
		const char* pattern;
		int args;
		const char* message;
	};
	const ErrorCase cases[] = {
		{"{}", 1, "Failed to format \"{}\", argument index not found at 1"},
		{"{x}", 1, "Failed to format \"{x}\", digit expected at 1"},
		{"{0", 1, "Failed to format \"{0\", '}' not found after 1"},
		{"{1}", 1, "Failed to format \"{1}\", invalid argument index at 1"},
		{"{0}", 0, "Failed to format \"{0}\", invalid argument index at 1"},
		{"abc {0} {1,x", 2, "Failed to format \"abc {0} {1,x\", '}' not found after 9"},
		{"ab{ }", 1, "Failed to format \"ab{ }\", digit expected at 3"},
		{"{0}{}", 1, "Failed to format \"{0}{}\", argument index not found at 4"},
	};
	for (const ErrorCase& c : cases)
	{
		SCOPED_TRACE(c.pattern);
		const std::vector<Formattable> args(c.args, Formattable(1));
		const Format f = makeFormat(c.pattern, args);
		try
		{
			f.format();
			ADD_FAILURE() << "no exception";
		}
		catch (const FormatException& e)
		{
			EXPECT_STREQ(c.message, e.what());
			EXPECT_EQ(c.message, e.getMessage().format());
		}
	}
}

TEST(Format, ErrorBeyondAFullBufferIsStillReported)
{
	char buf[4];
	EXPECT_THROW(Format("abcdefgh{1}", 1).format(buf, sizeof(buf)), FormatException);
}

TEST(Format, LongTextsComeOutWhole)
{
	for (size_t n : {0u, 1u, 510u, 511u, 512u, 513u, 1023u, 1024u, 1025u, 5000u})
	{
		SCOPED_TRACE(n);
		const std::string literal(n, 'p');
		EXPECT_EQ(literal, Format(literal).format());

		// Text from an argument, with a tail after it.
		const std::string arg(n, 'a');
		EXPECT_EQ("<" + arg + ">" + std::to_string(42), Format("<{0}>{1}", arg, 42).format());
	}
}

TEST(Format, CallerBufferGetsWhatFitsAndLearnsTheNeededSize)
{
	struct BufferCase
	{
		int size;
		const char* written; // null: nothing may be written
	};
	// "ab" + "XYZ" + "cd" = 7 characters, needs 8 bytes.
	const Format f("ab{0}cd", "XYZ");
	const BufferCase cases[] = {
		{0, nullptr},
		{1, ""},
		{2, "a"},
		{3, "ab"},
		{4, "abX"},
		{5, "abXY"},
		{6, "abXYZ"},
		{7, "abXYZc"},
		{8, "abXYZcd"},
		{20, "abXYZcd"},
	};
	for (const BufferCase& c : cases)
	{
		SCOPED_TRACE(c.size);
		char buf[32];
		std::memset(buf, '#', sizeof(buf));
		EXPECT_EQ(8, f.format(buf, c.size));
		if (c.written)
			EXPECT_STREQ(c.written, buf);
		else
			EXPECT_EQ('#', buf[0]);
		// Nothing beyond the given size is touched.
		for (int i = c.size; i < static_cast<int>(sizeof(buf)); ++i)
			ASSERT_EQ('#', buf[i]) << "byte " << i;
	}

	// A null buffer of size 0 only measures.
	EXPECT_EQ(8, f.format(nullptr, 0));
}

TEST(Format, OverlongNumbersAreCutSafely)
{
	// Fixed notation of a huge value and a very wide number format both exceed 31 characters.
	// Integer digits are never cut (that would print a wrong number): six significant digits instead.
	EXPECT_EQ("1e+40", Format("{0,0}", 1e40).format());
	EXPECT_EQ("-1.23457e+35", Format("{0,0.00}", -1.23456789e35).format());
	EXPECT_EQ("1e+31", Format("{0,0000000000000000000000000000000000000000}", 1e31).format());
	// Below the limit, fixed notation stays.
	EXPECT_EQ("1000000000000000000000", Format("{0,0}", 1e21).format());
	// Long decimals are cut after the point: the value keeps its integer part.
	EXPECT_EQ("2.50000000000000000000000000000", Format("{0,.0000000000000000000000000000000000000000}", 2.5).format());

	const std::string wide = Format("[{0,0000000000000000000000000000000000000000.00000000000000000000000000000000000000000}]", 1).format();
	EXPECT_EQ(33u, wide.size());
	EXPECT_EQ('[', wide.front());
	EXPECT_EQ(']', wide.back());
}

TEST(Formattable, ReportsFullLengthWhenCut)
{
	const Formattable number(123456.0);
	const Formattable text("abcdef");
	const std::string pattern = "{0}";
	struct Case
	{
		const Formattable* arg;
		int size;
		const char* written;
	};
	const Case cases[] = {
		{&number, 0, nullptr},
		{&number, 3, "12"},
		{&number, 7, "123456"},
		{&number, 10, "123456"},
		{&text, 0, nullptr},
		{&text, 1, ""},
		{&text, 6, "abcde"},
		{&text, 7, "abcdef"},
	};
	for (const Case& c : cases)
	{
		char buf[16];
		std::memset(buf, '#', sizeof(buf));
		EXPECT_EQ(6, c.arg->format(buf, c.size, pattern, 2));
		if (c.written)
			EXPECT_STREQ(c.written, buf);
		else
			EXPECT_EQ('#', buf[0]);
	}
	char buf[4] = "###";
	EXPECT_EQ(0, Formattable().format(buf, sizeof(buf), pattern, 2));
	EXPECT_STREQ("###", buf);
}
