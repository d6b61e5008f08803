#ifndef PF_DEVICEINFO_H
#define PF_DEVICEINFO_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <string>

namespace pf
{

/** The system's name and version and the machine's model and maker. */
class DeviceInfo : public lang::Object
{
public:
	DeviceInfo();
	~DeviceInfo() override;

	/** The kernel's name (uname), such as "Linux". */
	std::string getOSName() const;

	/** The kernel's release (uname). */
	std::string getOSVersion() const;

	/** The machine's product name (DMI), "" when unknown. */
	std::string getModel() const;

	/** The machine's maker (DMI), "" when unknown. */
	std::string getManufacturer() const;

	class DeviceInfoImpl : public lang::Object
	{
	public:
		std::string getOSName() const;
		std::string getOSVersion() const;
		std::string getModel() const;
		std::string getManufacturer() const;

		/**
		 * The first line of a small text file with surrounding blanks
		 * removed; "" when it cannot be read, is empty or holds control
		 * characters other than the line end.
		 */
		static std::string readFact(const std::string& path);

		/** The folder of the DMI facts ("/sys/class/dmi/id"); tests point it elsewhere. */
		static void setDmiFolder(const std::string& folder);
	};

private:
	lang::Ptr<DeviceInfoImpl> m_impl;
};

} // pf

#endif // PF_DEVICEINFO_H
