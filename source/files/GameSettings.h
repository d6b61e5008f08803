#ifndef FILES_GAMESETTINGS_H
#define FILES_GAMESETTINGS_H

#include <map>
#include <string>
#include <vector>

// The settings file "flindor-settings.json" (JSON object) read once at start. Members:
// "bundleKey" and "persistentKey": 64 hexadecimal digits each (32 bytes); "analyticsKey": text.
// Unknown members are kept as text for later services (get()).
class GameSettings
{
public:
	GameSettings(); // built-in defaults (the same values as data/flindor-settings.json)
	// A missing file gives the defaults (logged at INFO, without any key value). A file that is not
	// a JSON object, a member of the wrong type, or a key that is not exactly 32 bytes (64 hex digits)
	// raises lang::Exception naming the file and the member, never the value.
	static GameSettings load(const std::string& path);
	const std::vector<unsigned char>& bundleKey() const;
	const std::vector<unsigned char>& persistentKey() const;
	const std::string& analyticsKey() const;
	// Any other top-level string member ("" when absent), e.g. server addresses of later services.
	std::string get(const std::string& name) const;

private:
	std::vector<unsigned char> m_bundleKey;
	std::vector<unsigned char> m_persistentKey;
	std::string m_analyticsKey;
	std::map<std::string, std::string> m_other;
};

#endif
