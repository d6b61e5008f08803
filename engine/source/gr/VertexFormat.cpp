/*
 * Describes a vertex layout as one data format per vertex data type, packed two to a byte. It also
 * converts single elements between those formats and float4. Builders such as addPosition and
 * addTextureCoordinate all go through setDataFormat, and vertexSize adds up the aligned element
 * sizes. getData, setData and copyData move element bytes with memcpy in host byte order, so
 * element pointers need no particular alignment.
 */
#include <gr/VertexFormat.h>
#include <gr/GraphicsException.h>
#include <cmath>
#include <cstring>

namespace gr
{

namespace detail
{
float halfToFloat(uint16_t h);
uint16_t floatToHalf(float f);
}

namespace
{

struct DataInfo
{
	int dim;
	int bytes;
};

// Gives the component count and byte size for each format, indexed by format value; DF_S3, for
// example, is three 2-byte shorts, 6 bytes.
const DataInfo DATA_INFO[VertexFormat::DF_SIZE] =
	{
		{0, 0}, // DF_NONE
		{1, 4}, // DF_F1
		{1, 2}, // DF_S1
		{1, 1}, // DF_B1
		{2, 8}, // DF_F2
		{2, 4}, // DF_S2
		{2, 2}, // DF_B2
		{3, 12}, // DF_F3
		{3, 6}, // DF_S3
		{3, 3}, // DF_B3
		{4, 16}, // DF_F4
		{4, 8}, // DF_S4
		{4, 4}, // DF_B4
		{4, 2}, // DF_P5551
		{2, 4}, // DF_H2
		{3, 6}, // DF_H3
		{4, 8}, // DF_H4
};

const char* const TYPE_NAMES[VertexFormat::DT_SIZE] =
	{
		"DT_POSITION",
		"DT_POSITIONT",
		"DT_BONEWEIGHTS",
		"DT_BONEINDICES",
		"DT_NORMAL",
		"DT_DIFFUSE",
		"DT_SPECULAR",
		"DT_TEX0",
		"DT_TEX1",
		"DT_TEX2",
		"DT_TEX3",
		"DT_TANGENT",
};

inline bool validFormat(int df)
{
	return df >= 0 && df < VertexFormat::DF_SIZE;
}

/** Float to 32-bit integer by truncation toward zero, saturating at the limits; NaN gives 0. */
inline int32_t toInt(float f)
{
	if (f != f)
		return 0;
	if (f >= 2147483648.0f)
		return INT32_MAX;
	if (f <= -2147483648.0f)
		return INT32_MIN;
	// Conversion truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
	return int32_t(f);
}

enum ElementKind
{
	KIND_NONE,
	KIND_FLOAT,
	KIND_SHORT,
	KIND_BYTE,
	KIND_P5551,
	KIND_HALF
};

ElementKind kindOf(int df)
{
	switch (df)
	{
	case VertexFormat::DF_F1:
	case VertexFormat::DF_F2:
	case VertexFormat::DF_F3:
	case VertexFormat::DF_F4:
		return KIND_FLOAT;
	case VertexFormat::DF_S1:
	case VertexFormat::DF_S2:
	case VertexFormat::DF_S3:
	case VertexFormat::DF_S4:
		return KIND_SHORT;
	case VertexFormat::DF_B1:
	case VertexFormat::DF_B2:
	case VertexFormat::DF_B3:
	case VertexFormat::DF_B4:
		return KIND_BYTE;
	case VertexFormat::DF_P5551:
		return KIND_P5551;
	case VertexFormat::DF_H2:
	case VertexFormat::DF_H3:
	case VertexFormat::DF_H4:
		return KIND_HALF;
	default:
		return KIND_NONE;
	}
}

void checkLayoutFormat(int df)
{
	// Each layout slot is a 4-bit nibble, so only format values 0-15 can be stored.
	if (df < 0 || df > 15)
		throw GraphicsException(lang::Format("Vertex data format {0} does not fit a vertex layout", df));
}

} // namespace

VertexFormat::VertexFormat() :
	m_vertexAlign(1),
	m_alignEach(1)
{
	std::memset(m_formats, 0, sizeof(m_formats));
}

VertexFormat& VertexFormat::setDataFormat(DataType dt, DataFormat f)
{
	if (dt < 0 || dt >= DT_SIZE)
		throw GraphicsException(lang::Format("Invalid vertex data type {0}", int(dt)));
	checkLayoutFormat(f);
	// Data types share bytes in pairs: type dt lives in byte dt/2, with odd types in the high
	// nibble.
	uint8_t& b = m_formats[dt >> 1];
	if (dt & 1)
		b = uint8_t((b & 0x0F) | (unsigned(f) << 4));
	else
		b = uint8_t((b & 0xF0) | unsigned(f));
	return *this;
}

VertexFormat::DataFormat VertexFormat::getDataFormat(DataType dt) const
{
	if (dt < 0 || dt >= DT_SIZE)
		return DF_NONE;
	const uint8_t b = m_formats[dt >> 1];
	return DataFormat((dt & 1) ? (b >> 4) : (b & 0x0F));
}

VertexFormat& VertexFormat::addPosition(DataFormat f)
{
	return setDataFormat(DT_POSITION, f);
}

VertexFormat& VertexFormat::addDiffuse(DataFormat f)
{
	return setDataFormat(DT_DIFFUSE, f);
}

VertexFormat& VertexFormat::addTextureCoordinate(DataFormat f)
{
	// The format is checked first, so a bad format throws even when no slot is free.
	checkLayoutFormat(f);
	// Takes the first free slot from DT_TEX0 to DT_TEX3; when all four are in use, the layout is
	// returned unchanged and no error is raised.
	for (int dt = DT_TEX0; dt <= DT_TEX3; ++dt)
	{
		if (getDataFormat(DataType(dt)) == DF_NONE)
			return setDataFormat(DataType(dt), f);
	}
	return *this;
}

void VertexFormat::setAlignEach(int align)
{
	// The value is stored in a byte, so anything above 255 keeps only its low 8 bits.
	m_alignEach = uint8_t(align);
}

int VertexFormat::vertexSize() const
{
	int size = 0;
	for (int dt = 0; dt < DT_SIZE; ++dt)
	{
		const DataFormat df = getDataFormat(DataType(dt));
		if (df != DF_NONE)
			size += getDataSizeAligned(df, m_alignEach);
	}
	// Each element is aligned first, then the total is rounded up to the vertex alignment; F3 + B4
	// + F2 with alignment 1 gives 24.
	const int va = m_vertexAlign < 1 ? 1 : m_vertexAlign;
	return (size + va - 1) / va * va;
}

bool VertexFormat::operator==(const VertexFormat& o) const
{
	// Equality compares only the packed formats, not the alignment settings.
	return std::memcmp(m_formats, o.m_formats, sizeof(m_formats)) == 0;
}

const char* VertexFormat::toString(DataType dt)
{
	if (dt < 0 || dt >= DT_SIZE)
		return "";
	return TYPE_NAMES[dt];
}

int VertexFormat::getDataSize(DataFormat df)
{
	return validFormat(df) ? DATA_INFO[df].bytes : 0;
}

int VertexFormat::getDataDim(DataFormat df)
{
	return validFormat(df) ? DATA_INFO[df].dim : 0;
}

int VertexFormat::getDataSizeAligned(DataFormat df, int align)
{
	if (!validFormat(df))
		return 0;
	if (align < 1)
		align = 1;
	const int bytes = DATA_INFO[df].bytes;
	// Rounds up with a mask, which matches rounding to a multiple when the alignment is a power of
	// two: 6 bytes at alignment 4 give 8.
	return (bytes + align - 1) & ~(align - 1);
}

float VertexFormat::halfToFloat(uint16_t h)
{
	return detail::halfToFloat(h);
}

uint16_t VertexFormat::floatToHalf(float f)
{
	return detail::floatToHalf(f);
}

void VertexFormat::getData(DataFormat df, const void* srcPtr, math::float4* out)
{
	// Formats outside DF_F1..DF_H4 leave out untouched.
	if (df < DF_F1 || df > DF_H4)
		return;
	const uint8_t* src = static_cast<const uint8_t*>(srcPtr);
	const int dim = DATA_INFO[df].dim;
	float v[4] = {0, 0, 0, 0};

	switch (kindOf(df))
	{
	case KIND_FLOAT:
		std::memcpy(v, src, size_t(dim) * 4);
		break;
	case KIND_SHORT:
		for (int i = 0; i < dim; ++i)
		{
			int16_t s;
			std::memcpy(&s, src + 2 * i, 2);
			v[i] = float(s);
		}
		break;
	case KIND_BYTE:
		for (int i = 0; i < dim; ++i)
			v[i] = float(int8_t(src[i]));
		break;
	case KIND_P5551:
	{
		uint16_t p;
		std::memcpy(&p, src, 2);
		// The 5551 fields come out as raw integers, 0-31 and 0-1, without normalizing.
		v[0] = float(p & 31);
		v[1] = float((p >> 5) & 31);
		v[2] = float((p >> 10) & 31);
		v[3] = float((p >> 15) & 1);
		break;
	}
	case KIND_HALF:
		for (int i = 0; i < dim; ++i)
		{
			uint16_t h;
			std::memcpy(&h, src + 2 * i, 2);
			v[i] = halfToFloat(h);
		}
		break;
	default:
		return;
	}
	out->x = v[0];
	out->y = v[1];
	out->z = v[2];
	out->w = v[3];
}

void VertexFormat::setData(DataFormat df, void* dstPtr, const math::float4& value)
{
	if (df < DF_F1 || df > DF_H4)
		return;
	uint8_t* dst = static_cast<uint8_t*>(dstPtr);
	const int dim = DATA_INFO[df].dim;
	const float v[4] = {value.x, value.y, value.z, value.w};

	switch (kindOf(df))
	{
	case KIND_FLOAT:
		std::memcpy(dst, v, size_t(dim) * 4);
		break;
	case KIND_SHORT:
		for (int i = 0; i < dim; ++i)
		{
			// Values saturate to 32 bits and then keep their low 16 bits, so 70000 stores 4464 and
			// -1 stores 0xFFFF.
			const uint16_t s = uint16_t(uint32_t(toInt(v[i])) & 0xFFFF);
			std::memcpy(dst + 2 * i, &s, 2);
		}
		break;
	case KIND_BYTE:
		for (int i = 0; i < dim; ++i)
			dst[i] = uint8_t(uint32_t(toInt(v[i])) & 0xFF);
		break;
	case KIND_P5551:
	{
		uint16_t p = uint16_t((uint32_t(toInt(v[0])) & 31) | (uint32_t(toInt(v[1])) & 31) << 5 | (uint32_t(toInt(v[2])) & 31) << 10);
		// Any w that truncates to a non-zero value sets the top bit.
		if (toInt(v[3]) != 0)
			p |= 0x8000;
		std::memcpy(dst, &p, 2);
		break;
	}
	case KIND_HALF:
		for (int i = 0; i < dim; ++i)
		{
			const uint16_t h = floatToHalf(v[i]);
			std::memcpy(dst + 2 * i, &h, 2);
		}
		break;
	default:
		break;
	}
}

void VertexFormat::copyData(void* dstPtr, int dstStride, DataFormat dstFormat,
	const void* srcPtr, int srcStride, DataFormat srcFormat, int count)
{
	if (count < 1)
		return;
	uint8_t* dst = static_cast<uint8_t*>(dstPtr);
	const uint8_t* src = static_cast<const uint8_t*>(srcPtr);

	// When the formats match, raw bytes are copied with memmove, which allows overlap, and a
	// contiguous run is moved in a single call.
	if (dstFormat == srcFormat)
	{
		const int size = getDataSize(dstFormat);
		if (size <= 0)
			return;
		if (dstStride == size && srcStride == size)
		{
			std::memmove(dst, src, size_t(size) * size_t(count));
			return;
		}
		for (int i = 0; i < count; ++i)
			std::memmove(dst + std::ptrdiff_t(i) * dstStride, src + std::ptrdiff_t(i) * srcStride, size_t(size));
		return;
	}

	// When the formats differ, each element is converted through float4. A source format getData
	// ignores leaves zeros, and a destination format setData ignores writes nothing.
	for (int i = 0; i < count; ++i)
	{
		math::float4 v(0, 0, 0, 0);
		getData(srcFormat, src + std::ptrdiff_t(i) * srcStride, &v);
		setData(dstFormat, dst + std::ptrdiff_t(i) * dstStride, v);
	}
}

} // gr
