#ifndef PF_USERDEFAULTS_H
#define PF_USERDEFAULTS_H

#include <lang/Mutex.h>
#include <lang/Object.h>
#include <util/JSONValue.h>
#include <cstdint>
#include <set>
#include <string>

namespace pf
{

/**
 * The program's user defaults: a JSON object of key-value pairs kept in a
 * file of the documents root ("userdefaults.json"). Reads first re-read the
 * file when it changed on disk since it was last read or written (changes
 * not yet written stay on top of what it holds). Setters change the store
 * in memory, and only a value that differs from the stored one marks it
 * changed; flush() then saves the whole file, atomically (a failed save
 * keeps the old file, is logged, and drops the unsaved changes). The host
 * flushes the standard store when the application pauses and when it ends;
 * a store flushes when it is destroyed. A missing file is an empty store; a
 * malformed one is logged and read as empty. Safe to use from several
 * threads.
 */
class UserDefaults : public lang::Object
{
public:
	/** The default file name in the documents root. */
	static const char* const FILE_NAME;

	/** The store of the file name in the documents root. */
	explicit UserDefaults(const std::string& fileName = FILE_NAME);
	~UserDefaults() override;

	/** The process-wide store of FILE_NAME. */
	static UserDefaults& standard();

	/** Re-reads the file when it changed on disk. */
	void synchronize();

	/** True when any value is stored under the key. */
	bool contains(const std::string& key);

	/**
	 * The key's boolean reading: a boolean as it is; a number true when not
	 * 0; a text true when, after leading blanks, a sign and zeros, it begins
	 * with Y, y, T, t or a digit 1-9; absent keys and other values false.
	 */
	bool getBoolean(const std::string& key);

	/** A number (truncated toward zero), a boolean as 0/1, or a text's leading integer; else 0. */
	int64_t getInteger(const std::string& key);

	/** A number, a boolean as 0/1, or a text's leading number; else 0. */
	double getDouble(const std::string& key);

	/** A text as it is, a number as text; else "". */
	std::string getString(const std::string& key);

	void setBoolean(const std::string& key, bool value);
	void setInteger(const std::string& key, int64_t value);
	void setDouble(const std::string& key, double value);
	void setString(const std::string& key, const std::string& value);

	/** Removes the key (nothing when absent). */
	void remove(const std::string& key);

	/** Saves the file when something changed since the last save; nothing otherwise. */
	void flush();

	/** True while changes wait for flush(). */
	bool hasUnsavedChanges();

	/** The full path of the file. */
	std::string path() const;

	/** The boolean reading of a value (see getBoolean). */
	static bool booleanValue(const util::JSONValue& value);

	/** The boolean reading of a text: leading blanks, a sign and zeros skipped, then Y, y, T, t or 1-9. */
	static bool textBooleanValue(const std::string& text);

private:
	std::string m_fileName;
	lang::Mutex m_mutex;
	util::JSONValue m_values;
	bool m_loaded;
	int64_t m_stampTime;
	int64_t m_stampSize;
	uint64_t m_stampInode;
	bool m_stampExists;
	/** Values set and keys removed since the last save. */
	util::JSONValue m_changed;
	std::set<std::string> m_removed;
	bool m_dirty;

	void reloadIfChanged();
	void load();
	void save();
	void flushLocked();
	void set(const std::string& key, const util::JSONValue& value);
	const util::JSONValue* find(const std::string& key);
	void readStamp(bool* exists, int64_t* time, int64_t* size, uint64_t* inode) const;
};

} // pf

#endif // PF_USERDEFAULTS_H
