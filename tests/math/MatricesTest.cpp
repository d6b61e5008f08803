/*
 * Tests math::float4x4 and float3x4: diagonal constructors, row-major element order, products,
 * transforms of points and directions, and the matrix and depth mapping that
 * setPerspectiveProjection produces. sample() fills a matrix with sixteen distinct values that are
 * not symmetric. expectElements compares all sixteen in storage order and names the row and column
 * of any mismatch.
 */
#include <math/float3x4.h>
#include <math/float4x4.h>
#include <lang/Math.h>
#include <gtest/gtest.h>
#include <cmath>

using namespace math;

namespace
{

float4x4 sample()
{
	float4x4 m;
	for (int i = 0; i < 16; ++i)
		m.data()[i] = float(i * 3 - 7) * 0.5f;
	return m;
}

void expectElements(const float4x4& m, const float (&expected)[16])
{
	for (int i = 0; i < 16; ++i)
		EXPECT_EQ(expected[i], m.data()[i]) << "element (" << i / 4 << "," << i % 4 << ")";
}

} // namespace

TEST(Matrices, DiagonalConstructors)
{
	const float4x4 id(1.f);
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			EXPECT_EQ(r == c ? 1.f : 0.f, id(r, c));

	const float3x4 m(2.5f);
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 4; ++c)
			EXPECT_EQ(r == c ? 2.5f : 0.f, m(r, c));
}

TEST(Matrices, RowMajorStorage)
{
	float4x4 m(0.f);
	m(1, 3) = 5.f;
	// Row 1, column 3 sits at 1 * 4 + 3 = 7, which shows that each row is stored contiguously.
	EXPECT_EQ(5.f, m.data()[7]);
}

TEST(Matrices, IdentityProductAndDoubleTranspose)
{
	const float4x4 m = sample();
	EXPECT_EQ(m, float4x4(1.f) * m);
	EXPECT_EQ(m, m * float4x4(1.f));
	EXPECT_EQ(m, m.transpose().transpose());
	EXPECT_EQ(m(1, 2), m.transpose()(2, 1));
	EXPECT_NE(m, m.transpose());
}

TEST(Matrices, ProductIsThisTimesB)
{
	// a translates by (1,2,3), b scales by 2: a*b scales first, then translates
	float4x4 a(1.f);
	a(0, 3) = 1;
	a(1, 3) = 2;
	a(2, 3) = 3;
	float4x4 b(2.f);
	b(3, 3) = 1;
	// In a*b the diagonal is 2 and the translation column stays (1,2,3): a point is scaled, then
	// moved. In b*a the translation column is doubled to (2,4,6).
	const float expected[16] = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1};
	expectElements(a * b, expected);
	const float expectedBA[16] = {2, 0, 0, 2, 0, 2, 0, 4, 0, 0, 2, 6, 0, 0, 0, 1};
	expectElements(b * a, expectedBA);

	// general case against a plain sum over k
	const float4x4 m = sample();
	const float4x4 n = m.transpose();
	const float4x4 p = m * n;
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
		{
			float sum = 0.f;
			for (int k = 0; k < 4; ++k)
				sum += m(r, k) * n(k, c);
			EXPECT_EQ(sum, p(r, c));
		}
}

TEST(Matrices, TransformAppliesTranslationColumn)
{
	float4x4 m(1.f);
	m(0, 3) = 10;
	m(1, 3) = 20;
	m(2, 3) = 30;
	EXPECT_EQ(float4(11, 22, 33, 1), m.transform(float4(1, 2, 3, 1)));
	// a direction (w = 0) is not translated
	EXPECT_EQ(float4(1, 2, 3, 0), m.transform(float4(1, 2, 3, 0)));
}

TEST(Matrices, PerspectiveProjection)
{
	float4x4 m = sample();
	m.setPerspectiveProjection(lang::Math::PI / 2, 1.f, 101.f, 1.f);
	// Arguments are angle, front 1, back 101 and aspect 1. The cotangent of the half-angle of π/2
	// is 1, which gives the 1s. m(2,2) = 101/100 = 1.01, m(2,3) = -1 * 101/100 = -1.01, and row 3
	// copies z into w.
	const float expected[16] = {
		1, 0, 0, 0,
		0, 1, 0, 0,
		0, 0, 1.01f, -1.01f,
		0, 0, 1, 0};
	expectElements(m, expected);

	// front maps to depth 0, back to 1; w' is the input z
	float4 nearPoint = m.transform(float4(0, 0, 1, 1));
	// At z = front = 1, z' = 1.01 * 1 - 1.01 = 0.
	EXPECT_EQ(0.f, nearPoint.z);
	EXPECT_EQ(1.f, nearPoint.w);
	float4 farPoint = m.transform(float4(0, 0, 101, 1));
	EXPECT_FLOAT_EQ(1.f, farPoint.z / farPoint.w);
}

TEST(Matrices, PerspectiveAspectAndNegativeAngle)
{
	float4x4 m;
	// With front 2, back 10 and aspect 0.75, row 1 takes the aspect factor, m(2,2) = 10/8 = 1.25
	// and m(2,3) = -2 * 10/8 = -2.5.
	m.setPerspectiveProjection(lang::Math::PI / 2, 2.f, 10.f, 0.75f);
	EXPECT_EQ(1.f, m(0, 0));
	EXPECT_FLOAT_EQ(0.75f, m(1, 1));
	EXPECT_FLOAT_EQ(1.25f, m(2, 2));
	EXPECT_FLOAT_EQ(-2.5f, m(2, 3));

	// the scale is the absolute value of the cotangent
	float4x4 n;
	n.setPerspectiveProjection(-lang::Math::PI / 2, 1.f, 101.f, 1.f);
	EXPECT_EQ(1.f, n(0, 0));
	EXPECT_EQ(1.f, n(1, 1));
}

TEST(Matrices, PerspectiveWithZeroFrontGivesNaNAtRow1)
{
	float4x4 m;
	m.setPerspectiveProjection(lang::Math::PI / 2, 0.f, 100.f, 1.f);
	EXPECT_TRUE(std::isfinite(m(0, 0)));
	EXPECT_TRUE(std::isnan(m(1, 1)));
	// m(2,2) = back / (back - front) = 100/100 = 1 when front is 0.
	EXPECT_EQ(1.f, m(2, 2));
}

TEST(Matrices, MathPi)
{
	// lang::Math::PI is π rounded to float, the same value as float(M_PI).
	EXPECT_EQ(3.14159274f, lang::Math::PI);
	EXPECT_EQ(float(M_PI), lang::Math::PI);
}
