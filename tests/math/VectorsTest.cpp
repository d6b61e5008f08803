/*
 * Tests the float2, float3 and float4 value types. Default construction leaves every component
 * NaN. A float4 built from a float3 and w exposes its first three components as a float3 view over
 * the same storage, and the arithmetic operators act componentwise.
 */
#include <math/float2.h>
#include <math/float3.h>
#include <math/float4.h>
#include <math/getNaN.h>
#include <gtest/gtest.h>
#include <cmath>

using namespace math;

TEST(Vectors, DefaultConstructedVectorsAreNaN)
{
	float2 a;
	float3 b;
	float4 c;
	EXPECT_TRUE(std::isnan(a.x) && std::isnan(a.y));
	EXPECT_TRUE(std::isnan(b.x) && std::isnan(b.y) && std::isnan(b.z));
	EXPECT_TRUE(std::isnan(c.x) && std::isnan(c.y) && std::isnan(c.z) && std::isnan(c.w));
	// a never-assigned vector compares unequal even to itself
	EXPECT_FALSE(b == b);
	EXPECT_TRUE(b != b);
	EXPECT_TRUE(std::isnan(getNaN()));
}

TEST(Vectors, Float4FromFloat3AndXyzSharesStorage)
{
	float4 v(float3(1, 2, 3), 4);
	EXPECT_EQ(float4(1, 2, 3, 4), v);
	// xyz() returns a reference into v, so the later write to v.y shows through it and its address
	// equals &v.x.
	const float3& xyz = v.xyz();
	EXPECT_EQ(float3(1, 2, 3), xyz);
	v.y = 7;
	EXPECT_EQ(7.f, xyz.y);
	EXPECT_EQ(static_cast<const void*>(&v.x), static_cast<const void*>(&xyz));
}

TEST(Vectors, Arithmetic)
{
	EXPECT_EQ(float2(-2, 3), float2(1, 5) - float2(3, 2));
	EXPECT_EQ(float2(4, 7), float2(1, 5) + float2(3, 2));
	EXPECT_EQ(float3(2, 4, 6), float3(1, 2, 3) * 2.f);
	EXPECT_EQ(float3(2, 4, 6), 2.f * float3(1, 2, 3));
	EXPECT_EQ(float4(-1, 2, -3, 0), -float4(1, -2, 3, 0));
	EXPECT_EQ(3.f, float4(1, 2, 3, 4)[2]);
}
