#ifndef TALLY_AGENT_TALLYNETWORKUTIL_H
#define TALLY_AGENT_TALLYNETWORKUTIL_H

#include <tally/agent/TallyReachability.h>
#include <lang/Ptr.h>
#include <string>

namespace tally
{
namespace agent
{

/** The report address and the coarse network status the session records carry. */
class TallyNetworkUtil
{
public:
	/** Network status codes of the report. */
	enum NetworkStatus
	{
		STATUS_NONE = 0,
		STATUS_WIFI = 2,
		STATUS_CELLULAR = 3,
	};

	/** The path of the report on the server. */
	static const char* const REPORT_PATH;

	/**
	 * The report address: "" while no server is configured (nothing is
	 * sent then); otherwise the scheme chosen by setSecureTransportEnabled,
	 * the server and REPORT_PATH, unless setServerURL replaced it whole.
	 */
	static std::string serverURL();

	/** Replaces the report address whole ("" turns reports off). */
	static void setServerURL(const std::string& url);

	/**
	 * The report server: a host name with an optional port ("example.com",
	 * "127.0.0.1:8080"), or one given with its scheme ("http://127.0.0.1:8080",
	 * then kept as given). "" configures none.
	 */
	static void setServerHost(const std::string& host);

	/** True: https (the default), false: http, for a server given without its scheme. */
	static void setSecureTransportEnabled(bool secure);

	/** Sets the status from the internet-connection reachability and watches for changes; once. */
	static void initNetworkReachability();

	/** Reads the reachability's status and applies it (the reachability notifier calls it). */
	static void updateNetworkStatus(TallyReachability& reachability);

	/** Sets the state from a reachability status: 0 not connected and STATUS_NONE, 1 STATUS_WIFI, 2 STATUS_CELLULAR. */
	static void applyReachabilityStatus(int status);

	/** Looks whether the watched reachability changed (the heart beat calls it). */
	static void checkReachability();

	static bool isNetworkReachable();
	static int networkStatus();

	/** Stops watching and forgets the state (the state of a new process). */
	static void reset();
};

} // agent
} // tally

#endif // TALLY_AGENT_TALLYNETWORKUTIL_H
