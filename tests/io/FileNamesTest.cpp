// io::refuseOutsideFolder: a file joined to a folder stays inside it once
// symbolic links are resolved. (The name rule itself, io::refuseFileName, is
// pinned through files::refuseFileName in tests/files.)

#include "IoTestSupport.h"

#include <io/FileNames.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

class OutsideFolder : public iotest::FolderTest
{
protected:
	void SetUp() override
	{
		iotest::FolderTest::SetUp();
		namespace fs = std::filesystem;
		fs::create_directories(dir + "/data/sub");
		iotest::writeFile(dir + "/data/in.txt", "in");
		iotest::writeFile(dir + "/data/sub/deep.txt", "deep");
		iotest::writeFile(dir + "/secret.txt", "out");
		fs::create_symlink("../secret.txt", dir + "/data/out-link");
		fs::create_symlink("sub/deep.txt", dir + "/data/in-link");
		fs::create_symlink("..", dir + "/data/up");
		fs::create_symlink("loop-b", dir + "/data/loop-a");
		fs::create_symlink("loop-a", dir + "/data/loop-b");
	}
};

} // namespace

TEST_F(OutsideFolder, FilesAreRefusedWhenTheyResolveOutsideTheFolder)
{
	const struct
	{
		const char* name;
		const char* refusal; // "" when accepted, else a part of the reason
	} cases[] = {
		{"in.txt", ""},
		{"sub/deep.txt", ""},
		{"in-link", ""},
		{"sub/../in.txt", ""},
		{"missing.txt", ""}, // opening it fails on its own
		{"../secret.txt", "lies outside"},
		{"sub/../../secret.txt", "lies outside"},
		{"out-link", "lies outside"},
		{"up/secret.txt", "lies outside"},
		{"up/data/in.txt", ""},
		{".", "lies outside"}, // the folder itself is no file of it
		{"loop-a", "cannot be resolved"},
	};
	for (const auto& c : cases)
	{
		const std::string why = io::refuseOutsideFolder(dir + "/data/" + c.name, dir + "/data");
		if (*c.refusal == 0)
			EXPECT_EQ("", why) << c.name;
		else
			EXPECT_NE(std::string::npos, why.find(c.refusal)) << c.name << ": " << why;
	}
	EXPECT_NE(std::string::npos, io::refuseOutsideFolder(dir + "/in.txt", dir + "/no-such-folder").find("does not exist"));
}
