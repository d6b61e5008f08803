#ifndef WEBVIEW_TEST_SUPPORT_H
#define WEBVIEW_TEST_SUPPORT_H

// What the web view tests share: the page processes of the browser engine as
// /proc shows them, frames of the views until a condition holds, and a
// listener that counts loaded pages.

#include "Waits.h"

#include <pf/WebView.h>

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace webviewtest
{

/** The browser engine's page processes that are children of parent, still there, and running (state R) when busy. */
inline std::set<int> pageProcesses(int parent, bool busy)
{
	std::set<int> pids;
	DIR* proc = opendir("/proc");
	if (!proc)
		return pids;
	while (dirent* entry = readdir(proc))
	{
		const int pid = std::atoi(entry->d_name);
		if (pid <= 0)
			continue;
		std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
		std::string line;
		std::getline(stat, line);
		// pid (comm) state ppid ...
		const size_t close = line.rfind(')');
		const size_t open = line.find('(');
		if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
			continue;
		const std::string name = line.substr(open + 1, close - open - 1);
		const char state = line[close + 2];
		if (std::atoi(line.c_str() + close + 4) == parent && name.find("WebProcess") != std::string::npos && state != 'Z' &&
			state != 'X' && (!busy || state == 'R'))
			pids.insert(pid);
	}
	closedir(proc);
	return pids;
}

/** Runs the views' frames of 1/60 s until done() or the time is up. */
inline bool framesUntil(const std::function<bool()>& done, double seconds)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (std::chrono::steady_clock::now() < end)
	{
		pf::WebView::updateAll(1.0f / 60.0f);
		if (done())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return false;
}

/** Counts the pages loaded, and the failures (a view reports its page's process ending as one). */
class LoadListener : public pf::WebViewListener
{
public:
	int loads = 0;
	int failures = 0;
	void onWebViewPageLoaded(bool ok, const std::string&, pf::WebView&) override { (ok ? loads : failures) += 1; }
};

} // namespace webviewtest

#endif // WEBVIEW_TEST_SUPPORT_H
