// GameSettings: defaults, the shipped file, and refused files whose messages
// name the file and the member but never a key value.

#include "FilesTestSupport.h"

#include <files/GameSettings.h>
#include <io/IOException.h>
#include <lang/Exception.h>
#include <lang/log.h>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace files_test;

namespace
{

// Each key is 64 hex digits, or 32 bytes. KEY_A mixes lower- and upper-case digits, so the loader
// must accept both cases.
const std::string KEY_A = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
const std::string KEY_B = "f0e1d2c3b4a5968778695a4b3c2d1e0ff0e1d2c3b4a5968778695a4b3c2d1e0f";

// Turns hex pairs into bytes: "0011" gives 0x00, 0x11. The i + 1 < size bound drops an odd
// trailing digit.
Bytes keyBytes(const std::string& hex)
{
	Bytes bytes;
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
	return bytes;
}

// Compares only the three keys that both objects have, not any other members.
void expectSame(const files::GameSettings& a, const files::GameSettings& b)
{
	EXPECT_EQ(a.bundleKey(), b.bundleKey());
	EXPECT_EQ(a.persistentKey(), b.persistentKey());
	EXPECT_EQ(a.analyticsKey(), b.analyticsKey());
}

} // namespace

TEST(GameSettings, DefaultsEqualTheShippedFileAndAMissingFile)
{
	const files::GameSettings defaults;
	EXPECT_EQ(defaults.bundleKey().size(), 32u);
	EXPECT_EQ(defaults.persistentKey().size(), 32u);
	// Both built-in keys are 32 bytes and differ, as the bundle and save tests rely on.
	EXPECT_NE(defaults.bundleKey(), defaults.persistentKey());
	EXPECT_EQ(defaults.analyticsKey(), "QZ7RXW2MPLT4HNB8KDVC");

	// The settings file shipped in data must hold exactly the built-in keys.
	expectSame(files::GameSettings::load(std::string(FLINDOR_SOURCE_DIR) + "/data/flindor-settings.json"), defaults);

	TempDir dir;
	LogCapture log;
	// A missing file that is not required gives the built-in settings. The log must name the path
	// but never the bundle key in hex.
	expectSame(files::GameSettings::load(dir.file("flindor-settings.json")), defaults);
	EXPECT_NE(log.text().find(dir.file("flindor-settings.json")), std::string::npos) << log.text();
	EXPECT_EQ(log.text().find(hexOf(defaults.bundleKey())), std::string::npos);
}

TEST(GameSettings, ReadsKeysAndKeepsOtherTextMembers)
{
	TempDir dir;
	const std::string path = dir.file("s.json");
	// The file mixes the three keys, a text member, a number member and a nested object, to show
	// which of them get() returns.
	std::ofstream(path) << "{\"bundleKey\": \"" << KEY_A << "\", \"persistentKey\": \"" << KEY_B
						<< "\", \"analyticsKey\": \"APPKEY\", \"leaderboardServer\": \"http://localhost:8080\", "
						   "\"port\": 8080, \"nested\": {\"a\": \"b\"}}";
	LogCapture log;
	const files::GameSettings settings = files::GameSettings::load(path);
	EXPECT_EQ(settings.bundleKey(), keyBytes(KEY_A));
	EXPECT_EQ(settings.persistentKey(), keyBytes(KEY_B));
	EXPECT_EQ(settings.analyticsKey(), "APPKEY");
	// get() returns only top-level text members. A number, an absent member and even the key
	// members all read as "".
	EXPECT_EQ(settings.get("leaderboardServer"), "http://localhost:8080");
	EXPECT_EQ(settings.get("port"), "");
	EXPECT_EQ(settings.get("absent"), "");
	EXPECT_EQ(settings.get("bundleKey"), "");
	for (const std::string& key : {KEY_A, KEY_B})
		EXPECT_EQ(log.text().find(key), std::string::npos) << log.text();

	// The analytics key left out keeps its default.
	std::ofstream(path) << "{\"bundleKey\": \"" << KEY_A << "\", \"persistentKey\": \"" << KEY_B << "\"}";
	const files::GameSettings partial = files::GameSettings::load(path);
	EXPECT_EQ(partial.bundleKey(), keyBytes(KEY_A));
	EXPECT_EQ(partial.persistentKey(), keyBytes(KEY_B));
	// A default-constructed object supplies the built-in analytics key to compare against.
	EXPECT_EQ(partial.analyticsKey(), files::GameSettings().analyticsKey());
}

TEST(GameSettings, AFileThatIsReadNamesBothKeys)
{
	// A key left out or misspelt would read every save under the built-in key.
	struct Case
	{
		std::string text;
		// Member names are case-sensitive: "persistentkey" and "bundle_key" count as missing, not
		// as the key.
		std::string missing; // the part of the message that names what is missing
	};
	const Case cases[] = {
		{"{\"persistentKey\": \"" + KEY_B + "\"}", "member \"bundleKey\" is missing"},
		{"{\"bundleKey\": \"" + KEY_A + "\", \"analyticsKey\": \"APPKEY\"}", "member \"persistentKey\" is missing"},
		{"{\"bundleKey\": \"" + KEY_A + "\", \"persistentkey\": \"" + KEY_B + "\"}", "member \"persistentKey\" is missing"},
		{"{\"bundle_key\": \"" + KEY_A + "\", \"persistentKey\": \"" + KEY_B + "\"}", "member \"bundleKey\" is missing"},
		{"{\"analyticsKey\": \"APPKEY\"}", "members \"bundleKey\" and \"persistentKey\" are missing"},
		{"{}", "members \"bundleKey\" and \"persistentKey\" are missing"},
	};
	TempDir dir;
	// Both the default file name and any other name must be refused the same way.
	for (const std::string name : {"named.json", "flindor-settings.json"})
	{
		const std::string path = dir.file(name);
		for (const Case& c : cases)
		{
			SCOPED_TRACE(name + ": " + c.text);
			std::ofstream(path) << c.text;
			// For a file that exists, required or not makes no difference: a file lacking either
			// key is always refused.
			for (bool required : {false, true})
			{
				LogCapture log;
				std::string message = "no exception";
				try
				{
					files::GameSettings::load(path, required);
				}
				catch (const lang::Exception& e)
				{
					message = e.what();
				}
				// The message is exact: the path, what is missing, then the rule in parentheses.
				EXPECT_EQ("Settings file " + path + ": " + c.missing + " (a settings file names both keys, \"bundleKey\" and \"persistentKey\")",
					message);
				// Neither key's hex may leak into the message or the log.
				for (const std::string& key : {KEY_A, KEY_B})
				{
					EXPECT_EQ(message.find(key), std::string::npos);
					EXPECT_EQ(log.text().find(key), std::string::npos) << log.text();
				}
			}
		}
	}
}

TEST(GameSettings, EachUnknownMemberIsOneWarning)
{
	// Keeps only messages logged at WARNING priority, so other log lines cannot change the
	// comparison below.
	class Warnings : public lang::log::Listener
	{
	public:
		Warnings() { lang::log::addListener(this); }
		~Warnings() override { lang::log::removeListener(this); }
		void onLogEvent(const lang::log::Event& event) override
		{
			std::lock_guard<std::mutex> lock(mutex);
			if (event.priority == lang::log::WARNING)
				lines.push_back(event.message);
		}
		std::mutex mutex;
		std::vector<std::string> lines;
	};

	TempDir dir;
	const std::string path = dir.file("flindor-settings.json");
	// "analyticsServer", "promotionServer" and "reviewPage" are members the loader knows and
	// keeps. "analyticServer" (misspelt) and "port" are unknown.
	std::ofstream(path) << "{\"bundleKey\": \"" << KEY_A << "\", \"persistentKey\": \"" << KEY_B
						<< "\", \"analyticsKey\": \"APPKEY\", \"analyticsServer\": \"localhost:9\", \"promotionServer\": \"http://localhost:9\", "
						   "\"reviewPage\": \"https://review.example\", \"analyticServer\": \"localhost:8\", \"port\": 8080}";
	Warnings warnings;
	const files::GameSettings settings = files::GameSettings::load(path);
	// The three known extra members are readable through get() and draw no warning.
	EXPECT_EQ(settings.get("analyticsServer"), "localhost:9");
	EXPECT_EQ(settings.get("promotionServer"), "http://localhost:9");
	EXPECT_EQ(settings.get("reviewPage"), "https://review.example");
	// Exactly two warnings, in file order, one for each unknown member.
	const std::vector<std::string> expected = {
		"Settings file " + path + ": unknown member \"analyticServer\" (the game does not read it)",
		"Settings file " + path + ": unknown member \"port\" (the game does not read it)",
	};
	// The lock keeps the read of lines apart from onLogEvent, which takes the same mutex.
	std::lock_guard<std::mutex> lock(warnings.mutex);
	EXPECT_EQ(expected, warnings.lines);
}

TEST(GameSettings, RefusesBadFilesNamingTheMemberNotTheValue)
{
	// shortKey is 32 hex digits, half a key. badHex has the right length but two non-hex
	// characters at its start.
	const std::string shortKey = "00112233445566778899aabbccddeeff";
	const std::string badHex = "zz112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
	struct Case
	{
		const char* text;
		const char* member; // expected in the message; "" when the file as a whole is wrong
		std::string secret; // must not appear in the message or the log
	};
	// The cases cover a short key, bad hex, a key one byte too long, a number, null, non-text
	// analytics keys, a top-level array, an unterminated object and an empty file.
	const Case cases[] = {
		{"{\"bundleKey\": \"00112233445566778899aabbccddeeff\"}", "bundleKey", shortKey},
		{"{\"persistentKey\": \"00112233445566778899aabbccddeeff\"}", "persistentKey", shortKey},
		{"{\"bundleKey\": \"zz112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\"}", "bundleKey", badHex},
		{"{\"persistentKey\": \"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff00\"}", "persistentKey",
			"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff00"},
		{"{\"bundleKey\": 1234567}", "bundleKey", "1234567"},
		{"{\"persistentKey\": null}", "persistentKey", ""},
		{"{\"analyticsKey\": 987654}", "analyticsKey", "987654"},
		{"{\"analyticsKey\": [\"SECRETAPPKEY\"]}", "analyticsKey", "SECRETAPPKEY"},
		{"[\"00112233445566778899aabbccddeeff\"]", "", shortKey},
		{"{\"bundleKey\": \"00112233445566778899aabbccddeeff\"", "", shortKey},
		{"", "", ""},
	};
	TempDir dir;
	const std::string path = dir.file("flindor-settings.json");
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.text);
		std::ofstream(path) << c.text;
		LogCapture log;
		std::string message = "no exception";
		try
		{
			files::GameSettings::load(path);
		}
		catch (const lang::Exception& e)
		{
			message = e.what();
		}
		EXPECT_NE(message.find(path), std::string::npos) << message;
		// When a member is given, it must appear in the message in double quotes.
		if (*c.member)
		{
			EXPECT_NE(message.find(std::string("\"") + c.member + "\""), std::string::npos) << message;
		}
		// The null and empty-file cases have no value that could leak, so only the path is checked
		// for them.
		if (!c.secret.empty())
		{
			EXPECT_EQ(message.find(c.secret), std::string::npos) << message;
			EXPECT_EQ(log.text().find(c.secret), std::string::npos) << log.text();
		}
	}
}

TEST(GameSettings, ARequiredFileThatIsMissingIsAnErrorNamingIt)
{
	// A file the user named: falling back to the built-in keys would read every save as empty.
	TempDir dir;
	// The cases are a file in an existing folder and one under a folder that does not exist; both
	// must give the same message shape.
	for (const std::string& path : {dir.file("missing.json"), dir.file("no-folder/settings.json")})
	{
		std::string message = "no exception";
		try
		{
			// Only io::IOException is caught, so any other exception type escapes and fails the
			// test.
			files::GameSettings::load(path, true);
		}
		catch (const io::IOException& e)
		{
			message = e.what();
		}
		// The message ends with the system's text for a missing file.
		EXPECT_EQ("Cannot read the settings file " + path + ": No such file or directory", message);
	}
	// The same file, not required, gives the built-in settings.
	expectSame(files::GameSettings::load(dir.file("missing.json"), false), files::GameSettings());
	// A required file that is there is read as usual.
	std::ofstream(dir.file("named.json")) << "{\"bundleKey\": \"" << KEY_A << "\", \"persistentKey\": \"" << KEY_B
										  << "\", \"analyticsKey\": \"NAMED\"}";
	// A required file that exists loads like any other; its analytics key shows it was read.
	EXPECT_EQ("NAMED", files::GameSettings::load(dir.file("named.json"), true).analyticsKey());
}

TEST(GameSettings, AMemberTheGameReadsIsNamedOnceAndHoldsNoNul)
{
	// Which of two values holds, or a text cut at a NUL, would be taken
	// without a word: saves made under the real key would read as noise.
	const std::string keys = "\"bundleKey\": \"" + KEY_A + "\", \"persistentKey\": \"" + KEY_B + "\"";
	const std::string twice = "\" is named more than once";
	const std::string nul = "\" holds a NUL character (\\u0000)";
	const std::string nulInName = nul + " in its name";
	struct Case
	{
		std::string text;
		std::string problem; // the message after "member \""; "" when the file is read
	};
	const Case cases[] = {
		{"{" + keys + ", \"persistentKey\": \"" + KEY_A + "\"}", "persistentKey" + twice},
		{"{\"bundleKey\": \"" + KEY_A + "\", " + keys + "}", "bundleKey" + twice},
		{"{" + keys + ", \"analyticsKey\": \"ONE\", \"analyticsKey\": \"TWO\"}", "analyticsKey" + twice},
		{"{" + keys + ", \"reviewPage\": \"https://a.example\", \"reviewPage\": \"https://a.example\"}", "reviewPage" + twice},
		{"{" + keys + ", \"promotionServer\": \"http://a.example\", \"promotionServer\": 8080}", "promotionServer" + twice},
		{"{\"bundleKey\": \"" + KEY_A + "\", \"persistentKey\": \"" + KEY_B + "\\u0000" + KEY_A + "\"}", "persistentKey" + nul},
		{"{\"bundleKey\": \"" + KEY_A + "\\u0000\", \"persistentKey\": \"" + KEY_B + "\"}", "bundleKey" + nul},
		{"{\"bundleKey\": \"" + KEY_A + std::string(1, '\0') + "\", \"persistentKey\": \"" + KEY_B + "\"}", "bundleKey" + nul},
		{"{" + keys + ", \"analyticsKey\": \"APP\\u0000KEY\"}", "analyticsKey" + nul},
		{"{" + keys + ", \"analyticsServer\": \"localhost:9\\u0000\"}", "analyticsServer" + nul},
		{"{\"bundleKey\": \"" + KEY_A + "\", \"persistentKey\\u0000\": \"" + KEY_B + "\"}", "persistentKey" + nulInName},
		// Read as written: an escaped backslash before "u0000", and members
		// the game does not read (each warned about).
		{"{" + keys + ", \"analyticsKey\": \"APP\\\\u0000KEY\"}", ""},
		{"{" + keys + ", \"port\": 1, \"port\": 2, \"extra\\u0000\": \"a\\u0000b\", \"nested\": {\"bundleKey\": \"\\u0000\"}}", ""},
	};
	TempDir dir;
	const std::string path = dir.file("flindor-settings.json");
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.text);
		// Written as raw bytes, so the case with a literal NUL byte reaches the file unchanged.
		writeFile(path, bytesOf(c.text));
		LogCapture log;
		std::string message = "no exception";
		try
		{
			const files::GameSettings settings = files::GameSettings::load(path);
			// Only cases that load reach these checks. The nested "bundleKey" must not replace the
			// top-level one.
			EXPECT_EQ(settings.bundleKey(), keyBytes(KEY_A));
			EXPECT_EQ(settings.persistentKey(), keyBytes(KEY_B));
		}
		catch (const lang::Exception& e)
		{
			message = e.what();
		}
		if (c.problem.empty())
			EXPECT_EQ("no exception", message);
		else
			EXPECT_EQ("Settings file " + path + ": member \"" + c.problem, message);
		// No message may echo a value; "APP" and "localhost:9" stand for the analytics key and
		// server values in the cases.
		for (const std::string& secret : {KEY_A, KEY_B, std::string("APP"), std::string("localhost:9")})
			EXPECT_EQ(message.find(secret), std::string::npos) << message;
		// The log is checked for the two key values as well.
		for (const std::string& key : {KEY_A, KEY_B})
			EXPECT_EQ(log.text().find(key), std::string::npos) << log.text();
	}
	// The escaped backslash is text of the key.
	writeFile(path, bytesOf("{" + keys + ", \"analyticsKey\": \"APP\\\\u0000KEY\"}"));
	EXPECT_EQ("APP\\u0000KEY", files::GameSettings::load(path).analyticsKey());
}
