/*
 * Splits one byte vector into a float distance array, then a 16-bit order array, then a 4-byte end
 * marker.
 */
#include <gr/SortBuffer.h>
#include <cstring>

namespace gr
{

void SortBuffer::reset(int shorts, int floats)
{
	if (shorts < 0)
		shorts = 0;
	if (floats < 0)
		floats = 0;
	const size_t floatBytes = size_t(floats) * 4;
	const size_t shortBytes = size_t(shorts) * 2;
	// resize may move the storage, so the pointers are refreshed on every call and older ones
	// become invalid; floatBytes is a multiple of 4, so order starts aligned.
	bytes.resize(floatBytes + shortBytes + 4);
	uint8_t* base = bytes.data();
	distances = reinterpret_cast<float*>(base);
	order = reinterpret_cast<uint16_t*>(base + floatBytes);
	static const uint8_t MARKER[4] = {'o', 'k', '!', 0};
	std::memcpy(base + floatBytes + shortBytes, MARKER, 4);
}

} // gr
