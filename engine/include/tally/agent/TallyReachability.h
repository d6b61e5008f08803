#ifndef TALLY_AGENT_TALLYREACHABILITY_H
#define TALLY_AGENT_TALLYREACHABILITY_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tally
{
namespace agent
{

/**
 * Whether a target can be reached, from the kernel's view of the network:
 * the interfaces (getifaddrs) and the routes (rtnetlink). The view becomes
 * reachability flags, and the flags a status: 0 not reachable, 1 reachable
 * through a local network (Wi-Fi, or any wired or virtual network), 2
 * through a mobile broadband (WWAN) interface.
 *
 * Targets: the internet (an up, running interface other than loopback
 * carries a default route); the link-local network 169.254.0.0 (an up,
 * running interface other than loopback or WWAN: reachable and direct); an
 * IPv4 address (the kernel's route to it); a host name, which is not looked
 * up (no name resolution here) and counts as the internet.
 */
class TallyReachability : public lang::Object
{
public:
	/** Reachability flags (the values a reachability service reports). */
	enum Flags : uint32_t
	{
		TRANSIENT_CONNECTION = 1u << 0,
		REACHABLE = 1u << 1,
		CONNECTION_REQUIRED = 1u << 2,
		CONNECTION_ON_TRAFFIC = 1u << 3,
		INTERVENTION_REQUIRED = 1u << 4,
		CONNECTION_ON_DEMAND = 1u << 5,
		IS_LOCAL_ADDRESS = 1u << 16,
		IS_DIRECT = 1u << 17,
		IS_WWAN = 1u << 18,
	};

	enum Status
	{
		NOT_REACHABLE = 0,
		REACHABLE_VIA_WIFI = 1,
		REACHABLE_VIA_WWAN = 2,
	};

	static const char* const INTERNET_CONNECTION_KEY; ///< "InternetConnection"
	static const char* const LOCAL_WIFI_KEY; ///< "LocalWiFiConnection"

	/** One network interface as the kernel lists it. */
	struct Interface
	{
		std::string name;
		int index = 0;
		bool up = false;
		bool running = false;
		bool loopback = false;
		/** A mobile broadband device. */
		bool wwan = false;
	};

	/** A route: its output interface and whether it goes through a gateway. */
	struct Route
	{
		int interfaceIndex = 0;
		bool gateway = false;
		/** The kernel answers for an address of this machine. */
		bool local = false;
	};

	/** What the kernel tells: its interfaces and default routes (IPv4 and IPv6). */
	struct KernelView
	{
		bool readable = false;
		std::vector<Interface> interfaces;
		std::vector<Route> defaultRoutes;
	};

	static lang::Ptr<TallyReachability> tallyReachabilityWithHostName(const std::string& host);

	/** An IPv4 address, host byte order; keyed "%d.%d.%d.%d". */
	static lang::Ptr<TallyReachability> tallyReachabilityWithAddress(uint32_t address);

	static lang::Ptr<TallyReachability> tallyReachabilityForInternetConnection();
	static lang::Ptr<TallyReachability> tallyReachabilityForLocalWiFi();

	~TallyReachability() override;

	/** Starts watching the kernel's link, address and route changes; true when the watch is set up. */
	bool tallyStartNotifier();
	void tallyStopNotifier();

	/** True when the kernel reported a change since the last call (the notifier's watch is drained, nothing waits). */
	bool takeChange();

	/** The status from the current flags (0 when they cannot be read). */
	int tallyCurrentReachabilityStatus();

	/** The status for flags of a target of the given key. */
	static int tallyNetworkStatusForFlags(uint32_t flags, const std::string& key);

	/** The flags now (0 when they cannot be read). */
	uint32_t tallyReachabilityFlags();

	bool isTallyReachable() { return tallyCurrentReachabilityStatus() != NOT_REACHABLE; }
	bool isTallyReachableViaWWAN() { return tallyCurrentReachabilityStatus() == REACHABLE_VIA_WWAN; }
	bool isTallyReachableViaWiFi() { return tallyCurrentReachabilityStatus() == REACHABLE_VIA_WIFI; }
	bool isTallyConnectionRequired() { return (tallyReachabilityFlags() & CONNECTION_REQUIRED) != 0; }
	bool isTallyConnectionOnDemand();
	bool isTallyUserInterventionRequired();
	bool isTallyReachabilityEqual(const TallyReachability& other) const { return m_key == other.m_key; }

	const std::string& key() const { return m_key; }

	// --- the kernel's view and the rules over it -------------------------------------

	/** The flags of the internet: reachable when an up, running, non-loopback interface carries a default route (WWAN flag from it). */
	static uint32_t flagsForInternet(const KernelView& view);

	/** The flags of the link-local network: reachable and direct when an up, running interface other than loopback or WWAN exists. */
	static uint32_t flagsForLocalWiFi(const KernelView& view);

	/** The flags of an address the kernel routes as given (none: unreachable). */
	static uint32_t flagsForRoute(const std::optional<Route>& route, const KernelView& view);

	/** Reads the kernel's view (readable false when it cannot be read). */
	static KernelView readKernelView();

	/** The kernel's route to an IPv4 address (host byte order); none when there is none. */
	static std::optional<Route> lookupRoute(uint32_t address);

	/** Replaces the source of the kernel's view (tests); null restores readKernelView. */
	typedef KernelView (*ViewSource)();
	static void setViewSource(ViewSource source);

	class Watch;

private:
	enum Target
	{
		HOST,
		ADDRESS,
		INTERNET,
		LOCAL_WIFI,
	};

	Target m_target;
	uint32_t m_address;
	std::string m_key;
	Watch* m_watch;

	TallyReachability(Target target, uint32_t address, const std::string& key);
};

} // agent
} // tally

#endif // TALLY_AGENT_TALLYREACHABILITY_H
