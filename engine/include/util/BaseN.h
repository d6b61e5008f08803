#ifndef UTIL_BASEN_H
#define UTIL_BASEN_H

#include <cstdint>
#include <string>

namespace util
{

/**
 * Generic block encoder: units of IN_BYTES input bytes become OUT_SYMBOLS
 * symbols of an alphabet, each symbol carrying 8 * IN_BYTES / OUT_SYMBOLS bits.
 * A unit with fewer bits yields fewer symbols and is padded with '='.
 */
template<int IN_BYTES, int OUT_SYMBOLS>
class BaseN
{
public:
	/** Number of bits one symbol carries. */
	static constexpr int sm_encodedBlockSize = 8 * IN_BYTES / OUT_SYMBOLS;

	static_assert(IN_BYTES > 0 && IN_BYTES <= 8, "a unit holds at most 64 bits");
	static_assert(OUT_SYMBOLS > 0 && 8 * IN_BYTES % OUT_SYMBOLS == 0, "symbols must divide the unit's bits");

	/** One unit to encode: the number of valid bits and the bits, right-aligned. */
	struct Unit
	{
		int bitCount;
		uint64_t bits;
	};

	/** Encoder without symbols; every byte maps to -1. */
	BaseN()
	{
		setAlphabet(std::string());
	}

	/** Encoder over the given symbols in value order. */
	explicit BaseN(const std::string& alphabet)
	{
		setAlphabet(alphabet);
	}

	/** Sets the symbols in value order and fills the reverse table. */
	void setAlphabet(const std::string& alphabet)
	{
		m_alphabet = alphabet;
		for (int i = 0; i < 256; ++i)
			m_reverse[i] = -1;
		for (std::string::size_type i = 0; i < alphabet.size(); ++i)
			m_reverse[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
	}

	/** The symbols in value order. */
	const std::string& alphabet() const { return m_alphabet; }

	/** The value of a symbol, or -1 when the character is not in the alphabet. */
	int symbolValue(char symbol) const { return m_reverse[static_cast<unsigned char>(symbol)]; }

	/**
	 * Appends the symbols of one unit to out, most significant first, then
	 * one '=' per symbol the unit lacks. Bit counts outside 0 .. 8 * IN_BYTES
	 * are clamped to that range.
	 */
	template<class OutputIterator>
	OutputIterator encodeUnit(OutputIterator out, const Unit& unit) const
	{
		const int b = sm_encodedBlockSize;
		int n = unit.bitCount;
		if (n < 0)
			n = 0;
		if (n > 8 * IN_BYTES)
			n = 8 * IN_BYTES;

		const int symbols = (n + b - 1) / b;
		const int pad = (b - n % b) % b;
		const uint64_t mask = (uint64_t(1) << b) - 1;
		const uint64_t bits = n < 64 ? unit.bits & ((uint64_t(1) << n) - 1) : unit.bits;
		// n + pad <= 8 * IN_BYTES <= 64: the shifted value still fits
		const uint64_t padded = n + pad < 64 ? bits << pad : bits;

		for (int k = 1; k <= symbols; ++k)
		{
			const int shift = n + pad - b * k;
			const uint64_t value = (padded >> shift) & mask;
			*out = value < m_alphabet.size() ? m_alphabet[value] : '?';
			++out;
		}
		for (int k = symbols; k < OUT_SYMBOLS; ++k)
		{
			*out = '=';
			++out;
		}
		return out;
	}

private:
	std::string m_alphabet;
	int m_reverse[256];
};

} // util

#endif // UTIL_BASEN_H
