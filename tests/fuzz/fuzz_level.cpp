// libFuzzer target: the level read of the game's loadLevel. The input is a
// level name, a new line, and the level file's text. The name is checked
// (files::refuseLevelLoadName) and resolved below the data folder as
// App::path does; the text is stored in a 7z archive, enciphered under the
// bundle key and read back through openBundleFile into a table, whose own
// "filename" is checked (files::ownsFileName). The level editor's
// table of it (files::levelTable) is then written as the editor saves
// it and must read back. Any lang::Exception from the level read is a fine
// answer; a crash, a leak, a hang, undefined behaviour or a saved level that
// does not read back is a finding. Seeds: seeds/make_text_seeds.py.

#include "FuzzSupport.h"

#include "files/BundleFile.h"
#include "files/Cipher.h"
#include "files/GameSettings.h"
#include "files/LevelFiles.h"

#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/PathName.h>
#include <lang/Exception.h>
#include <lang/Ptr.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 18))
		return 0;
	const uint8_t* newline = std::find(data, data + size, uint8_t('\n'));
	const std::string name(reinterpret_cast<const char*>(data), newline - data);
	const uint8_t* text = newline == data + size ? newline : newline + 1;
	const size_t textSize = size_t(data + size - text);

	files::refuseLevelSaveName(name);
	if (!files::refuseLevelLoadName(name).empty())
		return 0;
	const std::string file = name + ".lua";
	const std::string resolved = io::PathName("/data/data_ipad", io::PathName(file).fullPath()).fullPath();
	if (resolved.compare(0, 16, "/data/data_ipad/") != 0)
	{
		std::fprintf(stderr, "fuzz_level: the accepted name \"%s\" resolves to %s\n", name.c_str(), resolved.c_str());
		std::abort();
	}

	static const files::GameSettings settings;
	fuzz::Bytes enciphered;
	if (!files::encrypt(settings.bundleKey(), fuzz::sevenZipStored("level.lua", text, textSize), enciphered))
		return 0;
	const std::string path = fuzz::scratchFolder() + "/level.lua";
	fuzz::writeFile(path, enciphered.data(), enciphered.size());

	lua::LuaState state;
	fuzz::ScriptBudget budget(state);
	lua::LuaTable level(&state);
	try
	{
		files::BundleEntry entry = files::openBundleFile(path, settings.bundleKey());
		level.read(*entry.stream);
		files::ownsFileName(level, file);
	}
	catch (const lang::Exception&)
	{
		return 0;
	}

	// what the editor would save of it reads back
	lang::Ptr<io::ByteArrayOutputStream> saved = new io::ByteArrayOutputStream();
	files::levelTable(&state, level).write(*saved, 0, false);
	lua::LuaTable back(&state);
	try
	{
		lang::Ptr<io::ByteArrayInputStream> in = new io::ByteArrayInputStream(saved->data().data(), int(saved->data().size()));
		back.read(*in);
	}
	catch (const lang::Exception& e)
	{
		const std::string error = e.what();
		if (error.find("not enough memory") != std::string::npos || error.find("budget spent") != std::string::npos)
			return 0;
		std::fprintf(stderr, "fuzz_level: a saved level does not read back: %s\n--- text ---\n%.*s\n", e.what(),
			int(saved->data().size()), saved->data().data());
		std::abort();
	}
	return 0;
}
