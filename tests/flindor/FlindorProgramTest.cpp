// The flindor program end to end: headless frames on both renderers, a
// start-up failure, the settings option, one game per documents folder, and
// the quit signals.

#include "../robust/RobustSupport.h"
#include "FlindorTestSupport.h"
#include "files/Cipher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The binary's path is fixed when the test is built, from FLINDOR_BINARY_DIR, and the program is
// run from that path.
const std::string PROGRAM = std::string(FLINDOR_BINARY_DIR) + "/source/flindor";

/** Runs the program headless with the arguments; the exit status, the output in *output. */
int runFlindor(const std::string& arguments, std::string* output)
{
	// The whole command is one string, so the program path is single-quoted and each folder goes
	// through testbundle::quote. Each test gets its own documents folder, named after the running
	// test, so saves from one test are never seen by another. This helper always adds
	// --fixed-step, while the renderer test below builds its own command without it.
	return testbundle::run(
		"'" + PROGRAM + "' --headless --fixed-step --documents " +
			testbundle::quote(testbundle::scratchFolder("documents-" +
				std::string(testing::UnitTest::GetInstance()->current_test_info()->name()))) +
			" " + arguments,
		output);
}

TEST(FlindorProgram, FiveHeadlessFramesOfTheSampleGameExitWith0OnBothRenderers)
{
	// Both renderers run the same five frames; only the name after --renderer and the expected log
	// line differ.
	for (const char* renderer : {"es1", "es2"})
	{
		// Each renderer gets its own folder, so the es2 run cannot pick up the saves that the es1
		// run wrote.
		const std::string documents = testbundle::scratchFolder(std::string("documents-") + renderer);
		std::string output;
		const int status = testbundle::run("'" + PROGRAM + "' --headless --frames 5 --renderer " + renderer + " --data " +
				testbundle::quote(testbundle::sampleBundle()) + " --documents " + testbundle::quote(documents),
			&output);
		EXPECT_EQ(0, status) << renderer << "\n"
							 << output;
		EXPECT_EQ(std::string::npos, output.find("[ERROR]")) << output;
		// The third character of the name picks the number in the log line: "es1" has '1' and
		// expects "Renderer 0", and "es2" expects "Renderer 1".
		EXPECT_NE(std::string::npos, output.find(std::string("Renderer ") + (renderer[2] == '1' ? "0" : "1"))) << output;
		// The game was deleted at the end: its destructor saved the tables.
		EXPECT_TRUE(std::filesystem::exists(documents + "/settings.lua")) << renderer << "\n"
																		  << output;
		// Both tables must exist after five frames and a normal exit. Only the exit can have
		// written them, because the folder starts out empty.
		EXPECT_TRUE(std::filesystem::exists(documents + "/bi_data.lua")) << renderer << "\n"
																		 << output;
	}
}

TEST(FlindorProgram, AStartUpFailureExits1WithTheCallStackInTheLog)
{
	const std::string bundle = testbundle::scratchFolder("failing-bundle");
	// The bundle defines updateValues and updateDailyActiveEvent as empty functions, so the only
	// error raised is the one in createStartUpAssets. The checks then look for its message, the
	// "Call stack:" header and the script's file name in the log.
	testbundle::makeBundle(bundle, {{"gamelogic.lua", "function updateValues() end\n"
													  "function updateDailyActiveEvent() end\n"
													  "function createStartUpAssets() _G.error('the start-up assets broke') end\n"}});
	std::string output;
	EXPECT_EQ(1, runFlindor("--frames 5 --data " + testbundle::quote(bundle), &output)) << output;
	EXPECT_NE(std::string::npos, output.find("[ERROR]")) << output;
	EXPECT_NE(std::string::npos, output.find("the start-up assets broke")) << output;
	EXPECT_NE(std::string::npos, output.find("Call stack:")) << output;
	EXPECT_NE(std::string::npos, output.find("gamelogic.lua")) << output;
}

TEST(FlindorProgram, TheSettingsOptionNamesTheSettingsFile)
{
	const std::string folder = testbundle::scratchFolder("settings");
	const std::string bad = folder + "/short-key.json";
	// The file is named short-key and its bundleKey is only six characters long. The run must
	// fail, name the field in the log, and never print the value itself.
	testbundle::writeFile(bad, "{\"bundleKey\": \"abcdef\"}\n");
	std::string output;
	EXPECT_EQ(1, runFlindor("--frames 2 --data " + testbundle::quote(testbundle::sampleBundle()) + " --settings " + testbundle::quote(bad), &output))
		<< output;
	EXPECT_NE(std::string::npos, output.find("bundleKey")) << output;
	EXPECT_EQ(std::string::npos, output.find("abcdef")) << "a key value never reaches the log\n"
														<< output;

	output.clear();
	// --settings as the last argument, with no value after it, must fail and name the option in
	// the log.
	EXPECT_EQ(1, runFlindor("--frames 2 --settings", &output)) << output;
	EXPECT_NE(std::string::npos, output.find("--settings")) << output;

	// A settings file named but missing stops the start: the built-in keys would read every save as empty.
	output.clear();
	const std::string missing = folder + "/missing.json";
	EXPECT_EQ(1, runFlindor("--frames 2 --data " + testbundle::quote(testbundle::sampleBundle()) + " --settings " + testbundle::quote(missing), &output))
		<< output;
	EXPECT_NE(std::string::npos, output.find("[ERROR]")) << output;
	EXPECT_NE(std::string::npos, output.find("Cannot read the settings file " + missing + ": No such file or directory")) << output;

	// The bundle's own settings file named explicitly, in the option's other form.
	output.clear();
	// Here the value is attached with '=' instead of passed as the next argument. The run should
	// then start normally and exit 0.
	EXPECT_EQ(0, runFlindor("--frames 2 --data " + testbundle::quote(testbundle::sampleBundle()) + " --settings=" + testbundle::quote(testbundle::sampleBundle() + "/flindor-settings.json"), &output))
		<< output;
}

/** The program's arguments for a headless run of the bundle on the documents folder, without a frame limit. */
std::vector<std::string> endlessRun(const std::string& bundle, const std::string& documents)
{
	// The arguments go in as a vector rather than a shell string, so no quoting is needed. Without
	// --frames the program runs until it gets a signal.
	return {PROGRAM, "--headless", "--fixed-step", "--data", bundle, "--documents", documents};
}

/** Reads the program's lines until one holds the text (at most timeoutMs); false when none did. */
bool waitForLine(robusttest::Child& child, const std::string& text, int timeoutMs, std::string* seen)
{
	// Each readLine waits at most 500 ms, and the deadline is checked only between reads, so the
	// wait can run about half a second past timeoutMs. Every line read, including an empty one
	// from a timed-out read, is added to *seen so that a failed assertion can show it.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (std::chrono::steady_clock::now() < deadline)
	{
		const std::string line = child.readLine(500);
		*seen += line + "\n";
		if (line.find(text) != std::string::npos)
			return true;
	}
	return false;
}

TEST(FlindorProgram, ASecondGameOnTheSameDocumentsFolderExits1)
{
	const std::string documents = testbundle::scratchFolder("shared-documents");
	robusttest::Child first = robusttest::Child::start(endlessRun(testbundle::sampleBundle(), documents), true);
	std::string seen;
	// The first instance counts as running once it has logged its "Renderer " line. Only from then
	// on is the documents folder taken.
	ASSERT_TRUE(waitForLine(first, "Renderer ", 60000, &seen)) << seen;

	std::string output;
	// The second run uses the same documents folder while the first still holds it.
	EXPECT_EQ(1, runFlindor("--frames 2 --data " + testbundle::quote(testbundle::sampleBundle()) + " --documents " + testbundle::quote(documents), &output))
		<< output;
	EXPECT_NE(std::string::npos, output.find("[ERROR] (main): Another instance of the game uses the documents folder " + documents + "\n")) << output;
	// The second run must stop before it reaches the renderer, so its output never contains
	// "Renderer ".
	EXPECT_EQ(std::string::npos, output.find("Renderer ")) << "the second game started\n"
														   << output;

	// The first one quits cleanly at SIGTERM and saves; then the folder is free.
	first.signal(SIGTERM);
	// Status 0 within 30 s shows the first instance took SIGTERM as a normal quit, and
	// settings.lua shows it saved on the way out.
	EXPECT_EQ(0, first.wait(30000)) << first.rest();
	EXPECT_TRUE(std::filesystem::exists(documents + "/settings.lua"));
	output.clear();
	// With the first instance gone, the same folder can be used again and the run exits 0.
	EXPECT_EQ(0, runFlindor("--frames 2 --data " + testbundle::quote(testbundle::sampleBundle()) + " --documents " + testbundle::quote(documents), &output))
		<< output;
}

TEST(FlindorProgram, SigtermEndsAStartThatHangsWithinAFewSeconds)
{
	const std::string bundle = testbundle::scratchFolder("hanging-bundle");
	// The script prints a marker and then loops forever, so the program never finishes starting
	// up.
	testbundle::makeBundle(bundle, {{"gamelogic.lua", "print('the start hangs now')\n"
													  "while true do end\n"}});
	// The same hang is run once for each quit signal, each in its own documents folder.
	for (int sig : {SIGTERM, SIGINT})
	{
		const std::string documents = testbundle::scratchFolder("hanging-documents-" + std::to_string(sig));
		robusttest::Child child = robusttest::Child::start(endlessRun(bundle, documents), true);
		std::string seen;
		// Waiting for the marker makes sure the signal arrives while the script is looping, not
		// before the script has started.
		ASSERT_TRUE(waitForLine(child, "the start hangs now", 60000, &seen)) << seen;
		const auto sent = std::chrono::steady_clock::now();
		child.signal(sig);
		const int status = child.wait(15000);
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
		// The expected status is 128 plus the signal number: 143 for SIGTERM (15) and 130 for
		// SIGINT (2).
		EXPECT_EQ(128 + sig, status) << seen << child.rest();
		// The time is measured from the moment the signal is sent, not from the start of the
		// program.
		EXPECT_LT(seconds, 6.0);
		// Nothing half-written is left under a save's name.
		for (const auto& entry : std::filesystem::directory_iterator(documents))
			EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp")) << entry.path();
	}
}

TEST(FlindorProgram, ASaveThatRunsForeverIsReadAsEmptyAndMovedAsideAtExit)
{
	const std::string documents = testbundle::scratchFolder("looping-save");
	// The key is read as a hex string. The loop turns each pair of characters into one byte, for
	// example "1f" into 31.
	const std::string key = testbundle::keyFromSettings(testbundle::sampleBundle() + "/flindor-settings.json", "persistentKey");
	std::vector<unsigned char> keyBytes;
	for (size_t i = 0; i < key.size(); i += 2)
		keyBytes.push_back(static_cast<unsigned char>(std::stoi(key.substr(i, 2), nullptr, 16)));
	const std::string text = "volume = 0.5\nwhile true do end\n";
	std::vector<unsigned char> cipher;
	// The script is encrypted with the same persistentKey, so the program can decrypt the save.
	// Its first line is ordinary data, and the loop after it never ends.
	ASSERT_TRUE(encrypt(keyBytes, std::vector<unsigned char>(text.begin(), text.end()), cipher));
	const std::string saved(cipher.begin(), cipher.end());
	testbundle::writeFile(documents + "/settings.lua", saved);

	// The run may take up to 120 s because the program first has to reach the instruction limit
	// while reading the save.
	const robusttest::Result result = robusttest::runProgram(
		{PROGRAM, "--headless", "--frames", "3", "--data", testbundle::sampleBundle(), "--documents", documents}, 120000, true);
	EXPECT_EQ(0, result.status) << result.output;
	EXPECT_NE(std::string::npos, result.output.find("runs more than 50000000 instructions")) << result.output;
	// The hex key must appear nowhere in the output, not even in the message about the unreadable
	// save.
	EXPECT_EQ(std::string::npos, result.output.find(key)) << "a key never reaches the log";
	// The exit's save did not replace what could not be read: it lies aside, whole.
	int aside = 0;
	for (const auto& entry : std::filesystem::directory_iterator(documents))
	{
		const std::string name = entry.path().filename().string();
		// Only names starting with these 25 characters count, which is "settings.lua.unreadable-"
		// and one more character. For each one, the contents must be the original encrypted bytes
		// and the log must report the failed read.
		if (name.compare(0, 25, "settings.lua.unreadable-2") == 0)
		{
			++aside;
			EXPECT_EQ(saved, testbundle::readFile(entry.path().string()));
			EXPECT_NE(std::string::npos, result.output.find("[ERROR] (GameFiles): " + documents + "/settings.lua could not be read")) << result.output;
		}
	}
	// Exactly one copy of the save is set aside.
	EXPECT_EQ(1, aside) << result.output;
	EXPECT_TRUE(std::filesystem::exists(documents + "/settings.lua"));
	// A new settings.lua was written at exit and differs from the save that could not be read.
	EXPECT_NE(saved, testbundle::readFile(documents + "/settings.lua"));
}

} // namespace
