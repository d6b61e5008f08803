/*
 * Routes alerts to a presenter. post queues a main-queue task that asks the current presenter for
 * a button index and passes it to the callback. Unless one is installed, current creates a
 * ScriptedAlertPresenter fed from an environment variable. It shows nothing: it answers from a
 * comma-separated list, records each alert and logs it.
 */
#include <pf/AlertPresenter.h>
#include <pf/MainQueue.h>
#include <lang/String.h>
#include <lang/log.h>

#include <cstdlib>

namespace pf
{

namespace
{

const char* const TAG = "Alert";

AlertPresenter* s_installed = nullptr;

// Blank input gives no answers. Otherwise each comma-separated piece is trimmed, so "Yes, #1"
// gives "Yes" and "#1".
std::vector<std::string> splitAnswers(const std::string& answers)
{
	std::vector<std::string> list;
	if (lang::string::trim(answers).empty())
		return list;
	for (const std::string& piece : lang::string::split(answers, ","))
		list.push_back(lang::string::trim(piece));
	return list;
}

} // namespace

AlertPresenter& AlertPresenter::current()
{
	if (s_installed)
		return *s_installed;
	// Created once, on the first call made with nothing installed, and never deleted. It keeps its
	// own answer queue across install calls.
	static ScriptedAlertPresenter* fallback = [] {
		const char* answers = std::getenv(ScriptedAlertPresenter::ENVIRONMENT_VARIABLE);
		return new ScriptedAlertPresenter(answers ? answers : "");
	}();
	return *fallback;
}

AlertPresenter* AlertPresenter::install(AlertPresenter* presenter)
{
	// Returns the previous presenter so the caller can restore it. Installing null brings the
	// fallback back.
	AlertPresenter* previous = s_installed;
	s_installed = presenter;
	return previous;
}

void AlertPresenter::post(const void* owner, const Alert& alert, std::function<void(int)> answered)
{
	// The alert and callback are captured by value. The presenter is looked up when the task runs,
	// not when it is posted.
	MainQueue::post(owner, [alert, answered] {
		const int answer = AlertPresenter::current().present(alert);
		if (answered)
			answered(answer);
	});
}

const char* const ScriptedAlertPresenter::ENVIRONMENT_VARIABLE = "FLINDOR_ALERT_ANSWERS";

ScriptedAlertPresenter::ScriptedAlertPresenter(const std::string& answers) :
	m_answers(splitAnswers(answers)),
	m_next(0)
{
}

void ScriptedAlertPresenter::setAnswers(const std::string& answers)
{
	m_answers = splitAnswers(answers);
	m_next = 0;
}

// An exact label match wins. Otherwise "#" plus one to five digits selects that index: with three
// buttons "#2" gives 2, while "#3" and "#x" give -1.
int ScriptedAlertPresenter::match(const std::string& answer, const std::vector<std::string>& buttons)
{
	for (size_t i = 0; i < buttons.size(); ++i)
	{
		if (buttons[i] == answer)
			return int(i);
	}
	if (answer.size() > 1 && answer[0] == '#' && answer.size() <= 6)
	{
		int index = 0;
		for (size_t i = 1; i < answer.size(); ++i)
		{
			if (answer[i] < '0' || answer[i] > '9')
				return -1;
			index = index * 10 + (answer[i] - '0');
		}
		if (index < int(buttons.size()))
			return index;
	}
	return -1;
}

int ScriptedAlertPresenter::present(const Alert& alert)
{
	// The last button is used when no answers remain or an answer matches nothing. With no buttons
	// that is -1, and the log shows an empty label.
	const int last = alert.buttons.empty() ? -1 : int(alert.buttons.size()) - 1;
	int answer = last;
	if (m_next < m_answers.size())
	{
		// Each call consumes one answer, even one that matches no button.
		const std::string& given = m_answers[m_next++];
		answer = match(given, alert.buttons);
		if (answer < 0)
		{
			LANG_LOG_WARNING(TAG, "The answer \"%s\" names no button of the alert \"%s\"; taking the last one",
				given.c_str(), alert.title.c_str());
			answer = last;
		}
	}
	m_shown.push_back(Shown{alert, answer});
	LANG_LOG_INFO(TAG, "\"%s\" (%s) answered \"%s\"", alert.title.c_str(), alert.message.c_str(),
		answer >= 0 ? alert.buttons[size_t(answer)].c_str() : "");
	return answer;
}

} // pf
