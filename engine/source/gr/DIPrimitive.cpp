/*
 * Keeps every vertex component and the 16-bit index list of a primitive in one heap block, headed
 * by a table of pointers to each array. setFormat sizes and clears that block. The typed set and
 * get methods all go through setVertexData, getVertexData and setIndexData, which clip the
 * requested range and convert between the caller's format and the stored one. packBones rewrites
 * bone indices into a compact list of used bones. The sort methods compute per-triangle centroid
 * distances into a SortBuffer and then reorder the index array in place; setFormat must come
 * before any data call.
 */
#include <gr/DIPrimitive.h>
#include <gr/GraphicsException.h>
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

namespace gr
{

namespace
{

// Cap that matches the 16-bit index array; setFormat rejects larger counts.
const int MAX_INDICES = 65535;

// Rounds n up to a multiple of a, e.g. alignUp(10, 4) = 12; a must be nonzero.
inline size_t alignUp(size_t n, size_t a)
{
	return (n + a - 1) / a * a;
}

/** M applied to p as the skinning rule has it: rows of the upper 3x3 plus the translation in elements 12-14. */
inline math::float3 skinTransform(const math::float4x4& m, const math::float4& p)
{
	const float* e = m.data();
	return math::float3(
		e[0] * p.x + e[1] * p.y + e[2] * p.z + e[12],
		e[4] * p.x + e[5] * p.y + e[6] * p.z + e[13],
		e[8] * p.x + e[9] * p.y + e[10] * p.z + e[14]);
}

// Squared distance over all four components, so w differences count as well; the sort only
// compares distances, so no square root is taken.
inline float distance4Squared(const math::float4& a, const math::float4& b)
{
	const float dx = a.x - b.x;
	const float dy = a.y - b.y;
	const float dz = a.z - b.z;
	const float dw = a.w - b.w;
	return dx * dx + dy * dy + dz * dz + dw * dw;
}

} // namespace

DIPrimitive::DIPrimitive(Context* owner) :
	Primitive(owner),
	m_vertexPositionScaleBias(1, 0, 0, 0),
	m_vertexTextureCoordinateScaleBias(1, 0, 0, 0),
	m_boundMin(0, 0, 0),
	m_boundMax(0, 0, 0),
	m_boundRadius(0),
	m_data(nullptr),
	m_usedBoneArray(nullptr),
	m_vertices(0),
	m_indices(0),
	m_vertexRangeBegin(0),
	m_vertexRangeEnd(0),
	m_indexRangeBegin(0),
	m_indexRangeEnd(0),
	m_usedBones(0),
	m_vertexTextureCoordinateScaleBiasIsIdentity(true)
{
}

DIPrimitive::~DIPrimitive()
{
	delete[] m_usedBoneArray;
	m_usedBoneArray = nullptr;
	DIPrimitive::deallocate();
}

void DIPrimitive::allocate(const VertexFormat& format, int vertices, int indices)
{
	DIPrimitive::deallocate();

	// pointer table, then one array per component type (each starting on 4 bytes), then the indices
	const size_t tableBytes = sizeof(uint8_t*) * PTR_COUNT;
	size_t offsets[PTR_COUNT];
	size_t size = alignUp(tableBytes, 4);
	for (int dt = 0; dt < VertexFormat::DT_SIZE; ++dt)
	{
		const VertexFormat::DataFormat df = format.getDataFormat(VertexFormat::DataType(dt));
		// An offset of 0 means the component is absent: the pointer table fills the start of the
		// block, so no real array can begin there.
		offsets[dt] = 0;
		if (df == VertexFormat::DF_NONE)
			continue;
		offsets[dt] = size;
		// Each array takes the aligned element size times the vertex count, and the running size
		// is then rounded up; e.g. 3 vertices of 12 bytes add 36 bytes.
		size = alignUp(size + size_t(VertexFormat::getDataSizeAligned(df, format.alignEach())) * size_t(vertices), 4);
	}
	offsets[VertexFormat::DT_SIZE] = 0;
	// With zero indices the index pointer stays null, and later code then treats the primitive as
	// non-indexed.
	if (indices > 0)
	{
		offsets[VertexFormat::DT_SIZE] = size;
		size += size_t(indices) * 2;
	}

	// The block is value-initialised, so every component reads as zero until it is written.
	m_data = new uint8_t[size]();
	uint8_t** table = reinterpret_cast<uint8_t**>(m_data);
	// The table holds absolute pointers into m_data itself, so the block only makes sense at the
	// address it was allocated at.
	for (int i = 0; i < PTR_COUNT; ++i)
		table[i] = offsets[i] ? m_data + offsets[i] : nullptr;
}

void DIPrimitive::deallocate()
{
	delete[] m_data;
	m_data = nullptr;
}

void DIPrimitive::setFormat(const VertexFormat& format, int vertices, int indices)
{
	// Negative sizes and too many indices throw before any state changes; otherwise all previous
	// data, bone lists and ranges are discarded.
	if (vertices < 0 || indices < 0)
		throw GraphicsException(lang::Format("Invalid primitive size: {0} vertices, {1} indices", vertices, indices));
	if (indices > MAX_INDICES)
		throw GraphicsException(lang::Format("Too many indices in a primitive: {0} (at most {1})", indices, MAX_INDICES));

	m_usedBones = 0;
	m_vertexFormat = VertexFormat();
	m_vertices = 0;
	m_indices = 0;
	m_vertexRangeBegin = m_vertexRangeEnd = 0;
	m_indexRangeBegin = m_indexRangeEnd = 0;
	delete[] m_usedBoneArray;
	m_usedBoneArray = nullptr;
	deallocate();

	m_vertexFormat = format;
	m_vertices = vertices;
	m_indices = indices;
	// The draw ranges default to the whole buffer.
	m_vertexRangeBegin = 0;
	m_vertexRangeEnd = vertices;
	m_indexRangeBegin = 0;
	m_indexRangeEnd = indices;
	allocate(format, vertices, indices);
}

// Returns null for an absent component, for a type out of range, or before setFormat has been
// called.
uint8_t* DIPrimitive::componentArray(int dt) const
{
	if (!m_data || dt < 0 || dt >= VertexFormat::DT_SIZE)
		return nullptr;
	return reinterpret_cast<uint8_t* const*>(m_data)[dt];
}

uint16_t* DIPrimitive::indexArray() const
{
	if (!m_data)
		return nullptr;
	// Slot DT_SIZE of the table holds the index array.
	return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t* const*>(m_data)[VertexFormat::DT_SIZE]);
}

// Clips [first, first + count) to [0, limit) and reports in skipped how many leading elements were
// cut, so callers can advance their own pointer by the same amount. E.g. first = -2, count = 5,
// limit = 10 gives skipped = 2, first = 0, count = 3; first = 8, count = 5 gives count = 2; first
// = 10 returns false.
bool DIPrimitive::clip(int& first, int& count, int limit, int* skipped) const
{
	*skipped = 0;
	if (first < 0)
	{
		*skipped = -first;
		count += first;
		first = 0;
	}
	if (first >= limit)
		return false;
	if (count > limit - first)
		count = limit - first;
	return count > 0;
}

// stride is the stored, aligned element size; data is null when the component is absent.
void DIPrimitive::getVertexDataPtr(VertexFormat::DataType dt, uint8_t** data, int* stride)
{
	*data = componentArray(dt);
	*stride = VertexFormat::getDataSizeAligned(m_vertexFormat.getDataFormat(dt), m_vertexFormat.alignEach());
}

void DIPrimitive::getIndexDataPtr(uint16_t** data, int* stride)
{
	*data = indexArray();
	*stride = 2;
}

void DIPrimitive::setVertexData(VertexFormat::DataType dt, int first, const void* data, VertexFormat::DataFormat format, int count)
{
	uint8_t* dst = componentArray(dt);
	// Writes to an absent component, or from a null source, are silently ignored.
	if (!dst || !data)
		return;
	int skipped;
	if (!clip(first, count, m_vertices, &skipped))
		return;
	const VertexFormat::DataFormat stored = m_vertexFormat.getDataFormat(dt);
	const int dstStride = VertexFormat::getDataSizeAligned(stored, m_vertexFormat.alignEach());
	// The source is tightly packed at its plain size, while the destination uses the stored size
	// with alignment; copyData receives both formats and both strides.
	const int srcStride = VertexFormat::getDataSize(format);
	VertexFormat::copyData(dst + size_t(first) * size_t(dstStride), dstStride, stored,
		static_cast<const uint8_t*>(data) + size_t(skipped) * size_t(srcStride), srcStride, format, count);
}

void DIPrimitive::getVertexData(VertexFormat::DataType dt, int first, math::float4* out, int count) const
{
	if (count < 1 || !out)
		return;
	// Zero-filling first makes every element outside the stored range, or of an absent component,
	// read as (0, 0, 0, 0).
	for (int i = 0; i < count; ++i)
		out[i] = math::float4(0, 0, 0, 0);
	const uint8_t* src = componentArray(dt);
	if (!src)
		return;
	int skipped;
	if (!clip(first, count, m_vertices, &skipped))
		return;
	const VertexFormat::DataFormat stored = m_vertexFormat.getDataFormat(dt);
	const int srcStride = VertexFormat::getDataSizeAligned(stored, m_vertexFormat.alignEach());
	// Writing at out + skipped keeps each returned element in the slot the caller asked for.
	VertexFormat::copyData(out + skipped, int(sizeof(math::float4)), VertexFormat::DF_F4,
		src + size_t(first) * size_t(srcStride), srcStride, stored, count);
}

void DIPrimitive::setVertexPositions(int first, const math::float4* v, int count)
{
	setVertexData(VertexFormat::DT_POSITION, first, v, VertexFormat::DF_F4, count);
}
void DIPrimitive::setVertexTransformedPositions(int first, const math::float4* v, int count)
{
	setVertexData(VertexFormat::DT_POSITIONT, first, v, VertexFormat::DF_F4, count);
}
void DIPrimitive::setVertexNormals(int first, const math::float4* v, int count)
{
	setVertexData(VertexFormat::DT_NORMAL, first, v, VertexFormat::DF_F4, count);
}
void DIPrimitive::setVertexDiffuseColors(int first, const math::float4* v, int count)
{
	setVertexData(VertexFormat::DT_DIFFUSE, first, v, VertexFormat::DF_F4, count);
}
void DIPrimitive::setVertexSpecularColors(int first, const math::float4* v, int count)
{
	setVertexData(VertexFormat::DT_SPECULAR, first, v, VertexFormat::DF_F4, count);
}
void DIPrimitive::setVertexTangents(int first, const math::float4* v, int count)
{
	setVertexData(VertexFormat::DT_TANGENT, first, v, VertexFormat::DF_F4, count);
}
void DIPrimitive::setVertexBoneWeights(int first, const math::float4* v, int count)
{
	setVertexData(VertexFormat::DT_BONEWEIGHTS, first, v, VertexFormat::DF_F4, count);
}
void DIPrimitive::setVertexBoneIndices(int first, const math::float4* v, int count)
{
	setVertexData(VertexFormat::DT_BONEINDICES, first, v, VertexFormat::DF_F4, count);
}

void DIPrimitive::setVertexTextureCoordinates(int first, int layer, const math::float4* v, int count)
{
	// Only layers 0 to 3 exist: other layers are ignored on set and read as zeros on get.
	if (layer < 0 || layer > 3)
		return;
	setVertexData(VertexFormat::DataType(VertexFormat::DT_TEX0 + layer), first, v, VertexFormat::DF_F4, count);
}

void DIPrimitive::getVertexPositions(int first, math::float4* out, int count)
{
	getVertexData(VertexFormat::DT_POSITION, first, out, count);
}
void DIPrimitive::getVertexNormals(int first, math::float4* out, int count)
{
	getVertexData(VertexFormat::DT_NORMAL, first, out, count);
}
void DIPrimitive::getVertexDiffuseColors(int first, math::float4* out, int count)
{
	getVertexData(VertexFormat::DT_DIFFUSE, first, out, count);
}
void DIPrimitive::getVertexSpecularColors(int first, math::float4* out, int count)
{
	getVertexData(VertexFormat::DT_SPECULAR, first, out, count);
}
void DIPrimitive::getVertexTangents(int first, math::float4* out, int count)
{
	getVertexData(VertexFormat::DT_TANGENT, first, out, count);
}
void DIPrimitive::getVertexBoneWeights(int first, math::float4* out, int count)
{
	getVertexData(VertexFormat::DT_BONEWEIGHTS, first, out, count);
}
void DIPrimitive::getVertexBoneIndices(int first, math::float4* out, int count)
{
	getVertexData(VertexFormat::DT_BONEINDICES, first, out, count);
}

void DIPrimitive::getVertexTextureCoordinates(int first, int layer, math::float4* out, int count)
{
	if (layer < 0 || layer > 3)
	{
		for (int i = 0; i < count; ++i)
			out[i] = math::float4(0, 0, 0, 0);
		return;
	}
	getVertexData(VertexFormat::DataType(VertexFormat::DT_TEX0 + layer), first, out, count);
}

void DIPrimitive::setVertexPositionScaleBias(const math::float4& scaleBias)
{
	m_vertexPositionScaleBias = scaleBias;
}

void DIPrimitive::setVertexTextureCoordinateScaleBias(const math::float4& scaleBias)
{
	m_vertexTextureCoordinateScaleBias = scaleBias;
	// The comparison is exact, so only (1, 0, 0, 0) counts as identity.
	m_vertexTextureCoordinateScaleBiasIsIdentity =
		scaleBias.x == 1.0f && scaleBias.y == 0.0f && scaleBias.z == 0.0f && scaleBias.w == 0.0f;
}

// Accepts source indices of 1, 2 or 4 bytes in host byte order and stores each as 16 bits; any
// other width is ignored.
void DIPrimitive::setIndexData(int first, const void* data, int bytesPerIndex, int count)
{
	uint16_t* dst = indexArray();
	if (!dst || !data || (bytesPerIndex != 1 && bytesPerIndex != 2 && bytesPerIndex != 4))
		return;
	int skipped;
	if (!clip(first, count, m_indices, &skipped))
		return;
	const uint8_t* src = static_cast<const uint8_t*>(data) + size_t(skipped) * size_t(bytesPerIndex);
	for (int i = 0; i < count; ++i)
	{
		uint32_t v = 0;
		if (bytesPerIndex == 4)
		{
			// memcpy reads the value even when the source is not aligned.
			std::memcpy(&v, src + size_t(i) * 4, 4);
		}
		else if (bytesPerIndex == 2)
		{
			uint16_t s;
			std::memcpy(&s, src + size_t(i) * 2, 2);
			v = s;
		}
		else
		{
			v = src[i];
		}
		// Only the low 16 bits are kept, so a 32-bit index of 70000 is stored as 4464.
		dst[first + i] = uint16_t(v & 0xFFFF);
	}
}

void DIPrimitive::setIndices(int first, const int* data, int count)
{
	// An int source means 4-byte indices.
	setIndexData(first, data, 4, count);
}

void DIPrimitive::getIndices(int first, int* out, int count) const
{
	const uint16_t* src = indexArray();
	if (!out || count < 1)
		return;
	for (int i = 0; i < count; ++i)
		out[i] = 0;
	int skipped;
	if (!src || !clip(first, count, m_indices, &skipped))
		return;
	// Results land at out[skipped + i], aligned the same way as in getVertexData.
	for (int i = 0; i < count; ++i)
		out[skipped + i] = src[first + i];
}

void DIPrimitive::setVertexRangeBegin(int i)
{
	m_vertexRangeBegin = i;
}
void DIPrimitive::setVertexRangeEnd(int i)
{
	m_vertexRangeEnd = i;
}
void DIPrimitive::setIndexRangeBegin(int i)
{
	// Masked to 16 bits, so -1 becomes 65535; the vertex range setters store their value
	// unchanged.
	m_indexRangeBegin = i & 0xFFFF;
}
void DIPrimitive::setIndexRangeEnd(int i)
{
	m_indexRangeEnd = i & 0xFFFF;
}

void DIPrimitive::setBound(const math::float3& boundMin, const math::float3& boundMax, float radius)
{
	m_boundMin = boundMin;
	m_boundMax = boundMax;
	m_boundRadius = radius;
}

void DIPrimitive::setUsedBones(const uint8_t* bones, int count)
{
	delete[] m_usedBoneArray;
	m_usedBoneArray = nullptr;
	m_usedBones = 0;
	if (count < 1 || !bones)
		return;
	// Capped at 255 so that the count fits m_usedBones.
	if (count > 255)
		count = 255;
	m_usedBoneArray = new uint8_t[size_t(count)];
	std::memcpy(m_usedBoneArray, bones, size_t(count));
	m_usedBones = uint8_t(count);
}

// Makes two passes over the vertices. The first marks every bone number referenced with a positive
// weight. The second rewrites each bone index to its position in the ascending list of marked
// bones, which becomes m_usedBoneArray. E.g. a vertex weighting bones 7 and 3 gives the list {3,
// 7} and indices 1 and 0.
void DIPrimitive::packBones()
{
	if (m_vertexFormat.getDataFormat(VertexFormat::DT_BONEINDICES) == VertexFormat::DF_NONE)
		return;

	const int MAX_BONES = 255;
	bool used[MAX_BONES] = {};
	m_usedBones = 0;
	int usedCount = 0;

	math::float4 weights, bones;
	for (int v = 0; v < m_vertices; ++v)
	{
		getVertexData(VertexFormat::DT_BONEWEIGHTS, v, &weights, 1);
		getVertexData(VertexFormat::DT_BONEINDICES, v, &bones, 1);
		for (int k = 0; k < 4; ++k)
		{
			// !(w > 0) also skips NaN weights.
			if (!(weights[k] > 0.0f))
				continue;
			const float b = bones[k];
			// Bone numbers are stored as floats and truncated; NaN, negative values and values of
			// 255 or more are ignored.
			if (!(b >= 0.0f && b < float(MAX_BONES)))
				continue; // not a bone number
			const int bone = int(b);
			if (!used[bone])
			{
				used[bone] = true;
				++usedCount;
			}
		}
	}

	delete[] m_usedBoneArray;
	m_usedBoneArray = nullptr;
	// position stays 0 for every bone that was not marked.
	int position[MAX_BONES] = {};
	if (usedCount > 0)
	{
		m_usedBoneArray = new uint8_t[size_t(usedCount)];
		int n = 0;
		for (int bone = 0; bone < MAX_BONES; ++bone)
		{
			if (used[bone])
			{
				position[bone] = n;
				m_usedBoneArray[n++] = uint8_t(bone);
			}
		}
	}
	m_usedBones = uint8_t(usedCount);

	for (int v = 0; v < m_vertices; ++v)
	{
		getVertexData(VertexFormat::DT_BONEINDICES, v, &bones, 1);
		for (int k = 0; k < 4; ++k)
		{
			const float b = bones[k];
			const int bone = (b >= 0.0f && b < float(MAX_BONES)) ? int(b) : -1;
			// Out-of-range numbers, and bones never referenced with a positive weight, map to slot
			// 0.
			bones[k] = bone >= 0 ? float(position[bone]) : 0.0f;
		}
		setVertexData(VertexFormat::DT_BONEINDICES, v, &bones, VertexFormat::DF_F4, 1);
	}
}

// Returns the middle of the axis-aligned box of positions, not their average; e.g. x from -2 to 6
// gives 2. With no vertices it returns the origin.
math::float3 DIPrimitive::center() const
{
	if (m_vertices < 1)
		return math::float3(0, 0, 0);
	math::float3 mn(FLT_MAX, FLT_MAX, FLT_MAX);
	math::float3 mx(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	math::float4 p;
	for (int v = 0; v < m_vertices; ++v)
	{
		getVertexData(VertexFormat::DT_POSITION, v, &p, 1);
		for (int k = 0; k < 3; ++k)
		{
			if (p[k] < mn[k])
				mn[k] = p[k];
			if (p[k] > mx[k])
				mx[k] = p[k];
		}
	}
	return (mn + mx) * 0.5f;
}

// For each of the first triangles triangles, sets order to the triangle's own number and distances
// to the squared distance from point to the triangle's centroid.
void DIPrimitive::getTriangleDistances(const math::float3& point, const math::float4x4& tm, const math::float4x4* bones, int boneCount,
	uint16_t* order, float* distances, int triangles) const
{
	const math::float4 ref(point, 1.0f);
	const uint16_t* idx = indexArray();
	const bool skinned = bones != nullptr && m_vertexFormat.getDataFormat(VertexFormat::DT_BONEWEIGHTS) != VertexFormat::DF_NONE;

	for (int t = 0; t < triangles; ++t)
	{
		math::float4 sum(0, 0, 0, 0);
		for (int c = 0; c < 3; ++c)
		{
			const int n = 3 * t + c;
			// The vertex comes from the index array when one exists and n is in range; otherwise
			// the corner number itself is used, as for a non-indexed primitive.
			const int vertex = (idx && n < m_indices) ? idx[n] : n;
			math::float4 p;
			getVertexData(VertexFormat::DT_POSITION, vertex, &p, 1);
			// Blends the positions under the first two bones by w.x and 1 - w.x; the other weights
			// and bones are not used.
			if (skinned)
			{
				math::float4 w, b;
				getVertexData(VertexFormat::DT_BONEWEIGHTS, vertex, &w, 1);
				getVertexData(VertexFormat::DT_BONEINDICES, vertex, &b, 1);
				// bone numbers outside the given matrices leave the position as it is
				const float i0 = b.x, i1 = b.y;
				const bool ok0 = i0 >= 0.0f && i0 < float(boneCount);
				const bool ok1 = i1 >= 0.0f && i1 < float(boneCount);
				const math::float3 p0 = ok0 ? skinTransform(bones[int(i0)], p) : p.xyz();
				const math::float3 p1 = ok1 ? skinTransform(bones[int(i1)], p) : p.xyz();
				const math::float3 blended = p0 * w.x + p1 * (1.0f - w.x);
				p = math::float4(blended, 0.0f);
			}
			sum.x += p.x;
			sum.y += p.y;
			sum.z += p.z;
		}
		// 0.33333334f is 1/3 as a float; w is set to 1 so that tm's translation applies.
		math::float4 centroid(sum.x * 0.33333334f, sum.y * 0.33333334f, sum.z * 0.33333334f, 1.0f);
		// Only unskinned centroids go through tm; skinned positions are used as the bone matrices
		// produced them.
		if (!skinned)
			centroid = tm.transform(centroid);
		order[t] = uint16_t(t);
		distances[t] = distance4Squared(centroid, ref);
	}
}

// Copies triangles into scratch in the given order, then back over the index array, so scratch
// must hold at least 3 * triangles shorts. Order entries out of range are skipped. Indices past
// the last whole triangle stay where they are.
void DIPrimitive::reorderTriangles(const uint16_t* order, uint16_t* scratch)
{
	uint16_t* idx = indexArray();
	if (!idx || m_indices < 3)
		return;
	const int triangles = m_indices / 3;
	for (int t = 0; t < triangles; ++t)
	{
		const int src = order[t];
		if (src < 0 || src >= triangles)
			continue;
		scratch[3 * t + 0] = idx[3 * src + 0];
		scratch[3 * t + 1] = idx[3 * src + 1];
		scratch[3 * t + 2] = idx[3 * src + 2];
	}
	std::memcpy(idx, scratch, size_t(triangles) * 3 * 2);
}

void DIPrimitive::sortTriangles(const math::float3& point, const math::float4x4& tm, const math::float4x4* bones, int boneCount,
	SortBuffer& buffer, bool greaterFirst)
{
	const int triangles = m_indices / 3;
	// One allocation serves all three arrays: triangles shorts for order, then m_indices shorts
	// used as reorder scratch, plus one float per triangle.
	buffer.reset(triangles + m_indices, triangles);
	getTriangleDistances(point, tm, bones, boneCount, buffer.order, buffer.distances, triangles);
	if (m_indices < 3)
		return;
	// a NaN distance would break the sort's ordering: such triangles count as farthest
	for (int t = 0; t < triangles; ++t)
	{
		// x != x holds only for NaN.
		if (buffer.distances[t] != buffer.distances[t])
			buffer.distances[t] = FLT_MAX;
	}
	// greaterFirst puts the largest distance first, which gives back-to-front order.
	if (greaterFirst)
		std::sort(buffer.order, buffer.order + triangles, SortGreater(buffer.distances));
	else
		std::sort(buffer.order, buffer.order + triangles, SortLess(buffer.distances));
	// The scratch area starts right after order in the same buffer.
	reorderTriangles(buffer.order, buffer.order + triangles);
}

void DIPrimitive::sortBackToFront(const math::float3& eye, const math::float4x4& tm, const math::float4x4* bones, int boneCount, SortBuffer& buffer)
{
	sortTriangles(eye, tm, bones, boneCount, buffer, true);
}

void DIPrimitive::sortFrontToBack(const math::float3& eye, const math::float4x4& tm, const math::float4x4* bones, int boneCount, SortBuffer& buffer)
{
	sortTriangles(eye, tm, bones, boneCount, buffer, false);
}

void DIPrimitive::sortInsideOut(SortBuffer& buffer)
{
	// The reference point is the bounding-box centre in object space, with an identity transform
	// and no bones, so triangles nearest the centre come first.
	sortTriangles(center(), math::float4x4(1.0f), nullptr, 0, buffer, false);
}

// Same reference point, with the farthest triangles first.
void DIPrimitive::sortOutsideIn(SortBuffer& buffer)
{
	sortTriangles(center(), math::float4x4(1.0f), nullptr, 0, buffer, true);
}

} // gr
