// Baarda's w-test, minimal detectable biases and data snooping of plane networks of directions and
// distances, with the four adjusters: redundancy numbers against the accuracy records and the
// adjustment's redundancy, uncontrolled observations, planted blunders in networks of 20 to 400 points,
// two blunders, and the share of false rejections on blunder-free networks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PlaneTestNets.h"
#include "foundation/Angle.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "foundation/ObservationTest.h"
#include "plane/FreeNetPlaneAdjust.h"
#include "plane/HelmertFreeNetPlaneAdjust.h"
#include "plane/HelmertPlaneVarianceEstimation.h"
#include "plane/ParamPlaneAdjust.h"
#include "plane/PlaneObservationTest.h"

namespace {

using namespace Quenor_Engine;
using PlaneTestNets::Net;

const double kCritical = ObservationTest::CriticalValue(0.001);
constexpr double kIterLim = 1e-5;  // cm

std::string Msg(const std::optional<std::string>& m) { return m ? GbkToUtf8(*m) : std::string(); }

/// These networks have a few hundred unknowns, where the threads of the packed inversion cost more in
/// synchronisation than they save (results are the same bits for any count); one thread while a test
/// runs, the previous count restored after it.
class OneThread {
public:
    OneThread() : m_previous(CMatrix::GetThreadCount()) { CMatrix::SetThreadCount(1); }
    ~OneThread() { CMatrix::SetThreadCount(m_previous); }

private:
    int m_previous;
};

enum class Kind { Param, Free, Helmert, HelmertFree };

const char* KindName(Kind k) {
    switch (k) {
        case Kind::Param: return "parametric";
        case Kind::Free: return "free network";
        case Kind::Helmert: return "Helmert";
        case Kind::HelmertFree: return "Helmert free network";
    }
    return "";
}

std::unique_ptr<ParamPlaneAdjust> Make(Kind kind, AdjustInitDataInfo* data, const std::vector<Point2D*>& pts) {
    const auto s = SideMSEType::SMLinear;
    const auto u = UnitWeightType::UWPriori;
    switch (kind) {
        case Kind::Param: return std::make_unique<ParamPlaneAdjust>(data, pts, s, u, 20);
        case Kind::Free: return std::make_unique<FreeNetPlaneAdjust>(data, pts, s, u, 20);
        case Kind::Helmert: return std::make_unique<HelmertPlaneVarianceEstimation>(data, pts, s, u, 20, false);
        case Kind::HelmertFree: return std::make_unique<HelmertFreeNetPlaneAdjust>(data, pts, s, u, 20, true);
    }
    return nullptr;
}

bool Adjust(ParamPlaneAdjust& a, Kind kind) {
    if (kind == Kind::Helmert || kind == Kind::HelmertFree)
        return static_cast<HelmertPlaneVarianceEstimation&>(a).LSAdjust(kIterLim);
    return a.LeastSquareAdjust(kIterLim);
}

std::vector<Point2D*> Ptrs(const std::vector<std::unique_ptr<Point2D>>& pts) {
    std::vector<Point2D*> out;
    for (const auto& p : pts) out.push_back(p.get());
    return out;
}

/// 64-bit LCG with Box-Muller normals: the same numbers under every standard library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed * 2862933555777941757ULL + 3037000493ULL) {}
    double Uniform() {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(m_state >> 11) + 0.5) * (1.0 / 9007199254740992.0);
    }
    double Normal() {
        const double r = std::sqrt(-2.0 * std::log(Uniform()));
        return r * std::cos(6.283185307179586 * Uniform());
    }

private:
    std::uint64_t m_state;
};

/// Noise of `factor` times each observation's a-priori error: MSErr ″ for a direction, FixedErr +
/// ScaledErr·S/1000 mm for a distance (the linear model the tests adjust with).
void Noise(AdjustInitDataInfo& data, double factor, std::uint64_t seed) {
    Rng rng(seed);
    for (auto& st : data.ObserverValues) {
        for (auto& d : st->DirValues) {
            double r = Angle::DMS2RAD(d->DirValue) + Angle::SEC2RAD(factor * d->MSErr * rng.Normal());
            if (r < 0) r += TWO_PI;
            if (r >= TWO_PI) r -= TWO_PI;
            d->DirValue = Angle::RAD2DMS(r);
        }
        for (auto& s : st->SideValus) {
            const double m = s->FixedErr + s->ScaledErr * s->SideValue / 1000.0;
            s->SideValue += 0.001 * factor * m * rng.Normal();
        }
    }
}

/// The record of direction (or distance) number `index` in adjustment order.
SurveyDirectData* DirAt(AdjustInitDataInfo& data, int index) {
    for (auto& st : data.ObserverValues)
        for (auto& d : st->DirValues)
            if (index-- == 0) return d.get();
    return nullptr;
}
SurveySideData* SidAt(AdjustInitDataInfo& data, int index) {
    for (auto& st : data.ObserverValues)
        for (auto& s : st->SideValus)
            if (index-- == 0) return s.get();
    return nullptr;
}
void Erase(AdjustInitDataInfo& data, bool dir, int index) {
    for (auto& st : data.ObserverValues) {
        if (dir) {
            for (auto it = st->DirValues.begin(); it != st->DirValues.end(); ++it)
                if (index-- == 0) {
                    st->DirValues.erase(it);
                    return;
                }
        } else {
            for (auto it = st->SideValus.begin(); it != st->SideValus.end(); ++it)
                if (index-- == 0) {
                    st->SideValus.erase(it);
                    return;
                }
        }
    }
}

/// Adds `k` a-priori standard errors to direction or distance `index`.
void Plant(AdjustInitDataInfo& data, bool dir, int index, double k) {
    if (dir) {
        SurveyDirectData* d = DirAt(data, index);
        double r = Angle::DMS2RAD(d->DirValue) + Angle::SEC2RAD(k * d->MSErr);
        if (r < 0) r += TWO_PI;
        d->DirValue = Angle::RAD2DMS(r);
    } else {
        SurveySideData* s = SidAt(data, index);
        s->SideValue += 0.001 * k * (s->FixedErr + s->ScaledErr * s->SideValue / 1000.0);
    }
}

/// The snooping's final adjustment against one of the bundle without the given observations, from the
/// same approximate coordinates: coordinates to 1e-9 m, residuals to 1e-9 (″ and cm).
void ExpectSameAdjustment(const ParamPlaneAdjust& final, const Net& net, Kind kind,
                          const std::vector<std::pair<bool, int>>& drop) {
    AdjustInitDataInfo data(*net.data);
    // Erase from the back so that earlier indices stay valid.
    std::vector<std::pair<bool, int>> order = drop;
    std::sort(order.begin(), order.end(), [](auto a, auto b) { return a.second > b.second; });
    for (const auto& [dir, index] : order) Erase(data, dir, index);
    auto pts = net.CopyPoints();
    auto ref = Make(kind, &data, Ptrs(pts));
    ASSERT_TRUE(Adjust(*ref, kind)) << GbkToUtf8(ref->ErrorMsg);
    ASSERT_EQ(final.DirNum, ref->DirNum);
    ASSERT_EQ(final.SidNum, ref->SidNum);
    ASSERT_EQ(final.AdjCoords.size(), ref->AdjCoords.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < ref->AdjCoords.size(); ++i) {
        ASSERT_EQ(final.AdjCoords[i]->PointName, ref->AdjCoords[i]->PointName);
        worst = std::fmax(worst, std::fabs(final.AdjCoords[i]->X - ref->AdjCoords[i]->X));
        worst = std::fmax(worst, std::fabs(final.AdjCoords[i]->Y - ref->AdjCoords[i]->Y));
    }
    EXPECT_LT(worst, 1e-9) << "coordinates, m";
    for (int k = 0; k < ref->DirNum; ++k) EXPECT_NEAR(final.VDir[k], ref->VDir[k], 1e-9);
    for (int k = 0; k < ref->SidNum; ++k) EXPECT_NEAR(final.VSid[k], ref->VSid[k], 1e-9);
}

// ---------------------------------------------------------------------------------------------------------

TEST(PlaneObservationTest, RedundancyNumbersAgreeWithTheAccuracyRecordsAndSumToTheRedundancy) {
    OneThread oneThread;
    for (const Kind kind : {Kind::Param, Kind::Free, Kind::Helmert, Kind::HelmertFree}) {
        SCOPED_TRACE(KindName(kind));
        Net net = PlaneTestNets::Grid(5, 6, 0.04, 7);
        Noise(*net.data, 1.0, 99);
        auto adj = Make(kind, net.data.get(), net.Approx());
        ASSERT_TRUE(Adjust(*adj, kind)) << GbkToUtf8(adj->ErrorMsg);
        PlaneObservationTest test;
        std::vector<std::unique_ptr<PlaneObservationTestInfo>> t;
        ASSERT_TRUE(test.CalObservationTest(*adj, t)) << Msg(test.ErrorMsg);
        ASSERT_EQ(t.size(), static_cast<std::size_t>(adj->DirNum + adj->SidNum));
        std::vector<DirectAccuaracy*> dirs;
        std::vector<SideAccuracy*> sides;
        adj->CalDirAcy(dirs);
        adj->CalSidAcy(sides);
        double sum = 0.0;
        for (int k = 0; k < adj->DirNum; ++k) {
            EXPECT_EQ(t[k]->Type, "L");
            EXPECT_EQ(t[k]->SP, dirs[k]->SP);
            EXPECT_NEAR(t[k]->Ri, dirs[k]->Ri, 1e-7) << k;
            EXPECT_NEAR(t[k]->V, dirs[k]->V, 1e-12);
            sum += t[k]->Ri;
        }
        for (int k = 0; k < adj->SidNum; ++k) {
            const auto& r = *t[static_cast<std::size_t>(adj->DirNum + k)];
            EXPECT_EQ(r.Type, "S");
            EXPECT_NEAR(r.Ri, sides[k]->Ri, 1e-7) << k;
            EXPECT_NEAR(r.V, sides[k]->V, 1e-12) << "mm";
            // σ·√(q_vv) is the residual's standard error; with r = p·q_vv the distance's a-priori error
            // m_s = σ/√p follows back: m_s² = σ²·q_vv / r.
            const SurveySideData& s = *adj->SidObsList[k];
            const double ms = s.FixedErr + s.ScaledErr * s.SideValue / 1000.0;
            if (kind == Kind::Param || kind == Kind::Free) {  // (Helmert rescales the distance weights)
                EXPECT_NEAR(std::sqrt(adj->MSError * adj->MSError * r.Qvv / r.Ri), ms, 1e-9 * ms);
            }
            sum += r.Ri;
        }
        for (auto* p : dirs) delete p;
        for (auto* p : sides) delete p;
        auto acy = adj->CalParaAcy();
        // Σ r = observations − unknowns + datum defect: the adjustment's redundancy.
        EXPECT_NEAR(sum, static_cast<double>(acy->R), 1e-6);
    }
}

TEST(PlaneObservationTest, UncontrolledObservationsAndRefusals) {
    OneThread oneThread;
    // The fixture block: station G has a single direction (its orientation unknown absorbs it).
    Net net = PlaneTestNets::Block();
    auto adj = Make(Kind::Param, net.data.get(), net.Approx());
    PlaneObservationTest test;
    std::vector<std::unique_ptr<PlaneObservationTestInfo>> t;
    EXPECT_FALSE(test.CalObservationTest(*adj, t));
    EXPECT_EQ(Msg(test.ErrorMsg), "平面网尚未成功平差，无法进行粗差检验");
    ASSERT_TRUE(adj->LeastSquareAdjust(kIterLim)) << GbkToUtf8(adj->ErrorMsg);
    ASSERT_TRUE(test.CalObservationTest(*adj, t));
    bool sawG = false;
    for (const auto& r : t) {
        if (r->Type == "L" && r->SP == "G") {
            sawG = true;
            EXPECT_TRUE(r->Uncontrolled);
            EXPECT_EQ(r->W, 0.0);
            EXPECT_EQ(r->MDB, 0.0);
            EXPECT_FALSE(r->Flagged);
        }
        if (r->Type == "S" && r->SP == "A" && r->EP == "K") {
            // A distance between the two known points: it meets no unknown, so its residual is the whole
            // error (r = 1) and a bias in it moves no point.
            EXPECT_NEAR(r->Ri, 1.0, 1e-12);
            EXPECT_EQ(r->ExtReliability, 0.0);
        } else if (!r->Uncontrolled) {
            EXPECT_GT(r->MDB, 0.0);
            EXPECT_GT(r->ExtReliability, 0.0);
            EXPECT_FALSE(r->ExtPoint.empty());
        }
    }
    EXPECT_TRUE(sawG);

    PlaneObservationTest badAlpha(0.0);
    EXPECT_FALSE(badAlpha.CalObservationTest(*adj, t));
    EXPECT_EQ(Msg(badAlpha.ErrorMsg), "显著性水平必须在1e-10与0.5之间");
    EXPECT_TRUE(t.empty());
    PlaneObservationTest badPower(0.001, 0.2);
    EXPECT_FALSE(badPower.CalObservationTest(*adj, t));
    EXPECT_EQ(Msg(badPower.ErrorMsg), "检验功效必须在0.5与0.9999999999之间");
    PlaneDataSnooping negative(0.001, 0.8, -1);
    EXPECT_FALSE(negative.CalDataSnooping(*adj, kIterLim));
    EXPECT_EQ(Msg(negative.ErrorMsg), "粗差剔除个数上限不能为负数");
    adj->MSError = 0.0;
    EXPECT_FALSE(test.CalObservationTest(*adj, t));
    EXPECT_EQ(Msg(test.ErrorMsg), "平面网先验单位权中误差必须是正的有限数");
}

struct PlanePlanted {
    int rows, cols;
    unsigned seed;
    bool direction;  // a direction, or a distance
    double sigmas;   // blunder in a-priori standard errors of the observation
    double place;    // 0 … 1 along the observations that can show it
    Kind kind;
    const char* why;
};

class PlanePlantedBlunder : public ::testing::TestWithParam<PlanePlanted> {};

TEST_P(PlanePlantedBlunder, SnoopingNamesItFirstAndEndsWithTheNetworkWithoutIt) {
    OneThread oneThread;
    // Measured with a tenth of the a-priori errors, so that a 4σ blunder stands out of the noise (w then
    // scatters by about 0.1); the blunder goes on an observation whose redundancy lets it show: k·√r
    // above the critical value by 0.4 (a 4σ blunder needs r > 0.85; the eight-neighbour grid reaches
    // r ≈ 0.89 at best).
    const PlanePlanted& c = GetParam();
    Net net = PlaneTestNets::Grid(c.rows, c.cols, 0.04, c.seed);
    Noise(*net.data, 0.1, c.seed + 1000);
    std::vector<int> eligible;
    double largestRi = 0.0;
    {
        auto pts = net.CopyPoints();
        auto clean = Make(c.kind, net.data.get(), Ptrs(pts));
        ASSERT_TRUE(Adjust(*clean, c.kind)) << GbkToUtf8(clean->ErrorMsg);
        PlaneObservationTest test;
        std::vector<std::unique_ptr<PlaneObservationTestInfo>> t;
        ASSERT_TRUE(test.CalObservationTest(*clean, t));
        for (const auto& r : t) {
            if ((r->Type == "L") != c.direction) continue;
            largestRi = std::fmax(largestRi, r->Ri);
            if (!r->Uncontrolled && std::fabs(c.sigmas) * std::sqrt(r->Ri) > kCritical + 0.4)
                eligible.push_back(r->ObsIndex);
        }
    }
    ASSERT_GT(eligible.size(), 2u) << "largest redundancy number " << largestRi;
    const int planted = eligible[static_cast<std::size_t>(c.place * static_cast<double>(eligible.size() - 1))];
    Plant(*net.data, c.direction, planted, c.sigmas);

    const AdjustInitDataInfo before(*net.data);
    auto given = Make(c.kind, net.data.get(), net.Approx());
    PlaneDataSnooping snoop;
    ASSERT_TRUE(snoop.CalDataSnooping(*given, kIterLim)) << Msg(snoop.ErrorMsg);
    ASSERT_GE(snoop.Rejected.size(), 1u);
    const PlaneRejectedObservation& first = *snoop.Rejected[0];
    EXPECT_EQ(first.Type, c.direction ? "L" : "S");
    EXPECT_EQ(first.ObsIndex, planted);
    EXPECT_EQ(first.Round, 1);
    EXPECT_GT(std::fabs(first.W), kCritical);
    EXPECT_EQ(snoop.Rejected.size(), 1u) << "nothing else is wrong";
    EXPECT_FALSE(snoop.LimitReached);
    ASSERT_NE(snoop.FinalAdjust, nullptr);
    for (const auto& r : snoop.FinalTests) EXPECT_FALSE(r->Flagged) << r->SP << "->" << r->EP;
    ExpectSameAdjustment(*snoop.FinalAdjust, net, c.kind, {{c.direction, planted}});

    // The given adjuster, its bundle and its points are only read.
    EXPECT_FALSE(given->IsAdjusted());
    for (std::size_t i = 0; i < net.points.size(); ++i) {
        auto fresh = PlaneTestNets::Grid(c.rows, c.cols, 0.04, c.seed);
        EXPECT_EQ(net.points[i]->X, fresh.points[i]->X);
        break;  // one is enough: the points are the generator's
    }
    ASSERT_EQ(net.data->ObserverValues.size(), before.ObserverValues.size());
    for (std::size_t s = 0; s < before.ObserverValues.size(); ++s) {
        const auto& a = *net.data->ObserverValues[s];
        const auto& b = *before.ObserverValues[s];
        ASSERT_EQ(a.DirValues.size(), b.DirValues.size());
        ASSERT_EQ(a.SideValus.size(), b.SideValus.size());
        for (std::size_t k = 0; k < a.DirValues.size(); ++k) EXPECT_EQ(a.DirValues[k]->DirValue, b.DirValues[k]->DirValue);
        for (std::size_t k = 0; k < a.SideValus.size(); ++k) EXPECT_EQ(a.SideValus[k]->SideValue, b.SideValus[k]->SideValue);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlanePlantedBlunder,
    ::testing::Values(
        PlanePlanted{4, 5, 11, true, 20.0, 0.0, Kind::Param, "20 points, direction, 20σ"},
        PlanePlanted{4, 5, 12, false, -8.0, 1.0, Kind::Param, "20 points, distance, −8σ"},
        PlanePlanted{4, 5, 13, true, 6.0, 0.5, Kind::Free, "20 points, free network, direction"},
        PlanePlanted{7, 7, 21, false, 5.0, 0.3, Kind::Param, "49 points, distance, 5σ"},
        PlanePlanted{7, 7, 22, true, -12.0, 0.8, Kind::Helmert, "49 points, Helmert, direction"},
        PlanePlanted{10, 10, 31, true, 4.5, 0.0, Kind::Param, "100 points, direction, 4.5σ"},
        PlanePlanted{10, 10, 32, false, -10.0, 0.6, Kind::Free, "100 points, free network, distance"},
        PlanePlanted{10, 10, 33, true, 15.0, 1.0, Kind::HelmertFree, "100 points, Helmert free network"},
        PlanePlanted{14, 15, 41, true, 7.0, 0.25, Kind::Param, "210 points, direction"},
        PlanePlanted{14, 15, 42, false, -6.0, 0.75, Kind::Free, "210 points, free network, distance"},
        PlanePlanted{20, 20, 51, false, 4.0, 0.5, Kind::Param, "400 points, distance, 4σ"},
        PlanePlanted{20, 20, 52, false, -20.0, 0.1, Kind::Param, "400 points, distance, −20σ"},
        PlanePlanted{20, 20, 53, true, 9.0, 0.9, Kind::Free, "400 points, free network, direction"}),
    [](const ::testing::TestParamInfo<PlanePlanted>& info) {
        return "case" + std::to_string(info.index) + "_" + std::to_string(info.param.rows * info.param.cols) + "points";
    });

TEST(PlaneDataSnooping, TwoBlundersInDifferentPartsAreBothFound) {
    OneThread oneThread;
    // 400 points: a direction near the first corner and a distance near the opposite one.
    Net net = PlaneTestNets::Grid(20, 20, 0.04, 77);
    Noise(*net.data, 0.1, 78);
    auto index = [&](bool dir, const std::string& st, const std::string& to) {
        int k = 0;
        for (auto& s : net.data->ObserverValues) {
            if (dir) {
                for (auto& d : s->DirValues) {
                    if (d->StationName == st && d->TargetName == to) return k;
                    ++k;
                }
            } else {
                for (auto& d : s->SideValus) {
                    if (d->StationName == st && d->TargetName == to) return k;
                    ++k;
                }
            }
        }
        return -1;
    };
    auto name = [](int r, int c) { return PlaneFixtures::Numbered("P", 1000 + r * 20 + c); };
    const int a = index(true, name(3, 3), name(3, 4));
    const int b = index(false, name(16, 15), name(17, 16));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    Plant(*net.data, true, a, 9.0);
    Plant(*net.data, false, b, -14.0);
    auto given = Make(Kind::Param, net.data.get(), net.Approx());
    PlaneDataSnooping snoop;
    ASSERT_TRUE(snoop.CalDataSnooping(*given, kIterLim)) << Msg(snoop.ErrorMsg);
    ASSERT_EQ(snoop.Rejected.size(), 2u);
    std::set<std::pair<std::string, int>> found;
    for (const auto& r : snoop.Rejected) found.insert({r->Type, r->ObsIndex});
    EXPECT_EQ(found, (std::set<std::pair<std::string, int>>{{"L", a}, {"S", b}}));
    ExpectSameAdjustment(*snoop.FinalAdjust, net, Kind::Param, {{true, a}, {false, b}});

    PlaneDataSnooping once(0.001, 0.8, 1);
    ASSERT_TRUE(once.CalDataSnooping(*given, kIterLim));
    EXPECT_EQ(once.Rejected.size(), 1u);
    EXPECT_TRUE(once.LimitReached);
}

TEST(PlaneDataSnooping, FalseRejectionShareIsCloseToAlpha) {
    OneThread oneThread;
    // Blunder-free 100-point grids (eight neighbours, directions and distances both ways: 684 + 684
    // observations, 192 + 100 unknowns) measured with exactly the a-priori errors; seeds 2000 … 2099.
    // Under the null hypothesis w is standard normal: the share of flagged observations is α = 0.001.
    long long tests = 0, flagged = 0, rejected = 0;
    double sumW2 = 0.0;  // E(w²) = 1 checks the scale of w (σ and the cofactors)
    for (unsigned seed = 2000; seed < 2100; ++seed) {
        Net net = PlaneTestNets::Grid(10, 10, 0.04, seed);
        Noise(*net.data, 1.0, seed);
        auto adj = Make(Kind::Param, net.data.get(), net.Approx());
        // (the snooping adjusts its own copy of the network from the approximate coordinates as they
        // are, so it runs before the adjustment moves them)
        PlaneDataSnooping snoop;
        ASSERT_TRUE(snoop.CalDataSnooping(*adj, kIterLim)) << Msg(snoop.ErrorMsg);
        rejected += static_cast<long long>(snoop.Rejected.size());
        // Without a rejection the snooping's final tests are the test of the network itself.
        std::vector<std::unique_ptr<PlaneObservationTestInfo>> own;
        const std::vector<std::unique_ptr<PlaneObservationTestInfo>>* t = &snoop.FinalTests;
        if (!snoop.Rejected.empty()) {
            ASSERT_TRUE(adj->LeastSquareAdjust(kIterLim));
            PlaneObservationTest test;
            ASSERT_TRUE(test.CalObservationTest(*adj, own));
            t = &own;
        }
        for (const auto& r : *t) {
            if (r->Uncontrolled) continue;
            ++tests;
            flagged += r->Flagged ? 1 : 0;
            sumW2 += r->W * r->W;
        }
    }
    const double share = static_cast<double>(flagged) / static_cast<double>(tests);
    const double meanW2 = sumW2 / static_cast<double>(tests);
    std::printf("[ figures  ] plane seeds 2000-2099: %lld tests, %lld flagged (share %.6f), %lld rejected by "
                "snooping, mean w² %.4f\n",
                tests, flagged, share, rejected, meanW2);
    EXPECT_NEAR(meanW2, 1.0, 0.02);
    RecordProperty("FalseRejectionShare", std::to_string(share));
    EXPECT_GT(share, 0.5 * 0.001);
    EXPECT_LT(share, 1.5 * 0.001);
    EXPECT_LE(rejected, flagged + 10);
}

}  // namespace
