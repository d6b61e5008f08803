// libFuzzer target: the game's bundle files (openBundleFile: decipher, 7z,
// then the entry's table text read as GameFiles::readInto reads it). The
// first byte picks what the rest is (modulo 3):
//   0  the file as it is on disk (it must decipher under the bundle key),
//   1  the plain archive (its start header's CRCs made right), enciphered
//      here under the bundle key,
//   2  the entry's text, stored here in a 7z archive and enciphered,
// so mutations reach every layer. Any lang::Exception is a fine answer; a
// crash, a leak, a hang or undefined behaviour is a finding.
// Seeds: seeds/make_bundle_seeds.py.

#include "FuzzSupport.h"

#include "files/BundleFile.h"
#include "files/Cipher.h"
#include "files/GameSettings.h"

#include <lang/Exception.h>
#include <lang/Ptr.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 18))
		return 0;
	static const files::GameSettings settings;
	const std::vector<unsigned char>& key = settings.bundleKey();
	const std::string path = fuzz::scratchFolder() + "/bundle.lua";

	fuzz::Bytes file;
	const unsigned char* rest = data + 1;
	const size_t restSize = size - 1;
	switch (data[0] % 3)
	{
	case 0:
		file.assign(rest, rest + restSize);
		break;
	case 1:
	{
		fuzz::Bytes archive(rest, rest + restSize);
		fuzz::fixSevenZipCrcs(archive);
		if (!files::encrypt(key, archive, file))
			return 0;
		break;
	}
	default:
		if (!files::encrypt(key, fuzz::sevenZipStored("bundle.lua", rest, restSize), file))
			return 0;
		break;
	}
	fuzz::writeFile(path, file.data(), file.size());

	try
	{
		files::BundleEntry entry = files::openBundleFile(path, key);
		lua::LuaState state;
		fuzz::ScriptBudget budget(state);
		lua::LuaTable table(&state);
		table.read(*entry.stream);
	}
	catch (const lang::Exception&)
	{
	}
	return 0;
}
