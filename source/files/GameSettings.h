#ifndef FILES_GAMESETTINGS_H
#define FILES_GAMESETTINGS_H

#include <map>
#include <string>
#include <vector>

namespace files
{

/**
 * The settings file "flindor-settings.json" (a JSON object), read once at
 * start. Members:
 * - "bundleKey" and "persistentKey": 64 hexadecimal digits each (32 bytes),
 *   the keys of the bundle files and of the persistent tables; a settings
 *   file that is read must name both;
 * - "analyticsKey": text, the analytics application key (built-in default
 *   when absent);
 * - "analyticsServer", "promotionServer", "reviewPage" (read through get()):
 *   the services' addresses; absent or empty, the service sends nothing.
 *   "analyticsServer" is a host with an optional port or a server with its
 *   scheme.
 * Each of these six members is named at most once, and neither its name
 * nor its text holds a NUL character.
 * Any other member is unknown: logged at WARNING (a misspelt name would
 * otherwise go unnoticed), and kept as text for get() when it is a string.
 * Without a settings file the built-in defaults apply.
 *
 * Key values never reach a log line or an exception message.
 */
class GameSettings
{
public:
	/** The built-in defaults (the same values as the shipped settings file). */
	GameSettings();

	/**
	 * Reads the settings file at path. A missing file gives the defaults
	 * (logged at INFO, without any key value) unless the file is required
	 * (named by the user): then, as a file that cannot be read, it raises
	 * io::IOException naming the file and the reason; a file that is not a
	 * JSON object, lacks "bundleKey" or "persistentKey", has a member of the
	 * wrong type, a key that is not exactly 32 bytes (64 hexadecimal
	 * digits), or a member of the six above named twice or holding a NUL
	 * character (in its name or its text) raises lang::Exception naming the
	 * file and the member, never the value.
	 */
	static GameSettings load(const std::string& path, bool required = false);

	const std::vector<unsigned char>& bundleKey() const { return m_bundleKey; }
	const std::vector<unsigned char>& persistentKey() const { return m_persistentKey; }
	const std::string& analyticsKey() const { return m_analyticsKey; }

	/**
	 * Any other top-level string member ("" when absent), e.g. server
	 * addresses of later services. The three members above are not answered
	 * here.
	 */
	std::string get(const std::string& name) const;

private:
	std::vector<unsigned char> m_bundleKey;
	std::vector<unsigned char> m_persistentKey;
	std::string m_analyticsKey;
	std::map<std::string, std::string> m_others;
};

} // files

#endif // FILES_GAMESETTINGS_H
