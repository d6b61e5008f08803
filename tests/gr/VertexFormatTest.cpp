/*
 * Tests VertexFormat's per-type data formats, sizes, alignment and equality, together with its
 * static conversions getData, setData and copyData and its half-float conversions. On x86 builds
 * whose CPU reports F16C, the software half conversions are also compared bit for bit with the
 * hardware instructions.
 */
#include <gr/GraphicsException.h>
#include <gr/VertexFormat.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Defined only for x86 builds; it gates the hardware comparison test.
#define HAVE_F16C_CHECK 1

static bool cpuHasF16C()
{
	unsigned a, b, c, d;
	// CPUID leaf 1 reports F16C in bit 29 of ECX. __get_cpuid returns 0 when the leaf is
	// unavailable, and the check then gives false.
	return __get_cpuid(1, &a, &b, &c, &d) && (c & (1u << 29)) != 0;
}
#endif

using gr::VertexFormat;

TEST(VertexFormat, DefaultIsEmpty)
{
	const VertexFormat vf;
	EXPECT_EQ(0, vf.vertexSize());
	for (int dt = 0; dt < VertexFormat::DT_SIZE; ++dt)
		EXPECT_EQ(VertexFormat::DF_NONE, vf.getDataFormat(VertexFormat::DataType(dt)));
	// A default format has no elements, so its size is 0, and each element is aligned to 1 byte.
	EXPECT_EQ(1, vf.alignEach());
}

// Half formats take 2 bytes per component, and P5551 packs four components into 2 bytes.
// Out-of-range formats such as 17 or -1 report 0 for both dimension and size.
TEST(VertexFormat, SizeTable)
{
	const struct
	{
		VertexFormat::DataFormat df;
		int dim;
		int bytes;
	} cases[] = {
		{VertexFormat::DF_NONE, 0, 0},
		{VertexFormat::DF_F1, 1, 4},
		{VertexFormat::DF_S1, 1, 2},
		{VertexFormat::DF_B1, 1, 1},
		{VertexFormat::DF_F2, 2, 8},
		{VertexFormat::DF_S2, 2, 4},
		{VertexFormat::DF_B2, 2, 2},
		{VertexFormat::DF_F3, 3, 12},
		{VertexFormat::DF_S3, 3, 6},
		{VertexFormat::DF_B3, 3, 3},
		{VertexFormat::DF_F4, 4, 16},
		{VertexFormat::DF_S4, 4, 8},
		{VertexFormat::DF_B4, 4, 4},
		{VertexFormat::DF_P5551, 4, 2},
		{VertexFormat::DF_H2, 2, 4},
		{VertexFormat::DF_H3, 3, 6},
		{VertexFormat::DF_H4, 4, 8},
		{VertexFormat::DataFormat(17), 0, 0},
		{VertexFormat::DataFormat(-1), 0, 0},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.dim, VertexFormat::getDataDim(c.df)) << int(c.df);
		EXPECT_EQ(c.bytes, VertexFormat::getDataSize(c.df)) << int(c.df);
	}
	// Sizes round up to the alignment: 3 bytes become 4, and 6 become 8. An invalid format stays
	// 0.
	EXPECT_EQ(4, VertexFormat::getDataSizeAligned(VertexFormat::DF_B3, 4));
	EXPECT_EQ(8, VertexFormat::getDataSizeAligned(VertexFormat::DF_S3, 4));
	EXPECT_EQ(0, VertexFormat::getDataSizeAligned(VertexFormat::DataFormat(17), 4));
}

// F3 position + F2 uv + B4 diffuse gives 12 + 8 + 4 = 24. With B3 the sum is 23, or 24 once each
// element is aligned to 4.
TEST(VertexFormat, VertexSizeWithAlignment)
{
	const struct
	{
		VertexFormat::DataFormat diffuse;
		int align;
		int size;
	} cases[] = {
		{VertexFormat::DF_B4, 1, 24},
		{VertexFormat::DF_B4, 4, 24},
		{VertexFormat::DF_B3, 1, 23},
		{VertexFormat::DF_B3, 4, 24},
	};
	for (const auto& c : cases)
	{
		VertexFormat vf;
		vf.addPosition(VertexFormat::DF_F3);
		vf.addTextureCoordinate(VertexFormat::DF_F2);
		vf.addDiffuse(c.diffuse);
		vf.setAlignEach(c.align);
		EXPECT_EQ(c.size, vf.vertexSize()) << int(c.diffuse) << " align " << c.align;
	}
}

// Each data type keeps its own format slot, so setting three of them leaves the others, such as
// DT_TEX3, at DF_NONE.
TEST(VertexFormat, FormatWordNibbles)
{
	VertexFormat vf;
	vf.setDataFormat(VertexFormat::DT_POSITIONT, VertexFormat::DF_H3);
	vf.setDataFormat(VertexFormat::DT_POSITION, VertexFormat::DF_S2);
	vf.setDataFormat(VertexFormat::DT_TANGENT, VertexFormat::DF_P5551);
	EXPECT_EQ(VertexFormat::DF_S2, vf.getDataFormat(VertexFormat::DT_POSITION));
	EXPECT_EQ(VertexFormat::DF_H3, vf.getDataFormat(VertexFormat::DT_POSITIONT));
	EXPECT_EQ(VertexFormat::DF_P5551, vf.getDataFormat(VertexFormat::DT_TANGENT));
	EXPECT_EQ(VertexFormat::DF_NONE, vf.getDataFormat(VertexFormat::DT_TEX3));
}

// Coordinates fill DT_TEX0 to DT_TEX3 in call order. A fifth call neither throws nor changes the
// format or its size.
TEST(VertexFormat, TextureLayersFillInOrderAndAFifthChangesNothing)
{
	VertexFormat vf;
	const VertexFormat::DataFormat f[4] = {VertexFormat::DF_F2, VertexFormat::DF_F3, VertexFormat::DF_S2, VertexFormat::DF_H2};
	for (int i = 0; i < 4; ++i)
		vf.addTextureCoordinate(f[i]);
	const VertexFormat before = vf;
	const int size = vf.vertexSize();
	vf.addTextureCoordinate(VertexFormat::DF_F4);
	EXPECT_TRUE(vf == before);
	EXPECT_EQ(size, vf.vertexSize());
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(f[i], vf.getDataFormat(VertexFormat::DataType(VertexFormat::DT_TEX0 + i)));
}

// Alignment is not part of equality; only the data formats are compared.
TEST(VertexFormat, EqualityIgnoresAlignment)
{
	VertexFormat a, b;
	a.addPosition(VertexFormat::DF_F3);
	b.addPosition(VertexFormat::DF_F3);
	b.setAlignEach(4);
	EXPECT_TRUE(a == b);
	b.addDiffuse(VertexFormat::DF_B4);
	EXPECT_FALSE(a == b);
}

// Each rejected add throws GraphicsException and leaves the format unchanged, so the size is still
// 0.
TEST(VertexFormat, FormatsAboveFifteenAreRejectedByTheLayout)
{
	VertexFormat vf;
	EXPECT_THROW(vf.addPosition(VertexFormat::DF_H4), gr::GraphicsException);
	EXPECT_THROW(vf.addTextureCoordinate(VertexFormat::DF_H4), gr::GraphicsException);
	EXPECT_THROW(vf.addDiffuse(VertexFormat::DataFormat(99)), gr::GraphicsException);
	EXPECT_EQ(0, vf.vertexSize());
}

TEST(VertexFormat, NamesOfTypes)
{
	EXPECT_STREQ("DT_POSITION", VertexFormat::toString(VertexFormat::DT_POSITION));
	EXPECT_STREQ("DT_POSITIONT", VertexFormat::toString(VertexFormat::DT_POSITIONT));
	EXPECT_STREQ("DT_TEX2", VertexFormat::toString(VertexFormat::DT_TEX2));
	EXPECT_STREQ("DT_TANGENT", VertexFormat::toString(VertexFormat::DT_TANGENT));
}

TEST(VertexFormat, GetDataDoesNotNormalise)
{
	const uint8_t bytes[4] = {0x01, 0x80, 0xFF, 0x7F};
	math::float4 v(9, 9, 9, 9);
	// Bytes are read as signed values: 0x80 gives -128 and 0xFF gives -1.
	VertexFormat::getData(VertexFormat::DF_B4, bytes, &v);
	EXPECT_EQ(math::float4(1, -128, -1, 127), v);

	// Components beyond the format's dimension come back as 0.
	VertexFormat::getData(VertexFormat::DF_B2, bytes, &v);
	EXPECT_EQ(math::float4(1, -128, 0, 0), v);

	const int16_t shorts[3] = {-32768, 300, 32767};
	VertexFormat::getData(VertexFormat::DF_S3, shorts, &v);
	EXPECT_EQ(math::float4(-32768, 300, 32767, 0), v);

	const uint16_t packed = uint16_t(31 | (7 << 5) | (1 << 10) | 0x8000);
	VertexFormat::getData(VertexFormat::DF_P5551, &packed, &v);
	// Fields are 5, 5, 5 and 1 bits wide. 31 | 7 << 5 | 1 << 10 | 0x8000 reads as (31, 7, 1, 1).
	EXPECT_EQ(math::float4(31, 7, 1, 1), v);

	math::float4 untouched(5, 5, 5, 5);
	VertexFormat::getData(VertexFormat::DataFormat(17), bytes, &untouched);
	// An unknown format leaves the output untouched.
	EXPECT_EQ(math::float4(5, 5, 5, 5), untouched);
}

// Values truncate toward zero and then keep their low bits. 70000 = 0x11170 gives 0x70 as a byte
// and 0x1170 = 4464 as a short, while -1.9 gives -1, which is 0xFF or 0xFFFF. Saturation at
// INT32_MAX leaves all low bits set, and INT32_MIN leaves them all clear.
TEST(VertexFormat, SetDataTruncatesAndKeepsTheLowBits)
{
	const struct
	{
		float in;
		uint8_t b;
		uint16_t s;
	} cases[] = {
		{255.0f, 0xFF, 255},
		{-1.9f, 0xFF, 0xFFFF},
		{70000.0f, 0x70, 4464},
		{1e10f, 0xFF, 0xFFFF}, // saturates at INT32_MAX
		{-1e10f, 0x00, 0x0000}, // saturates at INT32_MIN
		{std::numeric_limits<float>::quiet_NaN(), 0, 0},
		{std::numeric_limits<float>::infinity(), 0xFF, 0xFFFF},
	};
	for (const auto& c : cases)
	{
		uint8_t b = 0x55;
		VertexFormat::setData(VertexFormat::DF_B1, &b, math::float4(c.in, 0, 0, 0));
		EXPECT_EQ(c.b, b) << c.in;
		uint16_t s = 0x5555;
		VertexFormat::setData(VertexFormat::DF_S1, &s, math::float4(c.in, 0, 0, 0));
		EXPECT_EQ(c.s, s) << c.in;
	}

	uint8_t bytes[4] = {0x55, 0x55, 0x55, 0x55};
	VertexFormat::setData(VertexFormat::DF_B3, bytes, math::float4(1, 2, 3, 4));
	EXPECT_EQ(0x55, bytes[3]) << "only the format's dimensions are written";

	uint16_t p = 0;
	// x is 33 & 31 = 1, y truncates from 7.9 to 7, and z stays 31.
	VertexFormat::setData(VertexFormat::DF_P5551, &p, math::float4(33, 7.9f, 31, 0.5f));
	EXPECT_EQ(uint16_t(1 | 7 << 5 | 31 << 10), p) << "masked to 5 bits, w truncates to 0";
	VertexFormat::setData(VertexFormat::DF_P5551, &p, math::float4(0, 0, 0, 2));
	EXPECT_EQ(0x8000, p);
}

// 65504 is the largest finite half, and 65520 is far enough past it to round up to infinity. 1e-8
// is under half the smallest subnormal, so it becomes 0.
TEST(VertexFormat, HalfTable)
{
	const struct
	{
		float in;
		uint16_t h;
	} cases[] = {
		{0.0f, 0x0000},
		{-0.0f, 0x0000} /* the sign of values below the subnormals is not kept */,
		{1.0f, 0x3C00},
		{-2.0f, 0xC000},
		{0.5f, 0x3800},
		{65504.0f, 0x7BFF},
		{65520.0f, 0x7C00},
		{1e6f, 0x7C00},
		{-1e6f, 0xFC00},
		{std::numeric_limits<float>::infinity(), 0x7C00},
		{-std::numeric_limits<float>::infinity(), 0xFC00},
		{5.9604645e-8f, 0x0001}, // smallest subnormal
		{6.1035156e-5f, 0x0400}, // smallest normal
		{1e-8f, 0x0000},
		{-1e-8f, 0x0000},
		{1.0009766f, 0x3C01}, // one unit above 1
		{1.00048828125f, 0x3C01}, // half a unit above 1: rounds away from zero
		{-1.00048828125f, 0xBC01},
	};
	for (const auto& c : cases)
	{
		uint16_t h[2] = {0x1234, 0x1234};
		VertexFormat::setData(VertexFormat::DF_H2, h, math::float4(c.in, c.in, 0, 0));
		EXPECT_EQ(c.h, h[0]) << c.in;
		EXPECT_EQ(c.h, h[1]) << c.in;
	}

	// NaN stays NaN, its low bit forced on when the kept bits would be 0
	float nan;
	// Only the lowest mantissa bit is set, and keeping the top 10 mantissa bits would leave 0,
	// which means infinity. Forcing the low bit gives 0x7C01, while a quiet NaN keeps its top bit
	// and gives 0x7E00.
	const uint32_t nanBits = 0x7F800001u;
	std::memcpy(&nan, &nanBits, 4);
	EXPECT_EQ(0x7C01, VertexFormat::floatToHalf(nan));
	EXPECT_EQ(0x7E00, VertexFormat::floatToHalf(std::numeric_limits<float>::quiet_NaN()));
}

TEST(VertexFormat, HalfToFloatIsExact)
{
	EXPECT_EQ(1.0f, VertexFormat::halfToFloat(0x3C00));
	EXPECT_EQ(std::ldexp(1.0f, -24), VertexFormat::halfToFloat(0x0001));
	EXPECT_EQ(std::ldexp(1023.0f, -24), VertexFormat::halfToFloat(0x03FF));
	EXPECT_TRUE(std::signbit(VertexFormat::halfToFloat(0x8000)));
	EXPECT_EQ(std::numeric_limits<float>::infinity(), VertexFormat::halfToFloat(0x7C00));
	EXPECT_EQ(-std::numeric_limits<float>::infinity(), VertexFormat::halfToFloat(0xFC00));
	EXPECT_TRUE(std::isnan(VertexFormat::halfToFloat(0x7E00)));
	EXPECT_EQ(65504.0f, VertexFormat::halfToFloat(0x7BFF));

	// every finite half survives the round trip
	for (uint32_t h = 0; h < 0x10000; ++h)
	{
		// Infinities and NaNs (exponent all ones) are left out of the round trip.
		if ((h & 0x7C00) == 0x7C00)
			continue;
		// floatToHalf drops the sign of -0.0 (see the table above), so 0x8000 comes back as 0. The
		// OR restores the sign before comparing.
		EXPECT_EQ(h, VertexFormat::floatToHalf(VertexFormat::halfToFloat(uint16_t(h))) | (h == 0x8000 ? 0x8000 : 0)) << h;
	}
}

#ifdef HAVE_F16C_CHECK
__attribute__((target("f16c"))) static uint16_t hardwareHalf(float f)
{
	// Rounds to nearest, ties to even.
	return uint16_t(_cvtss_sh(f, _MM_FROUND_TO_NEAREST_INT));
}
__attribute__((target("f16c"))) static float hardwareFloat(uint16_t h)
{
	return _cvtsh_ss(h);
}
#endif

TEST(VertexFormat, HalfConversionsAgreeWithF16CApartFromTies)
{
#ifdef HAVE_F16C_CHECK
	if (!cpuHasF16C())
		GTEST_SKIP() << "CPU has no F16C";
	for (uint32_t h = 0; h < 0x10000; ++h)
	{
		// Only NaNs are skipped, since the check requires a nonzero mantissa; infinities are still
		// compared.
		if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF))
			continue; // NaN payloads differ by design
		const float a = VertexFormat::halfToFloat(uint16_t(h));
		const float b = hardwareFloat(uint16_t(h));
		EXPECT_EQ(0, std::memcmp(&a, &b, 4)) << h;
	}

	// A fixed seed makes any failure reproducible.
	std::mt19937 rng(12345);
	int compared = 0;
	for (int i = 0; i < 200000; ++i)
	{
		uint32_t bits = rng();
		float f;
		std::memcpy(&f, &bits, 4);
		// 2^-25 is half the smallest subnormal half.
		if (std::isnan(f) || std::fabs(f) < std::ldexp(1.0f, -25))
			continue; // NaN payloads and flushing of the tiniest values differ by design
		const uint16_t ours = VertexFormat::floatToHalf(f);
		const uint16_t hw = hardwareHalf(f);
		if (ours != hw)
		{
			// only a tie may differ (we round halves away from zero, F16C to even)
			const double d1 = std::fabs(double(f) - double(VertexFormat::halfToFloat(ours)));
			const double d2 = std::fabs(double(f) - double(VertexFormat::halfToFloat(hw)));
			EXPECT_EQ(d1, d2) << f << " ours " << ours << " hw " << hw;
		}
		++compared;
	}
	// Ensures the filters skipped fewer than half of the 200000 samples.
	EXPECT_GT(compared, 100000);
#else
	GTEST_SKIP() << "not an x86 CPU";
#endif
}

TEST(VertexFormat, CopyDataSameFormatBlockAndStrided)
{
	const float src[6] = {1, 2, 3, 4, 5, 6};
	float dst[6] = {};
	// The strides equal the element size, so the copy is contiguous.
	VertexFormat::copyData(dst, 8, VertexFormat::DF_F2, src, 8, VertexFormat::DF_F2, 3);
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(src[i], dst[i]);

	uint8_t out[3 * 12];
	std::memset(out, 0xEE, sizeof(out));
	// With a destination stride of 12, each F2 fills 8 bytes and leaves a 4-byte gap.
	VertexFormat::copyData(out, 12, VertexFormat::DF_F2, src, 8, VertexFormat::DF_F2, 3);
	for (int i = 0; i < 3; ++i)
	{
		float xy[2];
		std::memcpy(xy, out + 12 * i, 8);
		EXPECT_EQ(src[2 * i], xy[0]);
		EXPECT_EQ(src[2 * i + 1], xy[1]);
		for (int k = 8; k < 12; ++k)
			EXPECT_EQ(0xEE, out[12 * i + k]) << "gap bytes untouched";
	}

	float none[2] = {7, 7};
	// A count of 0 writes nothing.
	VertexFormat::copyData(none, 8, VertexFormat::DF_F2, src, 8, VertexFormat::DF_F2, 0);
	EXPECT_EQ(7, none[0]);
}

TEST(VertexFormat, CopyDataConvertsThroughFloat4)
{
	const float src[8] = {1.5f, -2.7f, 300.0f, 9.0f, 0.25f, 1.0f, -1.0f, 2.0f};
	int16_t s[6] = {};
	// A source stride of 16 reads F4, and each w is dropped. Values truncate toward zero: 1.5
	// gives 1, -2.7 gives -2, and 0.25 gives 0.
	VertexFormat::copyData(s, 6, VertexFormat::DF_S3, src, 16, VertexFormat::DF_F4, 2);
	EXPECT_EQ(1, s[0]);
	EXPECT_EQ(-2, s[1]);
	EXPECT_EQ(300, s[2]);
	EXPECT_EQ(0, s[3]);
	EXPECT_EQ(1, s[4]);
	EXPECT_EQ(-1, s[5]);

	// widening fills the missing components with 0
	float wide[8];
	std::memset(wide, 0xFF, sizeof(wide));
	VertexFormat::copyData(wide, 16, VertexFormat::DF_F4, s, 6, VertexFormat::DF_S3, 2);
	EXPECT_EQ(1.0f, wide[0]);
	EXPECT_EQ(0.0f, wide[3]);
	EXPECT_EQ(-1.0f, wide[6]);
	EXPECT_EQ(0.0f, wide[7]);
}
