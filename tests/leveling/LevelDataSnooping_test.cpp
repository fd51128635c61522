// Baarda's w-test, minimal detectable biases and data snooping of leveling networks: closed forms of a
// simple loop, planted blunders in generated networks of 20 to 400 points, and the share of false
// rejections on blunder-free networks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LevelTestUtil.h"
#include "foundation/ObservationTest.h"
#include "leveling/FreeNetLevelAdjust.h"
#include "leveling/LevelObservationTest.h"
#include "leveling/ParamLevelAdjust.h"

namespace {

using namespace LevelTest;

const double kCritical = ObservationTest::CriticalValue(0.001);
const double kDelta0 = ObservationTest::NonCentrality(0.001, 0.80);

std::string Msg(const std::optional<std::string>& m) { return m ? GbkToUtf8(*m) : std::string(); }

// ---------------------------------------------------------------------------------------------------------
// Closed forms of a simple loop

/// One benchmark A and the loop A→B→C→D→A of 1, 2, 3 and 4 km (S = 10 km) with a misclosure of 6 mm,
/// and the spur D→E (the only line to E).
std::vector<ElevationDifference> LoopObs() {
    return {Obs("A", "B", 1.000, 1), Obs("B", "C", 2.000, 2), Obs("C", "D", -1.000, 3),
            Obs("D", "A", -1.994, 4), Obs("D", "E", 0.500, 1.5)};
}

TEST(LevelObservationTest, SimpleLoopAgainstClosedForm) {
    // In a single loop of total length S with weights 1/d: q_vv = d²/S, r = d/S, every line has the
    // same |w| = |f|/(σ·√S) (the loop cannot say which line is wrong), and the same minimal detectable
    // bias ∇ = σ·δ₀/√(p·r) = σ·δ₀·√S. A bias ∇ in A→B moves B by ∇·(1 − d₁/S); one in D→A moves D by
    // ∇·(d₁+d₂+d₃)/S. The spur D→E is uncontrolled.
    const double sigma = 1.5;  // mm/√km
    const double S = 10.0;
    const double f = 6.0;  // mm: 1 + 2 − 1 − 1.994 = 0.006 m
    for (const bool free : {false, true}) {
        SCOPED_TRACE(free ? "free network: the same tests in any datum" : "benchmark A fixed");
        std::unique_ptr<ParamLevelAdjust> adj;
        if (free)
            adj = std::make_unique<FreeNetLevelAdjust>(LoopObs(), std::vector<KnownHeightPoint>{Kn("A", 10.0)},
                                                       LWTDistance);
        else
            adj = std::make_unique<ParamLevelAdjust>(LoopObs(), std::vector<KnownHeightPoint>{Kn("A", 10.0)},
                                                     LWTDistance);
        ASSERT_TRUE(adj->LeastSquareAdust()) << Msg(adj->ErrorMsg);
        LevelObservationTest test(sigma);
        std::vector<std::unique_ptr<LevelObservationTestInfo>> t;
        ASSERT_TRUE(test.CalObservationTest(*adj, t)) << Msg(test.ErrorMsg);
        ASSERT_EQ(t.size(), 5u);
        EXPECT_DOUBLE_EQ(test.CriticalValue, kCritical);
        EXPECT_DOUBLE_EQ(test.Delta0, kDelta0);
        const double d[] = {1, 2, 3, 4};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(t[k]->Qvv, d[k] * d[k] / S, 1e-12);
            EXPECT_NEAR(t[k]->Ri, d[k] / S, 1e-12);
            EXPECT_NEAR(std::fabs(t[k]->W), f / (sigma * std::sqrt(S)), 1e-9);
            EXPECT_NEAR(t[k]->MDB, sigma * kDelta0 * std::sqrt(S), 1e-9);
            EXPECT_FALSE(t[k]->Uncontrolled);
            EXPECT_FALSE(t[k]->Flagged);  // |w| = 1.26
        }
        // Every line's residual has the sign of −f·d/S and so the same w sign.
        EXPECT_LT(t[0]->W, 0.0);
        EXPECT_TRUE(t[4]->Uncontrolled);
        EXPECT_EQ(t[4]->W, 0.0);
        EXPECT_EQ(t[4]->MDB, 0.0);
        EXPECT_EQ(t[4]->ExtReliability, 0.0);
        if (!free) {
            const double mdb = sigma * kDelta0 * std::sqrt(S);
            EXPECT_NEAR(t[0]->ExtReliability, mdb * (1.0 - 1.0 / S), 1e-9);
            EXPECT_EQ(t[0]->ExtPoint, "B");
            EXPECT_NEAR(t[3]->ExtReliability, mdb * 6.0 / S, 1e-9);
            // D and E move together (E hangs from D)
            EXPECT_TRUE(t[3]->ExtPoint == "D" || t[3]->ExtPoint == "E") << t[3]->ExtPoint;
        }
    }
}

TEST(LevelObservationTest, StationWeightsAndAFlaggedLine) {
    // Station weights: p = 1/StaNum, σ per station. The loop A→B→C→A of 4, 4 and 8 stations closes by
    // 12 mm: S = 16 stations, |w| = 12/(1·√16) = 3 for every line, below 3.29; at α = 0.01 (critical
    // 2.576) every line is flagged.
    const std::vector<ElevationDifference> obs = {Obs("A", "B", 1.0, 0, 4), Obs("B", "C", 1.0, 0, 4),
                                                  Obs("C", "A", -1.988, 0, 8)};
    ParamLevelAdjust adj(obs, {Kn("A", 0.0)}, LWTStationNumber);
    ASSERT_TRUE(adj.LeastSquareAdust()) << Msg(adj.ErrorMsg);
    std::vector<std::unique_ptr<LevelObservationTestInfo>> t;
    LevelObservationTest strict(1.0);
    ASSERT_TRUE(strict.CalObservationTest(adj, t));
    for (const auto& r : t) {
        EXPECT_NEAR(std::fabs(r->W), 3.0, 1e-9);
        EXPECT_FALSE(r->Flagged);
        EXPECT_NEAR(r->MDB, kDelta0 * 4.0, 1e-9);  // σ·δ₀·√S
    }
    LevelObservationTest loose(1.0, 0.01);
    ASSERT_TRUE(loose.CalObservationTest(adj, t));
    for (const auto& r : t) EXPECT_TRUE(r->Flagged);
}

TEST(LevelObservationTest, ANetworkWithoutRedundancyIsUncontrolledThroughout) {
    // A tree of lines (no loop, one benchmark): every residual is zero whatever the errors, every
    // redundancy number 0. Nothing is tested, nothing divided by r, and the snooping ends at once.
    const std::vector<ElevationDifference> obs = {Obs("A", "B", 1.0, 1), Obs("B", "C", 2.0, 2), Obs("B", "D", 0.5, 1),
                                                  Obs("D", "E", 9.0, 3)};
    ParamLevelAdjust adj(obs, {Kn("A", 0.0)}, LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdust());
    LevelObservationTest test(1.0);
    std::vector<std::unique_ptr<LevelObservationTestInfo>> t;
    ASSERT_TRUE(test.CalObservationTest(adj, t));
    ASSERT_EQ(t.size(), 4u);
    for (const auto& r : t) {
        EXPECT_TRUE(r->Uncontrolled);
        EXPECT_EQ(r->W, 0.0);
        EXPECT_EQ(r->MDB, 0.0);
        EXPECT_FALSE(r->Flagged);
        EXPECT_LT(r->Ri, 1e-12);
    }
    LevelDataSnooping snoop(1.0);
    ASSERT_TRUE(snoop.CalDataSnooping(adj));
    EXPECT_TRUE(snoop.Rejected.empty());
    EXPECT_FALSE(snoop.LimitReached);
    EXPECT_EQ(snoop.FinalTests.size(), 4u);
}

TEST(LevelObservationTest, RefusedSettingsAndUnadjustedNetwork) {
    ParamLevelAdjust adj(LoopObs(), {Kn("A", 10.0)}, LWTDistance);
    std::vector<std::unique_ptr<LevelObservationTestInfo>> t;
    t.push_back(std::make_unique<LevelObservationTestInfo>());
    {
        LevelObservationTest test(1.0);
        EXPECT_FALSE(test.CalObservationTest(adj, t));  // never adjusted
        EXPECT_EQ(Msg(test.ErrorMsg), "水准网尚未成功平差，无法进行粗差检验");
        EXPECT_TRUE(t.empty());
    }
    ASSERT_TRUE(adj.LeastSquareAdust());
    struct Case {
        double sigma, alpha, power;
        const char* message;
    };
    const Case cases[] = {
        {0.0, 0.001, 0.8, "先验单位权中误差必须是正的有限数"},
        {-1.0, 0.001, 0.8, "先验单位权中误差必须是正的有限数"},
        {std::nan(""), 0.001, 0.8, "先验单位权中误差必须是正的有限数"},
        {1.0, 0.0, 0.8, "显著性水平必须在1e-10与0.5之间"},
        {1.0, 0.7, 0.8, "显著性水平必须在1e-10与0.5之间"},
        {1.0, 0.001, 0.3, "检验功效必须在0.5与0.9999999999之间"},
        {1.0, 0.001, 1.0, "检验功效必须在0.5与0.9999999999之间"},
    };
    for (const Case& c : cases) {
        LevelObservationTest test(c.sigma, c.alpha, c.power);
        EXPECT_FALSE(test.CalObservationTest(adj, t));
        EXPECT_EQ(Msg(test.ErrorMsg), c.message);
        LevelDataSnooping snoop(c.sigma, c.alpha, c.power);
        EXPECT_FALSE(snoop.CalDataSnooping(adj));
        EXPECT_EQ(Msg(snoop.ErrorMsg), c.message);
    }
    LevelDataSnooping snoop(1.0, 0.001, 0.8, -1);
    EXPECT_FALSE(snoop.CalDataSnooping(adj));
    EXPECT_EQ(Msg(snoop.ErrorMsg), "粗差剔除个数上限不能为负数");
    // A network the adjustment refuses: its own message.
    ParamLevelAdjust noBenchmark(LoopObs(), {}, LWTDistance);
    LevelDataSnooping s2(1.0);
    EXPECT_FALSE(s2.CalDataSnooping(noBenchmark));
    EXPECT_EQ(Msg(s2.ErrorMsg), "水准网中没有已知高程点，无法进行固定基准平差，请使用自由网平差");
    EXPECT_EQ(s2.FinalAdjust, nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Generated networks

/// 64-bit LCG with Box-Muller normals: the same numbers under every standard library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed * 2862933555777941757ULL + 3037000493ULL) {}
    double Uniform() {  // (0, 1)
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(m_state >> 11) + 0.5) * (1.0 / 9007199254740992.0);
    }
    double Normal() {
        if (m_has) {
            m_has = false;
            return m_next;
        }
        const double r = std::sqrt(-2.0 * std::log(Uniform()));
        const double a = 6.283185307179586 * Uniform();
        m_next = r * std::sin(a);
        m_has = true;
        return r * std::cos(a);
    }

private:
    std::uint64_t m_state;
    bool m_has = false;
    double m_next = 0.0;
};

struct Net {
    std::vector<ElevationDifference> obs;
    std::vector<KnownHeightPoint> known;
};

std::string PointName(int c, int r) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "P%02d%02d", r, c);
    return buf;
}

/// A leveling network on a cols × rows grid of 1 km: every pair of points within `radius` grid units
/// is a line (1.5: the eight neighbours), lengths jittered by ±20 %, station counts 10 per km. True
/// heights 20…80 m; measured with noise `noise`·σ·√(unit) (σ = 1 mm per √km or per station). Two
/// benchmarks at opposite corners.
Net MakeGrid(std::uint64_t seed, int cols, int rows, double radius, double noise, bool stations = false) {
    Rng rng(seed);
    Net net;
    std::vector<double> truth(static_cast<std::size_t>(cols * rows));
    for (double& h : truth) h = 20.0 + 60.0 * rng.Uniform();
    auto H = [&](int c, int r) { return truth[static_cast<std::size_t>(r * cols + c)]; };
    net.known = {Kn(PointName(0, 0), H(0, 0)), Kn(PointName(cols - 1, rows - 1), H(cols - 1, rows - 1))};
    const int reach = static_cast<int>(radius);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            for (int dr = 0; dr <= reach; ++dr)
                for (int dc = -reach; dc <= reach; ++dc) {
                    if (dr == 0 && dc <= 0) continue;
                    const int r2 = r + dr, c2 = c + dc;
                    if (r2 >= rows || c2 < 0 || c2 >= cols) continue;
                    const double g = std::sqrt(static_cast<double>(dr * dr + dc * dc));
                    if (g > radius) continue;
                    const double dist = g * (0.8 + 0.4 * rng.Uniform());
                    const int sta = std::max(1, static_cast<int>(std::lround(dist * 10.0)));
                    const double unit = stations ? static_cast<double>(sta) : dist;
                    const double diff = H(c2, r2) - H(c, r) + 0.001 * noise * std::sqrt(unit) * rng.Normal();
                    net.obs.push_back(Obs(PointName(c, r), PointName(c2, r2), diff, dist, sta));
                }
    return net;
}

std::unique_ptr<ParamLevelAdjust> Adjuster(const Net& net, bool free, bool stations) {
    const LevelingWeightType w = stations ? LWTStationNumber : LWTDistance;
    if (free) return std::make_unique<FreeNetLevelAdjust>(net.obs, net.known, w);
    return std::make_unique<ParamLevelAdjust>(net.obs, net.known, w);
}

/// The snooping's final adjustment against an adjustment of the network without the given lines:
/// heights by name and residuals by line, to 1e-9 m; σ0 to 1e-12 m.
void ExpectSameAdjustment(const ParamLevelAdjust& final, const Net& without, bool free, bool stations) {
    auto ref = Adjuster(without, free, stations);
    ASSERT_TRUE(ref->LeastSquareAdust()) << Msg(ref->ErrorMsg);
    ASSERT_EQ(final.TotalPointNum, ref->TotalPointNum);
    ASSERT_EQ(final.ObsNum, ref->ObsNum);
    std::map<std::string, double> h;
    for (const auto& p : ref->AdjustedHeights) h[p->PName] = p->H;
    double worst = 0.0;
    for (const auto& p : final.AdjustedHeights) worst = std::fmax(worst, std::fabs(p->H - h.at(p->PName)));
    EXPECT_LT(worst, 1e-9) << "heights, m";
    for (int k = 0; k < final.ObsNum; ++k) {
        ASSERT_EQ(final.LevelDiffObs[k]->SP, ref->LevelDiffObs[k]->SP);
        EXPECT_NEAR(final.V[k], ref->V[k], 1e-9) << k;
    }
    EXPECT_NEAR(final.Sigma0, ref->Sigma0, 1e-12);
}

Net Without(const Net& net, const std::set<int>& drop) {
    Net out;
    out.known = net.known;
    for (int k = 0; k < static_cast<int>(net.obs.size()); ++k)
        if (!drop.count(k)) out.obs.push_back(net.obs[static_cast<std::size_t>(k)]);
    return out;
}

struct PlantedCase {
    int cols, rows;
    std::uint64_t seed;
    double sigmas;  // blunder in standard errors of the observation (σ·√d), sign = direction
    double place;   // 0 … 1 along the lines that can show it
    double radius;  // grid units: 1.5 = eight neighbours (r ≈ 0.7), 2.3 = twenty (r ≈ 0.9, for 4σ)
    bool free;
    bool stations;
    const char* why;
};

class LevelPlantedBlunder : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(LevelPlantedBlunder, SnoopingNamesItFirstAndEndsWithTheNetworkWithoutIt) {
    // The networks are measured with a tenth of the a-priori σ, so that a blunder of 4σ stands out of
    // the noise; the blunder goes on a line whose redundancy lets it show: k·√r above the critical
    // value by 0.5 (the expected w of a blunder of k standard errors is k·√r).
    const PlantedCase& c = GetParam();
    Net net = MakeGrid(c.seed, c.cols, c.rows, c.radius, 0.1, c.stations);
    auto clean = Adjuster(net, c.free, c.stations);
    ASSERT_TRUE(clean->LeastSquareAdust()) << Msg(clean->ErrorMsg);
    LevelObservationTest test(1.0);
    std::vector<std::unique_ptr<LevelObservationTestInfo>> t;
    ASSERT_TRUE(test.CalObservationTest(*clean, t));
    std::vector<int> eligible;
    for (int k = 0; k < static_cast<int>(t.size()); ++k)
        if (!t[k]->Uncontrolled && std::fabs(c.sigmas) * std::sqrt(t[k]->Ri) > kCritical + 0.5) eligible.push_back(k);
    ASSERT_GT(eligible.size(), 2u);
    const int planted = eligible[static_cast<std::size_t>(c.place * static_cast<double>(eligible.size() - 1))];
    ElevationDifference& o = net.obs[static_cast<std::size_t>(planted)];
    const double unit = c.stations ? static_cast<double>(o.StaNum) : o.Dist;
    o.DiffValue += 0.001 * c.sigmas * std::sqrt(unit);

    auto blundered = Adjuster(net, c.free, c.stations);
    const std::vector<ElevationDifference> before = net.obs;
    LevelDataSnooping snoop(1.0);
    ASSERT_TRUE(snoop.CalDataSnooping(*blundered)) << Msg(snoop.ErrorMsg);
    ASSERT_GE(snoop.Rejected.size(), 1u);
    EXPECT_EQ(snoop.Rejected[0]->SP, o.SP);
    EXPECT_EQ(snoop.Rejected[0]->EP, o.EP);
    EXPECT_EQ(snoop.Rejected[0]->ObsIndex, planted);
    EXPECT_EQ(snoop.Rejected[0]->Round, 1);
    EXPECT_GT(std::fabs(snoop.Rejected[0]->W), kCritical);
    EXPECT_EQ(snoop.Rejected.size(), 1u) << "nothing else is wrong";
    EXPECT_FALSE(snoop.LimitReached);
    ASSERT_NE(snoop.FinalAdjust, nullptr);
    EXPECT_EQ(snoop.FinalTests.size(), net.obs.size() - 1);
    for (const auto& r : snoop.FinalTests) EXPECT_FALSE(r->Flagged);
    ExpectSameAdjustment(*snoop.FinalAdjust, Without(net, {planted}), c.free, c.stations);
    // The input adjuster is only read: its lists are as built and it was never adjusted.
    EXPECT_FALSE(blundered->IsAdjusted());
    ASSERT_EQ(blundered->OriLevelDiffObs.size(), before.size());
    for (std::size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(blundered->OriLevelDiffObs[k]->DiffValue, before[k].DiffValue);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LevelPlantedBlunder,
    ::testing::Values(
        PlantedCase{4, 5, 11, 20.0, 0.0, 1.5, false, false, "20 points, 20σ, first line that shows it"},
        PlantedCase{4, 5, 12, -8.0, 1.0, 1.5, false, false, "20 points, −8σ, last such line"},
        PlantedCase{4, 5, 13, 5.0, 0.5, 1.5, true, false, "20 points, free network"},
        PlantedCase{7, 7, 21, 4.0, 0.3, 2.3, false, false, "49 points, 4σ"},
        PlantedCase{7, 7, 22, -12.0, 0.8, 1.5, false, true, "49 points, station weights"},
        PlantedCase{10, 10, 31, 6.0, 0.0, 1.5, false, false, "100 points, 6σ"},
        PlantedCase{10, 10, 32, -4.0, 0.6, 2.3, true, false, "100 points, free network, −4σ"},
        PlantedCase{10, 10, 33, 10.0, 1.0, 1.5, false, false, "100 points, 10σ at the end"},
        PlantedCase{14, 15, 41, 7.0, 0.25, 1.5, false, false, "210 points"},
        PlantedCase{14, 15, 42, -15.0, 0.75, 1.5, true, true, "210 points, free, station weights"},
        PlantedCase{20, 20, 51, 4.0, 0.5, 2.3, false, false, "400 points, 4σ in the middle"},
        PlantedCase{20, 20, 52, -20.0, 0.1, 1.5, false, false, "400 points, 20σ near the start"},
        PlantedCase{20, 20, 53, 9.0, 0.9, 1.5, true, false, "400 points, free network"}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) {
        return "case" + std::to_string(info.index) + "_" + std::to_string(info.param.cols * info.param.rows) + "points";
    });

TEST(LevelDataSnooping, TwoBlundersInDifferentPartsAreBothFound) {
    // 400 points: one blunder near the first benchmark's corner, one near the far corner.
    Net net = MakeGrid(77, 20, 20, 1.5, 0.1);
    auto find = [&](const std::string& sp, const std::string& ep) {
        for (int k = 0; k < static_cast<int>(net.obs.size()); ++k)
            if (net.obs[k].SP == sp && net.obs[k].EP == ep) return k;
        return -1;
    };
    const int a = find(PointName(3, 2), PointName(4, 3));
    const int b = find(PointName(15, 16), PointName(16, 16));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    net.obs[a].DiffValue += 0.001 * 9.0 * std::sqrt(net.obs[a].Dist);
    net.obs[b].DiffValue -= 0.001 * 12.0 * std::sqrt(net.obs[b].Dist);
    auto adj = Adjuster(net, false, false);
    LevelDataSnooping snoop(1.0);
    ASSERT_TRUE(snoop.CalDataSnooping(*adj)) << Msg(snoop.ErrorMsg);
    ASSERT_EQ(snoop.Rejected.size(), 2u);
    std::set<int> found{snoop.Rejected[0]->ObsIndex, snoop.Rejected[1]->ObsIndex};
    EXPECT_EQ(found, (std::set<int>{a, b}));
    EXPECT_EQ(snoop.Rejected[0]->Round, 1);
    EXPECT_EQ(snoop.Rejected[1]->Round, 2);
    EXPECT_EQ(snoop.Rejected[0]->ObsIndex, b) << "the larger blunder first";
    ExpectSameAdjustment(*snoop.FinalAdjust, Without(net, {a, b}), false, false);

    // With a limit of one rejection the snooping stops after the first and says so.
    LevelDataSnooping once(1.0, 0.001, 0.8, 1);
    ASSERT_TRUE(once.CalDataSnooping(*adj));
    ASSERT_EQ(once.Rejected.size(), 1u);
    EXPECT_EQ(once.Rejected[0]->ObsIndex, b);
    EXPECT_TRUE(once.LimitReached);
    ExpectSameAdjustment(*once.FinalAdjust, Without(net, {b}), false, false);
    // A limit of zero tests only.
    LevelDataSnooping none(1.0, 0.001, 0.8, 0);
    ASSERT_TRUE(none.CalDataSnooping(*adj));
    EXPECT_TRUE(none.Rejected.empty());
    EXPECT_TRUE(none.LimitReached);
    EXPECT_EQ(none.FinalTests.size(), net.obs.size());
}

TEST(LevelDataSnooping, FalseRejectionShareIsCloseToAlpha) {
    // Blunder-free 100-point networks (eight neighbours, 342 lines, 98 unknowns) measured with exactly
    // the a-priori σ; seeds 1000 … 1399. Under the null hypothesis w is standard normal, so the share
    // of flagged observations is α = 0.001. The w of one network are correlated, which widens the
    // spread a little beyond the binomial √(α/N) ≈ 5e-5 for N ≈ 137,000 tests.
    long long tests = 0;
    long long flagged = 0;
    long long rejected = 0;
    int networksWithRejection = 0;
    double sumW2 = 0.0;  // E(w²) = 1 checks the scale of w, which the tail share checks only weakly
    for (std::uint64_t seed = 1000; seed < 1400; ++seed) {
        const Net net = MakeGrid(seed, 10, 10, 1.5, 1.0);
        auto adj = Adjuster(net, false, false);
        LevelDataSnooping snoop(1.0);
        ASSERT_TRUE(snoop.CalDataSnooping(*adj)) << Msg(snoop.ErrorMsg);
        ASSERT_TRUE(adj->LeastSquareAdust());
        LevelObservationTest test(1.0);
        std::vector<std::unique_ptr<LevelObservationTestInfo>> t;
        ASSERT_TRUE(test.CalObservationTest(*adj, t));
        for (const auto& r : t) {
            if (r->Uncontrolled) continue;
            ++tests;
            flagged += r->Flagged ? 1 : 0;
            sumW2 += r->W * r->W;
        }
        rejected += static_cast<long long>(snoop.Rejected.size());
        networksWithRejection += snoop.Rejected.empty() ? 0 : 1;
    }
    const double share = static_cast<double>(flagged) / static_cast<double>(tests);
    const double rejectedShare = static_cast<double>(rejected) / static_cast<double>(tests);
    const double meanW2 = sumW2 / static_cast<double>(tests);
    std::printf("[ figures  ] seeds 1000-1399: %lld tests, %lld flagged (share %.6f), %lld rejected by snooping "
                "(share %.6f), %d of 400 networks with a rejection, mean w² %.4f\n",
                tests, flagged, share, rejected, rejectedShare, networksWithRejection, meanW2);
    EXPECT_NEAR(meanW2, 1.0, 0.02);
    RecordProperty("FalseRejectionShare", std::to_string(share));
    EXPECT_GT(share, 0.6 * 0.001);
    EXPECT_LT(share, 1.4 * 0.001);
    // Snooping rejects at most what the first test flags, and about as often.
    EXPECT_LE(rejected, flagged + 20);
    EXPECT_LT(rejectedShare, 1.4 * 0.001);
}

}  // namespace
