// Reachability: the rules from the kernel's view to flags and from flags to
// a status, and the real kernel layer inside a network namespace of its own.

#include "TallyTestSupport.h"

#include <tally/agent/TallyNetworkUtil.h>
#include <tally/agent/TallyReachability.h>

#include <map>
#include <sched.h>
#include <sys/wait.h>

using namespace tally::agent;
using namespace tallytest;

namespace
{

// Tests TallyReachability in two layers. The pure rules run from a kernel view of interfaces and
// default routes to reachability flags, and from flags to a status. The real kernel reading runs
// inside a fresh network namespace. The helpers build Interface, Route and KernelView values for
// the table tests. The namespace test forks; the child unshares its network, probes the library at
// each step of a scripted ip setup, and writes key=value lines to a pipe, which the parent parses,
// skipping what the machine cannot set up.
typedef TallyReachability R;

// loopback and wwan default to false, so most calls give only a name, an index and the up and
// running state.
R::Interface interface(const char* name, int index, bool up, bool running, bool loopback = false, bool wwan = false)
{
	R::Interface i;
	i.name = name;
	i.index = index;
	i.up = up;
	i.running = running;
	i.loopback = loopback;
	i.wwan = wwan;
	return i;
}

// A route defaults to a non-local route through a gateway.
R::Route route(int index, bool gateway = true, bool local = false)
{
	R::Route r;
	r.interfaceIndex = index;
	r.gateway = gateway;
	r.local = local;
	return r;
}

// readable is set to true; the default-constructed KernelView in the tables stays as constructed.
R::KernelView view(std::vector<R::Interface> interfaces, std::vector<R::Route> defaults)
{
	R::KernelView v;
	v.readable = true;
	v.interfaces = interfaces;
	v.defaultRoutes = defaults;
	return v;
}

// Lines without '=' are ignored; the value is everything after the first '=', and a repeated key
// keeps its last value.
std::map<std::string, std::string> parseLines(const std::string& text)
{
	std::map<std::string, std::string> out;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line))
	{
		const size_t eq = line.find('=');
		if (eq != std::string::npos)
			out[line.substr(0, eq)] = line.substr(eq + 1);
	}
	return out;
}

// Returns the shell's exit status with all output discarded; nonzero means the step failed.
int quietly(const std::string& command)
{
	return std::system((command + " >/dev/null 2>&1").c_str());
}

/** In a network namespace of its own (the child of a fork): what the kernel layer tells, as key=value lines. */
std::string probeNamespace()
{
	// Without the privilege to unshare, the child sends a single skip line with the error text.
	if (unshare(CLONE_NEWNET) != 0)
		return "skip=unshare: " + std::string(std::strerror(errno)) + "\n";
	std::string out;
	auto put = [&](const std::string& key, long value) { out += key + "=" + std::to_string(value) + "\n"; };
	// Both watchers are made before any interface is up, so the later changes reach the same
	// objects.
	lang::Ptr<R> internet = R::tallyReachabilityForInternetConnection();
	lang::Ptr<R> local = R::tallyReachabilityForLocalWiFi();
	put("readable", R::readKernelView().readable);
	put("loopbackOnly", internet->tallyCurrentReachabilityStatus());
	put("loopbackOnlyLocal", local->tallyCurrentReachabilityStatus());
	TallyNetworkUtil::applyReachabilityStatus(internet->tallyCurrentReachabilityStatus());
	put("networkStatus", TallyNetworkUtil::networkStatus());
	// The notifier's result is sent as a number; the parent expects 1.
	put("notifier", internet->tallyStartNotifier());
	// takeChange is taken once here and again after the loopback comes up, so "changed" reflects
	// only the default route added later.
	put("quiet", internet->takeChange());

	// Without the ip command, only the loopback-only results are sent.
	if (quietly("ip link set lo up") != 0)
	{
		out += "noip=1\n";
		return out;
	}
	put("loopbackUp", internet->tallyCurrentReachabilityStatus());
	// A lookup for the loopback address gives local, direct flags even while the internet status
	// stays 0.
	put("loopbackRoute", long(R::flagsForRoute(R::lookupRoute(0x7F000001u), R::readKernelView())));
	internet->takeChange();
	if (quietly("ip link add tv0 type veth peer name tv1") != 0)
	{
		out += "noveth=1\n";
		return out;
	}
	// tv1 is raised as well as tv0, since a veth end has a carrier only while its peer is up.
	quietly("ip link set tv1 up");
	quietly("ip link set tv0 up");
	quietly("ip addr add 10.77.0.2/24 dev tv0");
	// No default route yet: the internet is unreachable, but local WiFi is reachable through the
	// directly connected tv0.
	put("noDefault", internet->tallyCurrentReachabilityStatus());
	put("localWiFi", local->tallyCurrentReachabilityStatus());
	// The gateway lies inside tv0's /24 subnet.
	quietly("ip route add default via 10.77.0.1");
	put("changed", internet->takeChange());
	put("withDefault", internet->tallyCurrentReachabilityStatus());
	TallyNetworkUtil::applyReachabilityStatus(internet->tallyCurrentReachabilityStatus());
	put("networkStatusUp", TallyNetworkUtil::networkStatus());
	const R::KernelView v = R::readKernelView();
	// Three lookups: the gateway on the subnet is direct, an address off the subnet goes through
	// the gateway, and tv0's own address is local.
	put("neighbour", long(R::flagsForRoute(R::lookupRoute(0x0A4D0001u), v)));
	put("far", long(R::flagsForRoute(R::lookupRoute(0x08080808u), v)));
	put("self", long(R::flagsForRoute(R::lookupRoute(0x0A4D0002u), v)));
	put("address", lang::Ptr<R>(R::tallyReachabilityWithAddress(0x08080808u))->tallyCurrentReachabilityStatus());
	// Taking the peer down drops tv0's carrier, so tv0 no longer counts as running and the
	// internet status falls to 0.
	quietly("ip link set tv1 down");
	put("carrierLost", internet->tallyCurrentReachabilityStatus());
	return out;
}

} // namespace

TEST(TallyReachability, FlagsGiveTheStatus)
{
	const std::string net = R::INTERNET_CONNECTION_KEY;
	const std::string wifi = R::LOCAL_WIFI_KEY;
	// Without REACHABLE the status is 0. For the internet key, IS_WWAN gives 2 whatever else is
	// set. Otherwise a required connection gives 1 only with CONNECTION_ON_TRAFFIC, while
	// CONNECTION_ON_TRAFFIC alone and INTERVENTION_REQUIRED both give 0. For the local WiFi key
	// only IS_DIRECT decides, and IS_WWAN is ignored.
	struct
	{
		uint32_t flags;
		std::string key;
		int status;
	} cases[] = {
		{0, net, 0},
		{R::IS_WWAN | R::IS_DIRECT, net, 0}, // not reachable
		{R::REACHABLE, net, 1},
		{R::REACHABLE | R::IS_LOCAL_ADDRESS | R::IS_DIRECT, net, 1},
		{R::REACHABLE | R::IS_WWAN, net, 2},
		{R::REACHABLE | R::IS_WWAN | R::TRANSIENT_CONNECTION | R::CONNECTION_REQUIRED, net, 2},
		{R::REACHABLE | R::TRANSIENT_CONNECTION | R::CONNECTION_REQUIRED, net, 0},
		{R::REACHABLE | R::TRANSIENT_CONNECTION, net, 1},
		{R::REACHABLE | R::CONNECTION_REQUIRED | R::CONNECTION_ON_TRAFFIC, net, 1},
		{R::REACHABLE | R::CONNECTION_ON_TRAFFIC, net, 0},
		{R::REACHABLE | R::INTERVENTION_REQUIRED, net, 0},
		{R::REACHABLE, wifi, 0},
		{R::REACHABLE | R::IS_DIRECT, wifi, 1},
		{R::REACHABLE | R::IS_DIRECT | R::IS_WWAN, wifi, 1},
	};
	for (const auto& c : cases)
		EXPECT_EQ(R::tallyNetworkStatusForFlags(c.flags, c.key), c.status) << std::hex << c.flags << " " << c.key;

	// Status 0 is unreachable with network 0; status 1 is reachable with network 2; status 2 is
	// reachable with network 3.
	const struct
	{
		int status;
		bool connected;
		int network;
	} mapping[] = {{0, false, 0}, {1, true, 2}, {2, true, 3}};
	for (const auto& m : mapping)
	{
		TallyNetworkUtil::applyReachabilityStatus(m.status);
		EXPECT_EQ(TallyNetworkUtil::isNetworkReachable(), m.connected);
		EXPECT_EQ(TallyNetworkUtil::networkStatus(), m.network);
	}
	// Clears the state that applyReachabilityStatus set, so later tests do not see it.
	TallyNetworkUtil::reset();
}

TEST(TallyReachability, KernelViewGivesTheFlags)
{
	const R::Interface lo = interface("lo", 1, true, true, true);
	const R::Interface eth = interface("eth0", 2, true, true);
	const R::Interface cableOut = interface("eth1", 3, true, false);
	const R::Interface wwan = interface("wwan0", 4, true, true, false, true);
	const uint32_t REACH = R::REACHABLE;
	// An interface counts only when up and running. The internet needs a default route on such an
	// interface; a route to an unknown index such as 9 gives nothing. A route through a non-WWAN
	// interface wins over an earlier WWAN one. Local WiFi needs a running, non-loopback, non-WWAN
	// interface and no route.
	struct
	{
		R::KernelView v;
		uint32_t internet;
		uint32_t local;
	} cases[] = {
		{R::KernelView(), 0, 0},
		{view({lo}, {route(1)}), 0, 0},
		{view({lo, eth}, {}), 0, REACH | R::IS_DIRECT},
		{view({lo, eth}, {route(2)}), REACH, REACH | R::IS_DIRECT},
		{view({lo, cableOut}, {route(3)}), 0, 0},
		{view({lo, wwan}, {route(4)}), REACH | R::IS_WWAN, 0},
		{view({lo, wwan, eth}, {route(4), route(2)}), REACH, REACH | R::IS_DIRECT},
		{view({lo, eth}, {route(9)}), 0, REACH | R::IS_DIRECT},
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
	{
		EXPECT_EQ(R::flagsForInternet(cases[i].v), cases[i].internet) << i;
		EXPECT_EQ(R::flagsForLocalWiFi(cases[i].v), cases[i].local) << i;
	}
	const R::KernelView v = view({lo, eth, wwan}, {});
	// No route gives no flags. A local route is reachable, local and direct; a gateway route is
	// reachable only; a route without a gateway is also direct; IS_WWAN is added for the WWAN
	// card; and an interface that is not running gives 0.
	EXPECT_EQ(R::flagsForRoute(std::nullopt, v), 0u);
	EXPECT_EQ(R::flagsForRoute(route(1, false, true), v), REACH | R::IS_LOCAL_ADDRESS | R::IS_DIRECT);
	EXPECT_EQ(R::flagsForRoute(route(2, true), v), REACH);
	EXPECT_EQ(R::flagsForRoute(route(2, false), v), REACH | R::IS_DIRECT);
	EXPECT_EQ(R::flagsForRoute(route(4, true), v), REACH | R::IS_WWAN);
	EXPECT_EQ(R::flagsForRoute(route(3, false), view({cableOut}, {})), 0u);

	// A numeric address's key is its dotted text; the internet watcher equals a host-name watcher
	// made with the name "InternetConnection".
	EXPECT_EQ(R::tallyReachabilityWithAddress(0xC0A80001u)->key(), "192.168.0.1");
	EXPECT_TRUE(R::tallyReachabilityForInternetConnection()->isTallyReachabilityEqual(*R::tallyReachabilityWithHostName("InternetConnection")));
}

TEST(TallyReachability, KernelLayerInANetworkNamespace)
{
	int out[2];
	ASSERT_EQ(pipe(out), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
	{
		close(out[0]);
		const std::string text = probeNamespace();
		const ssize_t n = write(out[1], text.data(), text.size());
		// _exit leaves the forked copy without running the parent's exit handlers; a short write
		// gives exit status 1.
		_exit(n == ssize_t(text.size()) ? 0 : 1);
	}
	// The parent reads until the child's end of the pipe closes, then requires a clean exit,
	// showing the child's output on failure.
	close(out[1]);
	std::string text;
	char buffer[1024];
	ssize_t n;
	while ((n = read(out[0], buffer, sizeof(buffer))) > 0)
		text.append(buffer, size_t(n));
	close(out[0]);
	int status = 0;
	waitpid(child, &status, 0);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
	std::map<std::string, std::string> got = parseLines(text);
	// Each skip comes after the checks its setup allows, so a machine tests as much as it can set
	// up.
	if (got.count("skip"))
		GTEST_SKIP() << "a network namespace cannot be made here (" << got["skip"] << "); run as root to test the kernel layer";

	// Loopback only: not reachable.
	EXPECT_EQ(got["readable"], "1");
	EXPECT_EQ(got["loopbackOnly"], "0");
	EXPECT_EQ(got["loopbackOnlyLocal"], "0");
	EXPECT_EQ(got["networkStatus"], "0");
	EXPECT_EQ(got["notifier"], "1");
	EXPECT_EQ(got["quiet"], "0");
	if (got.count("noip"))
		GTEST_SKIP() << "the ip command is missing: only the loopback-only case was tested";
	EXPECT_EQ(got["loopbackUp"], "0");
	EXPECT_EQ(got["loopbackRoute"], std::to_string(R::REACHABLE | R::IS_LOCAL_ADDRESS | R::IS_DIRECT));
	if (got.count("noveth"))
		GTEST_SKIP() << "virtual Ethernet pairs cannot be made here: only the loopback cases were tested";

	// An interface with a default route: reachable, and the watch saw the change.
	EXPECT_EQ(got["noDefault"], "0");
	EXPECT_EQ(got["localWiFi"], "1");
	EXPECT_EQ(got["changed"], "1");
	EXPECT_EQ(got["withDefault"], "1");
	EXPECT_EQ(got["networkStatusUp"], "2");
	EXPECT_EQ(got["neighbour"], std::to_string(R::REACHABLE | R::IS_DIRECT));
	EXPECT_EQ(got["far"], std::to_string(R::REACHABLE));
	EXPECT_EQ(got["self"], std::to_string(R::REACHABLE | R::IS_LOCAL_ADDRESS | R::IS_DIRECT));
	EXPECT_EQ(got["address"], "1");
	EXPECT_EQ(got["carrierLost"], "0");
}
