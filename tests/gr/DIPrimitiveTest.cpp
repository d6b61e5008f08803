/*
 * Checks DIPrimitive through FakePrimitive, with each primitive writing to a CallLog that the test
 * declares first so that the log outlives it. The helpers build a format holding only positions
 * and read the whole index buffer back, so every test sets data through the typed setters and
 * compares the stored results. The tests cover vertex and index storage, with strides, absent
 * components, clipped ranges and 16-bit index truncation. They also cover the bone palette, the
 * bounding-box centre, and the sorting of triangles by squared centroid distance into a
 * SortBuffer, with and without skinning. Sorts rewrite the index buffer in place, so the sorted
 * order is read back through indicesOf.
 */
#include "FakeContext.h"

#include <gr/DIPrimitive.h>
#include <gr/GraphicsException.h>
#include <gr/SortBuffer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

using namespace gr;
using gr::test::CallLog;
using gr::test::FakePrimitive;

namespace
{

// Only a position of three floats: the stride is 12 bytes and every other component is absent.
VertexFormat positionsOnly()
{
	VertexFormat vf;
	vf.addPosition(VertexFormat::DF_F3);
	return vf;
}

lang::Ptr<FakePrimitive> make(CallLog& log, const VertexFormat& vf, int vertices, int indices)
{
	return new FakePrimitive(&log, Primitive::PRIM_TRIANGLES, vf, vertices, indices);
}

// Reads every index from 0 onward, so a test can compare the whole buffer at once.
std::vector<int> indicesOf(Primitive& p)
{
	std::vector<int> out(size_t(p.indices()));
	p.getIndices(0, out.data(), p.indices());
	return out;
}

} // namespace

TEST(DIPrimitive, ConstructionState)
{
	CallLog log;
	lang::Ptr<FakePrimitive> p = make(log, positionsOnly(), 5, 6);
	EXPECT_EQ(5, p->vertices());
	EXPECT_EQ(6, p->indices());
	EXPECT_EQ(0, p->vertexRangeBegin());
	EXPECT_EQ(5, p->vertexRangeEnd());
	EXPECT_EQ(6, p->indexRangeEnd());
	EXPECT_EQ(math::float4(1, 0, 0, 0), p->vertexPositionScaleBias());
	EXPECT_TRUE(p->vertexTextureCoordinateScaleBiasIsIdentity());
	EXPECT_EQ(0, p->usedBones());
	EXPECT_EQ(nullptr, p->usedBoneArray());

	uint8_t* data;
	int stride;
	// The position stride is three 4-byte floats, and an absent normal gives a null pointer
	// instead of throwing.
	p->getVertexDataPtr(VertexFormat::DT_POSITION, &data, &stride);
	EXPECT_NE(nullptr, data);
	EXPECT_EQ(12, stride);
	p->getVertexDataPtr(VertexFormat::DT_NORMAL, &data, &stride);
	EXPECT_EQ(nullptr, data);
	uint16_t* idx;
	// Indices are stored as uint16_t, hence the stride of 2.
	p->getIndexDataPtr(&idx, &stride);
	EXPECT_NE(nullptr, idx);
	EXPECT_EQ(2, stride);
	EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, 0}), indicesOf(*p)) << "allocated zero-filled";
}

TEST(DIPrimitive, ComponentStrideFollowsAlignment)
{
	CallLog log;
	VertexFormat vf;
	vf.addPosition(VertexFormat::DF_F3);
	vf.addDiffuse(VertexFormat::DF_B3);
	// Each component is padded to 4 bytes, so the 3-byte colour has a stride of 4 and the second
	// vertex's colour starts at data[4].
	vf.setAlignEach(4);
	lang::Ptr<FakePrimitive> p = make(log, vf, 3, 0);
	uint8_t* data;
	int stride;
	p->getVertexDataPtr(VertexFormat::DT_DIFFUSE, &data, &stride);
	EXPECT_EQ(4, stride);

	const math::float4 colours[3] = {{255, 0, 1, 9}, {10, 20, 30, 40}, {1, 2, 3, 4}};
	// Only xyz go into bytes: 255 is stored as 0xFF, and the w values 9 and 40 are dropped.
	p->setVertexDiffuseColors(0, colours, 3);
	EXPECT_EQ(0xFF, data[0]);
	EXPECT_EQ(10, data[4]);
	math::float4 back[3];
	p->getVertexDiffuseColors(0, back, 3);
	EXPECT_EQ(math::float4(-1, 0, 1, 0), back[0]) << "int8 storage, no normalisation, w not stored";
	EXPECT_EQ(math::float4(1, 2, 3, 0), back[2]);
}

TEST(DIPrimitive, AbsentComponentsAreIgnoredAndReadAsZero)
{
	CallLog log;
	lang::Ptr<FakePrimitive> p = make(log, positionsOnly(), 2, 0);
	const math::float4 n[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
	// The format has no normals, so the write does nothing and the read fills zeros; positions
	// keep xyz and read w back as 0.
	p->setVertexNormals(0, n, 2);
	math::float4 out[2] = {{9, 9, 9, 9}, {9, 9, 9, 9}};
	p->getVertexNormals(0, out, 2);
	EXPECT_EQ(math::float4(0, 0, 0, 0), out[0]);
	EXPECT_EQ(math::float4(0, 0, 0, 0), out[1]);

	const math::float4 pos[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
	p->setVertexPositions(0, pos, 2);
	p->getVertexPositions(0, out, 2);
	EXPECT_EQ(math::float4(5, 6, 7, 0), out[1]);
}

TEST(DIPrimitive, ElementRangesAreClippedToTheAllocation)
{
	CallLog log;
	lang::Ptr<FakePrimitive> p = make(log, positionsOnly(), 2, 3);
	const math::float4 pos[4] = {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}, {4, 4, 4, 0}};
	// Starting at vertex 1 with 4 values on a 2-vertex buffer writes only the first value, at
	// index 1.
	p->setVertexPositions(1, pos, 4); // only the first fits
	math::float4 out[3];
	p->getVertexPositions(0, out, 3);
	EXPECT_EQ(math::float4(0, 0, 0, 0), out[0]);
	EXPECT_EQ(math::float4(1, 1, 1, 0), out[1]);
	EXPECT_EQ(math::float4(0, 0, 0, 0), out[2]) << "beyond the vertices reads zeros";
	const int many[5] = {1, 2, 3, 4, 5};
	// Start -2 drops the first two values, and the remaining 3, 4, 5 land at positions 0 to 2 of
	// the 3 indices.
	p->setIndices(-2, many, 5);
	EXPECT_EQ((std::vector<int>{3, 4, 5}), indicesOf(*p));
}

TEST(DIPrimitive, IndexData)
{
	CallLog log;
	lang::Ptr<FakePrimitive> p = make(log, positionsOnly(), 3, 3);
	const int32_t big[1] = {70000};
	// 70000 keeps only its low 16 bits and is stored as 70000 - 65536 = 4464.
	p->setIndexData(0, big, 4, 1);
	const uint16_t shorts[1] = {65535};
	p->setIndexData(1, shorts, 2, 1);
	const uint8_t bytes[1] = {200};
	p->setIndexData(2, bytes, 1, 1);
	EXPECT_EQ((std::vector<int>{4464, 65535, 200}), indicesOf(*p));

	const uint8_t three[3] = {1, 1, 1};
	// An element size of 3 matches none of 1, 2 or 4, so index 0 keeps 4464.
	p->setIndexData(0, three, 3, 1);
	EXPECT_EQ(4464, indicesOf(*p)[0]) << "other index sizes write nothing";

	// Range ends are kept in 16 bits: 65536 reads back 0 and 65537 reads back 1.
	p->setIndexRangeEnd(65536);
	EXPECT_EQ(0, p->indexRangeEnd());
	p->setIndexRangeBegin(65537);
	EXPECT_EQ(1, p->indexRangeBegin());
}

TEST(DIPrimitive, TooManyIndicesAreRefused)
{
	CallLog log;
	// 65535 indices is the most a 16-bit buffer allows; one more, or a negative vertex count,
	// throws.
	EXPECT_NO_THROW(make(log, positionsOnly(), 3, 65535));
	EXPECT_THROW(make(log, positionsOnly(), 3, 65536), GraphicsException);
	EXPECT_THROW(make(log, positionsOnly(), -1, 0), GraphicsException);
}

TEST(DIPrimitive, TextureCoordinateScaleBiasIdentity)
{
	CallLog log;
	lang::Ptr<FakePrimitive> p = make(log, positionsOnly(), 1, 0);
	const struct
	{
		math::float4 v;
		bool identity;
	} cases[] = {
		{{1, -0.0f, 0, -0.0f}, true},
		{{1, 0, 0, 1}, false},
		{{2, 0, 0, 0}, false},
		{{1, 0, 0, 0}, true},
	};
	for (const auto& c : cases)
	{
		p->setVertexTextureCoordinateScaleBias(c.v);
		EXPECT_EQ(c.identity, p->vertexTextureCoordinateScaleBiasIsIdentity()) << c.v.x << " " << c.v.w;
		EXPECT_EQ(c.v, p->vertexTextureCoordinateScaleBias());
	}
}

TEST(DIPrimitive, PackBonesMakesADensePalette)
{
	CallLog log;
	VertexFormat vf = positionsOnly();
	vf.setDataFormat(VertexFormat::DT_BONEWEIGHTS, VertexFormat::DF_F4);
	vf.setDataFormat(VertexFormat::DT_BONEINDICES, VertexFormat::DF_B4);
	lang::Ptr<FakePrimitive> p = make(log, vf, 4, 0);
	const math::float4 weights[4] = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0, 0, 0, 0}, {0.5f, 0, 0, 0}};
	const math::float4 bones[4] = {{7, 9, 0, 0}, {3, 7, 0, 0}, {9, 0, 0, 0}, {-1, 0, 0, 0}};
	p->setVertexBoneWeights(0, weights, 4);
	p->setVertexBoneIndices(0, bones, 4);

	// Only bones with nonzero weight and numbers in 0-254 enter the palette: 7 and 3 (vertex 2's 9
	// has weight 0 and vertex 3's -1 is out of range), sorted to {3, 7}. Each index is then
	// replaced by its palette slot, and unused slots become 0.
	p->packBones();
	ASSERT_EQ(2, p->usedBones());
	EXPECT_EQ(3, p->usedBoneArray()[0]);
	EXPECT_EQ(7, p->usedBoneArray()[1]);

	math::float4 out[4];
	p->getVertexBoneIndices(0, out, 4);
	EXPECT_EQ(math::float4(1, 0, 0, 0), out[0]) << "7 -> 1, 9 (weight 0) -> 0";
	EXPECT_EQ(math::float4(0, 1, 0, 0), out[1]);
	EXPECT_EQ(math::float4(0, 0, 0, 0), out[2]);
	EXPECT_EQ(math::float4(0, 0, 0, 0), out[3]) << "a bone number outside 0-254 is ignored";

	const uint8_t used[3] = {1, 2, 3};
	p->setUsedBones(used, 3);
	EXPECT_EQ(3, p->usedBones());
	// A count of 0 clears the palette to a null array.
	p->setUsedBones(used, 0);
	EXPECT_EQ(0, p->usedBones());
	EXPECT_EQ(nullptr, p->usedBoneArray());
}

TEST(DIPrimitive, CenterOfTheBox)
{
	CallLog log;
	lang::Ptr<FakePrimitive> none = make(log, positionsOnly(), 0, 0);
	// With no vertices the centre is the origin. Otherwise it is the middle of the bounding box,
	// not the average: x -2..6 gives 2, y -3..1 gives -1, z 4..10 gives 7.
	EXPECT_EQ(math::float3(0, 0, 0), none->center());
	lang::Ptr<FakePrimitive> p = make(log, positionsOnly(), 3, 0);
	const math::float4 pos[3] = {{-2, 0, 4, 0}, {6, 1, 4, 0}, {0, -3, 10, 0}};
	p->setVertexPositions(0, pos, 3);
	EXPECT_EQ(math::float3(2, -1, 7), p->center());
}

namespace
{

/** Two triangles: A (indices 0-2) at distance 2 from the origin, B (3-5) at distance 3. */
lang::Ptr<FakePrimitive> twoTriangles(CallLog& log)
{
	lang::Ptr<FakePrimitive> p = make(log, positionsOnly(), 6, 6);
	const math::float4 pos[6] = {{2, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}, {0, 3, 0, 0}, {0, 3, 0, 0}, {0, 3, 0, 0}};
	p->setVertexPositions(0, pos, 6);
	const int idx[6] = {0, 1, 2, 3, 4, 5};
	p->setIndices(0, idx, 6);
	return p;
}

} // namespace

TEST(DIPrimitive, SortByDistanceFromTheEye)
{
	CallLog log;
	SortBuffer buffer;
	const math::float4x4 identity(1.0f);
	const math::float3 eye(0, 0, 0);

	lang::Ptr<FakePrimitive> p = twoTriangles(log);
	uint16_t order[2];
	float distances[2];
	// Distances are squared distances from the eye to each centroid: A at (2,0,0) gives 4 and B at
	// (0,3,0) gives 9.
	p->getTriangleDistances(eye, identity, nullptr, 0, order, distances, 2);
	EXPECT_FLOAT_EQ(4.0f, distances[0]);
	EXPECT_FLOAT_EQ(9.0f, distances[1]);

	p->sortBackToFront(eye, identity, nullptr, 0, buffer);
	EXPECT_EQ((std::vector<int>{3, 4, 5, 0, 1, 2}), indicesOf(*p)) << "the far triangle first";
	EXPECT_EQ(size_t(4 * 2 + 2 * (2 + 6) + 4), buffer.bytes.size());
	EXPECT_EQ('o', buffer.bytes[buffer.bytes.size() - 4]);

	// Nearest first puts A back in front, which restores the original order.
	p->sortFrontToBack(eye, identity, nullptr, 0, buffer);
	EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), indicesOf(*p));

	// the transform applies to the centroids
	math::float4x4 shift(1.0f);
	shift(0, 3) = -2.0f; // moves triangle A onto the eye
	shift(1, 3) = 10.0f;
	// The translation (-2, 10, 0) moves A's centroid to (0,10,0), giving 100, and B's to
	// (-2,13,0), giving 4 + 169.
	p->getTriangleDistances(eye, shift, nullptr, 0, order, distances, 2);
	EXPECT_FLOAT_EQ(100.0f, distances[0]);
	EXPECT_FLOAT_EQ(4.0f + 169.0f, distances[1]);
}

TEST(DIPrimitive, SortAboutTheCenter)
{
	CallLog log;
	SortBuffer buffer;
	// two more vertices outside the triangles widen the box: center (0, 3, 0), on triangle B
	lang::Ptr<FakePrimitive> p = make(log, positionsOnly(), 8, 6);
	const math::float4 pos[8] = {{2, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}, {0, 3, 0, 0}, {0, 3, 0, 0}, {0, 3, 0, 0},
		{-10, 0, 0, 0}, {10, 6, 0, 0}};
	p->setVertexPositions(0, pos, 8);
	const int idx[6] = {0, 1, 2, 3, 4, 5};
	p->setIndices(0, idx, 6);
	// The extra vertices set the box to x -10..10 and y 0..6, so its middle is (0,3,0).
	EXPECT_EQ(math::float3(0, 3, 0), p->center());
	// Inside-out puts first the triangle whose centroid is nearest the centre, B at distance 0;
	// outside-in reverses that order.
	p->sortInsideOut(buffer);
	EXPECT_EQ((std::vector<int>{3, 4, 5, 0, 1, 2}), indicesOf(*p));
	p->sortOutsideIn(buffer);
	EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), indicesOf(*p));
}

TEST(DIPrimitive, SortingTooFewIndicesChangesNothing)
{
	CallLog log;
	SortBuffer buffer;
	const math::float4x4 identity(1.0f);
	// Two or three indices make less than two whole triangles, so there is nothing to reorder.
	for (int n : {2, 3})
	{
		lang::Ptr<FakePrimitive> p = make(log, positionsOnly(), 3, n);
		const int idx[3] = {2, 0, 1};
		p->setIndices(0, idx, n);
		const std::vector<int> before = indicesOf(*p);
		p->sortBackToFront(math::float3(0, 0, 0), identity, nullptr, 0, buffer);
		EXPECT_EQ(before, indicesOf(*p)) << n;
	}
	lang::Ptr<FakePrimitive> plain = make(log, positionsOnly(), 3, 0);
	plain->sortBackToFront(math::float3(0, 0, 0), identity, nullptr, 0, buffer);
	// Sorting without indices does not create an index buffer.
	EXPECT_EQ(0, plain->indices());
}

TEST(DIPrimitive, SkinnedDistancesBlendTwoBones)
{
	CallLog log;
	VertexFormat vf = positionsOnly();
	vf.setDataFormat(VertexFormat::DT_BONEWEIGHTS, VertexFormat::DF_F4);
	vf.setDataFormat(VertexFormat::DT_BONEINDICES, VertexFormat::DF_F4);
	lang::Ptr<FakePrimitive> p = make(log, vf, 3, 3);
	const math::float4 pos[3] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
	const math::float4 w[3] = {{0.25f, 0, 0, 0}, {0.25f, 0, 0, 0}, {0.25f, 0, 0, 0}};
	const math::float4 b[3] = {{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}};
	p->setVertexPositions(0, pos, 3);
	p->setVertexBoneWeights(0, w, 3);
	p->setVertexBoneIndices(0, b, 3);
	const int idx[3] = {0, 1, 2};
	p->setIndices(0, idx, 3);

	// bone matrices carry their translation in elements 12-14
	math::float4x4 bones[2] = {math::float4x4(1.0f), math::float4x4(1.0f)};
	bones[0].data()[12] = 4.0f;
	bones[1].data()[12] = 8.0f;
	uint16_t order[1];
	float distances[1];
	math::float4x4 ignored(1.0f);
	ignored(0, 3) = 1000.0f;
	// Only the first weight is stored, yet bone 1 contributes 0.75, so the second bone takes the
	// remaining share of the weight: 0.25 * 4 + 0.75 * 8 = 7, squared 49. The 1000 shift in the
	// transform would change that if it were applied.
	p->getTriangleDistances(math::float3(0, 0, 0), ignored, bones, 2, order, distances, 1);
	const float x = 0.25f * 4.0f + 0.75f * 8.0f;
	EXPECT_NEAR(x * x, distances[0], 1e-3f) << "the transform is not applied to skinned triangles";

	// bone numbers beyond the given matrices leave positions unskinned
	p->getTriangleDistances(math::float3(0, 0, 0), ignored, bones, 1, order, distances, 1);
	const float y = 0.25f * 4.0f;
	EXPECT_NEAR(y * y, distances[0], 1e-3f);
}

TEST(DIPrimitive, NaNPositionsDoNotBreakTheSort)
{
	CallLog log;
	SortBuffer buffer;
	lang::Ptr<FakePrimitive> p = make(log, positionsOnly(), 30, 30);
	std::vector<math::float4> pos(30);
	std::vector<int> idx(30);
	for (int i = 0; i < 30; ++i)
	{
		const float nan = std::numeric_limits<float>::quiet_NaN();
		// Every fourth position is NaN, so some of the 10 triangles have NaN distances, and the
		// sort must still return each of the 30 indices exactly once.
		pos[size_t(i)] = (i % 4 == 0) ? math::float4(nan, 0, 0, 0) : math::float4(float(i), 0, 0, 0);
		idx[size_t(i)] = i;
	}
	p->setVertexPositions(0, pos.data(), 30);
	p->setIndices(0, idx.data(), 30);
	p->sortBackToFront(math::float3(0, 0, 0), math::float4x4(1.0f), nullptr, 0, buffer);
	std::vector<int> sorted = indicesOf(*p);
	std::sort(sorted.begin(), sorted.end());
	EXPECT_EQ(idx, sorted) << "a permutation of the triangles";
}
