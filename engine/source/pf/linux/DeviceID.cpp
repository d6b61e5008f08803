/*
 * Lists the system's link-layer interfaces from getifaddrs. Only entries with an AF_PACKET address
 * are kept. Each one records its name, kernel index, loopback flag and hardware address, and
 * whether sysfs shows a device behind it.
 */
#include <pf/DeviceID.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace pf
{

std::vector<DeviceID::Impl::Interface> DeviceID::Impl::systemInterfaces()
{
	std::vector<Interface> result;
	struct ifaddrs* list = nullptr;
	if (getifaddrs(&list) != 0)
		return result;
	for (struct ifaddrs* a = list; a; a = a->ifa_next)
	{
		// Only AF_PACKET addresses carry a sockaddr_ll with the hardware address, so IPv4 and IPv6
		// entries of the same interface are skipped here.
		if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || !a->ifa_name)
			continue;
		const struct sockaddr_ll* link = reinterpret_cast<const struct sockaddr_ll*>(a->ifa_addr);
		Interface i;
		i.name = a->ifa_name;
		i.index = link->sll_ifindex;
		i.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
		// Interfaces backed by hardware have a device link in sysfs; names come from the kernel.
		struct stat st;
		const std::string device = "/sys/class/net/" + i.name + "/device";
		// A name holding '/' would send the sysfs path into another folder, so such an interface
		// is never counted as physical.
		i.physical = i.name.find('/') == std::string::npos && stat(device.c_str(), &st) == 0;
		// A length larger than the sll_addr array gives an empty address instead of a read past
		// its end.
		const unsigned length = link->sll_halen <= sizeof(link->sll_addr) ? link->sll_halen : 0;
		i.address.assign(link->sll_addr, link->sll_addr + length);
		result.push_back(i);
	}
	freeifaddrs(list);
	return result;
}

} // pf
