/*
 * Keeps the process-wide network settings and status in a single NetworkState reached through
 * net(); each method takes the library's recursive lock. The report URL comes from an explicit URL
 * if one was set, and otherwise from the host and the secure flag. Reachability is watched through
 * one TallyReachability object made by initNetworkReachability. checkReachability polls that
 * object for a change and maps its status onto STATUS_WIFI, STATUS_CELLULAR or STATUS_NONE.
 */
#include <tally/agent/TallyNetworkUtil.h>
#include <tally/agent/TallyUtil.h>

namespace tally
{
namespace agent
{

namespace
{

struct NetworkState
{
	std::string host;
	bool secure = true;
	std::optional<std::string> url;
	bool reachabilitySetUp = false;
	bool notConnected = false;
	int status = TallyNetworkUtil::STATUS_NONE;
	lang::Ptr<TallyReachability> watched;
};

NetworkState& net()
{
	// Allocated once and never deleted, so it stays usable during static destruction.
	static NetworkState* s = new NetworkState();
	return *s;
}

} // namespace

const char* const TallyNetworkUtil::REPORT_PATH = "/aas.do";

std::string TallyNetworkUtil::serverURL()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	const NetworkState& s = net();
	if (s.url)
		return *s.url;
	if (s.host.empty())
		return std::string();
	if (s.host.find("://") != std::string::npos)
		return s.host + REPORT_PATH;
	return (s.secure ? "https://" : "http://") + s.host + REPORT_PATH;
}

void TallyNetworkUtil::setServerURL(const std::string& url)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	net().url = url;
}

void TallyNetworkUtil::setServerHost(const std::string& host)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	std::string h = host;
	// Trailing slashes are cut so the path's own slash is not doubled: "h//" becomes "h".
	while (!h.empty() && h.back() == '/')
		h.pop_back();
	net().host = h;
}

void TallyNetworkUtil::setSecureTransportEnabled(bool secure)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	net().secure = secure;
}

void TallyNetworkUtil::applyReachabilityStatus(int status)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	NetworkState& s = net();
	switch (status)
	{
	case TallyReachability::REACHABLE_VIA_WIFI:
		s.notConnected = false;
		s.status = STATUS_WIFI;
		break;
	case TallyReachability::REACHABLE_VIA_WWAN:
		s.notConnected = false;
		s.status = STATUS_CELLULAR;
		break;
	// Any status other than the two reachable ones counts as not connected.
	default:
		s.notConnected = true;
		s.status = STATUS_NONE;
		break;
	}
}

void TallyNetworkUtil::initNetworkReachability()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	NetworkState& s = net();
	// Setup runs once; reset clears the flag, so a later call sets up again.
	if (s.reachabilitySetUp)
		return;
	s.reachabilitySetUp = true;
	s.watched = TallyReachability::tallyReachabilityForInternetConnection();
	if (s.watched)
	{
		s.watched->tallyStartNotifier();
		// applyReachabilityStatus takes the same lock again, which the recursive mutex allows.
		applyReachabilityStatus(s.watched->tallyCurrentReachabilityStatus());
	}
}

void TallyNetworkUtil::updateNetworkStatus(TallyReachability& reachability)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	applyReachabilityStatus(reachability.tallyCurrentReachabilityStatus());
	TallyUtil::debugLog("TallyNetworkUtil: network status %d", net().status);
}

void TallyNetworkUtil::checkReachability()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	lang::Ptr<TallyReachability> watched = net().watched;
	// takeChange is asked only when a watcher exists, so without initNetworkReachability the
	// status stays as reset left it.
	if (watched && watched->takeChange())
		updateNetworkStatus(*watched);
}

bool TallyNetworkUtil::isNetworkReachable()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	return !net().notConnected;
}

int TallyNetworkUtil::networkStatus()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	return net().status;
}

void TallyNetworkUtil::reset()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	// Drops the watcher and all settings at once.
	net() = NetworkState();
}

} // agent
} // tally
