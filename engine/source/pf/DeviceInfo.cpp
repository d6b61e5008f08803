/*
 * Answers each device query by forwarding it to a DeviceInfoImpl that the constructor creates and
 * m_impl holds for the object's lifetime.
 */
#include <pf/DeviceInfo.h>

namespace pf
{

DeviceInfo::DeviceInfo() :
	m_impl(new DeviceInfoImpl)
{
}

DeviceInfo::~DeviceInfo()
{
}

std::string DeviceInfo::getOSName() const
{
	return m_impl->getOSName();
}

std::string DeviceInfo::getOSVersion() const
{
	return m_impl->getOSVersion();
}

std::string DeviceInfo::getModel() const
{
	return m_impl->getModel();
}

std::string DeviceInfo::getManufacturer() const
{
	return m_impl->getManufacturer();
}

} // pf
