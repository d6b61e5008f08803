/*
 * Builds a mailto URL from percent-encoded fields and hands it to a Launcher to start the mail
 * program. If a delegate is set, it then hears whether that start succeeded.
 */
#include <pf/EmailerSender.h>
#include <pf/Launcher.h>

namespace pf
{

namespace
{

/** Percent-encodes every byte but the unreserved characters (and those in keep). */
std::string encode(const std::string& text, const char* keep)
{
	static const char hex[] = "0123456789ABCDEF";
	std::string out;
	for (char ch : text)
	{
		const unsigned char c = static_cast<unsigned char>(ch);
		const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
			c == '-' || c == '.' || c == '_' || c == '~';
		bool kept = false;
		// keep is a zero-terminated list of extra bytes that pass through unchanged; an empty
		// string keeps none.
		for (const char* k = keep; *k && !kept; ++k)
			kept = c == static_cast<unsigned char>(*k);
		if (unreserved || kept)
		{
			out += ch;
		}
		else
		{
			out += '%';
			// The high and low nibbles each pick a hex digit, so a space (0x20) becomes %20 and a
			// byte 0xE9 becomes %E9.
			out += hex[c >> 4];
			out += hex[c & 15];
		}
	}
	return out;
}

} // namespace

EmailerSender::EmailerSender() :
	m_delegate(nullptr)
{
}

EmailerSender::~EmailerSender()
{
	m_delegate = nullptr;
}

std::string EmailerSender::mailtoURL(const std::string& recipient, const std::string& subject, const std::string& body)
{
	// Only '@' survives in the recipient; '&', '?' or '=' inside the subject or body are encoded,
	// so they cannot end their field early.
	return "mailto:" + encode(recipient, "@") + "?subject=" + encode(subject, "") + "&body=" + encode(body, "");
}

bool EmailerSender::sendEmail(Launcher& launcher, const std::string& recipient, const std::string& subject, const std::string& body)
{
	const bool started = launcher.openURL(mailtoURL(recipient, subject, body));
	if (m_delegate)
		m_delegate->mailFinished(started ? RESULT_NOT_SENT : RESULT_ERROR);
	return started;
}

} // pf
