#ifndef RATEPROMPT_RATEPROMPT_H
#define RATEPROMPT_RATEPROMPT_H

#include <lang/Job.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf
{
class UserDefaults;
}

/**
 * Asks the player once per application version whether to rate the game.
 *
 * Uses (launches and activations) and significant events are counted per
 * version in the user defaults; when at least 3 days have passed since the
 * first use of the version, it was used at least 21 times, the player has
 * neither rated nor declined it, at least 1 day has passed since a "remind
 * me later", and the machine is online, the alert "Rate Flindor" offers
 * "No, Thanks", "Rate Now" and "Remind me later". Without a review page
 * there is nowhere to send the player: uses are still counted, but no alert
 * is shown; a review page the launcher would refuse counts as none.
 *
 * The counting and the decision run as one background job at a time (a use
 * reported while it runs is counted by the next one); the alert is shown on
 * the main thread through the presenter, never a second one while one is
 * up. update() is called once per frame on the main thread.
 */
class RatePrompt
{
public:
	/** Seconds since 1970. */
	typedef double (*Clock)();
	/** True when the machine is online. */
	typedef bool (*Connectivity)();
	/** Shows the alert and later calls answered with the button's index (-1: dismissed). */
	typedef std::function<void(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
		std::function<void(int)> answered)>
		Presenter;
	/**
	 * Starts opening an address; false when that could not start (refused, or
	 * no opener). Otherwise opened is called once, on any thread, with
	 * whether the opener reported success.
	 */
	typedef std::function<bool(const std::string& url, std::function<void(bool opened)> opened)> Opener;

	static const double DAYS_UNTIL_PROMPT_SECONDS;
	static const int USES_UNTIL_PROMPT = 21;
	static const int SIGNIFICANT_EVENTS_UNTIL_PROMPT = 0;
	static const double REMIND_AFTER_SECONDS;
	/**
	 * Seconds after which an opener that has neither failed nor ended counts
	 * as having opened the page (xdg-open may run the browser in the
	 * foreground and end only when the browser closes).
	 */
	static const double OPENER_GRACE_SECONDS;

	enum Button
	{
		NO_THANKS = 0,
		RATE_NOW = 1,
		REMIND_LATER = 2,
	};

	/** The counters of one version, as the user defaults keep them. */
	struct Counters
	{
		std::string version;
		double firstUseDate = 0;
		int64_t useCount = 0;
		int64_t significantEventCount = 0;
		bool ratedCurrentVersion = false;
		bool declinedToRate = false;
		double reminderRequestDate = 0;
	};

	/** The counters after one use of version at now. */
	static Counters countUse(Counters counters, const std::string& version, double now);
	/** The counters after one significant event of version at now. */
	static Counters countSignificantEvent(Counters counters, const std::string& version, double now);
	/** Whether the counters call for the prompt at now (connectivity aside). */
	static bool conditionsMet(const Counters& counters, double now);

	static Counters read(pf::UserDefaults& defaults);
	static void write(pf::UserDefaults& defaults, const Counters& counters);

	/**
	 * The internet is reachable as the analytics' reachability sees it: an
	 * up, running interface other than loopback carries a default route
	 * (IPv4 or IPv6).
	 */
	static bool systemConnectivity();

	/**
	 * The prompt over the defaults (kept) for the application version.
	 * Null clock, connectivity, presenter or opener take the system's.
	 */
	RatePrompt(pf::UserDefaults& defaults, const std::string& version, const std::string& reviewPage, Clock clock = nullptr,
		Connectivity connectivity = nullptr, Presenter presenter = nullptr, Opener opener = nullptr);
	/**
	 * Waits for a running decision to end. A review page whose opener is
	 * still running, or reported success not yet taken, marks the version
	 * rated; a failure not yet taken counts as after "Remind me later".
	 */
	~RatePrompt();

	/** A launch; the prompt may be shown when canPrompt. */
	void appLaunched(bool canPrompt);
	/** A return to the foreground. */
	void appEnteredForeground(bool canPrompt);
	/** A significant event. */
	void userDidSignificantEvent(bool canPrompt);

	/** Per frame: takes the decision when it has come and shows the alert. */
	void update();

	/**
	 * True while a decision runs or waits, or the review page's opener has
	 * not told its outcome and its grace period has not passed.
	 */
	bool busy() const { return m_job.valid() || m_pendingUses > 0 || m_pendingEvents > 0 || m_opening != nullptr; }
	/** True while the alert is up. */
	bool alertShown() const { return m_alertShown; }

	/**
	 * The answer to the alert: 0 declines, 2 reminds later, others change
	 * nothing. 1 opens the review page; the version counts as rated once
	 * the opener reports that it opened the page, or once it has run for
	 * OPENER_GRACE_SECONDS without failing (taken up by a later update(), so
	 * the frame never waits for the opener; an outcome told after that is
	 * ignored). Without a review page nothing is marked; when the opener
	 * cannot start or reports a failure within the grace period, the prompt
	 * comes back as after "Remind me later".
	 */
	void answered(int button);

	/**
	 * Replaces the review page ("" for none); main thread. A page the
	 * launcher does not open (pf::Launcher::isAllowedURL) counts as none,
	 * with a warning.
	 */
	void setReviewPage(const std::string& reviewPage);
	const std::string& reviewPage() const { return m_reviewPage; }

	/** The page itself when the launcher opens such addresses, else "" (logged as a warning). */
	static std::string usableReviewPage(const std::string& reviewPage);

private:
	pf::UserDefaults& m_defaults;
	std::string m_version;
	std::string m_reviewPage;
	Clock m_clock;
	Connectivity m_connectivity;
	Presenter m_presenter;
	Opener m_opener;
	lang::Job<bool> m_job;
	int m_pendingUses;
	int m_pendingEvents;
	bool m_pendingPrompt;
	bool m_alertShown;
	/** The outcome of the review page's opener, until update() takes it (null: none awaited). */
	struct Opening;
	std::shared_ptr<Opening> m_opening;

	void request(bool use, bool canPrompt);
	void startJob();
	/** Marks the version rated when opened, else asks again later (as after "Remind me later"). */
	void recordOpening(bool opened);

	RatePrompt(const RatePrompt&) = delete;
	RatePrompt& operator=(const RatePrompt&) = delete;
};

#endif // RATEPROMPT_RATEPROMPT_H
