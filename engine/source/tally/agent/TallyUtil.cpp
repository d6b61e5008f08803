/*
 * Shared helpers for the agent: a replaceable clock, one process-wide recursive lock, the data
 * folder setting, and switches for debug and error logging. It also offers CRC-32 and FNV hashes,
 * UTF-8 decoding and cleanup, percent escapes and URL query splitting. Settings live in atomics or
 * behind their own mutex, so any thread may read or change them. The logging helpers do nothing
 * unless debug logging is on, and error reports also need the show-error switch.
 */
#include <tally/agent/TallyUtil.h>
#include <io/detail/detail.h>
#include <lang/String.h>
#include <lang/log.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <typeinfo>
#include <cxxabi.h>
#include <cstdlib>

namespace tally
{
namespace agent
{

const char* const TALLY_TAG = "Tally";

namespace
{

// Wall-clock seconds since the epoch, with the nanoseconds as a fraction.
Date systemClock()
{
	timespec ts;
	clock_gettime(CLOCK_REALTIME, &ts);
	return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// An installed clock replaces the system one in now; nullptr restores the system clock.
std::atomic<TallyUtil::Clock> g_clock{nullptr};
std::atomic<bool> g_debugLog{false};
std::atomic<bool> g_showErrorInLog{false};

std::mutex& folderMutex()
{
	static std::mutex* m = new std::mutex();
	return *m;
}

std::string& folderSetting()
{
	static std::string* folder = new std::string();
	return *folder;
}

// The standard reflected CRC-32 table, built exactly once even when first called from several
// threads at the same time.
const uint32_t* crcTable()
{
	static uint32_t table[256];
	static std::once_flag once;
	std::call_once(once, [] {
		for (uint32_t n = 0; n < 256; ++n)
		{
			uint32_t c = n;
			for (int k = 0; k < 8; ++k)
				c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
			table[n] = c;
		}
	});
	return table;
}

// Readable name of the exception's dynamic type, falling back to the mangled name when demangling
// fails; free on nullptr does nothing.
std::string typeName(const std::exception& e)
{
	const char* mangled = typeid(e).name();
	int status = 0;
	char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
	std::string name = status == 0 && demangled ? demangled : mangled;
	std::free(demangled);
	return name;
}

} // namespace

Date TallyUtil::now()
{
	Clock clock = g_clock.load();
	return clock ? clock() : systemClock();
}

void TallyUtil::setClock(Clock clock)
{
	g_clock.store(clock);
}

// One recursive lock shared by the agent, so a method holding it may call others that take it
// again. It is never deleted, so it stays valid at exit.
std::recursive_mutex& TallyUtil::lock()
{
	static std::recursive_mutex* m = new std::recursive_mutex();
	return *m;
}

std::string TallyUtil::dataFolder()
{
	std::lock_guard<std::mutex> guard(folderMutex());
	// An empty setting falls back to the application data path on each call.
	return folderSetting().empty() ? io::detail::appdataPath() : folderSetting();
}

void TallyUtil::setDataFolder(const std::string& folder)
{
	std::lock_guard<std::mutex> guard(folderMutex());
	folderSetting() = folder;
}

bool TallyUtil::debugLogEnabled()
{
	return g_debugLog.load();
}

void TallyUtil::setDebugLogEnabled(bool enabled)
{
	g_debugLog.store(enabled);
}

bool TallyUtil::showErrorInLogEnabled()
{
	return g_showErrorInLog.load();
}

void TallyUtil::setShowErrorInLogEnabled(bool enabled)
{
	g_showErrorInLog.store(enabled);
}

void TallyUtil::debugLog(const char* format, ...)
{
	if (!debugLogEnabled())
		return;
	va_list args;
	va_start(args, format);
	lang::log::logInternal(TALLY_TAG, __FILE__, __func__, __LINE__, lang::log::DEBUG, format, args);
	va_end(args);
}

void TallyUtil::handleException(const std::exception& e)
{
	// Error reports need both switches; with either one off they are dropped.
	if (!showErrorInLogEnabled() || !debugLogEnabled())
		return;
	debugLog("Tally: Caught Exception in Tally Analytics Code");
	debugLog("-------------------------------");
	debugLog("Tally: Name:%s Reason:%s", typeName(e).c_str(), e.what());
}

std::string TallyUtil::describeException(const std::exception& e)
{
	// Unlike handleException, this ignores the logging switches.
	return typeName(e) + ": " + e.what();
}

void TallyUtil::handleError(int code, const std::string& domain, const std::string& details)
{
	if (!showErrorInLogEnabled() || !debugLogEnabled())
		return;
	debugLog("Tally: Caught Error in Tally Analytics Code");
	debugLog("-------------------------------");
	debugLog("Tally: Code:%d Domain:%s", code, domain.c_str());
	debugLog("Tally: %s", details.c_str());
}

// CRC-32 with initial value and final xor 0xFFFFFFFF, e.g. "123456789" gives 0xCBF43926; empty
// input returns 0.
uint32_t TallyUtil::dataChecksum(const void* data, size_t size)
{
	if (size == 0)
		return 0;
	const uint32_t* table = crcTable();
	const unsigned char* p = static_cast<const unsigned char*>(data);
	uint32_t c = 0xFFFFFFFFu;
	for (size_t i = 0; i < size; ++i)
		c = table[(c ^ p[i]) & 0xff] ^ (c >> 8);
	return c ^ 0xFFFFFFFFu;
}

// 32-bit FNV-1a reinterpreted as signed. Empty text gives the offset basis 2166136261, which is
// negative as int32_t.
int32_t TallyUtil::stableHash(const std::string& text)
{
	uint32_t h = 2166136261u;
	for (unsigned char c : text)
	{
		h ^= c;
		h *= 16777619u;
	}
	return int32_t(h);
}

// Returns the byte length of the well-formed UTF-8 sequence at at, storing its code point when
// asked. It returns 0 at or past the end, on a lead byte 0x80-0xC1 or above 0xF4, or on a
// truncated sequence or a bad continuation byte. It also returns 0 for an overlong form, anything
// above U+10FFFF and surrogates. E.g. E2 82 AC gives 3 and U+20AC; E0 80 80 decodes to 0, below
// 0x800, so it gives 0.
size_t TallyUtil::decodeUtf8(const std::string& text, size_t at, uint32_t* codePoint)
{
	const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
	const size_t n = text.size();
	if (at >= n)
		return 0;
	const unsigned char c = p[at];
	size_t length = 0;
	uint32_t cp = 0;
	uint32_t min = 0;
	if (c < 0x80)
		length = 1, cp = c;
	else if (c >= 0xC2 && c <= 0xDF)
		length = 2, cp = c & 0x1F, min = 0x80;
	else if (c >= 0xE0 && c <= 0xEF)
		length = 3, cp = c & 0x0F, min = 0x800;
	else if (c >= 0xF0 && c <= 0xF4)
		length = 4, cp = c & 0x07, min = 0x10000;
	if (length == 0 || at + length > n)
		return 0;
	for (size_t k = 1; k < length; ++k)
	{
		if ((p[at + k] & 0xC0) != 0x80)
			return 0;
		cp = (cp << 6) | (p[at + k] & 0x3F);
	}
	if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
		return 0;
	if (codePoint)
		*codePoint = cp;
	return length;
}

std::string TallyUtil::platformText(const std::string& text)
{
	// Everything from the first NUL on is dropped.
	const std::string in = text.substr(0, text.find('\0'));
	std::string out;
	out.reserve(in.size());
	size_t i = 0;
	while (i < in.size())
	{
		const size_t length = decodeUtf8(in, i, nullptr);
		if (length > 0)
		{
			out.append(in, i, length);
			i += length;
		}
		else
		{
			// Each byte that starts no valid sequence becomes U+FFFD, so "A\xFF" turns into "A"
			// followed by EF BF BD.
			out += "\xEF\xBF\xBD";
			i += 1;
		}
	}
	return out;
}

std::string TallyUtil::getOrientationStrFromInterfaceOrientation(int orientation)
{
	switch (orientation)
	{
	case 1:
		return "portrait";
	case 2:
		return "portraitUpsideDown";
	case 3:
		return "landscapeRight";
	case 4:
		return "landscapeLeft";
	default:
		return std::string();
	}
}

// Keeps letters, digits and "-._~". Every other byte, including each byte of a multi-byte
// character, becomes uppercase %XX: space gives %20 and "é" gives %C3%A9.
std::string TallyUtil::encodeToPercentEscapeString(const std::string& text)
{
	static const char hex[] = "0123456789ABCDEF";
	std::string out;
	for (unsigned char c : text)
	{
		const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
			c == '.' || c == '_' || c == '~';
		if (plain)
		{
			out.push_back(char(c));
		}
		else
		{
			out.push_back('%');
			out.push_back(hex[c >> 4]);
			out.push_back(hex[c & 15]);
		}
	}
	return out;
}

std::string TallyUtil::decodeFromPercentEscapeString(const std::string& text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); ++i)
	{
		// Only a % followed by two hex digits is decoded. "%4" and "%zz" stay as written, and "+"
		// is not turned into a space.
		if (text[i] == '%' && i + 2 < text.size() && lang::string::hexValue(text[i + 1]) >= 0 && lang::string::hexValue(text[i + 2]) >= 0)
		{
			out.push_back(char(lang::string::hexValue(text[i + 1]) * 16 + lang::string::hexValue(text[i + 2])));
			i += 2;
		}
		else
		{
			out.push_back(text[i]);
		}
	}
	return out;
}

// Splits at the first '?': header gets the part before it, parameters the raw rest. Without a '?'
// the whole URL is the header, parameters is cleared and no map is returned. Values are not
// percent-decoded and empty pieces are skipped. A key without '=' maps to an empty value, and a
// repeated key keeps its last value: "x?a=1&&b&a=2" gives {a: "2", b: ""}.
std::optional<std::map<std::string, std::string>> TallyUtil::createParamKeysDictFromUrlParams(
	const std::string& url, std::string* header, std::string* parameters)
{
	const size_t question = url.find('?');
	if (question == std::string::npos)
	{
		if (header)
			*header = url;
		if (parameters)
			parameters->clear();
		return std::nullopt;
	}
	const std::string head = url.substr(0, question);
	const std::string rest = url.substr(question + 1);
	if (header)
		*header = head;
	if (parameters)
		*parameters = rest;
	std::map<std::string, std::string> result;
	size_t start = 0;
	for (;;)
	{
		const size_t amp = rest.find('&', start);
		const std::string piece = rest.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
		if (!piece.empty())
		{
			const size_t eq = piece.find('=');
			if (eq == std::string::npos)
				result[piece] = std::string();
			else
				result[piece.substr(0, eq)] = piece.substr(eq + 1);
		}
		if (amp == std::string::npos)
			break;
		start = amp + 1;
	}
	return result;
}

// Position and length of the first occurrence. It gives {0, 0} when not found or either text is
// empty, so a length of 0 marks no match; "cd" in "abcd" gives {2, 2}.
std::pair<size_t, size_t> TallyUtil::tallyRangeOfData(const std::string& pattern, const std::string& data)
{
	if (pattern.empty() || data.empty() || pattern.size() > data.size())
		return {0, 0};
	const size_t at = data.find(pattern);
	if (at == std::string::npos)
		return {0, 0};
	return {at, pattern.size()};
}

} // agent
} // tally
