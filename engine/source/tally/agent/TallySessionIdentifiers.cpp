// The device identifiers of the report: digests of the network address and
// the shared random identifier.

#include <tally/agent/TallySession.h>
#include "TallyFiles.h"
#include "TallyPlatform.h"
#include <pf/DeviceID.h>
#include <pf/DeviceInfo.h>
#include <util/SHA1.h>

#include <cstdio>
#include <cstdlib>

namespace tally
{
namespace agent
{

namespace
{

/** The shared identifier's store: a pasteboard name and the item type under which it lies. */
const char* const PASTEBOARD_NAME = "com.tallyanalytics.pasteboard";
const char* const PASTEBOARD_TYPE = "com.tallyanalytics.uid";

// Subtracted from each 32-bit window of the identifier's bits by generateCFUUIDBasedUIDChecksum.
const uint32_t DIVISOR = 0xB2733599u;

// Guards the folder setting. It is allocated once and never deleted, so it stays usable while
// other statics are destroyed at exit.
std::mutex& pasteboardMutex()
{
	static std::mutex* m = new std::mutex();
	return *m;
}

// The folder set by setPasteboardFolder; empty means pasteboardFolder works one out.
std::string& pasteboardSetting()
{
	static std::string* folder = new std::string();
	return *folder;
}

// Reads 1 to 8 hex digits of either case into value. At most 8 digits fit in 32 bits, so the sum
// cannot overflow. Empty, longer or non-hex text returns false and leaves value untouched: "00ff"
// gives 255, "0x1" fails.
bool parseHex(const std::string& text, uint32_t* value)
{
	if (text.empty() || text.size() > 8)
		return false;
	uint32_t v = 0;
	for (char c : text)
	{
		int digit;
		if (c >= '0' && c <= '9')
			digit = c - '0';
		else if (c >= 'a' && c <= 'f')
			digit = c - 'a' + 10;
		else if (c >= 'A' && c <= 'F')
			digit = c - 'A' + 10;
		else
			return false;
		v = v * 16 + uint32_t(digit);
	}
	*value = v;
	return true;
}

/** The length of a text in UTF-16 units (a malformed byte counts one). */
size_t utf16Length(const std::string& text)
{
	size_t units = 0;
	for (size_t i = 0; i < text.size();)
	{
		uint32_t cp = 0;
		const size_t length = TallyUtil::decodeUtf8(text, i, &cp);
		// A code point above U+FFFF takes a surrogate pair, which is two units. So "é" (2 bytes)
		// counts 1 and a 4-byte emoji counts 2.
		units += length > 0 && cp >= 0x10000 ? 2 : 1;
		// A malformed byte decodes to length 0, so the loop steps one byte to keep moving.
		i += length > 0 ? length : 1;
	}
	return units;
}

} // namespace

// Turns the hex text returned by util::SHA1::hash back into raw bytes, two characters per byte; an
// odd trailing character is dropped.
std::string TallySession::hashData(const std::string& bytes)
{
	const std::string hex = util::SHA1::hash(bytes.data(), int(bytes.size()));
	std::string digest;
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		digest.push_back(char(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
	return digest;
}

// Despite its name it does not hash: each byte becomes two lowercase hex digits, e.g. bytes 0x0A
// 0xFF give "0aff".
std::string TallySession::hashDataToHexString(const std::string& bytes)
{
	std::string out;
	char pair[3];
	for (unsigned char c : bytes)
	{
		std::snprintf(pair, sizeof(pair), "%02x", c);
		out += pair;
	}
	return out;
}

std::string TallySession::tallyGetMacAddress()
{
	const std::vector<char> id = lang::Ptr<pf::DeviceID::Impl>(new pf::DeviceID::Impl())->getDeviceID();
	const std::string text(id.begin(), id.end());
	// The identifier of an interface is its address as "XX:XX:XX:XX:XX:XX"; anything else means there is none.
	if (text.size() != 17)
		return std::string();
	for (size_t i = 0; i < text.size(); ++i)
	{
		const char c = text[i];
		// Positions 2, 5, 8, ... (i % 3 == 2) must be colons and all others uppercase hex digits.
		// An address in lowercase is treated as no address.
		const bool ok = i % 3 == 2 ? c == ':' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
		if (!ok)
			return std::string();
	}
	return text;
}

std::string TallySession::devicePlatform()
{
	const std::string model = lang::Ptr<pf::DeviceInfo>(new pf::DeviceInfo())->getModel();
	// The device model, or the kernel's machine name when the model is empty.
	return model.empty() ? platform::machine() : model;
}

std::optional<std::string> TallySession::getMACBasedUID()
{
	const std::string mac = tallyGetMacAddress();
	// No valid address means no identifier, rather than a digest of an empty text.
	if (mac.empty())
		return std::nullopt;
	return hashData("IPHONE" + mac + devicePlatform());
}

std::optional<std::string> TallySession::getMACUID()
{
	const std::string mac = tallyGetMacAddress();
	if (mac.empty())
		return std::nullopt;
	return hashData(mac);
}

// The folder holding the shared identifier. It is the set folder if there is one, else "/tally"
// under the user data folder, else "/tally" under TallyUtil::dataFolder.
std::string TallySession::pasteboardFolder()
{
	std::lock_guard<std::mutex> lock(pasteboardMutex());
	if (!pasteboardSetting().empty())
		return pasteboardSetting();
	const std::string data = platform::userDataFolder();
	return data.empty() ? TallyUtil::dataFolder() + "/tally" : data + "/tally";
}

void TallySession::setPasteboardFolder(const std::string& folder)
{
	std::lock_guard<std::mutex> lock(pasteboardMutex());
	pasteboardSetting() = folder;
}

std::string TallySession::generateCFUUIDBasedUID()
{
	unsigned char b[16];
	if (!platform::randomBytes(b, sizeof(b)))
	{
		// Without the system's random source: the clock and the address of a local, mixed.
		uint64_t seed = uint64_t(TallyUtil::now() * 1e6) ^ uint64_t(reinterpret_cast<uintptr_t>(&b));
		// Without system randomness: one linear congruential step per byte, keeping the top byte
		// of each new state.
		for (unsigned char& c : b)
		{
			seed = seed * 6364136223846793005ull + 1442695040888963407ull;
			c = (unsigned char)(seed >> 56);
		}
	}
	// Stamps the standard UUID version 4 (high nibble of byte 6) and variant bits (top two bits of
	// byte 8 set to 10).
	b[6] = (unsigned char)((b[6] & 0x0F) | 0x40);
	b[8] = (unsigned char)((b[8] & 0x3F) | 0x80);
	char text[40];
	// "ID", then 32 uppercase hex digits split 8-4-4-4-12 by four dashes: 38 characters, which
	// getCFUUIDBasedUIDAndStatus relies on.
	std::snprintf(text, sizeof(text), "ID%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
		b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
	return text;
}

// Expands the text into bits, most significant first, then slides a 32-bit window one bit at a
// time. If the previous step carried or the window is at least DIVISOR, the wrapped difference is
// written back over the window and carry becomes its top bit; a carry also clears the bit just
// before. Otherwise carry is the window's top bit. The result is the last window minus DIVISOR,
// wrapped. Under 32 bits it is 0; a 38-character identifier gives 304 bits and 273 windows.
uint32_t TallySession::generateCFUUIDBasedUIDChecksum(const std::string& identifier)
{
	std::vector<unsigned char> bits;
	bits.reserve(identifier.size() * 8);
	for (unsigned char c : identifier)
		for (int k = 7; k >= 0; --k)
			bits.push_back((unsigned char)((c >> k) & 1));
	const size_t L = bits.size();
	if (L < 32)
		return 0;
	unsigned carry = 0;
	uint32_t r = 0;
	for (size_t p = 0; p + 32 <= L; ++p)
	{
		uint32_t w = 0;
		for (size_t k = 0; k < 32; ++k)
			w = (w << 1) | bits[p + k];
		r = w - DIVISOR;
		if (carry == 1 || w >= DIVISOR)
		{
			if (carry == 1)
				bits[p - 1] = 0;
			for (size_t k = 0; k < 32; ++k)
				bits[p + k] = (unsigned char)((r >> (31 - k)) & 1);
			carry = r >> 31;
		}
		else
		{
			carry = w >> 31;
		}
	}
	return r;
}

std::string TallySession::getCFUUIDBasedUIDWithChecksum(const std::string& identifier)
{
	char checksum[16];
	// Eight uppercase hex digits are appended, so a 38-character identifier is stored as 46
	// characters.
	std::snprintf(checksum, sizeof(checksum), "%08X", unsigned(generateCFUUIDBasedUIDChecksum(identifier)));
	return identifier + checksum;
}

// Reuses the identifier stored with its checksum under the pasteboard folder and reports 2 in
// status. Otherwise it writes a new identifier with its checksum and reports why. It reports 1
// when nothing could be read, 4 when the text is not 46 UTF-16 units long, and 3 when 46 units
// hold no matching checksum. status may be null.
std::string TallySession::getCFUUIDBasedUIDAndStatus(int* status)
{
	const std::string path = pasteboardFolder() + "/" + PASTEBOARD_NAME + "/" + PASTEBOARD_TYPE;
	bool failed = false;
	const std::optional<std::string> stored = files::read(path, &failed);
	int s;
	if (!stored)
	{
		s = 1;
	}
	else
	{
		// Cuts at the first NUL and replaces malformed bytes with U+FFFD before the length checks.
		const std::string text = TallyUtil::platformText(*stored);
		if (utf16Length(text) != 46)
		{
			s = 4;
		}
		else if (text.size() != 46)
		{
			// 46 characters, but not all of them ASCII: no valid identifier and checksum.
			s = 3;
		}
		else
		{
			// The first 38 characters are the identifier; the last 8 are the hex checksum, which
			// is recomputed and compared.
			const std::string identifier = text.substr(0, 38);
			uint32_t checksum = 0;
			if (parseHex(text.substr(38), &checksum) && checksum == generateCFUUIDBasedUIDChecksum(identifier))
			{
				if (status)
					*status = 2;
				return identifier;
			}
			s = 3;
		}
	}
	const std::string identifier = generateCFUUIDBasedUID();
	// The write's outcome is not checked; the new identifier is returned either way.
	files::writeAtomically(path, getCFUUIDBasedUIDWithChecksum(identifier));
	if (status)
		*status = s;
	return identifier;
}

} // agent
} // tally
