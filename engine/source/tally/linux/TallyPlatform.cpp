/*
 * Linux answers to the agent's platform queries, each falling back to a fixed default or an empty
 * string. Locale and time zone come from the environment and system files, and kernel release and
 * machine name from uname. The per-user data folder comes from XDG_DATA_HOME or HOME, and random
 * bytes from getrandom. Locale and zone names are accepted only when they look like plain names.
 */
#include "../agent/TallyPlatform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace tally
{
namespace agent
{
namespace platform
{

namespace
{

std::string env(const char* name)
{
	const char* value = std::getenv(name);
	return value ? std::string(value) : std::string();
}

// A name of 1 to 128 printable ASCII characters with no spaces.
bool plainName(const std::string& text)
{
	if (text.empty() || text.size() > 128)
		return false;
	for (unsigned char c : text)
		if (c <= ' ' || c >= 0x7f)
			return false;
	return true;
}

} // namespace

std::string localeIdentifier()
{
	std::string locale = env("LC_ALL");
	if (locale.empty())
		locale = env("LC_MESSAGES");
	if (locale.empty())
		locale = env("LANG");
	// Drops codeset and modifier, so "de_DE.UTF-8@euro" becomes "de_DE".
	locale = locale.substr(0, locale.find_first_of(".@"));
	if (locale.empty() || locale == "C" || locale == "POSIX" || !plainName(locale))
		return "en_US_POSIX";
	return locale;
}

// Tries TZ without a leading ':' or zoneinfo folder prefix, then the first line of /etc/timezone,
// then the zone part of the /etc/localtime link target. A TZ still starting with '/' is a path and
// is passed over. Returns "UTC" when none gives a plain name.
std::string timeZoneName()
{
	std::string tz = env("TZ");
	if (!tz.empty() && tz[0] == ':')
		tz.erase(0, 1);
	if (tz.rfind("/usr/share/zoneinfo/", 0) == 0)
		tz.erase(0, std::strlen("/usr/share/zoneinfo/"));
	if (plainName(tz) && tz[0] != '/')
		return tz;
	std::ifstream file("/etc/timezone");
	std::string line;
	if (file && std::getline(file, line) && plainName(line))
		return line;
	char target[PATH_MAX];
	ssize_t n = readlink("/etc/localtime", target, sizeof(target) - 1);
	if (n > 0)
	{
		target[n] = 0;
		const std::string path = target;
		const size_t at = path.find("zoneinfo/");
		if (at != std::string::npos && plainName(path.substr(at + 9)))
			return path.substr(at + 9);
	}
	return "UTC";
}

std::string osVersion()
{
	struct utsname u;
	return uname(&u) == 0 ? std::string(u.release) : std::string();
}

std::string machine()
{
	struct utsname u;
	return uname(&u) == 0 ? std::string(u.machine) : std::string();
}

std::string userDataFolder()
{
	std::string folder = env("XDG_DATA_HOME");
	if (!folder.empty() && folder[0] == '/')
		return folder;
	const std::string home = env("HOME");
	return home.empty() ? std::string() : home + "/.local/share";
}

// Fills all count bytes, continuing after short reads and interrupts; false if getrandom fails or
// returns nothing.
bool randomBytes(unsigned char* bytes, size_t count)
{
	size_t done = 0;
	while (done < count)
	{
		ssize_t n = getrandom(bytes + done, count - done, 0);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		done += size_t(n);
	}
	return true;
}

} // platform
} // agent
} // tally
