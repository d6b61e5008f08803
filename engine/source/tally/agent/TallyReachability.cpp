/*
 * Judges whether the internet, the local network or one address can be reached, from a KernelView
 * of interfaces and routes rather than by sending traffic. Each object keeps a target kind, an
 * address and a key. tallyReachabilityFlags reads the current view and builds flags from it, and
 * tallyNetworkStatusForFlags turns those flags into a status for the key. setViewSource replaces
 * the view read from the kernel for all objects at once.
 */
#include <tally/agent/TallyReachability.h>

#include <atomic>
#include <cstdio>

namespace tally
{
namespace agent
{

namespace
{

// Atomic, so setViewSource can swap the source while another thread is reading the view.
std::atomic<TallyReachability::ViewSource> g_viewSource{nullptr};

TallyReachability::KernelView currentView()
{
	TallyReachability::ViewSource source = g_viewSource.load();
	return source ? source() : TallyReachability::readKernelView();
}

const TallyReachability::Interface* findInterface(const TallyReachability::KernelView& view, int index)
{
	for (const TallyReachability::Interface& i : view.interfaces)
		if (i.index == index)
			return &i;
	return nullptr;
}

bool usable(const TallyReachability::Interface* i)
{
	// Null, down, not running and loopback interfaces all count as unusable.
	return i && i->up && i->running && !i->loopback;
}

} // namespace

const char* const TallyReachability::INTERNET_CONNECTION_KEY = "InternetConnection";
const char* const TallyReachability::LOCAL_WIFI_KEY = "LocalWiFiConnection";

TallyReachability::TallyReachability(Target target, uint32_t address, const std::string& key) :
	m_target(target),
	m_address(address),
	m_key(key),
	m_watch(nullptr)
{
}

lang::Ptr<TallyReachability> TallyReachability::tallyReachabilityWithHostName(const std::string& host)
{
	if (host.empty())
		return nullptr;
	return new TallyReachability(HOST, 0, host);
}

lang::Ptr<TallyReachability> TallyReachability::tallyReachabilityWithAddress(uint32_t address)
{
	char key[32];
	std::snprintf(key, sizeof(key), "%d.%d.%d.%d", int((address >> 24) & 0xff), int((address >> 16) & 0xff),
		int((address >> 8) & 0xff), int(address & 0xff));
	return new TallyReachability(ADDRESS, address, key);
}

lang::Ptr<TallyReachability> TallyReachability::tallyReachabilityForInternetConnection()
{
	return new TallyReachability(INTERNET, 0, INTERNET_CONNECTION_KEY);
}

lang::Ptr<TallyReachability> TallyReachability::tallyReachabilityForLocalWiFi()
{
	return new TallyReachability(LOCAL_WIFI, 0xA9FE0000u, LOCAL_WIFI_KEY);
}

int TallyReachability::tallyNetworkStatusForFlags(uint32_t flags, const std::string& key)
{
	// The order of the tests matters. The local Wi-Fi key asks only for a direct connection;
	// otherwise a mobile flag wins, and a connection that is both transient and required, with
	// nothing else set, is unreachable. For the internet key, REACHABLE alone leaves others at 0
	// and gives Wi-Fi, while REACHABLE | IS_WWAN gives WWAN.
	if (!(flags & REACHABLE))
		return NOT_REACHABLE;
	if (key == LOCAL_WIFI_KEY)
		return (flags & IS_DIRECT) ? REACHABLE_VIA_WIFI : NOT_REACHABLE;
	if (flags & IS_WWAN)
		return REACHABLE_VIA_WWAN;
	// others ignores the flags that say nothing about how the connection is made.
	const uint32_t others = flags & ~(REACHABLE | IS_LOCAL_ADDRESS | IS_DIRECT);
	if (others == (TRANSIENT_CONNECTION | CONNECTION_REQUIRED))
		return NOT_REACHABLE;
	if (flags & TRANSIENT_CONNECTION)
		return REACHABLE_VIA_WIFI;
	if (others == 0 || (flags & CONNECTION_REQUIRED))
		return REACHABLE_VIA_WIFI;
	return NOT_REACHABLE;
}

uint32_t TallyReachability::flagsForInternet(const KernelView& view)
{
	// An unreadable view means no flags, which the status turns into NOT_REACHABLE.
	if (!view.readable)
		return 0;
	uint32_t best = 0;
	for (const Route& route : view.defaultRoutes)
	{
		const Interface* i = findInterface(view, route.interfaceIndex);
		if (!usable(i))
			continue;
		// Only default routes over usable interfaces count. Example: a route over a mobile
		// interface followed by one over Wi-Fi gives plain REACHABLE. Once a non-mobile best is
		// held, later routes are ignored.
		const uint32_t flags = REACHABLE | (i->wwan ? IS_WWAN : 0u);
		// A local network route is preferred to a mobile one, as a system prefers Wi-Fi.
		if (!best || (best & IS_WWAN))
			best = flags;
	}
	return best;
}

uint32_t TallyReachability::flagsForLocalWiFi(const KernelView& view)
{
	if (!view.readable)
		return 0;
	// Any usable non-mobile interface counts as local Wi-Fi.
	for (const Interface& i : view.interfaces)
		if (usable(&i) && !i.wwan)
			return REACHABLE | IS_DIRECT;
	return 0;
}

uint32_t TallyReachability::flagsForRoute(const std::optional<Route>& route, const KernelView& view)
{
	if (!route || !view.readable)
		return 0;
	// A local route needs no interface check.
	if (route->local)
		return REACHABLE | IS_LOCAL_ADDRESS | IS_DIRECT;
	const Interface* i = findInterface(view, route->interfaceIndex);
	if (!usable(i))
		return 0;
	// A route through a gateway is not direct.
	return REACHABLE | (route->gateway ? 0u : IS_DIRECT) | (i->wwan ? IS_WWAN : 0u);
}

uint32_t TallyReachability::tallyReachabilityFlags()
{
	const KernelView view = currentView();
	// HOST targets fall to the default case and are judged like the internet connection.
	switch (m_target)
	{
	case LOCAL_WIFI:
		return flagsForLocalWiFi(view);
	case ADDRESS:
		return flagsForRoute(lookupRoute(m_address), view);
	default:
		return flagsForInternet(view);
	}
}

int TallyReachability::tallyCurrentReachabilityStatus()
{
	return tallyNetworkStatusForFlags(tallyReachabilityFlags(), m_key);
}

bool TallyReachability::isTallyConnectionOnDemand()
{
	const uint32_t flags = tallyReachabilityFlags();
	return (flags & CONNECTION_REQUIRED) && (flags & (CONNECTION_ON_TRAFFIC | CONNECTION_ON_DEMAND));
}

bool TallyReachability::isTallyUserInterventionRequired()
{
	const uint32_t flags = tallyReachabilityFlags();
	return (flags & CONNECTION_REQUIRED) && (flags & INTERVENTION_REQUIRED);
}

void TallyReachability::setViewSource(ViewSource source)
{
	g_viewSource.store(source);
}

} // agent
} // tally
