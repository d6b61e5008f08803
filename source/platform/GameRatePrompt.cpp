/*
 * Keeps one rating prompt in file-scope state. It is made on the first launch or activation
 * report, with the review page and connectivity test set so far and the alert presenter below.
 * update does nothing until then, and shutdown cancels the presenter's queued work before dropping
 * the prompt.
 */
#include "GameRatePrompt.h"

#include "RatePrompt.h"

#include <lang/Debug.h>
#include <pf/AlertPresenter.h>
#include <pf/MainQueue.h>
#include <pf/UserDefaults.h>

#include <memory>

namespace platform
{

namespace
{

std::string g_reviewPage;
// Read only when a prompt is made, so setting it later leaves the prompt in use unchanged.
RatePrompt::Connectivity g_connectivity = nullptr;
std::unique_ptr<RatePrompt> g_prompt;
/** The owner of the prompt's alert in the main queue. */
const char g_alertOwner = 0;

RatePrompt& shared()
{
	if (!g_prompt)
		g_prompt.reset(new RatePrompt(pf::UserDefaults::standard(), GameRatePrompt::APP_VERSION, g_reviewPage, nullptr,
			g_connectivity, GameRatePrompt::alertPresenter()));
	return *g_prompt;
}

} // namespace

const char* const GameRatePrompt::APP_VERSION = FLINDOR_VERSION;

RatePrompt::Presenter GameRatePrompt::alertPresenter()
{
	// The program's one presenter, at the next poll of the main queue.
	return [](const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
			   std::function<void(int)> answered) {
		pf::AlertPresenter::post(&g_alertOwner, pf::Alert(title, message, buttons), answered);
	};
}

void GameRatePrompt::configure(const std::string& reviewPage)
{
	g_reviewPage = reviewPage;
	if (g_prompt)
		g_prompt->setReviewPage(reviewPage);
}

void GameRatePrompt::appStarted()
{
	lang::Debug::printf("Notifying RatePrompt of app launch\n");
	shared().appLaunched(true);
}

void GameRatePrompt::appBecameActive()
{
	lang::Debug::printf("Notifying RatePrompt of focus gain.\n");
	shared().appEnteredForeground(true);
}

void GameRatePrompt::update()
{
	if (g_prompt)
		g_prompt->update();
}

void GameRatePrompt::shutdown()
{
	// The queued alerts are cancelled first, so none stays posted for the prompt being dropped.
	pf::MainQueue::cancel(&g_alertOwner);
	g_prompt.reset();
}

RatePrompt* GameRatePrompt::prompt()
{
	return g_prompt.get();
}

void GameRatePrompt::setConnectivity(RatePrompt::Connectivity connectivity)
{
	g_connectivity = connectivity;
}

} // platform
