// The flindor program end to end: headless frames on both renderers, a
// start-up failure, the settings option, one game per documents folder, and
// the quit signals.

#include "../robust/RobustSupport.h"
#include "FlindorTestSupport.h"
#include "Waits.h"
#include "files/Cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{

const std::string PROGRAM = std::string(FLINDOR_BINARY_DIR) + "/source/flindor";

/** Runs the program headless with the arguments; the exit status, the output in *output. */
int runFlindor(const std::string& arguments, std::string* output)
{
	return testbundle::run(
		"'" + PROGRAM + "' --headless --fixed-step --documents " +
			testbundle::quote(testbundle::scratchFolder("documents-" +
				std::string(testing::UnitTest::GetInstance()->current_test_info()->name()))) +
			" " + arguments,
		output);
}

TEST(FlindorProgram, FiveHeadlessFramesOfTheSampleGameExitWith0OnBothRenderers)
{
	for (const char* renderer : {"es1", "es2"})
	{
		const std::string documents = testbundle::scratchFolder(std::string("documents-") + renderer);
		std::string output;
		const int status = testbundle::run("'" + PROGRAM + "' --headless --frames 5 --renderer " + renderer + " --data " +
				testbundle::quote(testbundle::sampleBundle()) + " --documents " + testbundle::quote(documents),
			&output);
		EXPECT_EQ(0, status) << renderer << "\n"
							 << output;
		EXPECT_EQ(std::string::npos, output.find("[ERROR]")) << output;
		EXPECT_NE(std::string::npos, output.find(std::string("Renderer ") + (renderer[2] == '1' ? "0" : "1"))) << output;
		// The game was deleted at the end: its destructor saved the tables.
		EXPECT_TRUE(std::filesystem::exists(documents + "/settings.lua")) << renderer << "\n"
																		  << output;
		EXPECT_TRUE(std::filesystem::exists(documents + "/bi_data.lua")) << renderer << "\n"
																		 << output;
	}
}

TEST(FlindorProgram, AStartUpFailureExits1WithTheCallStackInTheLog)
{
	const std::string bundle = testbundle::scratchFolder("failing-bundle");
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
	testbundle::writeFile(bad, "{\"bundleKey\": \"abcdef\"}\n");
	std::string output;
	EXPECT_EQ(1, runFlindor("--frames 2 --data " + testbundle::quote(testbundle::sampleBundle()) + " --settings " + testbundle::quote(bad), &output))
		<< output;
	EXPECT_NE(std::string::npos, output.find("bundleKey")) << output;
	EXPECT_EQ(std::string::npos, output.find("abcdef")) << "a key value never reaches the log\n"
														<< output;

	// The bundle's keys, the persistent one named a second time with another
	// value: which one holds would be taken without a word.
	const std::string shipped = testbundle::sampleBundle() + "/flindor-settings.json";
	const std::string keyA = testbundle::keyFromSettings(shipped, "bundleKey");
	const std::string keyB = testbundle::keyFromSettings(shipped, "persistentKey");
	const std::string twice = folder + "/key-twice.json";
	testbundle::writeFile(twice, "{\"bundleKey\": \"" + keyA + "\", \"persistentKey\": \"" + keyB + "\", \"persistentKey\": \"" + keyA + "\"}\n");
	output.clear();
	EXPECT_EQ(1, runFlindor("--frames 2 --data " + testbundle::quote(testbundle::sampleBundle()) + " --settings " + testbundle::quote(twice), &output))
		<< output;
	EXPECT_NE(std::string::npos, output.find("[ERROR]")) << output;
	EXPECT_NE(std::string::npos, output.find("Settings file " + twice + ": member \"persistentKey\" is named more than once")) << output;
	EXPECT_EQ(std::string::npos, output.find(keyA)) << output;
	EXPECT_EQ(std::string::npos, output.find(keyB)) << output;

	output.clear();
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
	EXPECT_EQ(0, runFlindor("--frames 2 --data " + testbundle::quote(testbundle::sampleBundle()) + " --settings=" + testbundle::quote(testbundle::sampleBundle() + "/flindor-settings.json"), &output))
		<< output;
}

TEST(FlindorProgram, HelpListsEveryOptionInOneAlignedTable)
{
	std::string output;
	EXPECT_EQ(0, testbundle::run("'" + PROGRAM + "' --help", &output)) << output;
	// The option lines: the form, then its text from one column for all.
	std::vector<std::string> forms;
	std::vector<size_t> columns;
	size_t start = 0;
	while (start < output.size())
	{
		const size_t end = std::min(output.find('\n', start), output.size());
		const std::string line = output.substr(start, end - start);
		start = end + 1;
		if (line.compare(0, 4, "  --") != 0)
			continue;
		const size_t formEnd = line.find("  ", 2);
		ASSERT_NE(std::string::npos, formEnd) << line;
		forms.push_back(line.substr(2, formEnd - 2));
		columns.push_back(line.find_first_not_of(' ', formEnd));
	}
	const std::vector<std::string> expected = {"--data DIR", "--documents DIR", "--headless", "--frames N", "--fixed-step",
		"--renderer es1|es2", "--size WxH", "--screenshot FILE", "--input FILE", "--settings FILE", "--help"};
	EXPECT_EQ(expected, forms) << output;
	for (size_t i = 0; i < columns.size(); ++i)
		EXPECT_EQ(columns[0], columns[i]) << forms[i] << "\n"
										  << output;
}

/** The program's arguments for a headless run of the bundle on the documents folder, without a frame limit. */
std::vector<std::string> endlessRun(const std::string& bundle, const std::string& documents)
{
	return {PROGRAM, "--headless", "--fixed-step", "--data", bundle, "--documents", documents};
}

/** Reads the program's lines until one holds the text (at most timeoutMs); false when none did. */
bool waitForLine(robusttest::Child& child, const std::string& text, int timeoutMs, std::string* seen)
{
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
	ASSERT_TRUE(waitForLine(first, "Renderer ", 60000, &seen)) << seen;

	std::string output;
	EXPECT_EQ(1, runFlindor("--frames 2 --data " + testbundle::quote(testbundle::sampleBundle()) + " --documents " + testbundle::quote(documents), &output))
		<< output;
	EXPECT_NE(std::string::npos, output.find("[ERROR] (main): Another instance of the game uses the documents folder " + documents + "\n")) << output;
	EXPECT_EQ(std::string::npos, output.find("Renderer ")) << "the second game started\n"
														   << output;

	// The first one quits cleanly at SIGTERM and saves; then the folder is free.
	first.signal(SIGTERM);
	EXPECT_EQ(0, first.wait(30000)) << first.rest();
	EXPECT_TRUE(std::filesystem::exists(documents + "/settings.lua"));
	output.clear();
	EXPECT_EQ(0, runFlindor("--frames 2 --data " + testbundle::quote(testbundle::sampleBundle()) + " --documents " + testbundle::quote(documents), &output))
		<< output;
}

TEST(FlindorProgram, SigtermEndsAStartThatHangsWithinAFewSeconds)
{
	const std::string bundle = testbundle::scratchFolder("hanging-bundle");
	testbundle::makeBundle(bundle, {{"gamelogic.lua", "print('the start hangs now')\n"
													  "while true do end\n"}});
	for (int sig : {SIGTERM, SIGINT})
	{
		const std::string documents = testbundle::scratchFolder("hanging-documents-" + std::to_string(sig));
		robusttest::Child child = robusttest::Child::start(endlessRun(bundle, documents), true);
		std::string seen;
		ASSERT_TRUE(waitForLine(child, "the start hangs now", 60000, &seen)) << seen;
		const auto sent = std::chrono::steady_clock::now();
		child.signal(sig);
		// The program's end is when it exits; the kernel may take a busy machine longer to free its memory.
		EXPECT_TRUE(testwait::until([&] { return child.ending(); })) << "the program did not end";
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
		const int status = child.wait(testwait::LIMIT_MS);
		EXPECT_EQ(128 + sig, status) << seen << child.rest();
		EXPECT_LT(seconds, 6.0) << "seconds from the signal to the program's end";
		// Nothing half-written is left under a save's name.
		for (const auto& entry : std::filesystem::directory_iterator(documents))
			EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp")) << entry.path();
	}
}

TEST(FlindorProgram, AScriptsOsExitEndsTheProgramWithItsStatusAfterTheNormalShutdown)
{
	// The sound output runs on a real device (OpenAL's null driver) when the
	// script exits in its third frame; code after os.exit never runs. Ending
	// the process with the device open and its feeder thread running made
	// OpenAL's own clean-up abort about every other run.
	const std::string bundle = testbundle::scratchFolder("exiting-bundle");
	testbundle::makeBundle(bundle, {{"gamelogic.lua", "settings = {volume = 0.25}\n"
													  "function updateValues() end\n"
													  "function updateDailyActiveEvent() end\n"
													  "function createStartUpAssets() res.createAudioOutput(2, 16, 44100) res.startAudioOutput() end\n"
													  "local frames = 0\n"
													  "function update(dt) frames = frames + 1 if frames == 3 then _G.os.exit(3) print('after the exit') end end\n"
													  "function draw() end\n"}});
	for (int i = 0; i < 20; ++i)
	{
		const std::string documents = testbundle::scratchFolder("exiting-documents-" + std::to_string(i));
		std::string output;
		const int status = testbundle::run("ALSOFT_DRIVERS=null " + testbundle::quote(PROGRAM) + " --headless --fixed-step --frames 50 --data " +
				testbundle::quote(bundle) + " --documents " + testbundle::quote(documents),
			&output);
		ASSERT_EQ(3, status) << "run " << i << "\n"
							 << output;
		// Not a failure: no script error, nothing from the program's last resort.
		EXPECT_EQ(std::string::npos, output.find("Script error in update")) << output;
		EXPECT_EQ(std::string::npos, output.find("[ERROR] (main)")) << output;
		EXPECT_EQ(std::string::npos, output.find("after the exit")) << output;
		EXPECT_NE(std::string::npos, output.find("The script asked to exit with status 3")) << output;
		// The shutdown saved the game's tables.
		EXPECT_TRUE(std::filesystem::exists(documents + "/settings.lua")) << output;
	}
}

TEST(FlindorProgram, ASaveThatRunsForeverIsReadAsEmptyAndMovedAsideAtExit)
{
	const std::string documents = testbundle::scratchFolder("looping-save");
	const std::string key = testbundle::keyFromSettings(testbundle::sampleBundle() + "/flindor-settings.json", "persistentKey");
	std::vector<unsigned char> keyBytes;
	for (size_t i = 0; i < key.size(); i += 2)
		keyBytes.push_back(static_cast<unsigned char>(std::stoi(key.substr(i, 2), nullptr, 16)));
	const std::string text = "volume = 0.5\nwhile true do end\n";
	std::vector<unsigned char> cipher;
	ASSERT_TRUE(files::encrypt(keyBytes, std::vector<unsigned char>(text.begin(), text.end()), cipher));
	const std::string saved(cipher.begin(), cipher.end());
	testbundle::writeFile(documents + "/settings.lua", saved);

	const robusttest::Result result = robusttest::runProgram(
		{PROGRAM, "--headless", "--frames", "3", "--data", testbundle::sampleBundle(), "--documents", documents}, 120000, true);
	EXPECT_EQ(0, result.status) << result.output;
	EXPECT_NE(std::string::npos, result.output.find("runs more than 50000000 instructions")) << result.output;
	EXPECT_EQ(std::string::npos, result.output.find(key)) << "a key never reaches the log";
	// The exit's save did not replace what could not be read: it lies aside, whole.
	int aside = 0;
	for (const auto& entry : std::filesystem::directory_iterator(documents))
	{
		const std::string name = entry.path().filename().string();
		if (name.compare(0, 25, "settings.lua.unreadable-2") == 0)
		{
			++aside;
			EXPECT_EQ(saved, testbundle::readFile(entry.path().string()));
			EXPECT_NE(std::string::npos, result.output.find("[ERROR] (GameFiles): " + documents + "/settings.lua could not be read")) << result.output;
		}
	}
	EXPECT_EQ(1, aside) << result.output;
	EXPECT_TRUE(std::filesystem::exists(documents + "/settings.lua"));
	EXPECT_NE(saved, testbundle::readFile(documents + "/settings.lua"));
}


/** The non-empty lines of a program's output. */
std::vector<std::string> lines(const std::string& output)
{
	std::vector<std::string> result;
	size_t start = 0;
	while (start < output.size())
	{
		size_t end = output.find('\n', start);
		if (end == std::string::npos)
			end = output.size();
		if (end > start)
			result.push_back(output.substr(start, end - start));
		start = end + 1;
	}
	return result;
}

TEST(FlindorProgram, WithoutGameDataOneLineNamesTheDataOption)
{
	// The program copied away from its build tree, and the build's program given a folder without the game's data.
	const std::string lone = testbundle::scratchFolder("lone-program");
	std::filesystem::copy_file(PROGRAM, lone + "/flindor", std::filesystem::copy_options::overwrite_existing);
	const std::string empty = testbundle::scratchFolder("no-game-data");
	const std::string documents = testbundle::quote(testbundle::scratchFolder("documents-no-data"));
	const struct
	{
		std::string command;
		std::string line;
	} cases[] = {
		{testbundle::quote(lone + "/flindor") + " --headless --frames 2 --documents " + documents,
			"[ERROR] (main): No game data found beside the program (no data_ipad folder in " + lone + ", " + lone + "/bundle or " +
				std::filesystem::path(lone).parent_path().string() + "/bundle): give the bundle root with --data DIR"},
		{testbundle::quote(PROGRAM) + " --headless --frames 2 --data " + testbundle::quote(empty) + " --documents " + documents,
			"[ERROR] (main): No game data in " + empty + " (it has no data_ipad folder): give the bundle root with --data DIR"},
	};
	for (const auto& c : cases)
	{
		std::string output;
		EXPECT_EQ(1, testbundle::run(c.command, &output)) << output;
		EXPECT_EQ(std::vector<std::string>{c.line}, lines(output)) << output;
	}

	// Without --data the build's own program plays the bundle of its build tree.
	std::string output;
	EXPECT_EQ(0, runFlindor("--frames 2", &output)) << output;
	EXPECT_EQ(std::string::npos, output.find("[ERROR]")) << output;
	EXPECT_NE(std::string::npos, output.find("Settings read from " + std::string(FLINDOR_BINARY_DIR) + "/bundle/")) << output;
}

TEST(FlindorProgram, AFirstStartLogsTheGameNotTheNoise)
{
	// A new player's first start: no saves yet, the sound library left to find a device where
	// there is none (ALSA alone, with an empty configuration: no sound card or server is asked),
	// level 1 opened and a throw.
	const std::string documents = testbundle::scratchFolder("documents-first-start");
	// The demo's events up to its first throw: the run ends after them.
	const std::string demo = testbundle::readFile(std::string(FLINDOR_SOURCE_DIR) + "/data/demo/level-one.input");
	const std::string input = testbundle::scratchFolder("first-start") + "/input.txt";
	testbundle::writeFile(input, demo.substr(0, demo.find("\n419 ") + 1));
	std::string output;
	const int status = testbundle::run("ALSOFT_DRIVERS=alsa ALSA_CONFIG_PATH=/dev/null " + testbundle::quote(PROGRAM) +
			" --headless --fixed-step --frames 120 --data " + testbundle::quote(testbundle::sampleBundle()) +
			" --documents " + testbundle::quote(documents) + " --input " + testbundle::quote(input),
		&output);
	EXPECT_EQ(0, status) << output;
	const std::vector<std::string> all = lines(output);
	auto count = [&all](const std::string& text) {
		int n = 0;
		for (const std::string& line : all)
			n += line.find(text) != std::string::npos ? 1 : 0;
		return n;
	};
	auto starting = [&all](const std::string& text) {
		int n = 0;
		for (const std::string& line : all)
			n += line.compare(0, text.size(), text) == 0 ? 1 : 0;
		return n;
	};
	// A missing save is the normal first start, not a warning.
	EXPECT_EQ(0, count("Created Throwable")) << output;
	EXPECT_EQ(0, count("errno 2")) << output;
	// The products: one line with their count.
	EXPECT_EQ(1, count("registering 21 items with IAP implementation")) << output;
	EXPECT_EQ(0, count("org.flindor.game.")) << output;
	// The stone blocks' definitions keep their established announcement.
	EXPECT_EQ(1, count("Loading steel blocks...")) << output;
	EXPECT_EQ(0, count("Loading stone blocks...")) << output;
	// No sound card is one line at most, not a page of the sound libraries' complaints.
	EXPECT_EQ(0, starting("ALSA lib")) << output;
	EXPECT_EQ(0, starting("AL lib:")) << output;
	EXPECT_LE(count("No sound device could be opened"), 1) << output;
	// The game's own event lines stand out among the rest.
	EXPECT_EQ(1, count("game: level 1 started")) << output;
	EXPECT_EQ(1, count("game: launch")) << output;
	EXPECT_EQ(0, count("[WARNING]") - count("No sound device could be opened")) << output;
	EXPECT_EQ(0, count("[ERROR]")) << output;
}

TEST(FlindorProgram, TheUserDefaultsAreWrittenWhenTheRunPausesOrEndsNotAtEveryAccess)
{
	// 120 frames with two taps (the menu's play button, level 1), each save of the file seen as it lands.
	const std::string documents = testbundle::scratchFolder("documents-defaults");
	const std::string input = testbundle::scratchFolder("defaults") + "/input.txt";
	testbundle::writeFile(input, "10 touch 0 down 512 384\n12 touch 0 up 512 384\n20 touch 0 down 257 346\n22 touch 0 up 257 346\n");
	const int watch = inotify_init1(IN_NONBLOCK);
	ASSERT_GE(watch, 0);
	ASSERT_GE(inotify_add_watch(watch, documents.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);
	std::string output;
	EXPECT_EQ(0, testbundle::run(testbundle::quote(PROGRAM) + " --headless --fixed-step --frames 120 --data " + testbundle::quote(testbundle::sampleBundle()) + " --input " + testbundle::quote(input) + " --documents " + testbundle::quote(documents), &output))
		<< output;
	int saves = 0;
	alignas(inotify_event) char buffer[1 << 16];
	ssize_t n;
	while ((n = read(watch, buffer, sizeof(buffer))) > 0)
	{
		for (char* p = buffer; p < buffer + n;)
		{
			const inotify_event* event = reinterpret_cast<const inotify_event*>(p);
			// An atomic save lands by a rename; a plain one by closing the file written.
			if (event->len > 0 && std::string(event->name) == "userdefaults.json")
				++saves;
			p += sizeof(inotify_event) + event->len;
		}
	}
	close(watch);
	EXPECT_GE(saves, 1) << "the rating prompt's counters were never saved";
	EXPECT_LE(saves, 2) << "the user defaults are saved at every access";
	EXPECT_NE(std::string::npos, testbundle::readFile(documents + "/userdefaults.json").find("kRatePrompt")) << output;
}

} // namespace
