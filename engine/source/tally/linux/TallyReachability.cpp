// The kernel's view of the network for TallyReachability: interfaces from
// getifaddrs, routes and route changes from rtnetlink.

#include <tally/agent/TallyReachability.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace tally
{
namespace agent
{

namespace
{

/** Longest wait for the kernel's answer. */
const int ANSWER_TIMEOUT_MS = 1000;

// A NETLINK_ROUTE socket closed on destruction; fd is -1 when creation or bind fails. groups
// selects the multicast groups to join; 0 joins none, so only answers to requests arrive.
class Socket
{
public:
	explicit Socket(unsigned groups = 0, bool nonBlocking = false)
	{
		fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), NETLINK_ROUTE);
		if (fd < 0)
			return;
		// A 1 s receive timeout, so a blocking recv in readAnswers gives up instead of hanging.
		timeval tv = {ANSWER_TIMEOUT_MS / 1000, (ANSWER_TIMEOUT_MS % 1000) * 1000};
		setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
		sockaddr_nl local = {};
		local.nl_family = AF_NETLINK;
		local.nl_groups = groups;
		if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
		{
			close(fd);
			fd = -1;
		}
	}
	~Socket()
	{
		if (fd >= 0)
			close(fd);
	}
	int fd;

	Socket(const Socket&) = delete;
	Socket& operator=(const Socket&) = delete;
};

// Sends the whole request to the kernel (port 0), retrying on interrupt; a partial send counts as
// failure.
bool sendRequest(int fd, nlmsghdr* request)
{
	sockaddr_nl kernel = {};
	kernel.nl_family = AF_NETLINK;
	for (;;)
	{
		ssize_t n = sendto(fd, request, request->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel));
		if (n < 0 && errno == EINTR)
			continue;
		return n == ssize_t(request->nlmsg_len);
	}
}

/** Reads answers to sequence seq, handing each message to take; false on a failure or an error answer. */
template<class Take>
bool readAnswers(int fd, uint32_t seq, bool dump, Take take)
{
	alignas(nlmsghdr) char buffer[32768];
	for (;;)
	{
		ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
		if (n < 0 && errno == EINTR)
			continue;
		// A timeout or closed socket ends the wait as a failure.
		if (n <= 0)
			return false;
		size_t left = size_t(n);
		for (nlmsghdr* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left))
		{
			// Messages answering other requests are skipped.
			if (h->nlmsg_seq != seq)
				continue;
			if (h->nlmsg_type == NLMSG_DONE)
				return true;
			if (h->nlmsg_type == NLMSG_ERROR)
			{
				const nlmsgerr* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
				// An error message with code 0 is an acknowledgement and counts as success.
				return h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && e->error == 0;
			}
			take(h);
			// A single (non-dump) request ends with its first answer.
			if (!dump)
				return true;
		}
	}
}

// What one route message says: whether it is a default route (prefix length 0), a unicast route of
// the main table, or a local route, and its next hops.
struct RouteFacts
{
	bool isDefault = false;
	bool unicastMain = false;
	bool local = false;
	std::vector<TallyReachability::Route> hops;
};

RouteFacts parseRoute(const nlmsghdr* h)
{
	RouteFacts facts;
	if (h->nlmsg_type != RTM_NEWROUTE || h->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
		return facts;
	const rtmsg* r = static_cast<const rtmsg*>(NLMSG_DATA(h));
	// The header's table field holds only 8 bits; RTA_TABLE overrides it for larger table ids.
	unsigned table = r->rtm_table;
	int oif = 0;
	bool gateway = false;
	std::vector<TallyReachability::Route> multipath;
	int length = int(RTM_PAYLOAD(h));
	for (const rtattr* a = RTM_RTA(r); RTA_OK(a, length); a = RTA_NEXT(a, length))
	{
		const size_t size = RTA_PAYLOAD(a);
		if (a->rta_type == RTA_TABLE && size >= sizeof(uint32_t))
			std::memcpy(&table, RTA_DATA(a), sizeof(uint32_t));
		else if (a->rta_type == RTA_OIF && size >= sizeof(int))
			std::memcpy(&oif, RTA_DATA(a), sizeof(int));
		else if (a->rta_type == RTA_GATEWAY || a->rta_type == RTA_VIA)
			gateway = true;
		else if (a->rta_type == RTA_MULTIPATH)
		{
			const char* p = static_cast<const char*>(RTA_DATA(a));
			size_t left = size;
			while (left >= sizeof(rtnexthop))
			{
				const rtnexthop* hop = reinterpret_cast<const rtnexthop*>(p);
				// A next hop shorter than its header or longer than what is left ends the walk, so
				// a malformed list cannot read past the attribute.
				if (hop->rtnh_len < sizeof(rtnexthop) || hop->rtnh_len > left)
					break;
				TallyReachability::Route route;
				route.interfaceIndex = hop->rtnh_ifindex;
				int hopLength = int(hop->rtnh_len - sizeof(rtnexthop));
				for (const rtattr* ha = RTNH_DATA(hop); RTA_OK(ha, hopLength); ha = RTA_NEXT(ha, hopLength))
					if (ha->rta_type == RTA_GATEWAY || ha->rta_type == RTA_VIA)
						route.gateway = true;
				multipath.push_back(route);
				const size_t step = RTNH_ALIGN(hop->rtnh_len);
				if (step > left)
					break;
				p += step;
				left -= step;
			}
		}
	}
	facts.isDefault = r->rtm_dst_len == 0;
	facts.unicastMain = r->rtm_type == RTN_UNICAST && table == RT_TABLE_MAIN;
	facts.local = r->rtm_type == RTN_LOCAL;
	// Without a multipath list the route has one hop: the output interface (0 when absent) and
	// whether a gateway was named. Only this single hop carries the local flag.
	if (multipath.empty())
	{
		TallyReachability::Route route;
		route.interfaceIndex = oif;
		route.gateway = gateway;
		route.local = facts.local;
		facts.hops.push_back(route);
	}
	else
	{
		facts.hops = multipath;
	}
	return facts;
}

// True for names starting with "wwan" or whose sysfs uevent lists DEVTYPE=wwan. Names containing
// '/', "." and ".." are refused before the sysfs path is built.
bool isWwan(const std::string& name)
{
	if (name.rfind("wwan", 0) == 0)
		return true;
	if (name.find('/') != std::string::npos || name == "." || name == "..")
		return false;
	std::ifstream uevent("/sys/class/net/" + name + "/uevent");
	std::string line;
	while (std::getline(uevent, line))
		if (line == "DEVTYPE=wwan")
			return true;
	return false;
}

} // namespace

// Lists interfaces from getifaddrs, then dumps the routes of both IP families and keeps the hops
// of default unicast routes in the main table. readable becomes true only after the whole dump
// succeeds. On an earlier failure the interfaces may be filled while routes stay empty.
TallyReachability::KernelView TallyReachability::readKernelView()
{
	KernelView view;
	ifaddrs* list = nullptr;
	if (getifaddrs(&list) != 0)
		return view;
	for (ifaddrs* a = list; a; a = a->ifa_next)
	{
		// AF_PACKET entries give one record per interface together with its index; address entries
		// are skipped.
		if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || !a->ifa_name)
			continue;
		Interface i;
		i.name = a->ifa_name;
		i.index = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr)->sll_ifindex;
		i.up = (a->ifa_flags & IFF_UP) != 0;
		i.running = (a->ifa_flags & IFF_RUNNING) != 0;
		i.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
		// Loopback is never counted as wwan and skips the sysfs read.
		i.wwan = !i.loopback && isWwan(i.name);
		view.interfaces.push_back(i);
	}
	freeifaddrs(list);

	Socket s;
	if (s.fd < 0)
		return view;
	struct
	{
		nlmsghdr header;
		rtmsg route;
	} request = {};
	request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
	request.header.nlmsg_type = RTM_GETROUTE;
	request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
	// Sequence 1 marks the dump for readAnswers; lookupRoute uses 2.
	request.header.nlmsg_seq = 1;
	request.route.rtm_family = AF_UNSPEC;
	if (!sendRequest(s.fd, &request.header))
		return view;
	std::vector<Route> routes;
	const bool ok = readAnswers(s.fd, 1, true, [&](const nlmsghdr* h) {
		const RouteFacts facts = parseRoute(h);
		if (facts.isDefault && facts.unicastMain)
			routes.insert(routes.end(), facts.hops.begin(), facts.hops.end());
	});
	if (!ok)
		return view;
	view.defaultRoutes = routes;
	view.readable = true;
	return view;
}

// Asks the kernel which route it would take for one IPv4 address, given in host byte order. It
// returns the first hop when the route is local or names an interface, and nullopt on any failure
// or with no such route.
std::optional<TallyReachability::Route> TallyReachability::lookupRoute(uint32_t address)
{
	Socket s;
	if (s.fd < 0)
		return std::nullopt;
	struct
	{
		nlmsghdr header;
		rtmsg route;
		char attributes[64];
	} request = {};
	request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
	request.header.nlmsg_type = RTM_GETROUTE;
	request.header.nlmsg_flags = NLM_F_REQUEST;
	request.header.nlmsg_seq = 2;
	request.route.rtm_family = AF_INET;
	request.route.rtm_dst_len = 32;
	// The RTA_DST attribute goes right after the aligned header and rtmsg, inside attributes;
	// nlmsg_len is then grown to cover it.
	rtattr* dst = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
	dst->rta_type = RTA_DST;
	dst->rta_len = RTA_LENGTH(sizeof(uint32_t));
	const uint32_t networkOrder = htonl(address);
	std::memcpy(RTA_DATA(dst), &networkOrder, sizeof(networkOrder));
	request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(dst->rta_len);
	if (!sendRequest(s.fd, &request.header))
		return std::nullopt;
	std::optional<Route> found;
	readAnswers(s.fd, 2, false, [&](const nlmsghdr* h) {
		const RouteFacts facts = parseRoute(h);
		if (!facts.hops.empty() && (facts.local || facts.hops[0].interfaceIndex > 0))
			found = facts.hops[0];
	});
	return found;
}

/** A netlink socket subscribed to the kernel's link, address and route changes. */
class TallyReachability::Watch
{
public:
	// Non-blocking, and joined to the link, address and route change groups of both families.
	Watch() :
		socket(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE, true)
	{}
	Socket socket;
};

TallyReachability::~TallyReachability()
{
	tallyStopNotifier();
}

// Keeps an existing watch. Returns false, leaving no watch, when the socket cannot be made.
bool TallyReachability::tallyStartNotifier()
{
	if (m_watch)
		return true;
	Watch* watch = new Watch();
	if (watch->socket.fd < 0)
	{
		delete watch;
		return false;
	}
	m_watch = watch;
	return true;
}

void TallyReachability::tallyStopNotifier()
{
	// delete on nullptr does nothing, so stopping with no watch is fine.
	delete m_watch;
	m_watch = nullptr;
}

// Drains every queued change message without parsing it and returns whether any arrived; with no
// watch it returns false. The loop ends when the socket has nothing more to read or reports any
// other error.
bool TallyReachability::takeChange()
{
	if (!m_watch)
		return false;
	bool changed = false;
	alignas(nlmsghdr) char buffer[8192];
	for (;;)
	{
		ssize_t n = recv(m_watch->socket.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
		if (n > 0)
		{
			changed = true;
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		// The kernel dropped messages it could not queue: something changed.
		if (n < 0 && errno == ENOBUFS)
		{
			changed = true;
			continue;
		}
		break;
	}
	return changed;
}

} // agent
} // tally
