#ifndef TALLY_AGENT_TALLYPLATFORM_H
#define TALLY_AGENT_TALLYPLATFORM_H

// Facts of the machine the analytics library reports. Private to the library.

#include <string>

namespace tally
{
namespace agent
{
namespace platform
{

/** The current locale's identifier ("de_DE"): the first of LC_ALL, LC_MESSAGES and LANG without codeset and modifier; "en_US_POSIX" for none, C or POSIX. */
std::string localeIdentifier();

/** The local time zone's name ("Europe/Berlin"): TZ, else /etc/timezone, else the zone /etc/localtime links to; "UTC" when none is known. */
std::string timeZoneName();

/** The operating system's version (the kernel's release). */
std::string osVersion();

/** The processor architecture (uname). */
std::string machine();

/** The user's data folder: XDG_DATA_HOME, else HOME + "/.local/share" ("" when neither is set). */
std::string userDataFolder();

/** Fills bytes with random bytes; false when the system could not give them. */
bool randomBytes(unsigned char* bytes, size_t count);

} // platform
} // agent
} // tally

#endif // TALLY_AGENT_TALLYPLATFORM_H
