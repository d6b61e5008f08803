#ifndef PF_DEVICEID_H
#define PF_DEVICEID_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <string>
#include <vector>

namespace pf
{

/**
 * A stable device identifier: the SHA-1 of the first physical network
 * interface's hardware address as text ("00:1A:2B:3C:4D:5E"), or of
 * "unavailable" where there is none.
 */
class DeviceID : public lang::Object
{
public:
	DeviceID();
	~DeviceID() override;

	/** The SHA-1 of the identifier bytes as 40 upper-case hexadecimal characters. */
	std::string getDeviceIDHash();

	class Impl : public lang::Object
	{
	public:
		/** One network interface as the system lists it. */
		struct Interface
		{
			std::string name;
			int index;
			bool loopback;
			/** Backed by a device (not a bridge, tunnel or other virtual interface). */
			bool physical;
			std::vector<unsigned char> address;
		};

		typedef std::vector<Interface> (*InterfaceSource)();

		/** The identifier bytes of this machine (through the interface source). */
		std::vector<char> getDeviceID();

		/**
		 * The identifier bytes from a list of interfaces: of the physical,
		 * non-loopback interfaces with a six-byte, non-zero address, the one
		 * of the lowest index, formatted "%02X:%02X:%02X:%02X:%02X:%02X";
		 * else the 11 bytes of "unavailable".
		 */
		static std::vector<char> deviceIDFrom(const std::vector<Interface>& interfaces);

		/** The system's interfaces (getifaddrs; physical when /sys/class/net/NAME/device exists). */
		static std::vector<Interface> systemInterfaces();

		/** Replaces the interface source (tests); null restores systemInterfaces. */
		static void setInterfaceSource(InterfaceSource source);
	};

private:
	lang::Ptr<Impl> m_impl;
};

} // pf

#endif // PF_DEVICEID_H
