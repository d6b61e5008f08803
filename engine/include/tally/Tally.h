#ifndef TALLY_TALLY_H
#define TALLY_TALLY_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <map>
#include <string>

namespace tally
{

/**
 * The analytics facade the game records its session and events through.
 * It forwards to the analytics session library (tally::agent::Tally), which
 * follows the application's lifecycle by itself, archives the session on
 * disk at every change and reports sessions to the report server in the
 * background. None of the operations fails or throws.
 *
 * Texts are UTF-8; they are kept up to the first NUL byte, with bytes that
 * are not well-formed UTF-8 replaced by U+FFFD.
 */
class Tally : public lang::Object
{
public:
	/**
	 * The facade, with secure transport on. reportServer is the report
	 * server: a host name with an optional port ("analytics.example.com",
	 * "127.0.0.1:8080"; reports go to https://<server>/aas.do), or the server
	 * with its scheme ("http://127.0.0.1:8080"). Empty: nothing is sent (the
	 * sessions are still recorded and kept on disk).
	 */
	explicit Tally(const std::string& reportServer = std::string());

	/** Stops the library's background work (a report in flight is dropped); the session's archive stays. */
	~Tally() override;

	/** Starts the session with the application key (a second call changes nothing). */
	void startSession(const std::string& apiKey);

	/** No effect: the session ends by itself when the application terminates. */
	void endSession();

	/** The size in pixels of the drawable the game draws to, reported with every session; again when it changes. */
	void setScreenSize(int width, int height);

	void logEvent(const std::string& name);
	void logEvent(const std::string& name, const std::string& key, const std::string& value);
	void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters);

	class Impl;

private:
	lang::Ptr<Impl> m_impl;

	Tally(const Tally&) = delete;
	Tally& operator=(const Tally&) = delete;
};

} // tally

#endif // TALLY_TALLY_H
