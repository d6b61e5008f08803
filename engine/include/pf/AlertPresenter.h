#ifndef PF_ALERTPRESENTER_H
#define PF_ALERTPRESENTER_H

#include <functional>
#include <string>
#include <vector>

namespace pf
{

/** One alert: a title, a message (may be empty) and its buttons. */
struct Alert
{
	std::string title;
	std::string message;
	/** At least one; the last is the one taken when the alert is dismissed. */
	std::vector<std::string> buttons;

	Alert() {}
	Alert(const std::string& t, const std::string& m, const std::vector<std::string>& b) :
		title(t),
		message(m),
		buttons(b)
	{}
};

/**
 * Shows alerts to the player: the one presenter of the program serves the
 * purchase errors, the store page, the leaderboard screens and the rating
 * prompt. Where the program has a window the host installs one that shows
 * a message box; otherwise (headless, tests) alerts are answered by a
 * ScriptedAlertPresenter. Main thread only.
 */
class AlertPresenter
{
public:
	virtual ~AlertPresenter() {}

	/**
	 * Shows the alert until the player picks a button and returns its index;
	 * dismissing it picks the last button. Blocks until answered.
	 */
	virtual int present(const Alert& alert) = 0;

	/** The presenter in use: the one installed, else the default scripted one. */
	static AlertPresenter& current();

	/**
	 * Installs the presenter (not owned; null goes back to the default)
	 * and returns the one installed before (null for the default).
	 */
	static AlertPresenter* install(AlertPresenter* presenter);

	/**
	 * Presents the alert through current() at the next pf::MainQueue poll,
	 * then calls answered (when given) with the button's index there.
	 * The owner's cancellation (MainQueue::cancel) drops both.
	 */
	static void post(const void* owner, const Alert& alert, std::function<void(int)> answered = nullptr);
};

/**
 * Answers alerts without showing them, from a list of answers taken in
 * turn: each answer is a button's title, or "#" and the button's index
 * (from 0). An alert without a matching answer left takes its last button.
 * Every alert is logged at INFO (tag "Alert") with the answer.
 *
 * The default presenter takes its answers from the environment variable
 * FLINDOR_ALERT_ANSWERS, separated by commas (blanks around them are
 * dropped), for instance "Buy,#0,Close".
 */
class ScriptedAlertPresenter : public AlertPresenter
{
public:
	static const char* const ENVIRONMENT_VARIABLE;

	/** One alert shown and the index of the answer taken. */
	struct Shown
	{
		Alert alert;
		int answer;
	};

	/** The answers, separated by commas. */
	explicit ScriptedAlertPresenter(const std::string& answers = std::string());

	int present(const Alert& alert) override;

	/** Replaces the answers not yet taken. */
	void setAnswers(const std::string& answers);

	/** The alerts shown so far, oldest first. */
	const std::vector<Shown>& shown() const { return m_shown; }

	void clearShown() { m_shown.clear(); }

	/** The index that the answer picks among the buttons; -1 when none matches. */
	static int match(const std::string& answer, const std::vector<std::string>& buttons);

private:
	std::vector<std::string> m_answers;
	size_t m_next;
	std::vector<Shown> m_shown;
};

} // pf

#endif // PF_ALERTPRESENTER_H
