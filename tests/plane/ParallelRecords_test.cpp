// The accuracy records of a plane adjustment formed on several threads: every figure of every list (points,
// directions, distances, angles, azimuths, relative accuracy of the observed lines and of the close pairs)
// has the same bits on one thread and on eight, on the dense and on the sparse path, for the parametric and
// the free network; a failure inside (memory, through the fault seam) is thrown to the caller as on one
// thread, the list left empty, and the next call gives the undisturbed figures.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ParallelFaults.h"
#include "PlaneTestNets.h"
#include "foundation/Angle.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "foundation/ParallelErrors.h"
#include "foundation/ParallelThresholds.h"
#include "plane/FreeNetPlaneAdjust.h"
#include "plane/ParamPlaneAdjust.h"

namespace {

using namespace Quenor_Engine;
using ParallelFaults::SameBits;
using PlaneTestNets::Net;

/// The sizes from which work is shared among threads, lowered so that a small network takes the parallel
/// paths; restored (with the thread count) afterwards.
class LowThresholds {
public:
    LowThresholds() : m_threads(CMatrix::GetThreadCount()) { ParallelThresholds::SetScale(0.0005); }
    ~LowThresholds() {
        ParallelErrors::FailAfter(0);
        ParallelThresholds::SetScale(1.0);
        CMatrix::SetThreadCount(m_threads);
    }
    LowThresholds(const LowThresholds&) = delete;
    LowThresholds& operator=(const LowThresholds&) = delete;

private:
    int m_threads;
};

double Wrap(double rad) {
    double r = std::fmod(rad, TWO_PI);
    return r < 0 ? r + TWO_PI : r;
}

double Azimuth(const Net& net, const std::string& a, const std::string& b) {
    const auto& p = net.truth.at(a);
    const auto& q = net.truth.at(b);
    return std::atan2(q.second - p.second, q.first - p.first);
}

/// A 7×9 grid with noise, an angle at every fifth point and an azimuth from every seventh.
Net GridWithAngles() {
    Net net = PlaneTestNets::Grid(7, 9, 0.05);
    PlaneTestNets::AddNoise(*net.data, 1.0, 3.0, 41);
    auto name = [](int r, int c) { return PlaneFixtures::Numbered("P", 1000 + r * 9 + c); };
    int k = 0;
    for (int r = 1; r < 6; ++r)
        for (int c = 1; c < 8; ++c, ++k) {
            if (k % 5 == 0) {
                auto a = std::make_unique<SurveyAngleData>();
                a->StationName = name(r, c);
                a->BackName = name(r - 1, c);
                a->ForeName = name(r, c + 1);
                a->AngleValue = Angle::RAD2DMS(Wrap(Azimuth(net, a->StationName, a->ForeName) -
                                                    Azimuth(net, a->StationName, a->BackName) + Angle::SEC2RAD(0.7)));
                a->MSErr = 2.0;
                net.data->AngleValues.push_back(std::move(a));
            }
            if (k % 7 == 0) {
                auto z = std::make_unique<SurveyAzimuthData>();
                z->StationName = name(r, c);
                z->TargetName = name(r + 1, c);
                z->AzimuthValue = Angle::RAD2DMS(Wrap(Azimuth(net, z->StationName, z->TargetName) - Angle::SEC2RAD(0.4)));
                z->MSErr = 3.0;
                net.data->AzimuthValues.push_back(std::move(z));
            }
        }
    return net;
}

template <class T>
void FreeAll(std::vector<T*>& list) {
    for (T* p : list) delete p;
    list.clear();
}

/// Every figure of every accuracy list, in order; the records' names into `names`.
std::vector<double> EveryFigure(ParamPlaneAdjust& adj, std::vector<std::string>& names) {
    std::vector<double> f;
    names.clear();
    std::vector<PointAccuracy*> pts;
    adj.CalPointAccuracy(pts);
    for (const PointAccuracy* p : pts) {
        names.push_back(p->PName);
        f.insert(f.end(), {p->X, p->Y, p->Mx, p->My, p->Mp, p->E, p->F, p->T});
    }
    std::vector<DirectAccuaracy*> dirs;
    adj.CalDirAcy(dirs);
    for (const DirectAccuaracy* d : dirs) {
        names.push_back(d->SP + d->EP);
        f.insert(f.end(), {d->L, d->V, d->Ri, d->Rlt, d->M});
    }
    std::vector<SideAccuracy*> sids;
    adj.CalSidAcy(sids);
    for (const SideAccuracy* s : sids) {
        names.push_back(s->SP + s->EP);
        f.insert(f.end(), {s->S, s->V, s->Ri, s->Rlt, s->M});
    }
    std::vector<AngleAccuracy*> angs;
    adj.CalAngleAcy(angs);
    for (const AngleAccuracy* a : angs) f.insert(f.end(), {a->L, a->V, a->Ri, a->Rlt, a->M});
    std::vector<AzimuthAccuracy*> azis;
    adj.CalAzimuthAcy(azis);
    for (const AzimuthAccuracy* z : azis) f.insert(f.end(), {z->L, z->V, z->Ri, z->Rlt, z->M});
    for (int by = 0; by < 2; ++by) {
        std::vector<RelativeAccuracy*> rel;
        if (by == 0)
            adj.CalRelAcyByObs(rel);
        else
            adj.CalRelAcyBySrchDist(450.0, rel);
        for (const RelativeAccuracy* r : rel) {
            names.push_back(r->SP + ">" + r->EP);
            f.insert(f.end(), {r->A, r->MA, r->S, r->MS, static_cast<double>(r->SDivMS), r->M, r->E, r->F, r->T});
        }
        FreeAll(rel);
    }
    EXPECT_EQ(pts.size(), 63u);
    EXPECT_FALSE(angs.empty());
    EXPECT_FALSE(azis.empty());
    FreeAll(pts);
    FreeAll(dirs);
    FreeAll(sids);
    FreeAll(angs);
    FreeAll(azis);
    return f;
}

struct Case {
    const char* name;
    SolverChoice solver;
    bool free;
};

class PlaneParallelRecords : public ::testing::TestWithParam<Case> {};

std::unique_ptr<ParamPlaneAdjust> Adjusted(const Net& net, const Case& c) {
    std::unique_ptr<ParamPlaneAdjust> adj;
    if (c.free)
        adj = std::make_unique<FreeNetPlaneAdjust>(net.data.get(), net.Approx(), SideMSEType::SMLinear,
                                                   UnitWeightType::UWPosterior, 20);
    else
        adj = std::make_unique<ParamPlaneAdjust>(net.data.get(), net.Approx(), SideMSEType::SMLinear,
                                                 UnitWeightType::UWPosterior, 20);
    adj->SetSolverChoice(c.solver);
    EXPECT_TRUE(adj->LeastSquareAdjust(0.001)) << GbkToUtf8(adj->GetErrorMsg());
    return adj;
}

}  // namespace

TEST_P(PlaneParallelRecords, OneAndEightThreadsGiveTheSameBits) {
    LowThresholds low;
    const Case& c = GetParam();
    std::vector<double> one, eight;
    std::vector<std::string> oneNames, eightNames;
    {
        CMatrix::SetThreadCount(1);
        Net net = GridWithAngles();
        auto adj = Adjusted(net, c);
        one = EveryFigure(*adj, oneNames);
    }
    {
        CMatrix::SetThreadCount(8);
        Net net = GridWithAngles();
        auto adj = Adjusted(net, c);
        eight = EveryFigure(*adj, eightNames);
    }
    ASSERT_GT(one.size(), 1000u);
    ASSERT_EQ(one.size(), eight.size());
    EXPECT_EQ(oneNames, eightNames);
    for (std::size_t i = 0; i < one.size(); ++i) ASSERT_TRUE(SameBits(one[i], eight[i])) << i;
}

TEST_P(PlaneParallelRecords, FailureIsThrownToTheCallerAndLeavesTheListEmpty) {
    LowThresholds low;
    CMatrix::SetThreadCount(4);
    const Case& c = GetParam();
    Net net = GridWithAngles();
    auto adj = Adjusted(net, c);
    std::vector<std::string> names;
    const std::vector<double> ref = EveryFigure(*adj, names);
    // Each list in turn, the fault at its first and at a later record.
    auto check = [&](auto call, auto& list, const char* what) {
        SCOPED_TRACE(what);
        const long pieces = ParallelFaults::WorkCount([&] {
            call();
            FreeAll(list);
        });
        ASSERT_GT(pieces, 2);
        for (long k : {1L, pieces / 2}) {
            ParallelErrors::FailAfter(k);
            EXPECT_THROW(call(), std::bad_alloc);
            EXPECT_TRUE(list.empty());
            EXPECT_EQ(ParallelErrors::FaultPending(), 0);
        }
        ParallelErrors::FailAfter(0);
    };
    std::vector<PointAccuracy*> pts;
    check([&] { adj->CalPointAccuracy(pts); }, pts, "points");
    std::vector<DirectAccuaracy*> dirs;
    check([&] { adj->CalDirAcy(dirs); }, dirs, "directions");
    std::vector<SideAccuracy*> sids;
    check([&] { adj->CalSidAcy(sids); }, sids, "distances");
    std::vector<AngleAccuracy*> angs;
    check([&] { adj->CalAngleAcy(angs); }, angs, "angles");
    std::vector<AzimuthAccuracy*> azis;
    check([&] { adj->CalAzimuthAcy(azis); }, azis, "azimuths");
    std::vector<RelativeAccuracy*> rel;
    check([&] { adj->CalRelAcyByObs(rel); }, rel, "relative accuracy of the observed lines");
    check([&] { adj->CalRelAcyBySrchDist(450.0, rel); }, rel, "relative accuracy of the close pairs");
    const std::vector<double> again = EveryFigure(*adj, names);
    ASSERT_EQ(again.size(), ref.size());
    for (std::size_t i = 0; i < ref.size(); ++i) ASSERT_TRUE(SameBits(again[i], ref[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(Paths, PlaneParallelRecords,
                         ::testing::Values(Case{"DenseParam", SolverChoice::Dense, false},
                                           Case{"SparseParam", SolverChoice::Sparse, false},
                                           Case{"SparseFree", SolverChoice::Sparse, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The sparse assembly of the normal equations (columns shared among threads, the adjustment's first
// parallel work) and the rest of the adjustment: a failure ends in false with a message, the next
// adjustment gives the undisturbed figures.
TEST(PlaneParallelRecordsAdjustment, FailureInTheAssemblyEndsInFalseWithAMessage) {
    LowThresholds low;
    CMatrix::SetThreadCount(4);
    const Case c{"SparseParam", SolverChoice::Sparse, false};
    Net net = GridWithAngles();
    auto adj = Adjusted(net, c);
    std::vector<std::string> names;
    const std::vector<double> ref = EveryFigure(*adj, names);
    Net again = GridWithAngles();
    auto second = Adjusted(again, c);
    Net counted = GridWithAngles();
    ParamPlaneAdjust probe(counted.data.get(), counted.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 20);
    probe.SetSolverChoice(SolverChoice::Sparse);
    const long pieces = ParallelFaults::WorkCount([&] { probe.LeastSquareAdjust(0.001); });
    ASSERT_GT(pieces, 10);
    for (long k : {1L, pieces / 2, pieces}) {
        SCOPED_TRACE(k);
        Net fresh = GridWithAngles();
        ParamPlaneAdjust failing(fresh.data.get(), fresh.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 20);
        failing.SetSolverChoice(SolverChoice::Sparse);
        ParallelErrors::FailAfter(k);
        EXPECT_FALSE(failing.LeastSquareAdjust(0.001));
        // (the assembly's failure reaches the adjuster's handler; one inside the factorisation gives the
        // solver's own message)
        const std::string message = GbkToUtf8(failing.GetErrorMsg());
        EXPECT_TRUE(message.rfind("发生异常错误", 0) == 0 || message == "法方程分解所需内存超出本机内存") << message;
        if (k == 1) {
            EXPECT_EQ(message.rfind("发生异常错误", 0), 0u) << message;
        }
        EXPECT_EQ(ParallelErrors::FaultPending(), 0);
    }
    ParallelErrors::FailAfter(0);
    const std::vector<double> figures = EveryFigure(*second, names);
    ASSERT_EQ(figures.size(), ref.size());
    for (std::size_t i = 0; i < ref.size(); ++i) ASSERT_TRUE(SameBits(figures[i], ref[i])) << i;
}
