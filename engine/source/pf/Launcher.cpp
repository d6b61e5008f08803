/*
 * Opens URLs and asks for scheme handlers by running xdg-open or xdg-mime through a replaceable
 * spawner. openURL first checks the URL's scheme against an allow-list, using schemeOf to parse
 * it. canOpenProgram only needs a well-formed scheme. The allow-list and the spawner live in one
 * function-local LauncherState, guarded by its mutex and shared by every Launcher object.
 */
#include <pf/Launcher.h>
#include <lang/Mutex.h>
#include <lang/String.h>

#include <algorithm>
#include <mutex>

namespace pf
{

namespace
{

// schemeOf refuses longer URLs before parsing them.
const size_t MAX_URL_LENGTH = 32768;

struct LauncherState
{
	lang::Mutex mutex;
	std::vector<std::string> schemes;
	// Null selects systemSpawner; setSpawner puts another one in its place.
	Launcher::Spawner* spawner;

	LauncherState() :
		spawner(nullptr)
	{
		schemes.push_back("http");
		schemes.push_back("https");
		schemes.push_back("mailto");
	}
};

LauncherState& state()
{
	// Built on first use, so the default list of http, https and mailto is in place before any
	// check.
	static LauncherState s;
	return s;
}

bool isSchemeStart(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeChar(char c)
{
	return isSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

} // namespace

/** The system's spawner (posix_spawnp); defined with the platform code. */
Launcher::Spawner& systemSpawner();

Launcher::Launcher() :
	m_impl(new LauncherImpl)
{
}

Launcher::~Launcher()
{
}

bool Launcher::openURL(const std::string& url)
{
	return m_impl->openURL(url, nullptr);
}

bool Launcher::openURL(const std::string& url, const std::function<void(bool opened)>& opened)
{
	return m_impl->openURL(url, opened);
}

bool Launcher::canOpenProgram(const std::string& url)
{
	return m_impl->canOpenProgram(url);
}

EmailerSender& Launcher::emailer()
{
	return m_impl->m_emailer;
}

std::string Launcher::schemeOf(const std::string& url)
{
	// A leading '-' is refused, so the spawned program cannot read the URL as an option. Control
	// bytes and DEL anywhere in the URL are refused as well.
	if (url.empty() || url.size() > MAX_URL_LENGTH || url[0] == '-')
		return std::string();
	for (char c : url)
	{
		const unsigned char u = static_cast<unsigned char>(c);
		if (u < 0x20 || u == 0x7f)
			return std::string();
	}
	const size_t colon = url.find(':');
	if (colon == std::string::npos || colon == 0 || !isSchemeStart(url[0]))
		return std::string();
	for (size_t i = 1; i < colon; ++i)
	{
		if (!isSchemeChar(url[i]))
			return std::string();
	}
	return lang::string::tolower(url.substr(0, colon));
}

bool Launcher::isAllowedURL(const std::string& url)
{
	const std::string scheme = schemeOf(url);
	if (scheme.empty())
		return false;
	LauncherState& s = state();
	std::lock_guard<lang::Mutex> lock(s.mutex);
	for (const std::string& allowed : s.schemes)
	{
		// Each allowed name is lowered when it is compared, so setAllowedSchemes may be given
		// names in any case.
		if (lang::string::tolower(allowed) == scheme)
			return true;
	}
	return false;
}

void Launcher::setAllowedSchemes(const std::vector<std::string>& schemes)
{
	LauncherState& s = state();
	std::lock_guard<lang::Mutex> lock(s.mutex);
	// Replaces the whole list; with an empty list every openURL fails.
	s.schemes = schemes;
}

std::vector<std::string> Launcher::allowedSchemes()
{
	LauncherState& s = state();
	std::lock_guard<lang::Mutex> lock(s.mutex);
	return s.schemes;
}

void Launcher::setSpawner(Spawner* spawner)
{
	LauncherState& s = state();
	std::lock_guard<lang::Mutex> lock(s.mutex);
	s.spawner = spawner;
}

Launcher::LauncherImpl::LauncherImpl()
{
}

Launcher::LauncherImpl::~LauncherImpl()
{
}

static Launcher::Spawner& currentSpawner()
{
	LauncherState& s = state();
	std::lock_guard<lang::Mutex> lock(s.mutex);
	// The reference is used after the lock is released, so a spawner passed to setSpawner must
	// outlive any call that may still be using it.
	return s.spawner ? *s.spawner : systemSpawner();
}

bool Launcher::LauncherImpl::openURL(const std::string& url, const std::function<void(bool opened)>& opened)
{
	if (!isAllowedURL(url))
		return false;
	std::vector<std::string> argv;
	argv.push_back("xdg-open");
	argv.push_back(url);
	Spawner& spawner = currentSpawner();
	// When a callback is given, spawnAndReport receives it; otherwise spawn is used. Either way,
	// the spawner's result is returned.
	return opened ? spawner.spawnAndReport(argv, opened) : spawner.spawn(argv);
}

bool Launcher::LauncherImpl::canOpenProgram(const std::string& url)
{
	const std::string scheme = schemeOf(url);
	if (scheme.empty())
		return false;
	std::vector<std::string> argv;
	argv.push_back("xdg-mime");
	argv.push_back("query");
	argv.push_back("default");
	// For "mailto:a@b" the query asks for x-scheme-handler/mailto. The allow-list is not consulted
	// here.
	argv.push_back("x-scheme-handler/" + scheme);
	std::string output;
	if (!currentSpawner().run(argv, &output))
		return false;
	// A handler counts as present only if the command succeeds and prints something other than
	// whitespace.
	return !lang::string::trim(output).empty();
}

} // pf
