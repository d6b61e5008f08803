#ifndef GR_SORTBUFFER_H
#define GR_SORTBUFFER_H

#include <cstdint>
#include <vector>

namespace gr
{

/**
 * Scratch memory of the triangle sort: one distance per triangle, then
 * the triangle order and the scratch copy of the indices (uint16), then an
 * end marker. The context owns one and passes it to every sort; it keeps
 * its capacity between sorts.
 */
class SortBuffer
{
public:
	std::vector<uint8_t> bytes;
	uint16_t* order;
	float* distances;

	SortBuffer() :
		order(nullptr),
		distances(nullptr)
	{}

	/** Sizes the buffer to floats distances and shorts uint16 values (plus the 4-byte marker) and sets the pointers. */
	void reset(int shorts, int floats);

private:
	SortBuffer(const SortBuffer&) = delete;
	SortBuffer& operator=(const SortBuffer&) = delete;
};

/** Orders triangle numbers by their distances, larger first. */
class SortGreater
{
public:
	explicit SortGreater(const float* distances) :
		m_d(distances)
	{}
	bool operator()(uint16_t a, uint16_t b) const { return m_d[a] > m_d[b]; }

private:
	const float* m_d;
};

/** Orders triangle numbers by their distances, smaller first. */
class SortLess
{
public:
	explicit SortLess(const float* distances) :
		m_d(distances)
	{}
	bool operator()(uint16_t a, uint16_t b) const { return m_d[a] < m_d[b]; }

private:
	const float* m_d;
};

} // gr

#endif // GR_SORTBUFFER_H
