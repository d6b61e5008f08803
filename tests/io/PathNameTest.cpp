/*
 * Table-driven gtest checks of PathName and FileFormat. A raw path is parsed into drive,
 * directory, basename and suffix after normalisation: backslashes become slashes, "." steps are
 * dropped and "name/.." pairs are folded. The tests also cover how a directory and a name are
 * joined, how parent and filename are split, that long paths stay whole, and that copies keep
 * their own text. Every parse row goes through expectParts, which labels each failure with the
 * input path. The FileFormat tests compare guessFileFormat and toString against the enum's integer
 * values.
 */
#include <io/FileFormat.h>
#include <io/PathName.h>
#include <io/detail/detail.h>
#include <gtest/gtest.h>
#include <string>

using namespace io;

namespace
{

// Expected result of each accessor; they are compared with EXPECT_STREQ, so an absent part is
// written as "" and not as null.
struct Parts
{
	const char* full;
	const char* drive;
	const char* directory;
	const char* basename;
	const char* suffix;
};

// Checks all five accessors on one path; `what` is streamed into every failure so the failing
// table row can be found.
void expectParts(const PathName& p, const Parts& e, const std::string& what)
{
	EXPECT_STREQ(e.full, p.fullPath()) << what;
	EXPECT_STREQ(e.drive, p.drive()) << what;
	EXPECT_STREQ(e.directory, p.directory()) << what;
	EXPECT_STREQ(e.basename, p.basename()) << what;
	EXPECT_STREQ(e.suffix, p.suffix()) << what;
}

} // namespace

TEST(PathName, ParsesAndNormalises)
{
	struct Case
	{
		const char* path;
		Parts parts;
	};
	// Rows fix the rules. The suffix starts at the last dot, so "y.tar.gz" gives basename "y.tar"
	// and suffix ".gz". A trailing ".." is not folded, and its last dot splits it into basename
	// "." and suffix ".". A ".." above a relative start survives ("a/../../b" → "../b"), but one
	// above the root is dropped ("/../a" → "/a").
	const Case cases[] = {
		{"a\\b\\c.txt", {"a/b/c.txt", "", "a/b/", "c", ".txt"}},
		{"c:/x/y.tar.gz", {"c:/x/y.tar.gz", "c:", "/x/", "y.tar", ".gz"}},
		{"a/./b", {"a/b", "", "a/", "b", ""}},
		{"./b", {"b", "", "", "b", ""}},
		{"a/b/..", {"a/b/..", "", "a/b/", ".", "."}},
		{"../a/./b", {"../a/./b", "", "../a/./", "b", ""}},
		{"a/b/../c", {"a/c", "", "a/", "c", ""}},
		{"/a/../b", {"/b", "", "/", "b", ""}},
		{"a/../b", {"b", "", "", "b", ""}},
		{"a/b/../../c", {"c", "", "", "c", ""}},
		{"a/../../b", {"../b", "", "../", "b", ""}},
		{"./../a", {"../a", "", "../", "a", ""}},
		{"a/b/../", {"a/", "", "a/", "", ""}},
		{"dir/file", {"dir/file", "", "dir/", "file", ""}},
		{"dir/", {"dir/", "", "dir/", "", ""}},
		{"", {"", "", "", "", ""}},
		{"/", {"/", "", "/", "", ""}},
		// Dots inside names are not path steps.
		{"x/a..b.png", {"x/a..b.png", "", "x/", "a..b", ".png"}},
		{"b./x", {"b./x", "", "b./", "x", ""}},
		{"a/..b/c", {"a/..b/c", "", "a/..b/", "c", ""}},
		{"a/.hidden/f", {"a/.hidden/f", "", "a/.hidden/", "f", ""}},
		{"a/b.", {"a/b.", "", "a/", "b", "."}},
		{"/../a", {"/a", "", "/", "a", ""}},
	};
	for (const Case& c : cases)
		expectParts(PathName(c.path), c.parts, c.path);
}

TEST(PathName, JoinsDirectoryAndName)
{
	struct Case
	{
		const char* dir;
		const char* name;
		const char* full;
	};
	// Exactly one separator joins dir and name, whichever side carries it or whether it is a
	// backslash; only one is absorbed, so "dir" + "//x" gives "dir//x". An empty or "." directory
	// leaves the name alone, and the joined path is normalised: "/data/levels" +
	// "../scripts/a.lua" → "/data/scripts/a.lua".
	const Case cases[] = {
		{"dir", "/x.png", "dir/x.png"},
		{"dir/", "x.png", "dir/x.png"},
		{"dir", "x.png", "dir/x.png"},
		{"dir\\", "x.png", "dir/x.png"},
		{"dir", "\\x.png", "dir/x.png"},
		{"", "/x.png", "/x.png"},
		{"", "x.png", "x.png"},
		{"dir", "", "dir/"},
		{".", "save.dat", "save.dat"},
		{"/data/levels", "../scripts/a.lua", "/data/scripts/a.lua"},
		{"dir", "//x", "dir//x"},
	};
	for (const Case& c : cases)
		EXPECT_STREQ(c.full, PathName(c.dir, c.name).fullPath()) << "'" << c.dir << "' + '" << c.name << "'";
}

TEST(PathName, ParentAndFilename)
{
	struct Case
	{
		const char* path;
		const char* parent;
		const char* filename;
	};
	// parent drops the trailing slash ("a/b/" → "a"), and a name directly under the root ("/x")
	// gets an empty parent rather than "/".
	const Case cases[] = {
		{"a/b/c.png", "a/b", "c.png"},
		{"a/b/", "a", ""},
		{"file", "", "file"},
		{"/x", "", "x"},
		{"c:/x/y.tar.gz", "c:/x", "y.tar.gz"},
	};
	for (const Case& c : cases)
	{
		const PathName p(c.path);
		EXPECT_STREQ(c.parent, p.parent().fullPath()) << c.path;
		EXPECT_EQ(c.filename, p.filename()) << c.path;
	}
}

TEST(PathName, LongPathsHaveNoFixedLimit)
{
	// A 902-character directory plus a 404-character name gives a 1307-character full path,
	// checked whole and split back.
	const std::string dir = "/" + std::string(600, 'd') + "/" + std::string(300, 'e');
	const std::string name = std::string(400, 'n') + ".png";
	const PathName p(dir, name);
	EXPECT_EQ(dir + "/" + name, p.fullPath());
	EXPECT_EQ(name, p.filename());
	EXPECT_EQ(dir, p.parent().fullPath());
}

TEST(PathName, CopiesAreIndependent)
{
	// b is assigned from a temporary that dies at the end of the block, and c is copied from a
	// before a is reassigned; both must still report their own full path and derived parts.
	PathName a("x/y/z.txt");
	PathName b;
	{
		PathName tmp("a/b.c");
		b = tmp;
	}
	PathName c(a);
	a = PathName("q");
	EXPECT_STREQ("a/b.c", b.fullPath());
	EXPECT_STREQ("b", b.basename());
	EXPECT_STREQ("x/y/z.txt", c.fullPath());
	EXPECT_STREQ(".txt", c.suffix());
}

TEST(FileFormat, GuessedFromTheExtension)
{
	struct Case
	{
		const char* name;
		int format;
	};
	// The expected integers follow the order of names in the Names test (3 JPG, 6 PNG, 10 TIF…).
	// Matching ignores case and accepts jpeg/jpg and tiff/tif. Only a suffix of the last path step
	// counts, so "dir.png/file" and "endsindot." give 0.
	const Case cases[] = {
		{"photo.jpeg", 3},
		{"photo.jpg", 3},
		{"scan.TIFF", 10},
		{"scan.tiff", 10},
		{"scan.tif", 10},
		{"a/b/icon.Png", 6},
		{"sound.wav", 12},
		{"music.mp3", 13},
		{"pcm.raw", 15},
		{"t.pvr", 11},
		{"x.unknown", 0},
		{"noextension", 0},
		{"endsindot.", 0},
		{"dir.png/file", 0},
		{"", 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.format, guessFileFormat(c.name)) << c.name;
}

TEST(FileFormat, Names)
{
	// Listed in enum order 0–15; each name must come back from toString, and "x." plus that name
	// must guess back to the same value, including "x.UNKNOWN" → 0.
	const char* names[] = {"UNKNOWN", "BMP", "TGA", "JPG", "DDS", "PSD", "PNG", "PCX", "PNM", "GIF", "TIF", "PVR", "WAV", "MP3", "HGR", "RAW"};
	for (int f = 0; f < 16; ++f)
	{
		EXPECT_STREQ(names[f], toString(static_cast<FileFormat>(f)));
		EXPECT_EQ(f, guessFileFormat(std::string("x.") + names[f]));
	}
	// One past the last value falls back to "UNKNOWN".
	EXPECT_STREQ("UNKNOWN", toString(static_cast<FileFormat>(16)));
}
