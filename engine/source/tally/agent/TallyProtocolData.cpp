/*
 * Appends values to a report buffer in a fixed binary form: integers big-endian, floats as their
 * IEEE bit patterns, and strings and byte blocks behind a length. appendCount caps counts at
 * MAX_COUNT and returns how many items the caller must leave out from the front. Strings are cut
 * to MAX_STRING_UNITS UTF-16 units at a character boundary. Times are seconds converted to 64-bit
 * milliseconds, with NaN written as 0 and out-of-range values clamped.
 */
#include <tally/agent/TallyProtocolData.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace tally
{
namespace agent
{

void TallyProtocolData::appendBoolean(bool value, std::string& data)
{
	data.push_back(value ? 1 : 0);
}

void TallyProtocolData::appendByte(int value, std::string& data)
{
	data.push_back(char(value & 0xff));
}

// Writes the low 16 bits, high byte first: 0x1234 gives 12 34, and larger values lose their upper
// bits.
void TallyProtocolData::appendUshort(int value, std::string& data)
{
	data.push_back(char((value >> 8) & 0xff));
	data.push_back(char(value & 0xff));
}

size_t TallyProtocolData::appendCount(size_t count, std::string& data)
{
	// Example: a count of MAX_COUNT + 5 writes MAX_COUNT and returns 5, the number of oldest items
	// to skip.
	const size_t written = count < MAX_COUNT ? count : MAX_COUNT;
	appendUshort(int(written), data);
	return count - written;
}

void TallyProtocolData::appendInt(int32_t value, std::string& data)
{
	const uint32_t v = uint32_t(value);
	for (int shift = 24; shift >= 0; shift -= 8)
		data.push_back(char((v >> shift) & 0xff));
}

void TallyProtocolData::appendLong(int64_t value, std::string& data)
{
	const uint64_t v = uint64_t(value);
	for (int shift = 56; shift >= 0; shift -= 8)
		data.push_back(char((v >> shift) & 0xff));
}

void TallyProtocolData::appendFloat(float value, std::string& data)
{
	uint32_t bits;
	std::memcpy(&bits, &value, sizeof(bits));
	// The bit pattern goes out as a 32-bit integer: 1.0f is 0x3F800000.
	appendInt(int32_t(bits), data);
}

void TallyProtocolData::appendDouble(double value, std::string& data)
{
	uint64_t bits;
	std::memcpy(&bits, &value, sizeof(bits));
	appendLong(int64_t(bits), data);
}

int64_t TallyProtocolData::timestamp(Date date)
{
	const double ms = date * 1000.0;
	// ms == ms is false only for NaN, which maps to 0, and the clamps keep the cast within int64
	// range. 1.5 seconds gives 1500.
	if (!(ms == ms))
		return 0;
	if (ms >= 9.2e18)
		return INT64_MAX;
	if (ms <= -9.2e18)
		return INT64_MIN;
	return int64_t(ms);
}

void TallyProtocolData::appendTimestamp(const std::optional<Date>& date, std::string& data)
{
	appendLong(date ? timestamp(*date) : 0, data);
}

std::string TallyProtocolData::limitStringLength(const std::string& text)
{
	// The text as pieces: a well-formed sequence (one or two UTF-16 units) or a malformed byte (one unit).
	struct Piece
	{
		size_t at;
		size_t length; // bytes; 0 for a malformed byte
		size_t units;
	};
	std::vector<Piece> pieces;
	size_t units = 0;
	bool clean = true;
	for (size_t i = 0; i < text.size();)
	{
		uint32_t cp = 0;
		const size_t length = TallyUtil::decodeUtf8(text, i, &cp);
		// A code point at or above 0x10000 needs a surrogate pair, so it counts as two units.
		const Piece piece = {i, length, length > 0 && cp >= 0x10000 ? 2u : 1u};
		pieces.push_back(piece);
		units += piece.units;
		clean = clean && length > 0;
		// A malformed byte is stepped over on its own so that decoding can pick up again at the
		// next byte.
		i += length > 0 ? length : 1;
	}
	// Text within the limit and fully well-formed comes back unchanged.
	if (units <= size_t(MAX_STRING_UNITS) && clean)
		return text;
	std::string out;
	size_t kept = 0;
	for (const Piece& piece : pieces)
	{
		// Stops before any piece that would pass the limit, so a surrogate pair is never split.
		if (kept + piece.units > size_t(MAX_STRING_UNITS))
			break;
		// Each malformed byte becomes the fixed three-byte replacement sequence, so the output can
		// be longer in bytes than the input.
		if (piece.length > 0)
			out.append(text, piece.at, piece.length);
		else
			out += "\xEF\xBF\xBD";
		kept += piece.units;
	}
	return out;
}

void TallyProtocolData::appendString(const std::string& text, std::string& data)
{
	const std::string cut = limitStringLength(text);
	// The length written is the byte count after cutting, not the unit count.
	appendUshort(int(cut.size()), data);
	data += cut;
}

void TallyProtocolData::appendShortData(const std::string& bytes, std::string& data)
{
	appendUshort(int(bytes.size() & 0xffff), data);
	data += bytes;
}

void TallyProtocolData::appendTinyData(const std::string& bytes, std::string& data)
{
	appendByte(int(bytes.size() & 0xff), data);
	data += bytes;
}

int64_t TallyProtocolData::timeIntervalFrom(const std::optional<Date>& from, const std::optional<Date>& to)
{
	if (!from || !to)
		return 0;
	// Example: from 10.0 to 12.5 gives 2500; a missing end gives 0.
	const double ms = (*to - *from) * 1000.0;
	if (!(ms == ms))
		return 0;
	if (ms >= 9.2e18)
		return INT64_MAX;
	if (ms <= -9.2e18)
		return INT64_MIN;
	return int64_t(ms);
}

} // agent
} // tally
