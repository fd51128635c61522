// Helmert variance component estimation on the sparse factorisation against the dense packed inverse:
// both forms (simplified, rigorous), both adjusters (parametric, free network), on the block fixture and on
// the benchmarks' generated grid of a few hundred points. Every figure of the estimation and of the accuracy
// operations agrees within 1e-9 relative (1e-12 of the largest figure of its kind for those near zero), the
// coordinates to that of their corrections. Auto gives the bits of the path it takes, the dense one for small
// networks; the sparse traces do not depend on the number of threads.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DerivedFixtures.h"
#include "bench/PlaneNetworks.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "foundation/SparseNormal.h"
#include "plane/HelmertFreeNetPlaneAdjust.h"
#include "plane/HelmertPlaneVarianceEstimation.h"

using namespace Quenor_Engine;

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// A network and the approximate points an adjuster borrows (a fresh twin for every adjuster).
struct Twin {
    std::unique_ptr<AdjustInitDataInfo> data;
    std::vector<std::unique_ptr<Point2D>> points;
    std::vector<Point2D*> approx;
};

/// The 3×3 block with distances a-priori too precise by 2.5 (several estimation cycles).
Twin Block() {
    DerivedFixtures::Options o;
    o.dirNoise = 2.0;
    o.sideNoise = 5.0;
    o.seed = 7;
    const auto truth = PlaneFixtures::Block();
    DerivedFixtures::Net net = DerivedFixtures::Make(truth, DerivedFixtures::BlockPlans(truth), {"A", "K"}, o);
    return Twin{std::move(net.data), std::move(net.points), net.approx};
}

/// The benchmarks' generated grid, 15×15 points (six neighbours each, the corners known), the distances
/// measured with 2.5 times their a-priori error.
Twin Grid() {
    PlaneBench::GeneratedNetwork net = PlaneBench::MakeGridNetwork(15, 15, 150.0, 17, 1.0, 2.5);
    Twin t{std::move(net.data), std::move(net.points), {}};
    for (const auto& p : t.points) t.approx.push_back(p.get());
    return t;
}

struct Case {
    const char* name;
    std::function<Twin()> make;
    bool freeNet;
    bool rigorous;
};

std::unique_ptr<HelmertPlaneVarianceEstimation> Adjuster(Twin& t, bool freeNet, bool rigorous) {
    if (freeNet)
        return std::make_unique<HelmertFreeNetPlaneAdjust>(t.data.get(), t.approx, SideMSEType::SMLinear,
                                                           UnitWeightType::UWPosterior, 20, rigorous);
    return std::make_unique<HelmertPlaneVarianceEstimation>(t.data.get(), t.approx, SideMSEType::SMLinear,
                                                            UnitWeightType::UWPosterior, 20, rigorous);
}

/// The figures of one estimation, by kind: each kind is compared with its own scale.
struct Figures {
    std::vector<std::pair<std::string, std::vector<double>>> kinds;
    std::vector<double> start, end;  // coordinates before and after, X and Y of every point
    int cycles = 0;
    int unknowns = 0;

    std::vector<double>& Kind(const std::string& name) {
        for (auto& k : kinds)
            if (k.first == name) return k.second;
        kinds.emplace_back(name, std::vector<double>{});
        return kinds.back().second;
    }
};

template <class T>
void Release(std::vector<T*>& v) {
    for (T* p : v) delete p;
    v.clear();
}

/// Runs the estimation with `choice` and collects everything it reports.
Figures Estimate(const Case& c, SolverChoice choice, bool& sparse) {
    Figures f;
    Twin t = c.make();
    for (const Point2D* p : t.approx) {
        f.start.push_back(p->X);
        f.start.push_back(p->Y);
    }
    auto adj = Adjuster(t, c.freeNet, c.rigorous);
    adj->SetSolverChoice(choice);
    EXPECT_TRUE(adj->LSAdjust(1e-3)) << GbkToUtf8(adj->ErrorMsg);
    sparse = adj->UsesSparse();
    f.cycles = adj->IterTimes;
    f.unknowns = 2 * adj->UknPNum + adj->DirStaNum;
    f.Kind("variance components") = {adj->DeltaDir, adj->DeltaDis};
    f.Kind("TS") = adj->TS;
    f.Kind("Wcita") = adj->Wcita;
    for (const auto& row : adj->SMatrix) f.Kind("SMatrix").insert(f.Kind("SMatrix").end(), row.begin(), row.end());
    f.Kind("distance weights") = adj->PSid;
    f.Kind("unit weight") = {adj->UnitWeight};
    for (const Point2D* p : t.approx) {
        f.end.push_back(p->X);
        f.end.push_back(p->Y);
    }
    auto para = adj->CalParaAcy();
    f.Kind("overall") = {para->PostUW, para->Pvv1, para->Pvv2, para->Ri, static_cast<double>(para->R)};
    std::vector<PointAccuracy*> pts;
    adj->CalPointAccuracy(pts);
    for (const auto* p : pts) {
        f.Kind("point M").insert(f.Kind("point M").end(), {p->Mx, p->My, p->Mp, p->E, p->F});
        f.Kind("point T").push_back(p->T);
    }
    std::vector<DirectAccuaracy*> dirs;
    adj->CalDirAcy(dirs);
    for (const auto* d : dirs) {
        f.Kind("direction V").push_back(d->V);
        f.Kind("direction Ri").push_back(d->Ri);
        f.Kind("direction Rlt").push_back(d->Rlt);
        f.Kind("direction M").push_back(d->M);
    }
    std::vector<SideAccuracy*> sids;
    adj->CalSidAcy(sids);
    for (const auto* s : sids) {
        f.Kind("distance V").push_back(s->V);
        f.Kind("distance Ri").push_back(s->Ri);
        f.Kind("distance Rlt").push_back(s->Rlt);
        f.Kind("distance M").push_back(s->M);
    }
    std::vector<RelativeAccuracy*> rel;
    adj->CalRelAcyByObs(rel);
    for (const auto* r : rel) {
        f.Kind("relative MA").push_back(r->MA);
        f.Kind("relative MS, M").insert(f.Kind("relative MS, M").end(), {r->MS, r->M});
        f.Kind("relative E, F").insert(f.Kind("relative E, F").end(), {r->E, r->F});
        f.Kind("relative T").push_back(r->T);
        f.Kind("relative S/MS").push_back(r->SDivMS);
    }
    Release(pts);
    Release(dirs);
    Release(sids);
    Release(rel);
    return f;
}

void ExpectAgree(const Figures& dense, const Figures& sparse) {
    ASSERT_EQ(dense.cycles, sparse.cycles);
    ASSERT_EQ(dense.kinds.size(), sparse.kinds.size());
    for (std::size_t k = 0; k < dense.kinds.size(); ++k) {
        const auto& [name, a] = dense.kinds[k];
        const auto& b = sparse.kinds[k].second;
        ASSERT_EQ(name, sparse.kinds[k].first);
        ASSERT_EQ(a.size(), b.size()) << name;
        double scale = 0.0;
        for (double v : a) scale = std::max(scale, std::fabs(v));
        // 1/N of a distance is a floor: one unit apart where the quotient sits on an integer.
        const double slack = name == "relative S/MS" ? 1.0 : 0.0;
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_LE(std::fabs(a[i] - b[i]), std::max({1e-9 * std::fabs(a[i]), 1e-12 * scale, slack}))
                << name << " [" << i << "]: " << a[i] << " vs " << b[i];
    }
    // Coordinates: their corrections within 1e-9 relative, on top of the rounding of the coordinates.
    ASSERT_EQ(dense.end.size(), sparse.end.size());
    for (std::size_t i = 0; i < dense.end.size(); ++i) {
        const double shift = std::fabs(dense.end[i] - dense.start[i]);
        const double ulp = std::nextafter(std::fabs(dense.end[i]), INFINITY) - std::fabs(dense.end[i]);
        EXPECT_LE(std::fabs(dense.end[i] - sparse.end[i]), 1e-9 * shift + 2.0 * ulp) << "coordinate " << i;
    }
}

const Case kCases[] = {
    {"block, simplified", Block, false, false},   {"block, rigorous", Block, false, true},
    {"block, free, simplified", Block, true, false}, {"block, free, rigorous", Block, true, true},
    {"grid, simplified", Grid, false, false},     {"grid, rigorous", Grid, false, true},
    {"grid, free, simplified", Grid, true, false},  {"grid, free, rigorous", Grid, true, true},
};

}  // namespace

TEST(HelmertSparse, SparseAgreesWithDenseInEveryFigure) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        bool denseUsed = true, sparseUsed = false;
        const Figures dense = Estimate(c, SolverChoice::Dense, denseUsed);
        const Figures sparse = Estimate(c, SolverChoice::Sparse, sparseUsed);
        EXPECT_FALSE(denseUsed);
        EXPECT_TRUE(sparseUsed);
        EXPECT_GE(dense.cycles, 2) << "the a-priori proportion is off: the fixture should need rescaling";
        ExpectAgree(dense, sparse);
    }
}

// Auto takes the path its threshold names, with the bits of forcing that path: the small block stays on
// the stated dense path in every form.
TEST(HelmertSparse, AutoIsTheChosenPathBitForBitAndSmallNetworksStayDense) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        bool autoSparse = false, forcedSparse = false;
        const Figures a = Estimate(c, SolverChoice::Auto, autoSparse);
        const bool sparse = UseSparseSolver(SolverChoice::Auto, a.unknowns);
        const Figures f = Estimate(c, sparse ? SolverChoice::Sparse : SolverChoice::Dense, forcedSparse);
        EXPECT_EQ(autoSparse, sparse);
        EXPECT_EQ(forcedSparse, sparse);
        if (std::string(c.name).rfind("block", 0) == 0) {
            EXPECT_FALSE(autoSparse) << a.unknowns << " unknowns";
        }
        ASSERT_EQ(a.kinds.size(), f.kinds.size());
        for (std::size_t k = 0; k < a.kinds.size(); ++k)
            for (std::size_t i = 0; i < a.kinds[k].second.size(); ++i)
                ASSERT_TRUE(SameBits(a.kinds[k].second[i], f.kinds[k].second[i])) << a.kinds[k].first << " " << i;
        for (std::size_t i = 0; i < a.end.size(); ++i) ASSERT_TRUE(SameBits(a.end[i], f.end[i])) << i;
    }
}

// The sparse traces run over the unknowns in parallel and are summed in a fixed order: one and four threads
// give the same bits.
TEST(HelmertSparse, SparseEstimatesDoNotDependOnTheThreadCount) {
    const int saved = CMatrix::GetThreadCount();
    for (const Case& c : {kCases[5], kCases[7]}) {
        SCOPED_TRACE(c.name);
        std::vector<Figures> runs;
        for (int threads : {1, 4}) {
            CMatrix::SetThreadCount(threads);
            bool used = false;
            runs.push_back(Estimate(c, SolverChoice::Sparse, used));
            EXPECT_TRUE(used);
        }
        for (std::size_t k = 0; k < runs[0].kinds.size(); ++k)
            for (std::size_t i = 0; i < runs[0].kinds[k].second.size(); ++i)
                ASSERT_TRUE(SameBits(runs[0].kinds[k].second[i], runs[1].kinds[k].second[i]))
                    << runs[0].kinds[k].first << " " << i;
    }
    CMatrix::SetThreadCount(saved);
}

// The estimation's own failures keep their messages on the sparse path: one observation group (before any
// adjustment), and a direction group without redundancy (no positive estimate, a singular 2×2 matrix, or a
// normal matrix refused after rescaling by a noise estimate, as on the dense path).
TEST(HelmertSparse, FailuresKeepTheirMessagesOnTheSparsePath) {
    const std::string noRedundancy[] = {Gbk("方差分量估计值不是有限正数，无法重新定权！"),
                                        Gbk("方差分量估计的系数矩阵奇异，无法估计方差分量！"),
                                        Gbk("法方程奇异，网中有未被观测值确定的未知数，请检查观测值与已知点")};
    for (const Case& c : {kCases[0], kCases[1], kCases[2], kCases[3]}) {
        SCOPED_TRACE(c.name);
        for (bool directions : {true, false}) {
            Twin t = Block();
            for (auto& st : t.data->ObserverValues) (directions ? st->SideValus.clear() : st->DirValues.clear());
            auto adj = Adjuster(t, c.freeNet, c.rigorous);
            adj->SetSolverChoice(SolverChoice::Sparse);
            EXPECT_FALSE(adj->LSAdjust(1e-3));
            EXPECT_EQ(adj->ErrorMsg, Gbk("方差分量估计需要方向和边长两类观测值！"));
            EXPECT_EQ(adj->IterTimes, 0);
        }
        Twin t = Block();
        for (auto& st : t.data->ObserverValues) st->DirValues.resize(std::min<std::size_t>(st->DirValues.size(), 1));
        auto adj = Adjuster(t, c.freeNet, c.rigorous);
        adj->SetSolverChoice(SolverChoice::Sparse);
        EXPECT_FALSE(adj->LSAdjust(1e-3));
        EXPECT_TRUE(adj->ErrorMsg == noRedundancy[0] || adj->ErrorMsg == noRedundancy[1] ||
                    adj->ErrorMsg == noRedundancy[2])
            << GbkToUtf8(adj->ErrorMsg);
        EXPECT_FALSE(adj->IsEstimated());
        EXPECT_TRUE(adj->UsesSparse());
    }
}
