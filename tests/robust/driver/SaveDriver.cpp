// Saves one kind of the program's files in a loop, for the kill test.
//
//   robust_save_driver KIND FOLDER save    writes "start N" (N the record already saved there),
//                                          then saves records N+1, N+2, ... and writes each
//                                          record's number to standard output once its save
//                                          has returned
//   robust_save_driver KIND FOLDER check   reads the file back with the program's own reader and
//                                          prints the record's number (0 when there is none);
//                                          exit status 2 with a message when what it reads is not
//                                          exactly one complete record
//
// KIND is one of: persistent, defaults, ledger, schedule, tally. Each record n is
// a content of its own that grows with n, so a torn or mixed file shows.

#include "files/Cipher.h"
#include "files/GameFiles.h"
#include "files/GameSettings.h"

#include <io/detail/detail.h>
#include <lang/log.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <pf/UserDefaults.h>
#include <pf/detail/NotificationScheduler.h>
#include <pf/detail/StoreLedger.h>
#include <tally/agent/TallySession.h>
#include <tally/agent/TallyUtil.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

class Failure : public std::exception
{
public:
	explicit Failure(std::string message) :
		m_message(std::move(message))
	{
	}
	const char* what() const noexcept override { return m_message.c_str(); }

private:
	std::string m_message;
};

/** Record n's text: letters only (safe in Lua, JSON and the ledger), growing with n, cycling back at 192 KiB. */
std::string payload(long n)
{
	const size_t length = size_t(48 + (n * 1531) % (192 * 1024));
	std::string text(length, 'a');
	unsigned x = unsigned(n) * 2654435761u + 1;
	for (size_t i = 0; i < length; ++i)
	{
		x = x * 1103515245u + 12345u;
		text[i] = char('a' + (x >> 16) % 26);
	}
	return text;
}

/** A smaller text for the files whose entries have a length limit. */
std::string shortPayload(long n)
{
	return payload(n).substr(0, size_t(8 + n % 200));
}

void expect(bool condition, const std::string& message)
{
	if (!condition)
		throw Failure(message);
}

/** No file was moved aside as unusable: a reader that did so lost a save. */
void expectNothingSetAside(const std::string& folder)
{
	DIR* dir = opendir(folder.c_str());
	if (!dir)
		return;
	std::string found;
	while (struct dirent* entry = readdir(dir))
	{
		const std::string name = entry->d_name;
		for (const char* suffix : {".bad", ".damaged"})
		{
			const size_t n = std::strlen(suffix);
			if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0)
				found = name;
		}
		if (name.find(".unreadable-") != std::string::npos || name.find(".bad-") != std::string::npos)
			found = name;
	}
	closedir(dir);
	expect(found.empty(), "the reader set " + found + " aside");
}

void announce(long n)
{
	const std::string line = std::to_string(n) + "\n";
	const ssize_t written = ::write(1, line.data(), line.size());
	if (written != ssize_t(line.size()))
		std::exit(3);
}

// --- the persistent tables -------------------------------------------------------------------

const char* const PERSISTENT_FILE = "robust.lua";

struct Persistent
{
	lang::Ptr<lua::LuaState> state = new lua::LuaState();
	files::GameSettings settings;
	std::unique_ptr<files::GameFiles> files;

	explicit Persistent(const std::string& folder)
	{
		const std::string path = folder + "/../settings.json";
		FILE* f = std::fopen(path.c_str(), "w");
		expect(f != nullptr, "cannot write " + path);
		std::fputs("{\"bundleKey\": \"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\", "
				   "\"persistentKey\": \"f0e1d2c3b4a5968778695a4b3c2d1e0fff00ee11dd22cc33bb44aa5599668877\"}\n",
			f);
		std::fclose(f);
		settings = files::GameSettings::load(path);
		files.reset(new files::GameFiles(nullptr, state.get(), settings, "robust-device"));
	}

	void save(long n)
	{
		lua::LuaTable table(state.get());
		table.setNumber("record", float(n));
		table.setString("text", payload(n));
		lua::LuaTable list(state.get());
		for (long i = 1; i <= n % 64; ++i)
			list.setNumber(int(i), float(n + i));
		table.setTable("list", list);
		expect(files->savePersistent(PERSISTENT_FILE, table), "the save failed");
	}

	long check()
	{
		std::string failure;
		lua::LuaTable table = files->loadPersistent(PERSISTENT_FILE, &failure);
		expect(failure.empty(), "the saved text does not run: " + failure);
		if (!table.isNumber("record"))
		{
			expect(access((io::detail::appdataPath() + "/" + PERSISTENT_FILE).c_str(), F_OK) != 0,
				"the file is there but holds no record");
			return 0;
		}
		const long n = long(table.getNumber("record"));
		expect(table.getString("text") == payload(n), "the text is not record " + std::to_string(n) + "'s");
		lua::LuaTable list = table.getTable("list");
		for (long i = 1; i <= n % 64; ++i)
			expect(long(list.getNumber(int(i))) == n + i, "the list is not record " + std::to_string(n) + "'s");
		expect(!list.isNumber(int(n % 64 + 1)), "the list is longer than record " + std::to_string(n) + "'s");
		return n;
	}
};

// --- the user defaults -----------------------------------------------------------------------

struct Defaults
{
	pf::UserDefaults defaults{"robust-defaults.json"};

	void save(long n)
	{
		// One key per record (a growing file), then the record itself: two saves (the store writes at flush).
		defaults.setInteger("key" + std::to_string(n), n);
		defaults.flush();
		defaults.setString("record", std::to_string(n) + ":" + payload(n));
		defaults.flush();
	}

	long check()
	{
		const std::string record = defaults.getString("record");
		if (record.empty())
		{
			expect(!defaults.contains("key2"), "keys without a record");
			return 0;
		}
		const size_t colon = record.find(':');
		expect(colon != std::string::npos, "the record has no number");
		const long n = std::atol(record.substr(0, colon).c_str());
		expect(record.substr(colon + 1) == payload(n), "the record's text is not record " + std::to_string(n) + "'s");
		for (long i = 1; i <= n; ++i)
			expect(defaults.getInteger("key" + std::to_string(i)) == i, "key" + std::to_string(i) + " is lost");
		// The key of the record after n may be there (its first save came through), not the one after it.
		expect(!defaults.contains("key" + std::to_string(n + 2)), "a key of a later record is there");
		return n;
	}
};

// --- the store's ledger ----------------------------------------------------------------------

struct Ledger
{
	void save(long n)
	{
		pf::detail::StoreLedger ledger;
		ledger.nextTransaction = uint64_t(n) + 1;
		for (long i = 0; i < n % 300; ++i)
			ledger.purchases.push_back({std::to_string(i + 1), "net.flindor." + shortPayload(n + i), int(1 + i % 5)});
		ledger.pending.push_back({"pending-" + std::to_string(n), "net.flindor." + shortPayload(n), 1});
		expect(ledger.save(), "the save failed");
	}

	long check()
	{
		const pf::detail::StoreLedger ledger = pf::detail::StoreLedger::load();
		if (ledger.pending.empty())
		{
			expect(ledger.purchases.empty() && ledger.nextTransaction == 1, "a ledger without its record");
			return 0;
		}
		const long n = long(ledger.nextTransaction) - 1;
		const std::string which = " is not record " + std::to_string(n) + "'s";
		expect(ledger.pending.size() == 1 && ledger.pending[0].transaction == "pending-" + std::to_string(n) &&
				ledger.pending[0].product == "net.flindor." + shortPayload(n),
			"the pending transaction" + which);
		expect(ledger.purchases.size() == size_t(n % 300), "the number of purchases" + which);
		for (long i = 0; i < n % 300; ++i)
		{
			const auto& p = ledger.purchases[size_t(i)];
			expect(p.transaction == std::to_string(i + 1) && p.product == "net.flindor." + shortPayload(n + i) &&
					p.quantity == int(1 + i % 5),
				"purchase " + std::to_string(i) + which);
		}
		return n;
	}
};

// --- the notification schedule ---------------------------------------------------------------

double fixedClock()
{
	return 1.7e9;
}

struct Schedule
{
	pf::detail::NotificationScheduler scheduler{"robust-schedule.json",
		{[](const void*, std::function<void()>) {}, [](const void*) {}}, [](const std::string&) {}, &fixedClock};

	void save(long n)
	{
		// Far in the future: nothing is delivered while the test runs.
		expect(scheduler.add("record", 1e6 + double(n % 1000), std::to_string(n) + ":" + shortPayload(n) + payload(n).substr(0, 2000), n % 2 == 0),
			"the schedule refused the entry");
		// The schedule is written by its own thread: the save has returned once that write has.
		scheduler.sync();
	}

	long check()
	{
		const std::vector<pf::detail::ScheduledNotification> pending = scheduler.pending();
		if (pending.empty())
			return 0;
		expect(pending.size() == 1 && pending[0].eventName == "record", "the schedule holds other entries");
		const std::string& message = pending[0].message;
		const size_t colon = message.find(':');
		expect(colon != std::string::npos, "the entry has no number");
		const long n = std::atol(message.substr(0, colon).c_str());
		const std::string which = " is not record " + std::to_string(n) + "'s";
		expect(message.substr(colon + 1) == shortPayload(n) + payload(n).substr(0, 2000), "the message" + which);
		expect(pending[0].fireTime == fixedClock() + 1e6 + double(n % 1000), "the time" + which);
		expect(pending[0].sound == (n % 2 == 0), "the sound" + which);
		return n;
	}
};

// --- the analytics archive of saved sessions -------------------------------------------------

struct TallyArchive
{
	explicit TallyArchive(const std::string& folder)
	{
		tally::agent::TallyUtil::setDataFolder(folder + "/tally");
		tally::agent::TallySession::createActiveTallySession("ROBUSTKEY");
	}

	void save(long n)
	{
		std::vector<std::string> records;
		records.push_back(std::to_string(n));
		for (long i = 0; i < n % 40; ++i)
			records.push_back(shortPayload(n + i) + payload(n).substr(0, 1000));
		tally::agent::TallySession::setSavedSessions(records);
	}

	long check(const std::string& folder)
	{
		const std::vector<std::string> records = tally::agent::TallySession::savedSessions();
		expectNothingSetAside(folder + "/tally/TallyFiles");
		if (records.empty())
			return 0;
		const long n = std::atol(records[0].c_str());
		const std::string which = " is not record " + std::to_string(n) + "'s";
		expect(records.size() == size_t(1 + n % 40), "the number of sessions" + which);
		for (long i = 0; i < n % 40; ++i)
			expect(records[size_t(i + 1)] == shortPayload(n + i) + payload(n).substr(0, 1000), "a session" + which);
		return n;
	}
};

template<class Saver>
int loop(Saver& saver, long start)
{
	// The record found, before the first save: the kill's delay counts from here.
	const std::string line = "start " + std::to_string(start) + "\n";
	if (::write(1, line.data(), line.size()) != ssize_t(line.size()))
		return 3;
	for (long n = start + 1;; ++n)
	{
		saver.save(n);
		announce(n);
	}
}

int run(const std::string& kind, const std::string& folder, const std::string& mode)
{
	io::detail::setAppdataPath(folder);
	const bool save = mode == "save";
	long n = 0;
	if (kind == "persistent")
	{
		Persistent p(folder);
		n = p.check();
		if (save)
			return loop(p, n);
	}
	else if (kind == "defaults")
	{
		Defaults d;
		n = d.check();
		if (save)
			return loop(d, n);
	}
	else if (kind == "ledger")
	{
		Ledger l;
		n = l.check();
		if (save)
			return loop(l, n);
	}
	else if (kind == "schedule")
	{
		Schedule s;
		n = s.check();
		if (save)
			return loop(s, n);
	}
	else if (kind == "tally")
	{
		TallyArchive t(folder);
		n = t.check(folder);
		if (save)
			return loop(t, n);
	}
	else
	{
		throw Failure("unknown kind " + kind);
	}
	expectNothingSetAside(folder);
	std::printf("%ld\n", n);
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 4 || (std::strcmp(argv[3], "save") != 0 && std::strcmp(argv[3], "check") != 0))
	{
		std::fprintf(stderr, "usage: %s persistent|defaults|ledger|schedule|tally FOLDER save|check\n", argv[0]);
		return 1;
	}
	try
	{
		return run(argv[1], argv[2], argv[3]);
	}
	catch (const std::exception& e)
	{
		std::printf("corrupt: %s\n", e.what());
		return 2;
	}
}
