#ifndef TALLY_AGENT_TALLYUTIL_H
#define TALLY_AGENT_TALLYUTIL_H

#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tally
{
namespace agent
{

/**
 * A point in time: seconds since 1970-01-01 00:00 UTC, with a fraction.
 * "Date or none" fields are std::optional<Date>.
 */
typedef double Date;

/** Event parameters: name to value. */
typedef std::map<std::string, std::string> Parameters;

/** Log tag of every message of the analytics library. */
extern const char* const TALLY_TAG;

/**
 * The analytics library's helpers: the clock, the library lock, the folder
 * of its files, diagnostics, the report checksum and small text helpers.
 */
class TallyUtil
{
public:
	typedef Date (*Clock)();

	/** The current date (through the clock). */
	static Date now();

	/** Replaces the clock (tests); null restores the system's wall clock. */
	static void setClock(Clock clock);

	/**
	 * The one lock of the library's state: every operation of Tally and the
	 * class operations of TallySession take it, as does the heart beat. It
	 * is recursive.
	 */
	static std::recursive_mutex& lock();

	/**
	 * The folder under which the library keeps its files (the session files
	 * in "TallyFiles", the file cache in "Caches/Tally"): by default the
	 * documents root. Set before the session starts.
	 */
	static std::string dataFolder();
	static void setDataFolder(const std::string& folder);

	static bool debugLogEnabled();
	static void setDebugLogEnabled(bool enabled);
	static bool showErrorInLogEnabled();
	static void setShowErrorInLogEnabled(bool enabled);

	/** Logs a printf-formatted message at DEBUG when debug logging is on. */
	static void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

	/** Logs a caught exception (its type and message) when both show-error-in-log and debug logging are on. */
	static void handleException(const std::exception& e);

	/** "<type>: <message>" of an exception (the type's name demangled). */
	static std::string describeException(const std::exception& e);

	/** The same for a failure known by a code, a domain and details. */
	static void handleError(int code, const std::string& domain, const std::string& details);

	/** CRC-32 (ISO 3309, the one of zlib and PNG) of the bytes; 0 for none. */
	static uint32_t dataChecksum(const void* data, size_t size);
	static uint32_t dataChecksum(const std::string& data) { return dataChecksum(data.data(), data.size()); }

	/** A stable 32-bit hash of a text (FNV-1a), as the signed number the file names print. */
	static int32_t stableHash(const std::string& text);

	/**
	 * A UTF-8 text as the library keeps texts: cut at the first NUL byte,
	 * every byte that does not belong to a well-formed UTF-8 sequence
	 * replaced by U+FFFD.
	 */
	static std::string platformText(const std::string& text);

	/**
	 * The well-formed UTF-8 sequence at byte at of text: its length in bytes
	 * and its code point; 0 when the byte there does not start one.
	 */
	static size_t decodeUtf8(const std::string& text, size_t at, uint32_t* codePoint);

	/** "portrait", "portraitUpsideDown", "landscapeRight", "landscapeLeft" for interface orientations 1 to 4; "" otherwise. */
	static std::string getOrientationStrFromInterfaceOrientation(int orientation);

	/** Percent-escapes every byte but letters, digits and "-._~" (so also "!*'();:@&=+$,/?%#[]"). */
	static std::string encodeToPercentEscapeString(const std::string& text);

	/** Replaces every "%XX" escape by its byte; a "%" not followed by two hexadecimal digits stays. */
	static std::string decodeFromPercentEscapeString(const std::string& text);

	/**
	 * Splits an address at its first "?": header gets the part before it,
	 * parameters the part after it, and the result maps the "&"-separated
	 * pieces split at their first "=" (a piece without "=" maps its whole
	 * text to ""; empty pieces are skipped). Without "?" the whole address
	 * is the header, parameters is "" and the result is absent.
	 */
	static std::optional<std::map<std::string, std::string>> createParamKeysDictFromUrlParams(
		const std::string& url, std::string* header, std::string* parameters);

	/** Position and length of the first occurrence of pattern in data; {0, 0} when absent or either is empty or the pattern is longer. */
	static std::pair<size_t, size_t> tallyRangeOfData(const std::string& pattern, const std::string& data);
};

} // agent
} // tally

#endif // TALLY_AGENT_TALLYUTIL_H
