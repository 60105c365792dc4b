#include "video/kernels/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cpuid.h>

namespace kernels {
namespace {

// One process, one query: every test below sees the same count once any feature was tested.
TEST(CpuFeatures, FirstTestRunsTheQueryOnceAndLaterTestsDoNot)
{
    hasSse2();
    EXPECT_EQ(featureQueryCount(), 1);
    hasSse3();
    hasMmx();
    hasSse();
    simdEnabled();
    EXPECT_EQ(featureQueryCount(), 1);
}

TEST(CpuFeatures, BitsMatchTheProcessorIdentification)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(__get_cpuid(1, &a, &b, &c, &d));
    EXPECT_EQ(hasSse3(), static_cast<int>(c & 1));
    EXPECT_EQ(hasSse2(), static_cast<int>((d >> 26) & 1));
    EXPECT_EQ(hasSse(), static_cast<int>((d >> 25) & 1));
    EXPECT_EQ(hasMmx(), static_cast<int>((d >> 23) & 1));
}

TEST(CpuFeatures, KernelLevelLimitsTheSimdForms)
{
    setForcePortable(true);
    EXPECT_FALSE(simdEnabled());
    EXPECT_FALSE(avx2Enabled());
    setKernelLevel(KernelLevel::Sse2);
    EXPECT_EQ(simdEnabled(), hasSse2() != 0);
    EXPECT_FALSE(avx2Enabled());
    setForcePortable(false);
    EXPECT_EQ(simdEnabled(), hasSse2() != 0);
    EXPECT_EQ(avx2Enabled(), hasAvx2() != 0);
}

}  // namespace
}  // namespace kernels
