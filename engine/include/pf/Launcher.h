#ifndef PF_LAUNCHER_H
#define PF_LAUNCHER_H

#include <pf/EmailerSender.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <functional>
#include <string>
#include <vector>

namespace pf
{

/**
 * Opens URLs with the desktop's programs (xdg-open, started with an
 * argument vector, never through a shell) and tells whether a program is
 * registered for a URL's scheme (xdg-mime). Only absolute URLs whose scheme
 * is on the allow-list (http, https, mailto by default) are opened; URLs
 * with control characters, or starting with '-', are refused.
 */
class Launcher : public lang::Object
{
public:
	/** Starts programs; tests give a recording one. */
	class Spawner
	{
	public:
		virtual ~Spawner() {}

		/** Starts the program (argv[0], looked up in PATH) without waiting for it; true when it started. */
		virtual bool spawn(const std::vector<std::string>& argv) = 0;

		/**
		 * Starts the program like spawn and, when it started, calls done
		 * once with whether it ended well (exit status 0), on any thread,
		 * without the caller waiting for it; done is never called when it
		 * did not start. This default, for spawners that cannot watch their
		 * programs, reports success as soon as spawn started it.
		 */
		virtual bool spawnAndReport(const std::vector<std::string>& argv, const std::function<void(bool succeeded)>& done)
		{
			if (!spawn(argv))
				return false;
			if (done)
				done(true);
			return true;
		}

		/** Runs the program to its end (bounded in time), its standard output into output; true when it exited with 0. */
		virtual bool run(const std::vector<std::string>& argv, std::string* output) = 0;
	};

	Launcher();
	~Launcher() override;

	/** Opens the URL; false when it is refused or the opener could not be started. */
	bool openURL(const std::string& url);

	/**
	 * Opens the URL like openURL and, when the opener started, calls opened
	 * once with whether it reported success (its exit status), on any
	 * thread; the caller does not wait for it. opened is never called when
	 * false is returned.
	 */
	bool openURL(const std::string& url, const std::function<void(bool opened)>& opened);

	/** True when a program is registered for the URL's scheme. */
	bool canOpenProgram(const std::string& url);

	/** The mail composer, owned by the launcher. */
	EmailerSender& emailer();

	/**
	 * The URL's scheme (lower case) when the URL is well formed: a scheme
	 * (a letter, then letters, digits, '+', '-', '.') and ':', no control
	 * characters, no leading '-', at most 32768 bytes. "" otherwise.
	 */
	static std::string schemeOf(const std::string& url);

	/** True when the URL is well formed and its scheme is allowed. */
	static bool isAllowedURL(const std::string& url);

	/** Replaces the allowed schemes (compared ignoring case). */
	static void setAllowedSchemes(const std::vector<std::string>& schemes);

	/** The allowed schemes. */
	static std::vector<std::string> allowedSchemes();

	/** Replaces the spawner (tests; not owned); null restores the system's. */
	static void setSpawner(Spawner* spawner);

	class LauncherImpl : public lang::Object
	{
	public:
		LauncherImpl();
		~LauncherImpl() override;

		bool openURL(const std::string& url, const std::function<void(bool opened)>& opened);
		bool canOpenProgram(const std::string& url);

		EmailerSender m_emailer;
	};

private:
	lang::Ptr<LauncherImpl> m_impl;
};

} // pf

#endif // PF_LAUNCHER_H
