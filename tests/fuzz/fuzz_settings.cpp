// libFuzzer target: the small JSON files read at start. The first byte picks
// the file (modulo 3), the rest is its text:
//   0  the settings file (GameSettings::load), keys and members looked up;
//   1  the user defaults (pf::UserDefaults), a few keys read in every type;
//   2  the notification schedule (pf::detail::NotificationScheduler).
// A lang::Exception is a fine answer; a crash, a leak, a hang or undefined
// behaviour is a finding. Seeds: seeds/make_text_seeds.py; dictionary
// fuzz_settings.dict.

#include "FuzzSupport.h"

#include "files/GameSettings.h"

#include <io/detail/detail.h>
#include <lang/Exception.h>
#include <pf/UserDefaults.h>
#include <pf/detail/NotificationScheduler.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

const std::string& documents()
{
	static const std::string dir = [] {
		io::detail::setAppdataPath(fuzz::scratchFolder());
		return fuzz::scratchFolder();
	}();
	return dir;
}

double fixedClock()
{
	return 1700000000.0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 16))
		return 0;
	const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
	static const char* const KEYS[] = {"a", "b", "k", "x", "", "bundleKey", "analyticsServer"};
	try
	{
		switch (data[0] % 3)
		{
		case 0:
		{
			const std::string path = documents() + "/flindor-settings.json";
			fuzz::writeFile(path, text.data(), text.size());
			const files::GameSettings settings = files::GameSettings::load(path);
			for (const char* key : KEYS)
				settings.get(key);
			break;
		}
		case 1:
		{
			fuzz::writeFile(documents() + "/userdefaults.json", text.data(), text.size());
			lang::Ptr<pf::UserDefaults> defaults = new pf::UserDefaults("userdefaults.json");
			for (const char* key : KEYS)
			{
				defaults->contains(key);
				defaults->getBoolean(key);
				defaults->getInteger(key);
				defaults->getDouble(key);
				defaults->getString(key);
			}
			break;
		}
		default:
		{
			fuzz::writeFile(documents() + "/notifications.json", text.data(), text.size());
			pf::detail::NotificationScheduler::Poster poster;
			poster.post = [](const void*, std::function<void()>) {};
			poster.cancel = [](const void*) {};
			lang::Ptr<pf::detail::NotificationScheduler> scheduler =
				new pf::detail::NotificationScheduler(
					"notifications.json", poster, [](const std::string&) {}, &fixedClock);
			scheduler->pending();
			break;
		}
		}
	}
	catch (const lang::Exception&)
	{
	}
	return 0;
}
