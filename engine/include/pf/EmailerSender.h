#ifndef PF_EMAILERSENDER_H
#define PF_EMAILERSENDER_H

#include <string>

namespace pf
{

class Launcher;

/**
 * The mail composer: hands a "mailto:" URL with recipient, subject and body
 * to the desktop's mail program through the launcher. The mail program
 * does not report back, so the result is never "sent".
 */
class EmailerSender
{
public:
	/** Results told to the delegate. */
	enum Result
	{
		RESULT_ERROR = 0,
		RESULT_SENT = 1,
		/** Cancelled, saved, or handed on without word of sending. */
		RESULT_NOT_SENT = 2,
	};

	/** Told the result of a mail. */
	class Delegate
	{
	public:
		virtual ~Delegate() {}
		virtual void mailFinished(int result) = 0;
	};

	EmailerSender();
	~EmailerSender();

	/** The delegate (borrowed; null for none). */
	void setDelegate(Delegate* delegate) { m_delegate = delegate; }

	/**
	 * Opens the mail program with the message through launcher; tells the
	 * delegate RESULT_ERROR when it could not, else RESULT_NOT_SENT.
	 * Returns whether the mail program was started.
	 */
	bool sendEmail(Launcher& launcher, const std::string& recipient, const std::string& subject, const std::string& body);

	/** "mailto:" + recipient, with subject and body as percent-encoded header fields (RFC 6068). */
	static std::string mailtoURL(const std::string& recipient, const std::string& subject, const std::string& body);

private:
	Delegate* m_delegate;

	EmailerSender(const EmailerSender&) = delete;
	EmailerSender& operator=(const EmailerSender&) = delete;
};

} // pf

#endif // PF_EMAILERSENDER_H
