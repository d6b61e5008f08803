// Localized text groups: the language list, loading and releasing
// languages, lookups, the older layout and broken files.
#include "GameTestSupport.h"

#include <game/TextGroupSet.h>

using gametest::Bytes;
using gametest::messageOf;

namespace
{

// The constructor reads nothing, so the helper loads the locale codes at once. Load, get and
// release calls check the language against that list.
lang::Ptr<game::TextGroupSet> open(const std::string& path)
{
	lang::Ptr<game::TextGroupSet> set = new game::TextGroupSet(path);
	set->loadLocaleCodes();
	return set;
}

// This is the shared middle of the "not present" messages. Each test prepends "Trying to
// get/load/release TextGroup ".
const std::string NOT_PRESENT = "for language not present in data file. Language: ";

// get on an unknown id stores the id as its own text, so the map grows from 1 entry to 2.
TEST(TextGroup, MissingIdIsEnteredAsItself)
{
	game::TextGroup group;
	group.set("a", "Alpha");
	EXPECT_EQ("Alpha", group.get("a"));
	EXPECT_EQ(1u, group.getTexts().size());
	EXPECT_EQ("nope", group.get("nope"));
	EXPECT_EQ(2u, group.getTexts().size());
	EXPECT_EQ("nope", group.getTexts().at("nope"));
}

TEST(TextGroupSet, NothingIsReadAtConstruction)
{
	// A missing file is not noticed until loadLocaleCodes. Before that the code list is empty, so
	// "ALL" loads and releases nothing.
	game::TextGroupSet set("no/such/file.qx4f");
	EXPECT_TRUE(set.getLocaleCodes().empty());
	set.loadTextGroup("ALL"); // an empty list loads nothing
	set.releaseTextGroup("ALL");
	// io::IOException is the first failure for a missing file.
	EXPECT_THROW(set.loadLocaleCodes(), io::IOException);
}

TEST(TextGroupSet, SecondLanguageSkipsTheFirstGroup)
{
	lang::Ptr<game::TextGroupSet> set = open("texts.qx4f");
	EXPECT_EQ((std::vector<std::string>{"en_EN", "de_DE"}), set->getLocaleCodes());
	// Only de_DE is loaded, so the reader has to step over en_EN's group to reach it.
	set->loadTextGroup("de_DE");
	EXPECT_EQ("Hallo", set->getTextGroup("de_DE")->get("hello"));
	EXPECT_EQ("Tsch\xC3\xBCss", set->getTextGroup("de_DE")->get("bye"));
	// A listed but unloaded language gets a different message from an unlisted one.
	EXPECT_EQ("Trying to get TextGroup for language which is not loaded. Language: \"en_EN\"",
		messageOf([&] { set->getTextGroup("en_EN"); }));
	EXPECT_EQ("Trying to get TextGroup " + NOT_PRESENT + "\"fr_FR\"", messageOf([&] { set->getTextGroup("fr_FR"); }));
}

TEST(TextGroupSet, AllLoadsEveryLanguageAndReleasesThem)
{
	lang::Ptr<game::TextGroupSet> set = open("texts.qx4f");
	// "ALL" loads each language in the code list.
	set->loadTextGroup("ALL");
	EXPECT_EQ("Hello", set->getTextGroup("en_EN")->get("hello"));
	EXPECT_EQ("Hallo", set->getTextGroup("de_DE")->get("hello"));

	set->releaseTextGroup("en_EN");
	EXPECT_THROW(set->getTextGroup("en_EN"), lang::Exception);
	// Releasing a language that is listed but unloaded is a no-op. An unlisted one throws for both
	// release and load.
	set->releaseTextGroup("en_EN"); // listed but not loaded: nothing
	EXPECT_EQ("Trying to release TextGroup " + NOT_PRESENT + "\"xx\"", messageOf([&] { set->releaseTextGroup("xx"); }));
	EXPECT_EQ("Trying to load TextGroup " + NOT_PRESENT + "\"xx\"", messageOf([&] { set->loadTextGroup("xx"); }));
	// "ALL" also works for release and drops every loaded group.
	set->releaseTextGroup("ALL");
	EXPECT_THROW(set->getTextGroup("de_DE"), lang::Exception);
}

TEST(TextGroupSet, OlderLayoutWithOffsetTable)
{
	// The older layout holds three languages, and "ALL" reads every group through its offset
	// table.
	lang::Ptr<game::TextGroupSet> set = open("texts_old.dat");
	EXPECT_EQ((std::vector<std::string>{"en_EN", "de_DE", "fr_FR"}), set->getLocaleCodes());
	set->loadTextGroup("ALL");
	EXPECT_EQ("Hello", set->getTextGroup("en_EN")->get("hello"));
	EXPECT_EQ("Hallo", set->getTextGroup("de_DE")->get("hello"));
	EXPECT_EQ("Bonjour", set->getTextGroup("fr_FR")->get("hello"));
	EXPECT_EQ("Au revoir", set->getTextGroup("fr_FR")->get("bye"));
}

TEST(TextGroupSet, OlderLayoutByHand)
{
	// 2 languages, 1 id; V[0] = 4 (V[1] follows), V[1] = 0 + size of language 0's texts
	Bytes b;
	b.i8(0).i32(1 + 4 + 4).i8(2).utf("aa").utf("bb").i16(1).utf("k");
	// V[1] = 5 matches the bytes that utf("one") takes here: 3 characters plus a 2-byte length.
	b.i32(4).i32(5).utf("one").utf("two");
	const std::string path = gametest::writeScratch("old2.dat", b.str());
	lang::Ptr<game::TextGroupSet> set = open(path);
	set->loadTextGroup("bb");
	EXPECT_EQ("two", set->getTextGroup("bb")->get("k"));

	// an offset beyond the data
	Bytes bad;
	bad.i8(0).i32(1 + 4 + 4).i8(2).utf("aa").utf("bb").i16(1).utf("k");
	// Only language bb's offset is broken, and 500 lies past the end of the file.
	bad.i32(4).i32(500).utf("one").utf("two");
	const std::string badPath = gametest::writeScratch("old_bad.dat", bad.str());
	lang::Ptr<game::TextGroupSet> badSet = open(badPath);
	EXPECT_EQ("Malformed QX4F file: " + badPath, messageOf([&] { badSet->loadTextGroup("bb"); }));
	// The comma operator loads aa and then reads it. aa's texts do not depend on bb's bad offset,
	// so aa still loads.
	EXPECT_EQ("one", (badSet->loadTextGroup("aa"), badSet->getTextGroup("aa")->get("k")));
	// After the failed load of bb, bb is still reported as not loaded.
	EXPECT_THROW(badSet->getTextGroup("bb"), lang::Exception); // the failed load stored nothing
}

TEST(TextGroupSet, MissingLidsChunk)
{
	lang::Ptr<game::TextGroupSet> set = open("texts_nolids.qx4f");
	// TXGP without a preceding LIDS chunk fails, and the message names the file.
	EXPECT_EQ("Missing LIDS chunk before TXGP chunk in file texts_nolids.qx4f", messageOf([&] { set->loadTextGroup("en_EN"); }));
	// The failure is not remembered as a success: a second language fails again, as
	// io::IOException.
	EXPECT_THROW(set->loadTextGroup("de_DE"), io::IOException);

	// LIDS with no ids counts as missing
	Bytes subs;
	// The file is a container with one TEXT chunk whose payload is a 16-bit count followed by the
	// sub-chunks. A LIDS chunk with zero ids is rejected as if it were missing.
	subs.chunk("LDAT", Bytes().i16(1).utf("en")).chunk("LIDS", Bytes().i16(0)).chunk("TXGP", Bytes());
	const std::string path = gametest::writeScratch("emptylids.qx4f", Bytes::container(Bytes().chunk("TEXT", Bytes().i16(1).raw(subs.str()))));
	lang::Ptr<game::TextGroupSet> empty = open(path);
	EXPECT_EQ("Missing LIDS chunk before TXGP chunk in file " + path, messageOf([&] { empty->loadTextGroup("en"); }));
}

TEST(TextGroupSet, UnknownChunksAndSubChunksAreSkipped)
{
	lang::Ptr<game::TextGroupSet> set = open("texts_extra.qx4f");
	EXPECT_EQ(2u, set->getLocaleCodes().size());
	set->loadTextGroup("de_DE");
	EXPECT_EQ("Hallo", set->getTextGroup("de_DE")->get("hello"));
}

TEST(TextGroupSet, FileEndingBeforeTheGroupStoresNothing)
{
	// TXGP holds one string for two languages, so the data ends before de's group.
	Bytes subs;
	subs.chunk("LDAT", Bytes().i16(2).utf("en").utf("de")).chunk("LIDS", Bytes().i16(1).utf("k")).chunk("TXGP", Bytes().utf("hi"));
	const std::string path = gametest::writeScratch("short.qx4f", Bytes::container(Bytes().chunk("TEXT", Bytes().i16(1).raw(subs.str()))));
	lang::Ptr<game::TextGroupSet> set = open(path);
	// Running out of data for de throws nothing but stores no group. Only the later get reports it
	// as not loaded.
	set->loadTextGroup("de");
	EXPECT_EQ("Trying to get TextGroup for language which is not loaded. Language: \"de\"", messageOf([&] { set->getTextGroup("de"); }));
	// en's single text is complete, so it loads normally.
	set->loadTextGroup("en");
	EXPECT_EQ("hi", set->getTextGroup("en")->get("k"));
}

TEST(TextGroupSet, SubChunkSizesAreChecked)
{
	// 100 claims more bytes than remain, and -1 is a negative size. tag plus i32 writes the LIDS
	// header by hand so the size can lie.
	for (int size : {100, -1})
	{
		Bytes subs;
		subs.chunk("LDAT", Bytes().i16(1).utf("en")).tag("LIDS").i32(size).i16(1).utf("k");
		const std::string path = gametest::writeScratch("subsize.qx4f", Bytes::container(Bytes().chunk("TEXT", Bytes().i16(1).raw(subs.str()))));
		lang::Ptr<game::TextGroupSet> set = new game::TextGroupSet(path);
		// Sub-chunk sizes are already checked while reading the locale codes, before any group is
		// loaded.
		EXPECT_EQ("Malformed QX4F file: " + path, messageOf([&] { set->loadLocaleCodes(); })) << size;
	}
}

TEST(TextGroupSet, BrokenFiles)
{
	// Only the invalid UTF-8 message carries this bundle root and a trailing period. The
	// malformed-file messages use the path as given.
	const std::string root = io::detail::bundlePath() + "/";
	const struct
	{
		const char* file;
		std::string expected;
	} cases[] = {
		{"malformed/unknown-chunk.text", ""},
		{"malformed/unknown-version.text", ""},
		{"malformed/bad-length.text", "Malformed QX4F file: malformed/bad-length.text"},
		{"malformed/bad-chunk-size.text", "Malformed QX4F file: malformed/bad-chunk-size.text"},
		{"malformed/negative-chunk-size.text", "Malformed QX4F file: malformed/negative-chunk-size.text"},
		{"malformed/negative-string.text", "Invalid UTF-8 data in " + root + "malformed/negative-string.text."},
		// the last group ends early: its sub-chunk claims more than remains
		{"malformed/truncated.text", "Malformed QX4F file: malformed/truncated.text"},
	};
	// Each case runs loadLocaleCodes and then loads "ALL". An exception from either call becomes
	// the compared message.
	for (const auto& c : cases)
	{
		lang::Ptr<game::TextGroupSet> set = new game::TextGroupSet(c.file);
		// An empty expected string is paired with the unknown-chunk and unknown-version files.
		EXPECT_EQ(c.expected, messageOf([&] {set->loadLocaleCodes(); set->loadTextGroup("ALL"); })) << c.file;
	}
}

} // namespace
