// The normal quantile, the critical value and δ₀ of Baarda's test, and the quantities of one observation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/ObservationTest.h"

using Quenor_Engine::ObservationTest;

TEST(ObservationTest, NormalQuantileAgainstTabulatedValues) {
    // Reference quantiles of the double arguments, to 17 digits (computed to 30 digits from the inverse
    // error function; a decimal argument such as 0.9995 is not exactly representable, which moves z in
    // the 14th digit).
    struct Case {
        double p;
        double z;
        const char* why;
    };
    const Case cases[] = {
        {0.5, 0.0, "centre"},
        {0.8, 0.84162123357291436, "power 0.80"},
        {0.975, 1.9599639845400539, "the familiar 1.96"},
        {0.9995, 3.2905267314919258, "upper half by symmetry"},
        {0.0005, -3.2905267314918948, "two-sided α = 0.001"},
        {0.02425, -1.9729610513118848, "Acklam's break between central region and tail"},
        {0.97575, 1.9729610513118850, "the same break in the upper half"},
        {1e-10, -6.3613409024040562, "far tail"},
        {0.9999999999, 6.3613408896974219, "far upper tail: 1 − p is not 1e-10 exactly"},
        {0.1, -1.2815515655446004, "a decile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const double z = ObservationTest::NormalQuantile(c.p);
        EXPECT_NEAR(z, c.z, 4e-15 * std::fmax(1.0, std::fabs(c.z))) << c.p;
    }
}

TEST(ObservationTest, NormalQuantileInvertsTheDistributionFunction) {
    // Over the whole range the refined quantile puts Φ back on p to a few units of the last digit
    // (Acklam's approximation alone is 1e-9 off). In the far tail Φ magnifies an error of z by |z|
    // (Φ'/Φ ≈ |z|), so 5e-14 relative at p = 1e-300 (z ≈ −37) is one unit of z's last digit.
    double worst = 0.0;
    for (int e = -300; e <= -1; e += 7) {
        const double p = std::pow(10.0, e / 10.0);
        const double back = ObservationTest::NormalCdf(ObservationTest::NormalQuantile(p));
        worst = std::fmax(worst, std::fabs(back - p) / p);
    }
    for (int i = 1; i < 1000; ++i) {
        const double p = i / 1000.0;
        if (p > 0.5) continue;  // Φ near 1 has no relative precision left; the upper half is the mirror
        const double back = ObservationTest::NormalCdf(ObservationTest::NormalQuantile(p));
        worst = std::fmax(worst, std::fabs(back - p) / p);
        EXPECT_NEAR(ObservationTest::NormalQuantile(1.0 - p), -ObservationTest::NormalQuantile(p), 1e-13) << p;
    }
    EXPECT_LT(worst, 5e-14);
}

TEST(ObservationTest, NormalQuantileEdges) {
    EXPECT_EQ(ObservationTest::NormalQuantile(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(ObservationTest::NormalQuantile(1.0), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(ObservationTest::NormalQuantile(-0.1)));
    EXPECT_TRUE(std::isnan(ObservationTest::NormalQuantile(1.5)));
    EXPECT_TRUE(std::isnan(ObservationTest::NormalQuantile(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isfinite(ObservationTest::NormalQuantile(std::numeric_limits<double>::denorm_min())));
}

TEST(ObservationTest, CriticalValueAndNonCentrality) {
    EXPECT_NEAR(ObservationTest::CriticalValue(0.001), 3.2905267314918948, 4e-15);
    EXPECT_NEAR(ObservationTest::CriticalValue(0.05), 1.9599639845400542, 4e-15);
    // Baarda's δ₀ = 4.13 for α = 0.001 and power 0.80.
    EXPECT_NEAR(ObservationTest::NonCentrality(0.001, 0.80), 4.1321479650648092, 8e-15);
    EXPECT_TRUE(ObservationTest::ValidAlpha(0.001));
    EXPECT_TRUE(ObservationTest::ValidAlpha(0.5));
    EXPECT_FALSE(ObservationTest::ValidAlpha(0.0));
    EXPECT_FALSE(ObservationTest::ValidAlpha(0.6));
    EXPECT_FALSE(ObservationTest::ValidAlpha(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(ObservationTest::ValidPower(0.5));
    EXPECT_FALSE(ObservationTest::ValidPower(0.4));  // δ₀ could reach zero or below
    EXPECT_FALSE(ObservationTest::ValidPower(1.0));
    EXPECT_FALSE(ObservationTest::ValidSigma(0.0));
    EXPECT_FALSE(ObservationTest::ValidSigma(std::numeric_limits<double>::infinity()));
}

TEST(ObservationTest, EvaluateOneObservation) {
    const double k = ObservationTest::CriticalValue(0.001);
    const double d0 = ObservationTest::NonCentrality(0.001, 0.8);
    // p = 0.5 (q_ll = 2), q_l̂l̂ = 0.5: q_vv = 1.5, r = 0.75; σ = 2, v = 9: w = 9/(2·√1.5).
    auto r = ObservationTest::Evaluate(0.5, 9.0, 0.5, 2.0, k, d0);
    EXPECT_DOUBLE_EQ(r.Qvv, 1.5);
    EXPECT_DOUBLE_EQ(r.Ri, 0.75);
    EXPECT_FALSE(r.Uncontrolled);
    EXPECT_DOUBLE_EQ(r.W, 9.0 / (2.0 * std::sqrt(1.5)));
    EXPECT_TRUE(r.Flagged);  // 3.67 > 3.29
    EXPECT_DOUBLE_EQ(r.MDB, 2.0 * d0 / std::sqrt(0.5 * 0.75));

    // A redundancy number below 0.001 (here rounding leaves q_vv a hair below zero): uncontrolled, no w.
    r = ObservationTest::Evaluate(1.0, 1e-3, 1.0 + 1e-16, 1.0, k, d0);
    EXPECT_TRUE(r.Uncontrolled);
    EXPECT_EQ(r.Qvv, 0.0);
    EXPECT_EQ(r.W, 0.0);
    EXPECT_EQ(r.MDB, 0.0);
    EXPECT_FALSE(r.Flagged);
    r = ObservationTest::Evaluate(1.0, 5.0, 0.9995, 1.0, k, d0);  // r = 0.0005
    EXPECT_TRUE(r.Uncontrolled);
    EXPECT_FALSE(r.Flagged);
    // A weight that is not positive gives an uncontrolled observation, not a division by zero.
    r = ObservationTest::Evaluate(0.0, 1.0, 0.0, 1.0, k, d0);
    EXPECT_TRUE(r.Uncontrolled);
    EXPECT_EQ(r.W, 0.0);
}
