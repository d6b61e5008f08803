// libFuzzer target: the game's persistent tables (GameFiles::loadPersistent,
// the read behind the game's loadPersistentFile). The first byte picks what
// the rest is (modulo 3):
//   0  the file as it is in the documents folder,
//   1  the table text, enciphered here under the persistent key,
//   2  the table text, enciphered here under the device key,
// so mutations reach the deciphering and the table text. The table read is
// then saved as the game saves it (its text enciphered under the persistent
// key) and must load again without a failure. A crash, a leak, a hang,
// undefined behaviour, an exception out of loadPersistent or a saved table
// that does not load is a finding. Seeds: seeds/make_text_seeds.py.

#include "FuzzSupport.h"

#include "files/Cipher.h"
#include "files/GameFiles.h"
#include "files/GameSettings.h"

#include <io/ByteArrayOutputStream.h>
#include <io/detail/detail.h>
#include <lang/Ptr.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

const char* const UNIQUE_ID = "0123456789abcdef0123456789abcdef01234567";
const char* const FILE_NAME = "settings.lua";

const std::string& documents()
{
	static const std::string dir = [] {
		io::detail::setAppdataPath(fuzz::scratchFolder());
		return fuzz::scratchFolder();
	}();
	return dir;
}

void writeEnciphered(const std::vector<unsigned char>& key, const fuzz::Bytes& plain)
{
	fuzz::Bytes file;
	if (!files::encrypt(key, plain, file))
		std::abort();
	fuzz::writeFile(documents() + "/" + FILE_NAME, file.data(), file.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 16))
		return 0;
	static const files::GameSettings settings;
	const std::string path = documents() + "/" + FILE_NAME;
	const fuzz::Bytes rest(data + 1, data + size);
	switch (data[0] % 3)
	{
	case 0:
		fuzz::writeFile(path, rest.data(), rest.size());
		break;
	case 1:
		writeEnciphered(settings.persistentKey(), rest);
		break;
	default:
		writeEnciphered(files::GameFiles::deriveDeviceKey(settings.bundleKey(), UNIQUE_ID), rest);
		break;
	}

	lua::LuaState state;
	fuzz::ScriptBudget budget(state);
	files::GameFiles files(nullptr, &state, settings, UNIQUE_ID);
	std::string failure;
	lua::LuaTable table = files.loadPersistent(FILE_NAME, &failure);

	// saved as the game saves it, it loads again
	lang::Ptr<io::ByteArrayOutputStream> text = new io::ByteArrayOutputStream();
	table.write(*text, 0, false);
	if (text->data().size() > (1 << 20))
		return 0;
	writeEnciphered(settings.persistentKey(), fuzz::Bytes(text->data().begin(), text->data().end()));
	std::string again;
	files.loadPersistent(FILE_NAME, &again);
	if (!again.empty() && again.find("not enough memory") == std::string::npos && again.find("budget spent") == std::string::npos)
	{
		std::fprintf(stderr, "fuzz_persistent: a saved table does not load again: %s\n--- text ---\n%.*s\n", again.c_str(),
			int(text->data().size()), text->data().data());
		std::abort();
	}
	return 0;
}
