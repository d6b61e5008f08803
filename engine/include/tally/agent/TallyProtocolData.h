#ifndef TALLY_AGENT_TALLYPROTOCOLDATA_H
#define TALLY_AGENT_TALLYPROTOCOLDATA_H

#include <tally/agent/TallyUtil.h>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tally
{
namespace agent
{

/**
 * The primitive encodings of the report: each appends to a growing byte
 * buffer, every multi-byte value big-endian.
 */
class TallyProtocolData
{
public:
	/** One byte, 0 or 1. */
	static void appendBoolean(bool value, std::string& data);

	/** One byte, the low byte of the value (-1 is 0xFF). */
	static void appendByte(int value, std::string& data);

	/** Two bytes, the low 16 bits. */
	static void appendUshort(int value, std::string& data);

	static void appendInt(int32_t value, std::string& data);
	static void appendLong(int64_t value, std::string& data);

	/** IEEE 754 single precision, bits big-endian. */
	static void appendFloat(float value, std::string& data);

	/** IEEE 754 double precision, bits big-endian. */
	static void appendDouble(double value, std::string& data);

	/** Milliseconds since 1970 as a signed 64-bit number (truncated toward zero); none writes 0. */
	static void appendTimestamp(const std::optional<Date>& date, std::string& data);

	/** The text cut by limitStringLength, then its UTF-8 byte count (16 bits) and bytes; "" writes the count 0 only. */
	static void appendString(const std::string& text, std::string& data);

	/** A 16-bit length (the low 16 bits of the byte count), then the bytes. */
	static void appendShortData(const std::string& bytes, std::string& data);

	/** An 8-bit length (the low 8 bits of the byte count), then the bytes. */
	static void appendTinyData(const std::string& bytes, std::string& data);

	/** Most items a 16-bit count of the report can announce. */
	static constexpr size_t MAX_COUNT = 0xFFFF;

	/**
	 * Writes the count of items, at most MAX_COUNT, as 16 bits and returns
	 * how many leading (oldest) items the caller leaves out: 0 unless count
	 * is beyond MAX_COUNT.
	 */
	static size_t appendCount(size_t count, std::string& data);

	/** Longest text written, in UTF-16 code units. */
	static constexpr int MAX_STRING_UNITS = 255;

	/**
	 * A UTF-8 text of fewer than 256 UTF-16 code units unchanged; a longer
	 * one cut to its first 255 units, one less when the 255th would be the
	 * first half of a surrogate pair (a character is never split). Bytes
	 * that are not well-formed UTF-8 count one unit each and become U+FFFD.
	 */
	static std::string limitStringLength(const std::string& text);

	/** Milliseconds from one date to another, truncated toward zero; 0 when either is none. */
	static int64_t timeIntervalFrom(const std::optional<Date>& from, const std::optional<Date>& to);

	/** Milliseconds since 1970 of a date (truncated toward zero). */
	static int64_t timestamp(Date date);
};

} // agent
} // tally

#endif // TALLY_AGENT_TALLYPROTOCOLDATA_H
