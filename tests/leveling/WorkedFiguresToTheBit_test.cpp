// Key results of the worked leveling networks, pinned to the bit as hexfloat literals. The bit-for-bit
// tests elsewhere compare two computations of one build; these values were produced once by the
// library built with -ffp-contract=off (the operations in the stated order, no fused multiply-adds) and
// are the figures every build must reproduce, whatever the compiler, flags or target. Each is also held
// against its exact value, worked out independently in rational arithmetic (given beside it), so a
// pinned value is known to be right and not merely repeated.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "LevelTestUtil.h"
#include "leveling/FreeNetLevelAdjust.h"
#include "leveling/ParamLevelAdjust.h"

namespace {

using namespace LevelTest;

struct Figure {
    const char* what;
    double got;
    double bits;   // the value to the last bit
    double exact;  // the exact value of the adjustment (rational arithmetic), rounded
};

/// Bit equality, and the pinned value within 1e-12 relative of the exact one, or 1e-13 absolute (a
/// residual is the difference of heights of 100 m, whose rounding it inherits).
void Expect(const std::vector<Figure>& figures) {
    for (const Figure& f : figures) {
        EXPECT_EQ(f.got, f.bits) << f.what << ": " << std::hexfloat << f.got << " instead of " << f.bits;
        EXPECT_NEAR(f.bits, f.exact, std::fmax(std::fabs(f.exact) * 1e-12, 1e-13)) << f.what;
    }
}

TEST(WorkedFiguresToTheBit, FixedNetwork) {
    // A = 100 m fixed; A→B 1.000 m (1 km), B→C 2.000 m (1 km), A→C 3.006 m (2 km). Exactly:
    // H_B = 101.0015, H_C = 103.003, v = (1.5, 1.5, −3) mm, [pvv] = 9e-6 m², σ0 = 3 mm (r = 1),
    // m_B = σ0·√0.75 = 2.598076211353316 mm, m_C = σ0·√1 = 3 mm.
    ParamLevelAdjust adj(WorkedObs(), WorkedKn(), LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdust());
    const auto acy = adj.CalParaAcy();
    ASSERT_NE(acy, nullptr);
    std::vector<std::unique_ptr<LevelPointAccuracy>> points;
    ASSERT_TRUE(adj.CalLevelPointAccuracy(points));
    std::vector<std::unique_ptr<LevelDiffAccuracy>> lines;
    ASSERT_TRUE(adj.CalLevelDiffAccuracy(lines));
    Expect({
        {"H_B", adj.AdjustedHeights[1]->H, 0x1.940189374bc6ap+6, 101.0015},
        {"H_C", adj.AdjustedHeights[2]->H, 0x1.9c03126e978d5p+6, 103.003},
        {"v AB (m)", adj.V[0], 0x1.89374bc6ap-10, 0.0015},
        {"v BC (m)", adj.V[1], 0x1.89374bc6bp-10, 0.0015},
        {"v AC (m)", adj.V[2], -0x1.89374bc6a7cp-9, -0.003},
        {"[pvv] (m²)", adj.PVV, 0x1.2dfd694cca9cp-17, 9e-6},
        {"sigma0 (m)", adj.Sigma0, 0x1.89374bc6a7e01p-9, 0.003},
        {"Sigma (mm)", acy->Sigma, 0x1.7ffffffffff0dp+1, 3.0},
        {"PVV (mm²)", acy->PVV, 0x1.1fffffffffe93p+3, 9.0},
        {"Mh B (mm)", points[1]->Mh, 0x1.4c8dc2e4238adp+1, 2.598076211353316},
        {"Mh C (mm)", points[2]->Mh, 0x1.7ffffffffff0dp+1, 3.0},
        {"M BC (mm)", lines[1]->M, 0x1.4c8dc2e4238adp+1, 2.598076211353316},
        {"Rlt BC (m)", lines[1]->Rlt, 0x1.003126e978d6p+1, 2.0015},
        {"V AC (mm)", lines[2]->V, -0x1.7fffffffffd18p+1, -3.0},
    });
}

TEST(WorkedFiguresToTheBit, FreeNetwork) {
    // The worked network plus C→D 0.500 m and B→D 2.497 m (1 km each), every point unknown, the datum
    // the mean of the approximate heights (100, 101, 103, 103.5). Exactly: H = 4399949/44000,
    // 404003/4000, 906409/8800, 4553973/44000 m; v = (21/11000, 3/11000, −21/5500, −9/5500, 9/5500) m;
    // [pvv] = 9/550000 m²; σ0 = √([pvv]/2) = 0.002860387767736777 m.
    FreeNetLevelAdjust adj(FreeObs(), WorkedKn(), LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdust());
    Expect({
        {"H_A", adj.AdjustedHeights[0]->H, 0x1.8ffed026b9cf4p+6, 4399949.0 / 44000.0},
        {"H_B", adj.AdjustedHeights[1]->H, 0x1.9400c49ba5e35p+6, 404003.0 / 4000.0},
        {"H_C", adj.AdjustedHeights[2]->H, 0x1.9c010c1a10c1ap+6, 906409.0 / 8800.0},
        {"H_D", adj.AdjustedHeights[3]->H, 0x1.9dff5f238f8bdp+6, 4553973.0 / 44000.0},
        {"v AB", adj.V[0], 0x1.f474ec141p-10, 21.0 / 11000.0},
        {"v BC", adj.V[1], 0x1.1df9ab794p-12, 3.0 / 11000.0},
        {"v AC", adj.V[2], -0x1.f474ec141fcp-9, -21.0 / 5500.0},
        {"v CD", adj.V[3], -0x1.acf68135dp-10, -9.0 / 5500.0},
        {"v BD", adj.V[4], 0x1.acf68135dp-10, 9.0 / 5500.0},
        {"[pvv]", adj.PVV, 0x1.128948745b26dp-16, 9.0 / 550000.0},
        {"sigma0", adj.Sigma0, 0x1.76eaafd526497p-9, 0.002860387767736777},
    });
}

}  // namespace
