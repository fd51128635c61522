#include "leveling/FreeNetLevelAdjust.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "LevelTestUtil.h"

using namespace LevelTest;

// Exact values of the example (rational arithmetic): DX = (−51/44000, 3/4000, 9/8800, −27/44000) m,
// PVV = 9/550000 m².
TEST(FreeNetLevelAdjust, ExampleNetwork) {
    FreeNetLevelAdjust adj(FreeObs(), WorkedKn(), LWTDistance);
    EXPECT_EQ(adj.KnownNum, 0);
    EXPECT_EQ(adj.ParamNum, 4);
    EXPECT_EQ(adj.TotalPointNum, 4);
    EXPECT_EQ(adj.ObsNum, 5);
    EXPECT_TRUE(adj.GGT.empty());
    ASSERT_TRUE(adj.LeastSquareAdust());
    EXPECT_EQ(adj.ApproxHeights[0]->H, 100.0);  // the benchmark is only an approximate height
    EXPECT_EQ(adj.ApproxHeights[3]->H, 103.5);
    ASSERT_EQ(adj.GGT.size(), 10u);
    for (std::size_t i = 0; i < adj.GGT.size(); ++i) EXPECT_EQ(adj.GGT[i], 0.25);
    const double dx[] = {-51.0 / 44000, 3.0 / 4000, 9.0 / 8800, -27.0 / 44000};
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        ExpectRel(dx[i], adj.DX[static_cast<std::size_t>(i)]);
        sum += adj.DX[static_cast<std::size_t>(i)];
    }
    EXPECT_NEAR(sum, 0.0, 1e-15);
    ExpectRel(99.99884090909092, adj.AdjustedHeights[0]->H);
    ExpectRel(101.00075, adj.AdjustedHeights[1]->H);
    ExpectRel(103.00102272727273, adj.AdjustedHeights[2]->H);
    ExpectRel(103.49938636363636, adj.AdjustedHeights[3]->H);
    const double v[] = {1.9090909090909092, 0.2727272727272727, -3.8181818181818183, -1.6363636363636365,
                        1.6363636363636365};
    for (int k = 0; k < 5; ++k) ExpectRel(v[k] / 1000, adj.V[static_cast<std::size_t>(k)]);
    ExpectRel(9.0 / 550000, adj.PVV);
    ExpectRel(0.0028603877677367768, adj.Sigma0);
    const auto acy = adj.CalParaAcy();
    ASSERT_NE(acy, nullptr);
    EXPECT_EQ(acy->R, 2);
    EXPECT_EQ(acy->Ri, 2.0 / 5);
    EXPECT_EQ(acy->KnPNum, 1);
    EXPECT_EQ(acy->UknPNum, 3);
    // every point has a standard error, the benchmark included (Qxx = (N + GGᵀ)⁻¹ − GGᵀ)
    std::vector<std::unique_ptr<LevelPointAccuracy>> points;
    ASSERT_TRUE(adj.CalLevelPointAccuracy(points));
    const double mh[] = {1.8421712844690403, 1.2385842357671557, 1.38057659531704, 1.6278185981336346};
    for (int i = 0; i < 4; ++i) ExpectRel(mh[i], points[static_cast<std::size_t>(i)]->Mh);
    ExpectRel(0.4147727272727273, adj.Qxx[0]);
    ExpectRel(-0.0625, adj.Qxx[1]);
}

TEST(FreeNetLevelAdjust, AgreesWithTheFixedAdjustment) {
    // residuals, [pvv] and the adjusted height differences (with their errors) do not depend on the datum
    FreeNetLevelAdjust free(FreeObs(), WorkedKn(), LWTDistance);
    ParamLevelAdjust fixed(FreeObs(), WorkedKn(), LWTDistance);
    ASSERT_TRUE(free.LeastSquareAdust());
    ASSERT_TRUE(fixed.LeastSquareAdust());
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(free.V[k], fixed.V[k], 1e-12);
    ExpectRel(fixed.PVV, free.PVV);
    // r = n − t + 1 for the free network equals n − t of the fixed one
    ExpectRel(fixed.Sigma0, free.Sigma0);
    std::vector<std::unique_ptr<LevelDiffAccuracy>> lf, lx;
    ASSERT_TRUE(free.CalLevelDiffAccuracy(lf));
    ASSERT_TRUE(fixed.CalLevelDiffAccuracy(lx));
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_NEAR(lf[k]->Rlt, lx[k]->Rlt, 1e-12);
        ExpectRel(lx[k]->M, lf[k]->M, 1e-9);
    }
    EXPECT_EQ(free.CalParaAcy()->R, fixed.CalParaAcy()->R);
}

TEST(FreeNetLevelAdjust, SingleLoopHasNoUnitWeightError) {
    // t = 3, n = 3: r = 1, so σ0 = 0 and every error is 0
    FreeNetLevelAdjust adj(WorkedObs(), WorkedKn(), LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdust());
    EXPECT_EQ(adj.Sigma0, 0.0);
    std::vector<std::unique_ptr<LevelPointAccuracy>> points;
    std::vector<std::unique_ptr<LevelDiffAccuracy>> lines;
    ASSERT_TRUE(adj.CalLevelPointAccuracy(points));
    ASSERT_TRUE(adj.CalLevelDiffAccuracy(lines));
    for (const auto& p : points) EXPECT_EQ(p->Mh, 0.0);
    for (const auto& l : lines) EXPECT_EQ(l->M, 0.0);
    EXPECT_EQ(adj.CalParaAcy()->R, 1);
    // the residuals are those of the fixed adjustment
    ExpectRel(0.0015, adj.V[0]);
    ExpectRel(-0.003, adj.V[2]);
}

// G·Gᵀ removes one datum defect only: with two parts (or a benchmark that no line reaches) the inversion
// would replace a vanishing pivot and report meaningless heights as a success.
TEST(FreeNetLevelAdjust, NetworkMustBeOneConnectedPart) {
    struct Case {
        const char* reason;
        std::vector<ElevationDifference> obs;
        std::vector<KnownHeightPoint> kn;
        std::string message;
    };
    const std::string parts = Gbk("自由网平差要求水准网连通，下列点与网中其余点不连通:\r\n");
    const std::vector<Case> cases = {
        {"two parts, each with a benchmark",
         {Obs("A", "B", 1, 1), Obs("B", "C", 1, 1), Obs("A", "C", 2, 1), Obs("M", "N", 1, 1)},
         {Kn("A", 100), Kn("M", 50)},
         parts + "M,N,"},
        {"a benchmark without observations",
         FreeObs(),
         {Kn("A", 100), Kn("Z", 7)},
         parts + "Z,"},
        {"a benchmark named twice", FreeObs(), {Kn("A", 100), Kn("A", 100)}, Gbk("下列已知点名称重复:\r\n") + "A,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        FreeNetLevelAdjust adj(c.obs, c.kn, LWTDistance);
        EXPECT_FALSE(adj.LeastSquareAdust());
        EXPECT_EQ(adj.ErrorMsg.value_or(""), c.message);
        EXPECT_EQ(adj.CalParaAcy(), nullptr);
    }
    // the fixed adjustment holds both benchmarks of the first case and adjusts each part
    ParamLevelAdjust fixed(cases[0].obs, cases[0].kn, LWTDistance);
    EXPECT_TRUE(fixed.LeastSquareAdust());
}

namespace {

/// The datum term as t(t+1)/2 stored copies of 1/t, added to N and taken off (N + GGᵀ)⁻¹ element by
/// element: the form the free network had before it kept the one value.
class StoredGGT : public FreeNetLevelAdjust {
public:
    using FreeNetLevelAdjust::FreeNetLevelAdjust;
    std::vector<double> stored;
    bool CalBTPBAndBTPL() override {
        if (!ParamLevelAdjust::CalBTPBAndBTPL()) return false;
        const std::size_t t = static_cast<std::size_t>(ParamNum);
        stored.assign(t * (t + 1) / 2, 1.0 / ParamNum);
        for (std::size_t i = 0; i < BTPB.size(); ++i) BTPB[i] = BTPB[i] + stored[i];
        return true;
    }
    bool CalQxx() override {
        ParamLevelAdjust::CalQxx();
        for (std::size_t i = 0; i < Qxx.size() && i < stored.size(); ++i) Qxx[i] = Qxx[i] - stored[i];
        return true;
    }
};

std::uint64_t Bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

}  // namespace

// G·Gᵀ is held as its one value 1/t instead of t(t+1)/2 copies; a seeded random network (t = 60, with
// 1/60 not a binary fraction) must give every figure bit for bit as with the stored array.
TEST(FreeNetLevelAdjust, DatumTermWithoutTheArrayIsBitIdentical) {
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> noise(-0.003, 0.003), len(0.3, 4.0);
    std::uniform_int_distribution<int> pick(0, 59);
    std::vector<ElevationDifference> obs;
    auto name = [](int i) {
        std::string s(1, 'N');
        s += std::to_string(i);
        return s;
    };
    for (int i = 0; i + 1 < 60; ++i) obs.push_back(Obs(name(i), name(i + 1), 0.25 * (i % 7) + noise(rng), len(rng)));
    for (int k = 0; k < 90; ++k) {
        int a = pick(rng), b = pick(rng);
        if (a == b) b = (a + 7) % 60;
        obs.push_back(Obs(name(a), name(b), 0.0 + noise(rng), len(rng)));
    }
    FreeNetLevelAdjust held(obs, {Kn("N0", 50.0)}, LWTDistance);
    StoredGGT stored(obs, {Kn("N0", 50.0)}, LWTDistance);
    ASSERT_TRUE(held.LeastSquareAdust());
    ASSERT_TRUE(stored.LeastSquareAdust());
    ASSERT_EQ(held.ParamNum, 60);
    EXPECT_EQ(held.GGT.Value, 1.0 / 60);
    EXPECT_EQ(held.GGT.size(), stored.stored.size());
    auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (Bits(a[i]) != Bits(b[i])) return false;
        return true;
    };
    EXPECT_TRUE(same(held.BTPB, stored.BTPB));
    EXPECT_TRUE(same(held.InvBTPB, stored.InvBTPB));
    EXPECT_TRUE(same(held.Qxx, stored.Qxx));
    EXPECT_TRUE(same(held.DX, stored.DX));
    EXPECT_TRUE(same(held.V, stored.V));
    EXPECT_EQ(Bits(held.PVV), Bits(stored.PVV));
    EXPECT_EQ(Bits(held.Sigma0), Bits(stored.Sigma0));
    for (std::size_t p = 0; p < held.AdjustedHeights.size(); ++p)
        EXPECT_EQ(Bits(held.AdjustedHeights[p]->H), Bits(stored.AdjustedHeights[p]->H)) << p;
}
