/*
 * Connects the game's listener to the platform leaderboard service, turning each request into an
 * asynchronous service call whose completion forwards the result to the listener. Every completion
 * and the sign-in observer are wrapped by guard around m_alive, a box the bridge owns. The
 * callbacks hold only weak pointers, so they do nothing once the bridge is destroyed or
 * listenerGone replaces the box. sm_current tracks the newest live bridge, which lets a dying
 * listener find it and detach.
 */
#include "GameCenter.h"

#include <lang/Debug.h>
#include <lang/log.h>
#include <pf/AlertPresenter.h>

#include <cmath>
#include <cstdint>
#include <utility>

namespace platform
{

namespace
{

const char* const TAG = "GameCenter";

/** A call that does nothing once its owner's liveness box is gone. */
template<class F>
struct Guarded
{
	// Weak, so a pending call never keeps the box alive; expiry is the only thing checked.
	std::weak_ptr<char> alive;
	F f;

	template<class... Args>
	void operator()(Args&&... args) const
	{
		if (!alive.expired())
			f(std::forward<Args>(args)...);
	}
};

template<class F>
Guarded<F> guard(const std::shared_ptr<char>& alive, F f)
{
	return Guarded<F>{alive, std::move(f)};
}

/** The low 32 bits as a signed number. */
int narrow(int64_t value)
{
	// Going through unsigned types makes the conversion defined for any value: 4294967301 (2^32 +
	// 5) gives 5, and 4294967295 gives -1.
	return int(int32_t(uint32_t(uint64_t(value))));
}

} // namespace

GameCenter* GameCenter::sm_current = nullptr;

GameCenterListener::~GameCenterListener()
{
	// A listener destroyed while a bridge is current detaches itself, so no later completion or
	// observer call reaches it.
	if (GameCenter* bridge = GameCenter::current())
		bridge->listenerGone(this);
}

GameCenter::GameCenter(framework::App* app, GameCenterListener* game, gr::Context* context) :
	m_app(app),
	m_game(game),
	m_context(context),
	m_service(pf::GameCenterService::shared()),
	m_alive(std::make_shared<char>(0)),
	m_observing(false)
{
	if (isGameCenterAvailable())
	{
		m_service->addAuthenticationObserver(this, guard(m_alive, [this] { authenticationChanged(); }));
		m_observing = true;
	}
	// The newest bridge becomes current, even if an older one is still alive.
	sm_current = this;
}

// m_alive dies with the object, which expires every guard, so completions still queued return
// without calling into it.
GameCenter::~GameCenter()
{
	stopObserving();
	// Clears the global only if no newer bridge has taken its place.
	if (sm_current == this)
		sm_current = nullptr;
}

GameCenter* GameCenter::current()
{
	return sm_current;
}

bool GameCenter::isGameCenterAvailable()
{
	return true;
}

void GameCenter::listenerGone(GameCenterListener* listener)
{
	// Calls naming any other listener are ignored.
	if (m_game != listener)
		return;
	// With m_game null, signedIn is false from now on, so no new request starts.
	m_game = nullptr;
	// A new box: what is queued for the listener finds the old one gone.
	stopObserving();
	m_alive = std::make_shared<char>(0);
}

bool GameCenter::signedIn() const
{
	// Because m_game is required here, requests start only while a listener is attached;
	// listenerGone then swaps the box, so their completions never run after m_game is cleared.
	return m_game && m_service->localPlayer().authenticated;
}

void GameCenter::stopObserving()
{
	// The flag makes a second call do nothing, such as the destructor's call after listenerGone or
	// showAlert has already stopped observing.
	if (m_observing)
		m_service->removeAuthenticationObserver(this);
	m_observing = false;
}

void GameCenter::firstInit()
{
	authenticate(false);
}

void GameCenter::init()
{
	authenticate(true);
}

// firstInit passes false, so a failed automatic sign-in at start stays silent; init passes true.
void GameCenter::authenticate(bool showErrors)
{
	m_service->authenticate(guard(m_alive, [this, showErrors](const pf::GameCenterService::Error* error) {
		if (error)
		{
			// showAlert decides between dropping support, staying silent and presenting the error.
			showAlert(*error, showErrors);
			lang::Debug::printf("authenticateWithCompletionHandler failed!\n");
		}
		else
			lang::Debug::printf("authenticateWithCompletionHandler succeeded!\n");
	}));
}

void GameCenter::authenticationChanged()
{
	if (!m_game)
		return;
	if (!signedIn())
	{
		lang::Debug::printf("authentication changed to disabled!\n");
		// Signed out: the game drops its Game Center state. The loading indicator is hidden on
		// both branches, since enableGameCenter hides it after handing over the player.
		m_game->removeGameCenter();
		m_game->hideLoadingInitGameCenter();
	}
	else
	{
		lang::Debug::printf("authentication changed to enabled!\n");
		enableGameCenter();
	}
}

void GameCenter::showAlert(const pf::GameCenterService::Error& error, bool show)
{
	// An unsupported service ends observation, and the game is told to remove support, even when
	// show is false.
	if (error.code == pf::GameCenterService::ERROR_NOT_SUPPORTED)
	{
		stopObserving();
		if (m_game)
			m_game->removeSupport();
		return;
	}
	// A cancelled sign-in, or one still running, is never shown.
	if (error.code == pf::GameCenterService::ERROR_CANCELLED || error.code == pf::GameCenterService::ERROR_AUTHENTICATION_IN_PROGRESS)
		return;
	if (show)
		pf::AlertPresenter::current().present(pf::Alert(error.description, "", {"OK"}));
}

void GameCenter::enableGameCenter()
{
	if (!signedIn())
		return;
	const pf::GameCenterService::Player& player = m_service->localPlayer();
	m_game->prepareGameCenter(this, player.playerID, player.alias);
	m_game->hideLoadingInitGameCenter();
}

void GameCenter::loadLeaderboardCategories()
{
	if (!signedIn())
		return;
	m_service->loadCategories(guard(m_alive, [this](const pf::GameCenterService::Error* error, const std::vector<pf::GameCenterService::Category>* categories) {
		if (error || !categories)
		{
			lang::Debug::printf("Error in loading leaderboardCategories.\n");
			return;
		}
		std::map<std::string, std::string> titles;
		for (const pf::GameCenterService::Category& c : *categories)
			titles.insert(std::make_pair(c.identifier, c.title));
		m_game->setLeaderboardCategories(titles);
	}));
}

void GameCenter::loadAchievements()
{
	if (!signedIn())
		return;
	m_service->loadAchievements(guard(m_alive, [this](const pf::GameCenterService::Error* error, const std::vector<pf::GameCenterService::Achievement>* achievements) {
		// There are three outcomes: a list is handed over; no list and no error only clears
		// loading; an error without a list does nothing.
		if (achievements)
		{
			std::vector<GameCenterListener::AchievementData> records;
			for (const pf::GameCenterService::Achievement& a : *achievements)
			{
				GameCenterListener::AchievementData record;
				record.identifier = a.identifier;
				record.completed = a.completed;
				record.hidden = a.hidden;
				record.percentComplete = float(a.percentComplete);
				records.push_back(record);
			}
			m_game->setAchievements(records);
		}
		else if (!error)
			m_game->setAchievementsLoading(false);
	}));
}

void GameCenter::loadAchievementMetaData()
{
	if (!signedIn())
		return;
	// Errors are ignored; only a delivered list is forwarded.
	m_service->loadAchievementDescriptions(guard(m_alive, [this](const pf::GameCenterService::Error*, const std::vector<pf::GameCenterService::AchievementDescription>* descriptions) {
		if (!descriptions)
			return;
		std::vector<GameCenterListener::AchievementData> records;
		for (const pf::GameCenterService::AchievementDescription& d : *descriptions)
		{
			GameCenterListener::AchievementData record;
			record.identifier = d.identifier;
			record.title = d.title;
			record.achievedDescription = d.achievedDescription;
			records.push_back(record);
		}
		m_game->setAchievementMetaData(records);
	}));
}

bool GameCenter::scoreValue(double value, int64_t* score)
{
	if (std::isnan(value))
		return false;
	// 9223372036854775807.0 rounds to 2^63 as a double, so every value from 2^63 up saturates:
	// 1e19 gives INT64_MAX, and -3.9 gives -3.
	if (value >= 9223372036854775807.0)
		*score = INT64_MAX;
	else if (value <= -9223372036854775808.0)
		*score = INT64_MIN;
	else
		*score = int64_t(value);
	return true;
}

void GameCenter::postHighscore(std::string category, double value)
{
	if (!signedIn())
		return;
	lang::Debug::printf("GameCenter : postHighscore: %s, value: %f\n", category.c_str(), value);
	int64_t score = 0;
	if (!scoreValue(value, &score))
	{
		LANG_LOG_WARNING(TAG, "A score that is not a number is not posted to %s", category.c_str());
		return;
	}
	m_service->reportScore(category, score, guard(m_alive, [this, category](const pf::GameCenterService::Error* error) {
		if (error)
		{
			lang::Debug::printf("reportScoreWithCompletionHandler failed for %s!\n", category.c_str());
			return;
		}
		lang::Debug::printf("reportScoreWithCompletionHandler succeeded for %s!\n", category.c_str());
		m_game->highScoresPosted(category);
	}));
}

void GameCenter::unlockAchievement(std::string identifier, float percent)
{
	if (!signedIn())
		return;
	lang::Debug::printf("unlockAchievement: %s\n", identifier.c_str());
	if (std::isnan(percent))
	{
		LANG_LOG_WARNING(TAG, "A percentage that is not a number is not reported for %s", identifier.c_str());
		return;
	}
	// For example, 150 reports 100.0 and -5 reports 0.0; other values are widened to double
	// unchanged.
	const double clamped = percent < 0 ? 0.0 : (percent > 100 ? 100.0 : double(percent));
	m_service->reportAchievement(identifier, clamped, guard(m_alive, [this, identifier](const pf::GameCenterService::Error* error) {
		if (error)
		{
			lang::Debug::printf("reportAchievementWithCompletionHandler failed for %s!\n", identifier.c_str());
			return;
		}
		lang::Debug::printf("reportAchievementWithCompletionHandler succeeded for %s!\n", identifier.c_str());
		m_game->achievementRegistered(identifier);
	}));
}

void GameCenter::getLeaderboardScoresForRange(std::string category, int location, int length)
{
	if (!signedIn())
		return;
	m_service->loadScores(category, location, length, guard(m_alive, [this, category](const pf::GameCenterService::Error* error, const pf::GameCenterService::ScoreRange* range) {
		// An error, a missing range or an empty page forwards nothing, so the listener hears
		// nothing for this request.
		if (error || !range || range->scores.empty())
			return;
		std::vector<GameCenterListener::ScoreData> records;
		for (const pf::GameCenterService::Score& s : range->scores)
		{
			GameCenterListener::ScoreData record;
			record.playerID = s.playerID;
			record.rank = s.rank;
			// narrow cuts each score to its low 32 bits for the listener's int field.
			record.score = narrow(s.value);
			records.push_back(record);
		}
		m_game->setLeaderboardScores(records, category, range->maxRange, range->localPlayerScore.rank,
			narrow(range->localPlayerScore.value));
	}));
}

void GameCenter::showLeaderboards()
{
	if (!signedIn())
		return;
	// The categories are loaded again first, as the screen would; their list is not used.
	m_service->loadCategories(guard(m_alive, [this](const pf::GameCenterService::Error* error, const std::vector<pf::GameCenterService::Category>*) {
		// The menu animation stops whatever the result, before any alert is presented.
		m_game->stopMainMenuAnimation("leaderboard");
		if (error)
			showAlert(*error, true);
		else
			pf::AlertPresenter::current().present(pf::Alert("Leaderboards", m_service->leaderboardText(), {"Done"}));
	}));
}

void GameCenter::showAchievement()
{
	if (!signedIn())
		return;
	m_service->loadCategories(guard(m_alive, [this](const pf::GameCenterService::Error* error, const std::vector<pf::GameCenterService::Category>*) {
		m_game->stopMainMenuAnimation("achievement");
		if (error)
			showAlert(*error, true);
		else
			pf::AlertPresenter::current().present(pf::Alert("Achievements", m_service->achievementText(), {"Done"}));
	}));
}

void GameCenter::setOrientation(gr::Context::OrientationType)
{
}

} // platform
