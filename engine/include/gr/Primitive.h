/*
 * An abstract mesh that a gr::Context creates as a CLASS_PRIMITIVE dependent. It holds vertex
 * components laid out by a VertexFormat and optional 16-bit indices. Callers fill it through the
 * per-component setters or the raw setVertexData and setIndexData, or write directly through the
 * pointers from getVertexDataPtr and getIndexDataPtr. They narrow what is drawn with the range
 * setters, set a shader and call render. The getters convert the stored components back to float4
 * values.
 */
#ifndef GR_PRIMITIVE_H
#define GR_PRIMITIVE_H

#include <gr/ContextObject.h>
#include <gr/VertexFormat.h>
#include <math/float3.h>
#include <math/float4.h>
#include <cstdint>

namespace gr
{

class Shader;

/**
 * A mesh: vertex components laid out by a gr::VertexFormat, optional
 * 16-bit indices, draw ranges, a bound and a shader. gr::DIPrimitive is the
 * in-memory implementation the back-ends derive from.
 */
class Primitive : public ContextObject
{
public:
	// The topology given to Context::createPrimitive and getDynamicPrimitive; type() answers it
	// for the mesh.
	enum PrimType
	{
		PRIM_POINTS = 0,
		PRIM_LINES,
		PRIM_LINESTRIP,
		PRIM_TRIANGLES,
		PRIM_TRIANGLESTRIP,
		PRIM_TRIANGLEFAN,
	};

	/** A dependent of owner (see gr::ContextObject); none when null. */
	explicit Primitive(Context* owner = nullptr) :
		ContextObject(CLASS_PRIMITIVE, owner)
	{}
	~Primitive() override;

	virtual void setShader(Shader* shader) = 0;
	/** Empty in the base. */
	virtual void setPerspectiveCorrection(int mode);
	/** Empty in the base. */
	virtual void setOpacity(int opacity);

	virtual void setVertexPositions(int first, const math::float4* values, int count) = 0;
	virtual void setVertexPositionScaleBias(const math::float4& scaleBias) = 0;
	virtual void setVertexTransformedPositions(int first, const math::float4* values, int count) = 0;
	virtual void setVertexNormals(int first, const math::float4* values, int count) = 0;
	virtual void setVertexDiffuseColors(int first, const math::float4* values, int count) = 0;
	virtual void setVertexSpecularColors(int first, const math::float4* values, int count) = 0;
	virtual void setVertexTangents(int first, const math::float4* values, int count) = 0;
	virtual void setVertexBoneWeights(int first, const math::float4* values, int count) = 0;
	virtual void setVertexBoneIndices(int first, const math::float4* values, int count) = 0;
	virtual void setVertexTextureCoordinates(int first, int layer, const math::float4* values, int count) = 0;
	virtual void setVertexTextureCoordinateScaleBias(const math::float4& scaleBias) = 0;
	virtual void setVertexData(VertexFormat::DataType dt, int first, const void* data, VertexFormat::DataFormat format, int count) = 0;
	// bytesPerIndex is the size of each source index; DIPrimitive accepts 4, 2 or 1 and narrows
	// each index to 16 bits.
	virtual void setIndexData(int first, const void* data, int bytesPerIndex, int count) = 0;
	virtual void setIndices(int first, const int* data, int count) = 0;
	// In DIPrimitive this builds the dense palette that usedBoneArray and usedBones then report;
	// setUsedBones stores such a palette directly instead.
	virtual void packBones() = 0;
	virtual void setUsedBones(const uint8_t* bones, int count) = 0;
	virtual void render() = 0;
	/** Empty in the base. */
	virtual void setWireframeColor(int colour);
	// Gives the raw array of one component and its byte stride, for filling without per-call
	// conversion; in DIPrimitive each component is its own planar array.
	virtual void getVertexDataPtr(VertexFormat::DataType dt, uint8_t** data, int* stride) = 0;
	virtual void getIndexDataPtr(uint16_t** data, int* stride) = 0;
	// The range setters choose the part of the vertices and indices that is drawn; DIPrimitive
	// clips element ranges to the allocated counts.
	virtual void setVertexRangeBegin(int i) = 0;
	virtual void setVertexRangeEnd(int i) = 0;
	virtual void setIndexRangeBegin(int i) = 0;
	virtual void setIndexRangeEnd(int i) = 0;
	virtual void setBound(const math::float3& boundMin, const math::float3& boundMax, float radius) = 0;

	// These answer the values last given to the range setters.
	virtual int vertexRangeBegin() const = 0;
	virtual int vertexRangeEnd() const = 0;
	virtual int indexRangeBegin() const = 0;
	virtual int indexRangeEnd() const = 0;
	// usedBones gives the number of valid entries in this array.
	virtual const uint8_t* usedBoneArray() const = 0;
	virtual PrimType type() const = 0;
	virtual int usedBones() const = 0;
	virtual Shader* shader() const = 0;
	virtual int vertices() const = 0;
	virtual int indices() const = 0;
	virtual const VertexFormat& vertexFormat() const = 0;

	virtual void getVertexPositions(int first, math::float4* out, int count) = 0;
	virtual void getVertexNormals(int first, math::float4* out, int count) = 0;
	virtual void getVertexDiffuseColors(int first, math::float4* out, int count) = 0;
	virtual void getVertexSpecularColors(int first, math::float4* out, int count) = 0;
	virtual void getVertexTangents(int first, math::float4* out, int count) = 0;
	virtual void getVertexBoneWeights(int first, math::float4* out, int count) = 0;
	virtual void getVertexBoneIndices(int first, math::float4* out, int count) = 0;
	virtual void getVertexTextureCoordinates(int first, int layer, math::float4* out, int count) = 0;
	// Reads any component by data type as float4 values; in DIPrimitive a type the format lacks
	// reads as zeros.
	virtual void getVertexData(VertexFormat::DataType dt, int first, math::float4* out, int count) const = 0;
	// Indices come back widened to int, the reverse of setIndices.
	virtual void getIndices(int first, int* out, int count) const = 0;

	virtual bool vertexTextureCoordinateScaleBiasIsIdentity() const = 0;
	virtual const math::float4& vertexTextureCoordinateScaleBias() const = 0;
	virtual const math::float4& vertexPositionScaleBias() const = 0;
	virtual const math::float3& boundMin() const = 0;
	virtual const math::float3& boundMax() const = 0;
	virtual float boundRadius() const = 0;
};

} // gr

#endif // GR_PRIMITIVE_H
