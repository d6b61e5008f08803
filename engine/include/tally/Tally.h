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
 *
 * This build has no analytics session library behind it: the facade keeps
 * the calls' contract (none fails, none throws) and records nothing.
 */
class Tally : public lang::Object
{
public:
	Tally();
	~Tally() override;

	/** Starts the session with the application key (a second call changes nothing). */
	void startSession(const std::string& apiKey);

	/** No effect: the session ends by itself when the application terminates. */
	void endSession();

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
