// The flindor program makes the folders of its --documents root after
// normalising the path, so a "dir/.." step leaves no stray folder behind.

#include "TestBundle.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

bool isFolder(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

} // namespace

TEST(FlindorProgram, DocumentsRootIsNormalisedBeforeItsFoldersAreMade)
{
	const std::string program = std::string(FLINDOR_BINARY_DIR) + "/source/flindor";
	if (!exists(program))
		GTEST_SKIP() << program << " is not built";
	const std::string parent = std::string(FLINDOR_BINARY_DIR) + "/tests";
	mkdir(parent.c_str(), 0755);
	std::string scratch = parent + "/documents-root-XXXXXX";
	ASSERT_NE(nullptr, mkdtemp(&scratch[0]));

	struct Case
	{
		std::string documents; // as given on the command line, run in scratch
		std::string made; // the folder that must exist afterwards, under scratch
		std::vector<std::string> stray; // folders that must not
	};
	const Case cases[] = {
		{"relative/../docs", "docs", {"relative"}},
		{"./a/b/../../c/./d", "c/d", {"a", "a/b"}},
		{scratch + "/x/../y/z/..", "y", {"x", "y/z"}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.documents);
		// SDL's dummy video driver has no OpenGL: the program ends right after making the folders.
		const std::string command = "cd '" + scratch + "' && SDL_VIDEODRIVER=dummy '" + program +
			"' --frames 1 --fixed-step --documents '" + c.documents + "'";
		std::string output;
		EXPECT_EQ(1, testbundle::run(command, &output)) << output;
		EXPECT_NE(std::string::npos, output.find("No renderer was chosen")) << output;
		EXPECT_TRUE(isFolder(scratch + "/" + c.made)) << output;
		for (const std::string& stray : c.stray)
			EXPECT_FALSE(exists(scratch + "/" + stray)) << stray;
	}
	std::system(("rm -rf '" + scratch + "'").c_str());
}
