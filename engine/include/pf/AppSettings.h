#ifndef PF_APPSETTINGS_H
#define PF_APPSETTINGS_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <string>

namespace pf
{

/** Boolean flags in the program's user defaults (pf::UserDefaults::standard()). */
class AppSettings : public lang::Object
{
public:
	/** Synchronizes the user defaults once. */
	AppSettings();
	~AppSettings() override;

	/** Synchronizes, then true when any value is stored under the key. */
	bool isBoolean(const std::string& key) const;

	/** Synchronizes, then the key's boolean reading (false when absent). */
	bool getBoolean(const std::string& key) const;

	class AppSettingsImpl : public lang::Object
	{
	public:
		AppSettingsImpl();
		bool isBoolean(const std::string& key) const;
		bool getBoolean(const std::string& key) const;
	};

private:
	lang::Ptr<AppSettingsImpl> m_impl;
};

} // pf

#endif // PF_APPSETTINGS_H
