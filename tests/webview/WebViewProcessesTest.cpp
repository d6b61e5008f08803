// The page processes of the browser engine never outlive their view or the
// program: a destroyed view's page is asked to close and its process ended
// when it does not close in time, whether or not a script of the page was
// seen hanging; and when the program ends, the processes of the views still
// there, or still closing, end with it.

#include "GlBuild.h"
#include "WebViewTestSupport.h"

#include <io/detail/detail.h>
#include <lang/log.h>
#include <pf/WebView.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using gltest::Session;
using webviewtest::framesUntil;
using webviewtest::LoadListener;
using webviewtest::pageProcesses;

namespace
{

/** The state letter of a process ('?' when it is gone), and its flags in *flags when asked. */
char processState(int pid, unsigned long* flags = nullptr)
{
	std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
	std::string line;
	std::getline(stat, line);
	const size_t close = line.rfind(')');
	if (close == std::string::npos || close + 2 >= line.size())
		return '?';
	if (flags)
	{
		// state ppid pgrp session tty_nr tpgid flags
		std::istringstream fields(line.substr(close + 2));
		std::string skipped;
		for (int i = 0; i < 6; ++i)
			fields >> skipped;
		if (!(fields >> *flags))
			*flags = 0;
	}
	return line[close + 2];
}

/**
 * Not ended, nor on its way out: a killed process is ended once its main
 * thread exits (the kernel's PF_EXITING), though on a busy machine its last
 * thread may take a second or more to free its memory.
 */
bool alive(int pid)
{
	const unsigned long PF_EXITING = 0x4;
	unsigned long flags = 0;
	const char state = processState(pid, &flags);
	return state != '?' && state != 'Z' && state != 'X' && !(flags & PF_EXITING);
}

/** Keeps the warnings logged while it lives. */
struct Warnings : lang::log::Listener
{
	std::mutex mutex;
	std::vector<std::string> lines;
	Warnings() { lang::log::addListener(this); }
	~Warnings() override { lang::log::removeListener(this); }
	void onLogEvent(const lang::log::Event& e) override
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (e.priority == lang::log::WARNING)
			lines.push_back(e.message);
	}
	size_t count()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return lines.size();
	}
};

/**
 * A view of the page, loaded, and its page's process in *pid: the one that
 * runs while a script of the page is busy. With spin the script loops for
 * ever (started without waiting for it, so the view never saw it hang);
 * otherwise the page is idle again when this returns.
 */
lang::Ptr<pf::WebView> loadedView(LoadListener* listener, bool spin, int* pid)
{
	const int self = int(getpid());
	*pid = 0;
	lang::Ptr<pf::WebView> view = new pf::WebView(0, 0, 32, 32);
	view->setListener(listener);
	const int loads = listener->loads;
	EXPECT_TRUE(view->loadLocalUrl("pages/page.html"));
	EXPECT_TRUE(framesUntil([&] { return listener->loads > loads; }, 30.0)) << "the page did not load";
	const std::set<int> busyBefore = pageProcesses(self, true);
	view->asyncExecuteJavaScript(spin ? "while (true) {}" : "var end = Date.now() + 1500; while (Date.now() < end) {}");
	std::set<int> busy;
	framesUntil(
		[&] {
			busy = pageProcesses(self, true);
			for (int pid : busyBefore)
				busy.erase(pid);
			return !busy.empty();
		},
		testwait::LIMIT_SECONDS);
	for (int i = 0; i < 5; ++i)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		const std::set<int> now = pageProcesses(self, true);
		for (auto it = busy.begin(); it != busy.end();)
			it = now.count(*it) && !busyBefore.count(*it) ? std::next(it) : busy.erase(it);
	}
	EXPECT_EQ(1u, busy.size()) << "the page's process was not found";
	if (busy.size() != 1)
		return view;
	*pid = *busy.begin();
	if (!spin)
	{
		EXPECT_TRUE(framesUntil([&] { return processState(*pid) != 'R'; }, testwait::LIMIT_SECONDS)) << "the page stays busy";
	}
	return view;
}

bool anyAlive(const std::set<int>& pids)
{
	for (int pid : pids)
	{
		if (alive(pid))
			return true;
	}
	return false;
}

const char* const CHILD_VARIABLE = "FLINDOR_WEBVIEW_EXIT_CHILD";

} // namespace

TEST(WebViewProcesses, ADestroyedViewsPageProcessEndsWhetherItsPageIsIdleOrSpinning)
{
	if (!pf::WebView::isEngineAvailable())
		GTEST_SKIP() << "the browser engine (WPE WebKit with its fdo back-end) cannot be loaded here";
	Session::writeFile("bundle/pages/page.html", "<html><head><title>Page</title></head><body>page</body></html>");
	io::detail::setBundlePath(Session::scratchDir() + "/bundle");
	const double bound = pf::WebView::CLOSE_TIMEOUT_MS / 1000.0;

	const struct
	{
		const char* what;
		bool spin;
		size_t warnings; // an ended process is logged
	} cases[] = {
		{"an idle page closes when asked", false, 0},
		{"a spinning page is ended", true, 1},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		LoadListener listener;
		int pid = 0;
		lang::Ptr<pf::WebView> view = loadedView(&listener, c.spin, &pid);
		ASSERT_NE(0, pid);
		Warnings warnings;
		const auto gone = std::chrono::steady_clock::now();
		view = nullptr;
		EXPECT_TRUE(framesUntil([&] { return !alive(pid); }, testwait::LIMIT_SECONDS)) << "the page's process still runs";
		// Ended by the closing, not left to the engine.
		EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - gone).count(), bound + 3.0);
		EXPECT_EQ(c.warnings, warnings.count());
		EXPECT_TRUE(pf::WebView::views().empty());
	}
}

TEST(WebViewProcesses, AViewWhosePageProcessAlreadyEndedIsLetGoWithoutEndingItAgain)
{
	if (!pf::WebView::isEngineAvailable())
		GTEST_SKIP() << "the browser engine (WPE WebKit with its fdo back-end) cannot be loaded here";
	Session::writeFile("bundle/pages/page.html", "<html><head><title>Page</title></head><body>page</body></html>");
	io::detail::setBundlePath(Session::scratchDir() + "/bundle");
	const double bound = pf::WebView::CLOSE_TIMEOUT_MS / 1000.0;

	LoadListener listener;
	int pid = 0;
	lang::Ptr<pf::WebView> view = loadedView(&listener, false, &pid);
	ASSERT_NE(0, pid);
	// The page's process dies while the view lives; the view has seen it by the time it goes. (The
	// engine sees the end when the process's last thread has freed its memory, which takes a busy
	// machine a second or more after the kill.)
	const int failures = listener.failures;
	ASSERT_EQ(0, kill(pid, SIGKILL));
	EXPECT_TRUE(framesUntil([&] { return !alive(pid); }, testwait::LIMIT_SECONDS)) << "the killed page's process still runs";
	ASSERT_TRUE(framesUntil([&] { return listener.failures > failures; }, testwait::LIMIT_SECONDS))
		<< "the view did not see its page's process end";
	Warnings warnings;
	view = nullptr;
	// The probe of the closing page fails at once: that is an answer, not a page that does not answer.
	framesUntil([] { return false; }, bound + 1.0);
	EXPECT_EQ(0u, warnings.count());
	for (const std::string& line : warnings.lines)
		ADD_FAILURE() << line;
}

TEST(WebViewProcesses, NoPageProcessOutlivesTheProgram)
{
	if (!pf::WebView::isEngineAvailable())
		GTEST_SKIP() << "the browser engine (WPE WebKit with its fdo back-end) cannot be loaded here";
	Session::writeFile("bundle/pages/page.html", "<html><head><title>Page</title></head><body>page</body></html>");
	io::detail::setBundlePath(Session::scratchDir() + "/bundle");

	if (std::getenv(CHILD_VARIABLE))
	{
		// The program: a view whose page spins is destroyed just before the
		// end (its page has no time to close), another one is never destroyed.
		static LoadListener listener;
		int closing = 0;
		int kept = 0;
		lang::Ptr<pf::WebView> destroyed = loadedView(&listener, true, &closing);
		lang::Ptr<pf::WebView>* neverDestroyed = new lang::Ptr<pf::WebView>(loadedView(&listener, true, &kept));
		(void)neverDestroyed;
		destroyed = nullptr;
		std::printf("PAGE PROCESSES %d %d\n", closing, kept);
		std::fflush(stdout);
		return;
	}

	// The processes the program leaves come to this process, which reaps them.
	ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1));
	char output[] = "/tmp/webview-exit-XXXXXX";
	const int fd = mkstemp(output);
	ASSERT_GE(fd, 0);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, fd, 1);
	const std::string filter = "--gtest_filter=WebViewProcesses.NoPageProcessOutlivesTheProgram";
	char* const argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()), nullptr};
	std::vector<char*> env;
	for (char** e = environ; *e; ++e)
		env.push_back(*e);
	std::string variable = std::string(CHILD_VARIABLE) + "=1";
	env.push_back(&variable[0]);
	env.push_back(nullptr);
	pid_t child = 0;
	ASSERT_EQ(0, posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, env.data()));
	posix_spawn_file_actions_destroy(&actions);
	close(fd);
	int status = 0;
	ASSERT_EQ(child, waitpid(child, &status, 0));
	const auto ended = std::chrono::steady_clock::now();
	std::ifstream in(output);
	std::stringstream text;
	text << in.rdbuf();
	unlink(output);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();

	std::set<int> pids;
	const size_t at = text.str().find("PAGE PROCESSES");
	ASSERT_NE(std::string::npos, at) << text.str();
	std::istringstream line(text.str().substr(at + 14));
	int pid;
	while (line >> pid)
		pids.insert(pid);
	EXPECT_EQ(2u, pids.size()) << text.str();
	EXPECT_EQ(0u, pids.count(0)) << "a page's process was not found\n"
								 << text.str();
	// Gone with the program: not left to the engine's own clean-up, which
	// lets a page process whose program went on for seconds.
	bool gone = false;
	while (!gone && std::chrono::steady_clock::now() - ended < std::chrono::seconds(2))
	{
		gone = !anyAlive(pids);
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	EXPECT_TRUE(gone) << "a page process outlived the program";
	// Whatever is left goes now; the page processes became this process's children.
	for (int p : pids)
	{
		if (alive(p))
			kill(p, SIGKILL);
		testwait::until([p] { return waitpid(p, nullptr, WNOHANG) != 0; }, std::chrono::milliseconds(10));
	}
	prctl(PR_SET_CHILD_SUBREAPER, 0);
}
