/*
 * Derives a device identifier from network interfaces and returns its SHA-1 hash. The interfaces
 * come from a settable source or, when none is set, from the system. deviceIDFrom turns them into
 * the bytes that are hashed.
 */
#include <pf/DeviceID.h>
#include <util/SHA1.h>

#include <cstdio>

namespace pf
{

namespace
{

DeviceID::Impl::InterfaceSource s_source = nullptr;

} // namespace

DeviceID::DeviceID() :
	m_impl(new Impl)
{
}

DeviceID::~DeviceID()
{
}

std::string DeviceID::getDeviceIDHash()
{
	return util::SHA1::hash(m_impl->getDeviceID());
}

std::vector<char> DeviceID::Impl::getDeviceID()
{
	return deviceIDFrom(s_source ? s_source() : systemInterfaces());
}

void DeviceID::Impl::setInterfaceSource(InterfaceSource source)
{
	s_source = source;
}

std::vector<char> DeviceID::Impl::deviceIDFrom(const std::vector<Interface>& interfaces)
{
	static const char unavailable[] = "unavailable";
	const Interface* chosen = nullptr;
	for (const Interface& i : interfaces)
	{
		// Skips loopback, non-physical, non-six-byte and all-zero addresses. Among the rest the
		// lowest index wins, and a tie keeps the earlier interface.
		if (i.loopback || !i.physical || i.address.size() != 6)
			continue;
		bool zero = true;
		for (unsigned char b : i.address)
			zero = zero && b == 0;
		if (zero)
			continue;
		if (!chosen || i.index < chosen->index)
			chosen = &i;
	}
	// With no candidate, the id is the 11 bytes of "unavailable" without the terminator, so every
	// such device hashes alike.
	if (!chosen)
		return std::vector<char>(unavailable, unavailable + sizeof(unavailable) - 1);

	// Seventeen characters plus the terminator. The vector takes only the 17, for example
	// "00:1A:2B:3C:4D:5E" in uppercase hex.
	char text[18];
	const std::vector<unsigned char>& a = chosen->address;
	std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
	return std::vector<char>(text, text + 17);
}

} // pf
