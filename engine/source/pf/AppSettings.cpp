/*
 * AppSettings reads boolean settings from the standard user defaults through its Impl. The Impl
 * synchronizes the defaults on construction and again before each lookup.
 */
#include <pf/AppSettings.h>
#include <pf/UserDefaults.h>

namespace pf
{

AppSettings::AppSettings() :
	m_impl(new AppSettingsImpl)
{
}

AppSettings::~AppSettings()
{
}

bool AppSettings::isBoolean(const std::string& key) const
{
	return m_impl->isBoolean(key);
}

bool AppSettings::getBoolean(const std::string& key) const
{
	return m_impl->getBoolean(key);
}

AppSettings::AppSettingsImpl::AppSettingsImpl()
{
	UserDefaults::standard().synchronize();
}

// Only tests that the key exists. Neither its type nor its value is checked.
bool AppSettings::AppSettingsImpl::isBoolean(const std::string& key) const
{
	UserDefaults& defaults = UserDefaults::standard();
	defaults.synchronize();
	return defaults.contains(key);
}

bool AppSettings::AppSettingsImpl::getBoolean(const std::string& key) const
{
	UserDefaults& defaults = UserDefaults::standard();
	defaults.synchronize();
	return defaults.getBoolean(key);
}

} // pf
