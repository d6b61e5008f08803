// End to end: the program run headless with --screenshot writes the last
// frame as an opaque PNG of the game's background colour. The game is a
// bundle of its own whose logic only clears the screen, so the picture does
// not depend on what the sample game draws.

#include "TestBundle.h"

#include <img/ImageReader.h>
#include <io/FileInputStream.h>
#include <lang/Ptr.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

std::string scratch()
{
	static std::string dir;
	if (dir.empty())
	{
		char tmpl[] = "/tmp/flindor-screenshot-XXXXXX";
		if (mkdtemp(tmpl))
			dir = tmpl;
	}
	return dir;
}

/** Game logic that clears the screen to 0x2060A0 and draws nothing. */
const char* const CLEARING_GAME = "function updateValues() end\n"
								  "function updateDailyActiveEvent() end\n"
								  "function createStartUpAssets() setBGColor(0x20, 0x60, 0xA0) end\n"
								  "function update(dt) end\n"
								  "function draw() end\n"
								  "function gamePaused() end\n"
								  "function gameResumed() end\n"
								  "function enableGameCenter() end\n"
								  "function disableGameCenter() end\n"
								  "function hideLoadingInitGameCenter() end\n"
								  "function hideLoadingLeaderboards() end\n"
								  "function hideLoadingAchievements() end\n"
								  "function achievementRegisteredCallback() end\n"
								  "function setIndicatorPositions() end\n";

/** The bundle of the clearing game, made once. */
const std::string& clearingBundle()
{
	static const std::string root = [] {
		const std::string folder = testbundle::scratchFolder("clearing-bundle");
		testbundle::makeBundle(folder, {{"gamelogic.lua", CLEARING_GAME}});
		return folder;
	}();
	return root;
}

/** Runs the program with the arguments; returns the exit status and the output. */
int runFlindor(const std::string& arguments, std::string* output)
{
	const std::string program = std::string(FLINDOR_BINARY_DIR) + "/source/flindor";
	const std::string command = "'" + program + "' --headless --data " + testbundle::quote(clearingBundle()) +
		" --documents '" + scratch() + "/documents' " + arguments + " 2>&1";
	FILE* pipe = popen(command.c_str(), "r");
	if (!pipe)
		return -1;
	char buffer[512];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		output->append(buffer, n);
	const int status = pclose(pipe);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(Screenshot, TheLastFrameIsWrittenAsAnOpaquePNGOfTheClearColour)
{
	ASSERT_FALSE(scratch().empty());
	for (const char* renderer : {"es2", "es1"})
	{
		const std::string png = scratch() + "/out-" + renderer + ".png";
		std::string output;
		const int status = runFlindor(std::string("--frames 3 --fixed-step --size 96x64 --renderer ") + renderer +
				" --screenshot '" + png + "'",
			&output);
		ASSERT_EQ(0, status) << output;

		lang::Ptr<io::FileInputStream> in = new io::FileInputStream(png);
		lang::Ptr<img::ImageReader> reader = new img::ImageReader(in.get(), io::FILEFORMAT_PNG);
		const int w = reader->surfaceWidth();
		const int h = reader->surfaceHeight();
		ASSERT_EQ(96 * 64, w * h) << renderer;
		std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 0);
		reader->readSurface(rgba.data(), w * 4, w, h, gr::SurfaceFormat::A8B8G8R8, nullptr, gr::SurfaceFormat());
		// The game's background is 0x2060A0; a 16-bit screen rounds each channel a little.
		int wrong = 0;
		for (size_t i = 0; i < rgba.size(); i += 4)
		{
			if (std::abs(rgba[i] - 0x20) > 4 || std::abs(rgba[i + 1] - 0x60) > 4 || std::abs(rgba[i + 2] - 0xA0) > 6 ||
				rgba[i + 3] != 0xFF)
				++wrong;
		}
		EXPECT_EQ(0, wrong) << renderer << ": first pixel " << int(rgba[0]) << "," << int(rgba[1]) << "," << int(rgba[2])
							<< "," << int(rgba[3]) << "\n"
							<< output;
		EXPECT_NE(std::string::npos, output.find("Wrote the last frame")) << output;
	}
}

TEST(Screenshot, AnUnwritableFileFailsTheRun)
{
	std::string output;
	const int status = runFlindor("--frames 2 --fixed-step --size 32x32 --screenshot '" + scratch() + "/no/such/folder/out.png'", &output);
	EXPECT_EQ(1, status) << output;
	EXPECT_NE(std::string::npos, output.find("[ERROR]")) << output;
}
