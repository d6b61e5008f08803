#ifndef GR_VERTEXFORMAT_H
#define GR_VERTEXFORMAT_H

#include <math/float4.h>
#include <cstdint>

namespace gr
{

/**
 * Which components a vertex carries and how each is stored, and the
 * conversions of component values between their stored forms and float4.
 *
 * The format word holds one 4-bit DataFormat per DataType, two per byte
 * (type t in byte t/2, low nibble for even t), then the vertex alignment
 * and the per-component alignment. Conversions never normalise: integers
 * stay integers, floats written to integer components are truncated.
 */
class VertexFormat
{
public:
	enum DataType : int
	{
		DT_POSITION = 0,
		DT_POSITIONT,
		DT_BONEWEIGHTS,
		DT_BONEINDICES,
		DT_NORMAL,
		DT_DIFFUSE,
		DT_SPECULAR,
		DT_TEX0,
		DT_TEX1,
		DT_TEX2,
		DT_TEX3,
		DT_TANGENT,
		DT_SIZE
	};

	enum DataFormat : int
	{
		DF_NONE = 0,
		DF_F1,
		DF_S1,
		DF_B1,
		DF_F2,
		DF_S2,
		DF_B2,
		DF_F3,
		DF_S3,
		DF_B3,
		DF_F4,
		DF_S4,
		DF_B4,
		/** One uint16: x bits 0-4, y bits 5-9, z bits 10-14, w bit 15. */
		DF_P5551,
		DF_H2,
		DF_H3,
		/** Too wide for a format word: only a source or destination form of conversions. */
		DF_H4,
		DF_SIZE
	};

	/** Every component absent, both alignments 1. */
	VertexFormat();

	/**
	 * Sets the position component.
	 * @exception GraphicsException when f does not fit a format word (DF_H4 and beyond).
	 */
	VertexFormat& addPosition(DataFormat f = DF_F3);

	/** Sets the diffuse colour component. @exception GraphicsException as addPosition. */
	VertexFormat& addDiffuse(DataFormat f = DF_B4);

	/**
	 * Gives f to the first absent texture layer (DT_TEX0 to DT_TEX3); with all
	 * four present nothing changes. @exception GraphicsException as addPosition.
	 */
	VertexFormat& addTextureCoordinate(DataFormat f = DF_F2);

	/** Sets the component of type dt. @exception GraphicsException as addPosition, or for a bad type. */
	VertexFormat& setDataFormat(DataType dt, DataFormat f);

	DataFormat getDataFormat(DataType dt) const;

	void setAlignEach(int align);
	int alignEach() const { return m_alignEach; }
	int vertexAlign() const { return m_vertexAlign; }

	/** Bytes of one vertex: the aligned sizes of the present components, rounded up to the vertex alignment. */
	int vertexSize() const;

	/** True when all twelve component fields are equal; the alignments take no part. */
	bool operator==(const VertexFormat& o) const;
	bool operator!=(const VertexFormat& o) const { return !(*this == o); }

	/** "DT_POSITION" ... "DT_TANGENT"; "" for values out of range. */
	static const char* toString(DataType dt);

	/** Bytes of one element; 0 outside 0-16. */
	static int getDataSize(DataFormat df);

	/** Components of one element; 0 outside 0-16. */
	static int getDataDim(DataFormat df);

	/** Bytes rounded up to a multiple of align (a power of two); 0 outside the table. */
	static int getDataSizeAligned(DataFormat df, int align);

	/** Reads one element; components beyond the format's dimensions become 0. A bad format leaves out untouched. */
	static void getData(DataFormat df, const void* src, math::float4* out);

	/** Writes one element (only the format's dimensions). A bad format writes nothing. */
	static void setData(DataFormat df, void* dst, const math::float4& value);

	/** Converts count elements, each side stepping by its own stride in bytes. */
	static void copyData(void* dst, int dstStride, DataFormat dstFormat,
		const void* src, int srcStride, DataFormat srcFormat, int count);

	/** binary16 to binary32, exact. */
	static float halfToFloat(uint16_t h);

	/** binary32 to binary16, rounding halves away from zero; results below the smallest subnormal are +0. */
	static uint16_t floatToHalf(float f);

private:
	uint8_t m_formats[6];
	uint8_t m_vertexAlign;
	uint8_t m_alignEach;
};

} // gr

#endif // GR_VERTEXFORMAT_H
