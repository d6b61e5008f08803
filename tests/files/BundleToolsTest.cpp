// The tools of tools/bundle against the game's reader and cipher: bundle files
// made by pack.py load through openBundleFile; persist.py reads and writes
// what encrypt/decrypt do. Damaged bundle files give clear exceptions.

#include "FilesTestSupport.h"

#include <files/BundleFile.h>
#include <files/Cipher.h>
#include <io/IOException.h>
#include <lang/Exception.h>

#include <gtest/gtest.h>

#include <functional>

using namespace files_test;

namespace
{

// Both keys are 32 bytes of text and differ from each other, so the wrong-key case and the persist
// tool's refusal of a bundle-key file can tell them apart.
const Bytes BUNDLE_KEY = bytesOf("0123456789abcdef0123456789ABCDEF");
const Bytes PERSISTENT_KEY = bytesOf("persistent-key-of-32-bytes-long!");

// Reads up to 1000 bytes at a time until read returns 0 or less, so a whole entry is compared; the
// 2000-line script in the first test spans many buffers.
std::string readStream(io::InputStream& in)
{
	std::string text;
	char buffer[1000];
	for (int n; (n = in.read(buffer, sizeof(buffer))) > 0;)
		text.append(buffer, static_cast<size_t>(n));
	return text;
}

class BundleTools : public ::testing::Test
{
protected:
	// Each tool call passes --settings with this path, so the file holding both keys in hex must
	// exist before any pack or persist run.
	void SetUp() override { writeSettings(settings(), BUNDLE_KEY, PERSISTENT_KEY); }

	std::string settings() const { return dir.file("settings.json"); }

	/** Packs text with pack.py into a bundle file; its path. */
	std::string pack(const std::string& name, const std::string& text)
	{
		writeFile(dir.file(name + ".src"), bytesOf(text));
		const std::string out = dir.file(name);
		// Each path is wrapped in single quotes for the shell. EXPECT_EQ rather than ASSERT lets
		// pack still return the path, so a failing tool shows both as an exit code and as a later
		// open failure.
		EXPECT_EQ(run("'" + bundleTool("pack.py") + "' --settings '" + settings() + "' '" + dir.file(name + ".src") +
					  "' '" + out + "'"),
			0);
		return out;
	}

	TempDir dir;
};

// Turns f's outcome into text: an io::IOException gets the prefix "IOException: ", any other
// lang::Exception gives its bare message, and a normal return gives "no exception". Other
// exception types are not caught.
std::string exceptionMessage(const std::function<void()>& f)
{
	try
	{
		f();
	}
	catch (const io::IOException& e)
	{
		return std::string("IOException: ") + e.what();
	}
	catch (const lang::Exception& e)
	{
		return e.what();
	}
	return "no exception";
}

} // namespace

TEST_F(BundleTools, PackedScriptLoadsWithItsText)
{
	std::string big;
	for (int i = 0; i < 2000; ++i)
		big += "t[" + std::to_string(i) + "] = \"Zeile \xC3\xBC " + std::to_string(i * 7) + "\"\n";
	// The sources are an empty script, a one-liner, a script without a final line feed, and `big`:
	// 2000 lines, each with a two-byte UTF-8 character. They check that packing keeps every byte,
	// at any length.
	const std::string sources[] = {"", "x = 1\n", "function updateValues() end\n-- no line feed at the end", big};
	int index = 0;
	for (const std::string& source : sources)
	{
		// The loop shares one set of assertions, so the trace names which source failed.
		SCOPED_TRACE("source " + std::to_string(index));
		const std::string path = pack("script" + std::to_string(index++) + ".lua", source);
		files::BundleEntry entry = files::openBundleFile(path, BUNDLE_KEY);
		ASSERT_TRUE(entry.stream);
		EXPECT_EQ(readStream(*entry.stream), source);
		// The entry keeps the path it was opened with, unchanged.
		EXPECT_EQ(entry.path, path);
	}
}

TEST_F(BundleTools, DamagedBundleFilesRaiseExceptionsNamingTheFile)
{
	const std::string good = pack("good.lua", "levels = { { name = \"first\", blocks = 12 } }\n");
	const Bytes bytes = readFile(good);
	// At least 64 bytes are needed so that the cut cases below stay non-empty and differ from each
	// other. For example, a 64-byte file gives 48 bytes truncated and 32 bytes for "half".
	ASSERT_GE(bytes.size(), 64u);
	Bytes archive;
	// The deciphered bytes are a valid archive, used as the "not-enciphered" case: right content,
	// but written without the cipher.
	ASSERT_TRUE(files::decrypt(BUNDLE_KEY, bytes, archive));

	Bytes notAnArchive;
	// Correctly enciphered, but the plain text is Lua source, so the failure has to come from
	// reading the archive, not from the cipher.
	ASSERT_TRUE(files::encrypt(BUNDLE_KEY, bytesOf("print('plain Lua, not a 7z archive')\n"), notAnArchive));
	Bytes flipped = bytes;
	// XOR with 0x55 changes one middle byte; for a 208-byte file that is byte 104.
	flipped[bytes.size() / 2] ^= 0x55;

	struct Case
	{
		const char* name;
		Bytes content;
		Bytes key;
	};
	// "short" is 5 bytes, less than one 16-byte block. "truncated" drops the last block. "half"
	// keeps size / 32 * 16 bytes, a block boundary near the middle (208 becomes 96). "wrong-key"
	// reads a good file under the persistent key.
	const Case cases[] = {
		{"empty", Bytes(), BUNDLE_KEY},
		{"short", Bytes(bytes.begin(), bytes.begin() + 5), BUNDLE_KEY},
		{"truncated", Bytes(bytes.begin(), bytes.end() - 16), BUNDLE_KEY},
		{"half", Bytes(bytes.begin(), bytes.begin() + bytes.size() / 32 * 16), BUNDLE_KEY},
		{"flipped", flipped, BUNDLE_KEY},
		{"not-an-archive", notAnArchive, BUNDLE_KEY},
		{"not-enciphered", archive, BUNDLE_KEY},
		{"wrong-key", bytes, PERSISTENT_KEY},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::string path = dir.file(c.name);
		writeFile(path, c.content);
		const std::string message = exceptionMessage([&] { files::openBundleFile(path, c.key); });
		// Every damaged file must throw, name its own path, and not be an IOException: damage is
		// reported as a format error, not as a read error.
		EXPECT_NE(message, "no exception");
		EXPECT_NE(message.find(path), std::string::npos) << message;
		EXPECT_EQ(message.find("IOException"), std::string::npos) << message;
	}

	const std::string missing = exceptionMessage([&] { files::openBundleFile(dir.file("missing.lua"), BUNDLE_KEY); });
	// rfind(..., 0) == 0 is a starts-with test: a file that does not exist must be reported as an
	// IOException.
	EXPECT_EQ(missing.rfind("IOException: ", 0), 0u) << missing;
}

TEST_F(BundleTools, PersistToolMatchesTheGameCipher)
{
	// The table holds non-ASCII bytes, so the tool must pass bytes through unchanged in both
	// directions.
	const std::string table = "settings = {\n\tvolume = 0.5,\n\tname = \"Spieler \xC3\xA4\",\n}\n";
	const std::string tool = "'" + bundleTool("persist.py") + "' ";

	// encode -> decrypt
	writeFile(dir.file("table.txt"), bytesOf(table));
	ASSERT_EQ(run(tool + "encode --settings '" + settings() + "' '" + dir.file("table.txt") + "' '" + dir.file("encoded") + "'"), 0);
	Bytes plain;
	// The tool's encode output must decipher under the persistent key to exactly the input, so
	// encode and files::decrypt agree.
	ASSERT_TRUE(files::decrypt(PERSISTENT_KEY, readFile(dir.file("encoded")), plain));
	EXPECT_EQ(textOf(plain), table);

	// encrypt -> decode
	Bytes cipher;
	ASSERT_TRUE(files::encrypt(PERSISTENT_KEY, bytesOf(table), cipher));
	writeFile(dir.file("save.lua"), cipher);
	// This is the reverse direction: the game's encrypt output must decode with the tool to the
	// same text.
	ASSERT_EQ(run(tool + "decode --settings '" + settings() + "' '" + dir.file("save.lua") + "' '" + dir.file("decoded") + "'"), 0);
	EXPECT_EQ(textOf(readFile(dir.file("decoded"))), table);

	// A file under another key is refused and no output is written.
	Bytes other;
	ASSERT_TRUE(files::encrypt(BUNDLE_KEY, bytesOf(table), other));
	writeFile(dir.file("other.lua"), other);
	// A file enciphered under the bundle key must make decode exit non-zero; its error output is
	// discarded.
	EXPECT_NE(run(tool + "decode --settings '" + settings() + "' '" + dir.file("other.lua") + "' '" + dir.file("none") +
				  "' 2>/dev/null"),
		0);
	// access with F_OK is non-zero when the path does not exist, so the refused decode left no
	// output file, not even a partial one.
	EXPECT_NE(access(dir.file("none").c_str(), F_OK), 0);
}
