#include "RatePrompt.h"

#include <lang/log.h>
#include <pf/Launcher.h>
#include <pf/UserDefaults.h>
#include <tally/agent/TallyReachability.h>

#include <chrono>
#include <mutex>

namespace
{

const char* const TAG = "RatePrompt";

const char* const KEY_VERSION = "kRatePromptCurrentVersion";
const char* const KEY_FIRST_USE = "kRatePromptFirstUseDate";
const char* const KEY_USES = "kRatePromptUseCount";
const char* const KEY_EVENTS = "kRatePromptSignificantEventCount";
const char* const KEY_RATED = "kRatePromptRatedCurrentVersion";
const char* const KEY_DECLINED = "kRatePromptDeclinedToRate";
const char* const KEY_REMINDER = "kRatePromptReminderRequestDate";

double systemClock()
{
	return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/** Counters of a version seen for the first time. */
RatePrompt::Counters fresh(const std::string& version)
{
	RatePrompt::Counters c;
	c.version = version;
	return c;
}

} // namespace

struct RatePrompt::Opening
{
	std::mutex mutex;
	bool done = false;
	bool opened = false;
	std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

	/** What the opener reported so far (the reaper thread writes it). */
	void outcome(bool* isDone, bool* isOpened)
	{
		std::lock_guard<std::mutex> lock(mutex);
		*isDone = done;
		*isOpened = opened;
	}
};

const double RatePrompt::DAYS_UNTIL_PROMPT_SECONDS = 259200.0;
const double RatePrompt::REMIND_AFTER_SECONDS = 86400.0;
const double RatePrompt::OPENER_GRACE_SECONDS = 2.0;

RatePrompt::Counters RatePrompt::countUse(Counters c, const std::string& version, double now)
{
	if (c.version.empty())
		c.version = version;
	if (c.version == version)
	{
		if (c.firstUseDate == 0)
			c.firstUseDate = now;
		++c.useCount;
		return c;
	}
	c = fresh(version);
	c.firstUseDate = now;
	c.useCount = 1;
	return c;
}

RatePrompt::Counters RatePrompt::countSignificantEvent(Counters c, const std::string& version, double now)
{
	if (c.version.empty())
		c.version = version;
	if (c.version == version)
	{
		if (c.firstUseDate == 0)
			c.firstUseDate = now;
		++c.significantEventCount;
		return c;
	}
	c = fresh(version);
	c.significantEventCount = 1;
	return c;
}

bool RatePrompt::conditionsMet(const Counters& c, double now)
{
	return now - c.firstUseDate >= DAYS_UNTIL_PROMPT_SECONDS && c.useCount >= USES_UNTIL_PROMPT &&
		c.significantEventCount >= SIGNIFICANT_EVENTS_UNTIL_PROMPT && !c.declinedToRate && !c.ratedCurrentVersion &&
		now - c.reminderRequestDate >= REMIND_AFTER_SECONDS;
}

RatePrompt::Counters RatePrompt::read(pf::UserDefaults& d)
{
	d.synchronize();
	Counters c;
	c.version = d.getString(KEY_VERSION);
	c.firstUseDate = d.getDouble(KEY_FIRST_USE);
	c.useCount = d.getInteger(KEY_USES);
	c.significantEventCount = d.getInteger(KEY_EVENTS);
	c.ratedCurrentVersion = d.getBoolean(KEY_RATED);
	c.declinedToRate = d.getBoolean(KEY_DECLINED);
	c.reminderRequestDate = d.getDouble(KEY_REMINDER);
	return c;
}

void RatePrompt::write(pf::UserDefaults& d, const Counters& c)
{
	d.setString(KEY_VERSION, c.version);
	d.setDouble(KEY_FIRST_USE, c.firstUseDate);
	d.setInteger(KEY_USES, c.useCount);
	d.setInteger(KEY_EVENTS, c.significantEventCount);
	d.setBoolean(KEY_RATED, c.ratedCurrentVersion);
	d.setBoolean(KEY_DECLINED, c.declinedToRate);
	d.setDouble(KEY_REMINDER, c.reminderRequestDate);
}

bool RatePrompt::systemConnectivity()
{
	// One view of the network for the whole program: the analytics' reachability of the internet.
	return tally::agent::TallyReachability::tallyReachabilityForInternetConnection()->isTallyReachable();
}

RatePrompt::RatePrompt(pf::UserDefaults& defaults, const std::string& version, const std::string& reviewPage, Clock clock,
	Connectivity connectivity, Presenter presenter, Opener opener) :
	m_defaults(defaults),
	m_version(version),
	m_reviewPage(usableReviewPage(reviewPage)),
	m_clock(clock ? clock : &systemClock),
	m_connectivity(connectivity ? connectivity : &systemConnectivity),
	m_presenter(std::move(presenter)),
	m_opener(std::move(opener)),
	m_pendingUses(0),
	m_pendingEvents(0),
	m_pendingPrompt(false),
	m_alertShown(false)
{
	if (!m_opener)
		m_opener = [](const std::string& url, std::function<void(bool)> opened) { return pf::Launcher().openURL(url, opened); };
}

std::string RatePrompt::usableReviewPage(const std::string& reviewPage)
{
	if (reviewPage.empty() || pf::Launcher::isAllowedURL(reviewPage))
		return reviewPage;
	LANG_LOG_WARNING(TAG, "The review page \"%s\" is not an address the launcher opens: the rating prompt is not shown",
		reviewPage.c_str());
	return std::string();
}

void RatePrompt::setReviewPage(const std::string& reviewPage)
{
	m_reviewPage = usableReviewPage(reviewPage);
}

RatePrompt::~RatePrompt()
{
	m_job.cancel();
	if (m_opening)
	{
		// An opener still running has not failed so far: the page counts as opened.
		bool done;
		bool opened;
		m_opening->outcome(&done, &opened);
		try
		{
			recordOpening(!done || opened);
		}
		catch (const std::exception& e)
		{
			LANG_LOG_WARNING(TAG, "The outcome of the review page could not be recorded: %s", e.what());
		}
		m_opening = nullptr;
	}
}

void RatePrompt::appLaunched(bool canPrompt)
{
	request(true, canPrompt);
}

void RatePrompt::appEnteredForeground(bool canPrompt)
{
	request(true, canPrompt);
}

void RatePrompt::userDidSignificantEvent(bool canPrompt)
{
	request(false, canPrompt);
}

void RatePrompt::request(bool use, bool canPrompt)
{
	if (use)
		++m_pendingUses;
	else
		++m_pendingEvents;
	m_pendingPrompt = m_pendingPrompt || canPrompt;
	if (!m_job.valid())
		startJob();
}

void RatePrompt::startJob()
{
	pf::UserDefaults* defaults = &m_defaults;
	const std::string version = m_version;
	const int uses = m_pendingUses;
	const int events = m_pendingEvents;
	const bool canPrompt = m_pendingPrompt;
	const Clock clock = m_clock;
	const Connectivity connectivity = m_connectivity;
	m_pendingUses = 0;
	m_pendingEvents = 0;
	m_pendingPrompt = false;
	m_job = lang::Job<bool>::start([=](const lang::CancelToken&) {
		Counters c = read(*defaults);
		const double now = clock();
		for (int i = 0; i < uses; ++i)
			c = countUse(c, version, now);
		for (int i = 0; i < events; ++i)
			c = countSignificantEvent(c, version, now);
		write(*defaults, c);
		return canPrompt && conditionsMet(c, now) && connectivity();
	});
}

void RatePrompt::update()
{
	if (m_opening)
	{
		bool done;
		bool opened;
		m_opening->outcome(&done, &opened);
		// xdg-open may run the browser in the foreground and end only when it closes: an opener that
		// has not failed within the grace period has shown the page, whatever it reports later.
		if (!done && std::chrono::duration<double>(std::chrono::steady_clock::now() - m_opening->started).count() >= OPENER_GRACE_SECONDS)
		{
			done = true;
			opened = true;
		}
		if (done)
		{
			m_opening = nullptr;
			// The job may be counting: the mark waits for it, so neither overwrites the other.
			m_job.cancel();
			recordOpening(opened);
			if ((m_pendingUses > 0 || m_pendingEvents > 0) && !m_job.valid())
				startJob();
		}
	}
	if (!m_job.poll())
		return;
	const bool prompt = !m_job.failed() && m_job.value();
	if (m_job.failed())
		LANG_LOG_WARNING(TAG, "Counting the uses failed: %s", m_job.error().c_str());
	m_job.cancel();
	// Not while the page of the last "Rate Now" is being opened: its outcome decides first.
	if (prompt && !m_alertShown && !m_opening && m_presenter && !m_reviewPage.empty())
	{
		m_alertShown = true;
		m_presenter("Rate Flindor", "", {"No, Thanks", "Rate Now", "Remind me later"}, [this](int button) {
			m_alertShown = false;
			answered(button);
		});
	}
	if (m_pendingUses > 0 || m_pendingEvents > 0)
		startJob();
}

void RatePrompt::recordOpening(bool opened)
{
	Counters c = read(m_defaults);
	if (opened)
		c.ratedCurrentVersion = true;
	else
	{
		LANG_LOG_WARNING(TAG, "The review page could not be opened; the player is asked again later");
		c.reminderRequestDate = m_clock();
	}
	write(m_defaults, c);
}

void RatePrompt::answered(int button)
{
	// The job may be counting: the answer waits for it, so neither overwrites the other.
	m_job.cancel();
	Counters c = read(m_defaults);
	switch (button)
	{
	case NO_THANKS:
		c.declinedToRate = true;
		write(m_defaults, c);
		break;
	case RATE_NOW:
	{
		// Rated means the player was taken to the page: without one, or when it
		// cannot be opened, the version stays unrated and the player is asked again.
		// The opener's outcome comes later, from its own thread; update() takes it.
		std::shared_ptr<Opening> opening = std::make_shared<Opening>();
		if (m_reviewPage.empty())
		{
			LANG_LOG_WARNING(TAG, "No review page is configured; the version is not marked as rated");
		}
		else if (!m_opener(m_reviewPage, [opening](bool opened) {
					 std::lock_guard<std::mutex> lock(opening->mutex);
					 opening->done = true;
					 opening->opened = opened;
				 }))
		{
			LANG_LOG_WARNING(TAG, "The review page could not be opened; the player is asked again later");
			c.reminderRequestDate = m_clock();
			write(m_defaults, c);
		}
		else
		{
			m_opening = opening;
		}
		break;
	}
	case REMIND_LATER:
		c.reminderRequestDate = m_clock();
		write(m_defaults, c);
		break;
	default:
		break;
	}
	if ((m_pendingUses > 0 || m_pendingEvents > 0) && !m_job.valid())
		startJob();
}
