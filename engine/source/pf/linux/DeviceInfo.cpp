/*
 * Reports the OS name and release from uname, and the model and manufacturer from one-line files
 * of a DMI folder that setDmiFolder can move. readFact gives an empty string for a missing file,
 * one longer than MAX_FACT bytes, or a first line holding control characters other than tab.
 */
#include <pf/DeviceInfo.h>
#include <lang/String.h>

#include <cstdio>
#include <sys/utsname.h>

namespace pf
{

namespace
{

std::string& dmiFolder()
{
	static std::string folder = "/sys/class/dmi/id";
	return folder;
}

/** Facts are short; anything longer is not one. */
const size_t MAX_FACT = 256;

} // namespace

// Changes the folder for every later getModel and getManufacturer call, since dmiFolder is a
// single static string.
void DeviceInfo::DeviceInfoImpl::setDmiFolder(const std::string& folder)
{
	dmiFolder() = folder;
}

std::string DeviceInfo::DeviceInfoImpl::readFact(const std::string& path)
{
	FILE* f = std::fopen(path.c_str(), "rb");
	if (!f)
		return std::string();
	// One byte past MAX_FACT tells a long file apart. A 256-byte file reads with n = 256 and is
	// kept, while a 300-byte file reads n = 257 and is refused.
	char buffer[MAX_FACT + 1];
	const size_t n = std::fread(buffer, 1, sizeof(buffer), f);
	std::fclose(f);
	if (n > MAX_FACT)
		return std::string();
	std::string text(buffer, n);
	const size_t end = text.find('\n');
	if (end != std::string::npos)
		text.resize(end);
	for (char c : text)
	{
		if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
			return std::string();
		if (c == 0x7f)
			return std::string();
	}
	return lang::string::trim(text);
}

std::string DeviceInfo::DeviceInfoImpl::getOSName() const
{
	struct utsname u;
	return uname(&u) == 0 ? std::string(u.sysname) : std::string();
}

std::string DeviceInfo::DeviceInfoImpl::getOSVersion() const
{
	struct utsname u;
	return uname(&u) == 0 ? std::string(u.release) : std::string();
}

std::string DeviceInfo::DeviceInfoImpl::getModel() const
{
	return readFact(dmiFolder() + "/product_name");
}

std::string DeviceInfo::DeviceInfoImpl::getManufacturer() const
{
	return readFact(dmiFolder() + "/sys_vendor");
}

} // pf
