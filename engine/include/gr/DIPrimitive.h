#ifndef GR_DIPRIMITIVE_H
#define GR_DIPRIMITIVE_H

#include <gr/Primitive.h>
#include <gr/SortBuffer.h>
#include <gr/VertexFormat.h>
#include <math/float3.h>
#include <math/float4.h>
#include <math/float4x4.h>
#include <cstdint>

namespace gr
{

/**
 * In-memory implementation of gr::Primitive: one block of client memory
 * holding a planar array per vertex component (stride = the component's
 * aligned size) and the 16-bit indices. Converts component data on the way
 * in and out, keeps ranges, bound, scale-bias vectors and used bones, and
 * reorders triangles for sorted drawing.
 *
 * At most 65,535 indices (more raise GraphicsException); indices address at
 * most 65,536 vertices. Element ranges outside the allocated counts are
 * clipped. The GPU back-end derives from it and supplies setShader, render,
 * type and shader.
 */
class DIPrimitive : public Primitive
{
public:
	/** A dependent of owner (see gr::ContextObject); none when null. */
	explicit DIPrimitive(Context* owner = nullptr);
	~DIPrimitive() override;

	void setVertexPositions(int first, const math::float4* values, int count) override;
	void setVertexPositionScaleBias(const math::float4& scaleBias) override;
	void setVertexTransformedPositions(int first, const math::float4* values, int count) override;
	void setVertexNormals(int first, const math::float4* values, int count) override;
	void setVertexDiffuseColors(int first, const math::float4* values, int count) override;
	void setVertexSpecularColors(int first, const math::float4* values, int count) override;
	void setVertexTangents(int first, const math::float4* values, int count) override;
	void setVertexBoneWeights(int first, const math::float4* values, int count) override;
	void setVertexBoneIndices(int first, const math::float4* values, int count) override;
	void setVertexTextureCoordinates(int first, int layer, const math::float4* values, int count) override;
	void setVertexTextureCoordinateScaleBias(const math::float4& scaleBias) override;
	void setVertexData(VertexFormat::DataType dt, int first, const void* data, VertexFormat::DataFormat format, int count) override;
	/** bytesPerIndex 4, 2 or 1; each value truncated to 16 bits; other sizes write nothing. */
	void setIndexData(int first, const void* data, int bytesPerIndex, int count) override;
	void setIndices(int first, const int* data, int count) override;
	/** Compacts the bones used (with a positive weight) into a dense palette; bone numbers outside 0-254 are ignored. */
	void packBones() override;
	void setUsedBones(const uint8_t* bones, int count) override;
	void getVertexDataPtr(VertexFormat::DataType dt, uint8_t** data, int* stride) override;
	void getIndexDataPtr(uint16_t** data, int* stride) override;
	void setVertexRangeBegin(int i) override;
	void setVertexRangeEnd(int i) override;
	void setIndexRangeBegin(int i) override;
	void setIndexRangeEnd(int i) override;
	void setBound(const math::float3& boundMin, const math::float3& boundMax, float radius) override;

	int vertexRangeBegin() const override { return m_vertexRangeBegin; }
	int vertexRangeEnd() const override { return m_vertexRangeEnd; }
	int indexRangeBegin() const override { return m_indexRangeBegin; }
	int indexRangeEnd() const override { return m_indexRangeEnd; }
	const uint8_t* usedBoneArray() const override { return m_usedBoneArray; }
	int usedBones() const override { return m_usedBones; }
	int vertices() const override { return m_vertices; }
	int indices() const override { return m_indices; }
	const VertexFormat& vertexFormat() const override { return m_vertexFormat; }

	void getVertexPositions(int first, math::float4* out, int count) override;
	void getVertexNormals(int first, math::float4* out, int count) override;
	void getVertexDiffuseColors(int first, math::float4* out, int count) override;
	void getVertexSpecularColors(int first, math::float4* out, int count) override;
	void getVertexTangents(int first, math::float4* out, int count) override;
	void getVertexBoneWeights(int first, math::float4* out, int count) override;
	void getVertexBoneIndices(int first, math::float4* out, int count) override;
	void getVertexTextureCoordinates(int first, int layer, math::float4* out, int count) override;
	/** Absent types read as (0, 0, 0, 0). */
	void getVertexData(VertexFormat::DataType dt, int first, math::float4* out, int count) const override;
	void getIndices(int first, int* out, int count) const override;

	bool vertexTextureCoordinateScaleBiasIsIdentity() const override { return m_vertexTextureCoordinateScaleBiasIsIdentity; }
	const math::float4& vertexTextureCoordinateScaleBias() const override { return m_vertexTextureCoordinateScaleBias; }
	const math::float4& vertexPositionScaleBias() const override { return m_vertexPositionScaleBias; }
	const math::float3& boundMin() const override { return m_boundMin; }
	const math::float3& boundMax() const override { return m_boundMax; }
	float boundRadius() const override { return m_boundRadius; }

	/** Allocates the zero-filled block for the format and counts. */
	virtual void allocate(const VertexFormat& format, int vertices, int indices);

	/** Frees the block. */
	virtual void deallocate();

	/**
	 * Resets bones, format, counts and ranges, then stores the new format and
	 * counts and allocates. @exception GraphicsException for more than 65,535
	 * indices or negative counts.
	 */
	void setFormat(const VertexFormat& format, int vertices, int indices);

	void sortBackToFront(const math::float3& eye, const math::float4x4& tm, const math::float4x4* bones, int boneCount, SortBuffer& buffer);
	void sortFrontToBack(const math::float3& eye, const math::float4x4& tm, const math::float4x4* bones, int boneCount, SortBuffer& buffer);
	void sortInsideOut(SortBuffer& buffer);
	void sortOutsideIn(SortBuffer& buffer);

	/**
	 * Squared 4-D distance of each triangle's centroid (transformed by tm,
	 * or skinned by bones when the format has bone weights) from (point, 1).
	 */
	void getTriangleDistances(const math::float3& point, const math::float4x4& tm, const math::float4x4* bones, int boneCount,
		uint16_t* order, float* distances, int triangles) const;

	/** Midpoint of the box around all vertex positions; (0, 0, 0) without vertices. */
	math::float3 center() const;

	/** Rewrites the triangles in the given order, through scratch (3 indices a triangle). */
	void reorderTriangles(const uint16_t* order, uint16_t* scratch);

private:
	enum
	{
		PTR_COUNT = VertexFormat::DT_SIZE + 1
	};

	math::float4 m_vertexPositionScaleBias;
	math::float4 m_vertexTextureCoordinateScaleBias;
	math::float3 m_boundMin;
	math::float3 m_boundMax;
	float m_boundRadius;
	uint8_t* m_data;
	uint8_t* m_usedBoneArray;
	int m_vertices;
	int m_indices;
	int m_vertexRangeBegin;
	int m_vertexRangeEnd;
	int m_indexRangeBegin;
	int m_indexRangeEnd;
	VertexFormat m_vertexFormat;
	uint8_t m_usedBones;
	bool m_vertexTextureCoordinateScaleBiasIsIdentity;

	uint8_t* componentArray(int dt) const;
	uint16_t* indexArray() const;
	bool clip(int& first, int& count, int limit, int* skipped) const;
	void sortTriangles(const math::float3& point, const math::float4x4& tm, const math::float4x4* bones, int boneCount,
		SortBuffer& buffer, bool greaterFirst);

	DIPrimitive(const DIPrimitive&) = delete;
	DIPrimitive& operator=(const DIPrimitive&) = delete;
};

} // gr

#endif // GR_DIPRIMITIVE_H
