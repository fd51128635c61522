// The two solvers of the leveling adjusters on the same networks: the dense packed inversion (the stated
// figures) and the sparse LDLᵀ factorisation must give the same heights, residuals, accuracy records,
// observation tests and snooping outcome to rounding; Auto must keep small networks on the dense path,
// bit for bit; and bad input must be refused with the same message on a network of 20,000 points as on
// one of five.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LevelTestUtil.h"
#include "bench/LevelNetworks.h"
#include "foundation/CMatrix.h"
#include "leveling/FreeNetLevelAdjust.h"
#include "leveling/LevelObservationTest.h"
#include "leveling/ParamLevelAdjust.h"

namespace {

using namespace LevelTest;

using LevelBench::Lcg;
using LevelBench::Numbered;

struct Network {
    std::string label;
    std::vector<ElevationDifference> obs;
    std::vector<KnownHeightPoint> known;
    LevelingWeightType weight = LWTDistance;
};

std::string Name(int p) { return Numbered("G", 100000 + p); }

/// rows × cols points on a jittered grid (about 1 km apart), each joined to its right and lower neighbour
/// and, at random, to a diagonal one (about three lines per point); `benchmarks` points spread over the
/// grid are known; 1 mm/√km noise, and a blunder of `blunderMm` on every `blunderEvery`-th line (0: none).
/// Station counts follow the length, so the same network serves both weight types.
Network Grid(std::uint64_t seed, int rows, int cols, int benchmarks, double blunderMm = 0.0, int blunderEvery = 0) {
    Lcg rng(seed);
    Network net;
    const int points = rows * cols;
    const LevelBench::JitteredGrid grid(rng, rows, cols, [](double x, double, double u) { return 50.0 + 2.0 * x + 40.0 * u; });
    const std::vector<double>& h = grid.h;
    int count = 0;
    grid.Lines(rng, 0.5, [&](int a, int b) {
        const std::size_t ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
        const double dist = grid.Length(a, b);
        double diff = h[ib] - h[ia] + 0.001 * std::sqrt(dist) * rng.Normal();
        ++count;
        if (blunderEvery > 0 && count % blunderEvery == 0) diff += 0.001 * blunderMm;
        net.obs.push_back(Obs(Name(a), Name(b), diff, dist, LevelBench::JitteredGrid::Stations(dist)));
    });
    for (int b = 0; b < benchmarks; ++b) {
        const int p = static_cast<int>((static_cast<std::int64_t>(b) * points) / benchmarks + cols / 2) % points;
        net.known.push_back(Kn(Name(p), h[static_cast<std::size_t>(p)]));
    }
    net.label = std::to_string(points) + " points";
    return net;
}

/// `points` points joined by a random spanning tree (each point to an earlier one) and `extra` random
/// further lines, no pair twice: far from map-like, so its factor fills much more than a grid's.
Network RandomGraph(std::uint64_t seed, int points, int benchmarks, int extra) {
    LevelBench::Network made = LevelBench::RandomTreeNetwork(seed, points, benchmarks, extra, Name);
    Network net;
    net.obs = std::move(made.obs);
    net.known = std::move(made.known);
    net.label = std::to_string(points) + " points, random lines";
    return net;
}

/// The small networks of the other leveling tests (worked, free-network, loop with a spur, station
/// weights, a line measured forth and back) and seeded grids up to 1,000 points.
std::vector<Network> Networks() {
    std::vector<Network> list;
    list.push_back({"worked", WorkedObs(), WorkedKn(), LWTDistance});
    list.push_back({"free example", FreeObs(), WorkedKn(), LWTDistance});
    list.push_back({"loop with a spur",
                    {Obs("A", "B", 1.000, 1), Obs("B", "C", 2.000, 2), Obs("C", "D", -1.000, 3),
                     Obs("D", "A", -1.994, 4), Obs("D", "E", 0.500, 1.5)},
                    {Kn("A", 10.0)},
                    LWTDistance});
    list.push_back({"stations, forth and back",
                    {Obs("A", "B", 1.002, 1, 10), Obs("B", "A", -0.998, 1, 12), Obs("B", "C", 2.0, 2, 20),
                     Obs("C", "A", -3.004, 3, 25), Obs("C", "D", 0.7, 1, 7), Obs("D", "A", -3.7, 2, 18)},
                    {Kn("A", 10.0), Kn("D", 13.702)},
                    LWTStationNumber});
    Network g = Grid(11, 6, 9, 2);
    list.push_back(g);
    g = Grid(12, 12, 25, 3);
    g.weight = LWTStationNumber;
    g.label += ", stations";
    list.push_back(g);
    list.push_back(Grid(13, 25, 40, 5));
    list.push_back(RandomGraph(20240917, 403, 3, 500));
    return list;
}

std::unique_ptr<ParamLevelAdjust> Make(const Network& net, bool free, SolverChoice choice) {
    std::unique_ptr<ParamLevelAdjust> adj;
    if (free)
        adj = std::make_unique<FreeNetLevelAdjust>(net.obs, net.known, net.weight);
    else
        adj = std::make_unique<ParamLevelAdjust>(net.obs, net.known, net.weight);
    adj->SetSolverChoice(choice);
    return adj;
}

std::string Message(const ParamLevelAdjust& a) { return a.ErrorMsg ? GbkToUtf8(*a.ErrorMsg) : std::string(); }

/// |a − b| within relative 1e-9 of the larger, or absolute 1e-12 of `scale` (the largest figure of its kind).
void Near(double a, double b, double scale, const std::string& what) {
    const double tol = std::max(1e-9 * std::max(std::fabs(a), std::fabs(b)), 1e-12 * scale);
    EXPECT_LE(std::fabs(a - b), tol) << what << ": dense " << a << ", sparse " << b;
}

template <class T, class F>
double Largest(const std::vector<std::unique_ptr<T>>& list, F field) {
    double m = 0.0;
    for (const auto& r : list) m = std::max(m, std::fabs(field(*r)));
    return m;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

/// Every figure of the two adjustments of one network.
void ExpectSameFigures(ParamLevelAdjust& dense, ParamLevelAdjust& sparse) {
    ASSERT_FALSE(dense.UsesSparse());
    ASSERT_TRUE(sparse.UsesSparse());
    ASSERT_EQ(dense.TotalPointNum, sparse.TotalPointNum);
    EXPECT_TRUE(sparse.Qxx.empty() && sparse.BTPB.empty() && sparse.InvBTPB.empty()) << "no packed array on the sparse path";
    // Heights, residuals (differences of heights of some 100 m: their rounding is that of the heights).
    double hmax = 0.0;
    for (const auto& h : dense.AdjustedHeights) hmax = std::max(hmax, std::fabs(h->H));
    for (int p = 0; p < dense.TotalPointNum; ++p)
        Near(dense.AdjustedHeights[static_cast<std::size_t>(p)]->H, sparse.AdjustedHeights[static_cast<std::size_t>(p)]->H,
             hmax, "H of " + dense.AdjustedHeights[static_cast<std::size_t>(p)]->PName);
    const double heightUlp = 4.0 * hmax * std::numeric_limits<double>::epsilon();
    for (std::size_t k = 0; k < dense.V.size(); ++k)
        EXPECT_LE(std::fabs(dense.V[k] - sparse.V[k]), std::max(1e-9 * std::fabs(dense.V[k]), heightUlp)) << "V " << k;
    Near(dense.PVV, sparse.PVV, 0.0, "PVV");
    Near(dense.Sigma0, sparse.Sigma0, 0.0, "Sigma0");

    const auto pd = dense.CalParaAcy(), ps = sparse.CalParaAcy();
    ASSERT_TRUE(pd && ps);
    Near(pd->Sigma, ps->Sigma, 0.0, "Sigma");
    Near(pd->PVV, ps->PVV, 0.0, "PVV mm²");
    EXPECT_EQ(pd->R, ps->R);
    EXPECT_EQ(pd->Ri, ps->Ri);

    std::vector<std::unique_ptr<LevelPointAccuracy>> ad, as;
    ASSERT_TRUE(dense.CalLevelPointAccuracy(ad) && sparse.CalLevelPointAccuracy(as));
    ASSERT_EQ(ad.size(), as.size());
    const double mhMax = Largest(ad, [](const LevelPointAccuracy& r) { return r.Mh; });
    for (std::size_t p = 0; p < ad.size(); ++p) {
        EXPECT_EQ(ad[p]->PName, as[p]->PName);
        Near(ad[p]->Mh, as[p]->Mh, mhMax, "Mh of " + ad[p]->PName);
    }
    std::vector<std::unique_ptr<LevelDiffAccuracy>> dd, ds;
    ASSERT_TRUE(dense.CalLevelDiffAccuracy(dd) && sparse.CalLevelDiffAccuracy(ds));
    ASSERT_EQ(dd.size(), ds.size());
    const double mMax = Largest(dd, [](const LevelDiffAccuracy& r) { return r.M; });
    for (std::size_t k = 0; k < dd.size(); ++k) {
        Near(dd[k]->M, ds[k]->M, mMax, "M of line " + std::to_string(k));
        EXPECT_LE(std::fabs(dd[k]->V - ds[k]->V), std::max(1e-9 * std::fabs(dd[k]->V), 1000.0 * heightUlp));
    }

    // Cofactors: the whole Qxx, formed on request on the sparse path.
    ASSERT_TRUE(sparse.MakeFullQxx()) << Message(sparse);
    ASSERT_EQ(sparse.Qxx.size(), dense.Qxx.size());
    double qmax = 0.0;
    for (double q : dense.Qxx) qmax = std::max(qmax, std::fabs(q));
    double worst = 0.0;
    for (std::size_t k = 0; k < dense.Qxx.size(); ++k)
        worst = std::max(worst, std::fabs(dense.Qxx[k] - sparse.Qxx[k]) /
                                    std::max(1e-9 * std::fabs(dense.Qxx[k]), 1e-12 * qmax));
    EXPECT_LE(worst, 1.0) << "largest cofactor difference over its tolerance";

    // Observation tests.
    LevelObservationTest test(1.0);
    std::vector<std::unique_ptr<LevelObservationTestInfo>> td, ts;
    ASSERT_TRUE(test.CalObservationTest(dense, td));
    ASSERT_TRUE(test.CalObservationTest(sparse, ts));
    ASSERT_EQ(td.size(), ts.size());
    const double mdbMax = Largest(td, [](const LevelObservationTestInfo& r) { return r.MDB; });
    const double extMax = Largest(td, [](const LevelObservationTestInfo& r) { return r.ExtReliability; });
    std::vector<double> col;
    for (std::size_t k = 0; k < td.size(); ++k) {
        const auto& a = *td[k];
        const auto& b = *ts[k];
        const std::string line = a.SP + "->" + a.EP;
        EXPECT_EQ(a.Uncontrolled, b.Uncontrolled) << line;
        EXPECT_EQ(a.Flagged, b.Flagged) << line;
        // w = v/(σ·√q_vv): a residual near zero carries the heights' rounding (mm here).
        const double wTol = std::max(1e-9 * std::fabs(a.W), 1000.0 * heightUlp / std::sqrt(std::max(a.Qvv, 1e-300)));
        EXPECT_LE(std::fabs(a.W - b.W), wTol) << "w " << line << ": dense " << a.W << ", sparse " << b.W;
        Near(a.Ri, b.Ri, 1.0, "r " + line);
        Near(a.MDB, b.MDB, mdbMax, "MDB " + line);
        Near(a.ExtReliability, b.ExtReliability, extMax, "external reliability " + line);
        if (a.ExtPoint != b.ExtPoint && !b.ExtPoint.empty()) {
            // A near tie: the sparse run's point must carry the largest shift as well.
            const int i = dense.GetPointNumber(a.SP) - dense.KnownNum, j = dense.GetPointNumber(a.EP) - dense.KnownNum;
            dense.QxxLineColumn(i, j, col);
            const int u = dense.GetPointNumber(b.ExtPoint) - dense.KnownNum;
            ASSERT_GE(u, 0) << line;
            Near(std::fabs(col[static_cast<std::size_t>(u)] * dense.P[k] * a.MDB), a.ExtReliability, extMax,
                 "shift at " + b.ExtPoint + " of " + line);
        }
    }
}

TEST(DenseSparseAgree, EveryFigureOfBothAdjustersOnFixturesAndGrids) {
    for (const Network& net : Networks()) {
        for (bool free : {false, true}) {
            SCOPED_TRACE(net.label + (free ? ", free network" : ", fixed benchmarks"));
            auto dense = Make(net, free, SolverChoice::Dense);
            auto sparse = Make(net, free, SolverChoice::Sparse);
            ASSERT_TRUE(dense->LeastSquareAdust()) << Message(*dense);
            ASSERT_TRUE(sparse->LeastSquareAdust()) << Message(*sparse);
            ExpectSameFigures(*dense, *sparse);
        }
    }
}

TEST(DenseSparseAgree, SnoopingRejectsTheSameObservationsInTheSameOrder) {
    // Two planted blunders (12 mm and 15 mm) in a 150-point grid, and the loop with its spur.
    Network net = Grid(21, 10, 15, 3);
    net.obs[40].DiffValue += 0.012;
    net.obs[211].DiffValue -= 0.015;
    for (bool free : {false, true}) {
        SCOPED_TRACE(free ? "free network" : "fixed benchmarks");
        auto dense = Make(net, free, SolverChoice::Dense);
        auto sparse = Make(net, free, SolverChoice::Sparse);
        LevelDataSnooping sd(1.0), ss(1.0);
        ASSERT_TRUE(sd.CalDataSnooping(*dense)) << (sd.ErrorMsg ? GbkToUtf8(*sd.ErrorMsg) : "");
        ASSERT_TRUE(ss.CalDataSnooping(*sparse)) << (ss.ErrorMsg ? GbkToUtf8(*ss.ErrorMsg) : "");
        ASSERT_GE(sd.Rejected.size(), 2u);
        ASSERT_EQ(sd.Rejected.size(), ss.Rejected.size());
        for (std::size_t r = 0; r < sd.Rejected.size(); ++r) {
            const auto& a = *sd.Rejected[r];
            const auto& b = *ss.Rejected[r];
            EXPECT_EQ(a.SP + a.EP, b.SP + b.EP) << "round " << r + 1;
            EXPECT_EQ(a.ObsIndex, b.ObsIndex);
            Near(a.W, b.W, 0.0, "w at rejection");
            Near(a.MDB, b.MDB, 0.0, "MDB at rejection");
            Near(a.V, b.V, 0.0, "v at rejection");
        }
        EXPECT_EQ(sd.LimitReached, ss.LimitReached);
        ASSERT_TRUE(sd.FinalAdjust && ss.FinalAdjust);
        EXPECT_FALSE(sd.FinalAdjust->UsesSparse());
        EXPECT_TRUE(ss.FinalAdjust->UsesSparse()) << "the snooping's adjustments keep the solver choice";
        ExpectSameFigures(*sd.FinalAdjust, *ss.FinalAdjust);
        // The final tests are those of the final adjustment, external reliability included (the rounds
        // before form only w), to the bit on either path.
        for (const LevelDataSnooping* snoop : {&sd, &ss}) {
            LevelObservationTest test(1.0);
            std::vector<std::unique_ptr<LevelObservationTestInfo>> direct;
            ASSERT_TRUE(test.CalObservationTest(*snoop->FinalAdjust, direct));
            ASSERT_EQ(direct.size(), snoop->FinalTests.size());
            for (std::size_t k = 0; k < direct.size(); ++k) {
                const auto& a = *direct[k];
                const auto& b = *snoop->FinalTests[k];
                EXPECT_TRUE(SameBits({a.W, a.MDB, a.ExtReliability}, {b.W, b.MDB, b.ExtReliability})) << k;
                EXPECT_EQ(a.ExtPoint, b.ExtPoint) << k;
            }
        }
    }
}

TEST(DenseSparseAgree, AutoKeepsSmallNetworksDenseToTheBitAndTakesLargeOnesSparse) {
    for (const Network& net : {Networks()[0], Networks()[3], Networks()[4]}) {
        for (bool free : {false, true}) {
            SCOPED_TRACE(net.label + (free ? ", free network" : ", fixed benchmarks"));
            auto automatic = Make(net, free, SolverChoice::Auto);
            ASSERT_LT(automatic->ParamNum, SparseSolverThreshold);
            auto dense = Make(net, free, SolverChoice::Dense);
            EXPECT_EQ(Make(net, free, SolverChoice::Auto)->GetSolverChoice(), SolverChoice::Auto);
            ASSERT_TRUE(automatic->LeastSquareAdust() && dense->LeastSquareAdust());
            EXPECT_FALSE(automatic->UsesSparse());
            EXPECT_TRUE(SameBits(automatic->DX, dense->DX));
            EXPECT_TRUE(SameBits(automatic->V, dense->V));
            EXPECT_TRUE(SameBits(automatic->Qxx, dense->Qxx));
            EXPECT_TRUE(SameBits(automatic->BTPB, dense->BTPB));
            EXPECT_TRUE(SameBits({automatic->Sigma0, automatic->PVV}, {dense->Sigma0, dense->PVV}));
            // every cofactor read on the dense path is the packed element itself
            for (int i = 0; i < dense->ParamNum; ++i)
                for (int j = 0; j <= i; ++j)
                    ASSERT_TRUE(SameBits({automatic->QxxEntry(i, j)}, {dense->Qxx[static_cast<std::size_t>(ParamLevelAdjust::GetIndex(i, j))]}));
        }
    }
    // From the threshold on, Auto is the sparse path; a forced choice holds whatever the size.
    const Network big = Grid(31, 30, 30, 4);  // 896 unknowns, above the threshold
    auto automatic = Make(big, false, SolverChoice::Auto);
    ASSERT_GE(automatic->ParamNum, SparseSolverThreshold);
    ASSERT_TRUE(automatic->LeastSquareAdust()) << Message(*automatic);
    EXPECT_TRUE(automatic->UsesSparse());
    auto small = Make(Networks()[0], false, SolverChoice::Sparse);
    ASSERT_TRUE(small->LeastSquareAdust());
    EXPECT_TRUE(small->UsesSparse());
    // Switching an adjuster back and forth replaces the other path's arrays.
    small->SetSolverChoice(SolverChoice::Dense);
    ASSERT_TRUE(small->LeastSquareAdust());
    EXPECT_FALSE(small->UsesSparse());
    EXPECT_EQ(small->SparseSolver(), nullptr);
    EXPECT_EQ(small->Qxx.size(), 3u);
}

// The sparse path's external reliability, from the columns of Qxx (the default) or, when they may not be
// held, by one solve per observation: the same figures for any thread count, and the two ways agree.
TEST(DenseSparseAgree, ObservationTestOnTheSparsePathIsTheSameForAnyThreadCount) {
    const Network net = Grid(51, 12, 20, 3);
    for (bool free : {false, true}) {
        SCOPED_TRACE(free ? "free network" : "fixed benchmarks");
        auto adj = Make(net, free, SolverChoice::Sparse);
        ASSERT_TRUE(adj->LeastSquareAdust());
        std::vector<std::vector<double>> figures;
        std::vector<std::string> points;
        for (double budget : {LevelObservationTest::DefaultColumnMemoryBytes, 0.0}) {
            for (int threads : {1, 3, 8}) {
                CMatrix::SetThreadCount(threads);
                LevelObservationTest test(1.0);
                test.ColumnMemoryBytes = budget;
                std::vector<std::unique_ptr<LevelObservationTestInfo>> tests;
                ASSERT_TRUE(test.CalObservationTest(*adj, tests));
                std::vector<double> f;
                std::string names;
                for (const auto& r : tests) {
                    f.insert(f.end(), {r->W, r->MDB, r->ExtReliability});
                    names += r->ExtPoint + ",";
                }
                figures.push_back(f);
                points.push_back(names);
            }
        }
        CMatrix::SetThreadCount(0);
        for (std::size_t run : {1u, 2u, 4u, 5u}) {
            const std::size_t first = run < 3 ? 0 : 3;
            EXPECT_TRUE(SameBits(figures[first], figures[run])) << run;
            EXPECT_EQ(points[first], points[run]) << run;
        }
        double extMax = 0.0;
        for (std::size_t k = 2; k < figures[0].size(); k += 3) extMax = std::max(extMax, figures[0][k]);
        ASSERT_GT(extMax, 0.0);
        for (std::size_t k = 0; k < figures[0].size(); ++k) Near(figures[0][k], figures[3][k], extMax, "figure " + std::to_string(k));
    }
}

// A chain of 120,000 lines of 1 km from one benchmark: the dense arrays (173 GB) are refused (see
// ParamLevelAdjust_test), the sparse path adjusts it. Without redundancy every height is the sum of the
// differences and the variance of the k-th point is k km; the whole Qxx (58 GB) is refused by name.
TEST(DenseSparseAgree, AChainTooLargeForTheDenseArraysIsAdjustedSparse) {
    constexpr int n = 120000;
    std::vector<ElevationDifference> obs;
    obs.reserve(n);
    for (int i = 0; i < n; ++i) obs.push_back(Obs(Numbered("P", i), Numbered("P", i + 1), 0.25, 1));
    ParamLevelAdjust adj(obs, {Kn("P0", 10.0)}, LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdust()) << Message(adj);
    EXPECT_TRUE(adj.UsesSparse());
    for (int k : {1, 2, 777, 65536, n}) {
        const int p = adj.GetPointNumber(Numbered("P", k));
        ASSERT_GE(p, adj.KnownNum);
        EXPECT_NEAR(adj.AdjustedHeights[static_cast<std::size_t>(p)]->H, 10.0 + 0.25 * k, 1e-9);
        Near(adj.QxxEntry(p - adj.KnownNum, p - adj.KnownNum), k, 0.0, Numbered("variance of P", k));
    }
    EXPECT_FALSE(adj.MakeFullQxx());
    EXPECT_TRUE(adj.ErrorMsg.has_value() && !adj.ErrorMsg->empty());
    EXPECT_TRUE(adj.Qxx.empty());
    std::vector<std::unique_ptr<LevelPointAccuracy>> points;
    EXPECT_TRUE(adj.CalLevelPointAccuracy(points)) << "the accuracy queries still answer";
}

// The smallest networks: every point a benchmark (no unknown), one unknown on a spur (no redundancy),
// one unknown between two benchmarks; and the widest spread of weights the input checks let through.
TEST(DenseSparseAgree, TheSmallestNetworksAndTheWidestWeights) {
    const std::vector<Network> nets = {
        {"no unknown", {Obs("A", "B", 1.001, 1), Obs("B", "C", 0.999, 2)}, {Kn("A", 10.0), Kn("B", 11.0), Kn("C", 12.0)}},
        {"a spur", {Obs("A", "B", 1.001, 1)}, {Kn("A", 10.0)}},
        {"between two", {Obs("A", "B", 1.001, 1), Obs("B", "C", 0.995, 2)}, {Kn("A", 10.0), Kn("C", 12.0)}},
        // the extreme lengths accepted (1 mm and 100,000 km: weights 1e6 … 1e-5)
        {"extreme weights",
         {Obs("A", "B", 1.0, 0.000001), Obs("B", "C", 1.0, 100000), Obs("C", "D", 1.0, 1), Obs("D", "A", -3.002, 1),
          Obs("B", "D", 2.0, 0.000001)},
         {Kn("A", 10.0)}},
    };
    for (const Network& net : nets) {
        SCOPED_TRACE(net.label);
        auto dense = Make(net, false, SolverChoice::Dense);
        auto sparse = Make(net, false, SolverChoice::Sparse);
        ASSERT_TRUE(dense->LeastSquareAdust()) << Message(*dense);
        ASSERT_TRUE(sparse->LeastSquareAdust()) << Message(*sparse);
        ExpectSameFigures(*dense, *sparse);
    }
}

TEST(DenseSparseAgree, FullCofactorsBeforeAnAdjustmentAreRefused) {
    auto adj = Make(Networks()[0], false, SolverChoice::Sparse);
    EXPECT_FALSE(adj->MakeFullQxx());
    EXPECT_TRUE(adj->ErrorMsg.has_value());
    EXPECT_TRUE(adj->Qxx.empty());
}

/// The same fault in a network of five points and in one of 20,000: refused with the same message, by
/// every solver choice, before any normal matrix is formed.
TEST(DenseSparseAgree, BadInputAtScaleIsRefusedWithTheSmallNetworksMessage) {
    const Network small = {"small", {Obs("A", "B", 1.0, 1), Obs("B", "C", 1.0, 1), Obs("C", "A", -2.001, 1)}, {Kn("A", 10.0)}};
    const Network large = Grid(41, 100, 200, 8);
    struct Fault {
        const char* what;
        void (*apply)(Network&);
    };
    const Fault faults[] = {
        {"a pair of points joined to nothing else",
         [](Network& n) { n.obs.push_back(Obs("X1", "X2", 0.5, 1)); }},
        {"a NaN height difference",
         [](Network& n) {
             n.obs.insert(n.obs.begin() + static_cast<std::ptrdiff_t>(n.obs.size() / 2),
                          Obs("Y1", "Y2", std::numeric_limits<double>::quiet_NaN(), 1));
         }},
    };
    for (const Fault& f : faults) {
        for (bool free : {false, true}) {
            Network a = small, b = large;
            f.apply(a);
            f.apply(b);
            SCOPED_TRACE(std::string(f.what) + (free ? ", free network" : ", fixed benchmarks"));
            auto ref = Make(a, free, SolverChoice::Dense);
            ASSERT_FALSE(ref->LeastSquareAdust());
            const std::string expected = Message(*ref);
            ASSERT_FALSE(expected.empty());
            for (SolverChoice choice : {SolverChoice::Auto, SolverChoice::Sparse, SolverChoice::Dense}) {
                auto adj = Make(b, free, choice);
                ASSERT_GE(adj->TotalPointNum, 20000);
                EXPECT_FALSE(adj->LeastSquareAdust());
                EXPECT_EQ(Message(*adj), expected);
                EXPECT_FALSE(adj->UsesSparse() && adj->SparseSolver() != nullptr) << "no factorisation was made";
                EXPECT_TRUE(adj->BTPB.empty());
            }
        }
    }
}

}  // namespace
