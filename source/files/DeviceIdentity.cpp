#include "files/DeviceIdentity.h"

#include <pf/DeviceID.h>
#include <util/SHA1.h>

#include <fstream>
#include <mutex>

namespace files
{

namespace
{

/** A machine id is 32 hexadecimal digits and a line feed; anything far longer is not one. */
const std::streamsize MAX_MACHINE_ID_SIZE = 4096;

std::mutex& sourceMutex()
{
	static std::mutex mutex;
	return mutex;
}

std::function<std::string()>& source()
{
	static std::function<std::string()> function;
	return function;
}

/** The trimmed contents of a machine-id file, or "" when it cannot be read. */
std::string readMachineID(const char* path)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return std::string();
	std::string text(static_cast<size_t>(MAX_MACHINE_ID_SIZE), '\0');
	in.read(&text[0], MAX_MACHINE_ID_SIZE);
	text.resize(static_cast<size_t>(in.gcount()));
	const char* space = " \t\r\n";
	size_t first = text.find_first_not_of(space);
	if (first == std::string::npos)
		return std::string();
	size_t last = text.find_last_not_of(space);
	return text.substr(first, last - first + 1);
}

std::string systemUniqueID()
{
	for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
	{
		std::string id = readMachineID(path);
		if (!id.empty())
			return util::SHA1::hash(id.data(), static_cast<int>(id.size()));
	}
	pf::DeviceID device;
	return device.getDeviceIDHash();
}

} // namespace

std::string getUniqueID()
{
	std::function<std::string()> function;
	{
		std::lock_guard<std::mutex> lock(sourceMutex());
		function = source();
	}
	return function ? function() : systemUniqueID();
}

void setUniqueIDSource(std::function<std::string()> function)
{
	std::lock_guard<std::mutex> lock(sourceMutex());
	source() = std::move(function);
}

} // files
