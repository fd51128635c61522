// The per-record stages of a leveling adjustment on several threads: the point numbers of the
// observations, the diagonal of Qxx in the results check and the accuracy records of points and
// observations (with the sparse assembly of the normal equations). One thread and eight give
// the same bits on both paths; a failure inside (memory, through the fault seam) is thrown to the caller
// of an accuracy list as on one thread (the list left empty) and makes the adjustment false with a message.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "LevelTestUtil.h"
#include "ParallelFaults.h"
#include "foundation/CMatrix.h"
#include "foundation/ParallelErrors.h"
#include "foundation/ParallelThresholds.h"
#include "leveling/ParamLevelAdjust.h"

namespace {

using namespace LevelTest;
using ParallelFaults::SameBits;

/// Sizes from which work is shared among threads, lowered so that a small network takes the parallel
/// paths; restored (with the thread count) afterwards.
class LowThresholds {
public:
    LowThresholds() : m_threads(CMatrix::GetThreadCount()) { ParallelThresholds::SetScale(0.005); }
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

/// A ladder of 2 × 150 points, every rung and rail measured, every third one forth and back (some three
/// times), two benchmarks.
std::vector<ElevationDifference> Ladder() {
    std::vector<ElevationDifference> obs;
    auto name = [](int side, int i) { return std::string(side ? "R" : "L") + std::to_string(1000 + i); };
    auto h = [](int side, int i) { return 0.013 * i + 0.4 * side + 0.002 * (i % 11); };
    int k = 0;
    auto add = [&](const std::string& a, double ha, const std::string& b, double hb, double dist) {
        const double e = 0.0007 * ((k * 37) % 13 - 6);
        obs.push_back(Obs(a, b, hb - ha + e, dist, 1 + k % 4));
        if (k % 3 == 0) obs.push_back(Obs(b, a, ha - hb + 0.5 * e, dist, 1 + k % 4));
        if (k % 17 == 0) obs.push_back(Obs(a, b, hb - ha - 0.3 * e, dist, 1 + k % 4));
        ++k;
    };
    for (int i = 0; i < 150; ++i) {
        add(name(0, i), h(0, i), name(1, i), h(1, i), 0.3 + 0.01 * (i % 5));
        if (i + 1 < 150) {
            add(name(0, i), h(0, i), name(0, i + 1), h(0, i + 1), 0.8 + 0.02 * (i % 7));
            add(name(1, i), h(1, i), name(1, i + 1), h(1, i + 1), 0.9 + 0.02 * (i % 3));
        }
    }
    return obs;
}

std::unique_ptr<ParamLevelAdjust> Adjuster(SolverChoice solver) {
    auto adj = std::make_unique<ParamLevelAdjust>(Ladder(), std::vector<KnownHeightPoint>{Kn("L1000", 50.0), Kn("R1149", 52.3)},
                                                  LWTDistance);
    adj->SetSolverChoice(solver);
    return adj;
}

/// The combined observations, the solution and every accuracy figure, in order.
std::vector<double> Figures(ParamLevelAdjust& adj) {
    std::vector<double> f;
    for (const auto& o : adj.LevelDiffObs) f.insert(f.end(), {o->DiffValue, o->Dist, static_cast<double>(o->StaNum)});
    EXPECT_TRUE(adj.LeastSquareAdust()) << adj.ErrorMsg.value_or("");
    f.insert(f.end(), adj.DX.begin(), adj.DX.end());
    f.insert(f.end(), adj.V.begin(), adj.V.end());
    std::vector<std::unique_ptr<LevelPointAccuracy>> pa;
    EXPECT_TRUE(adj.CalLevelPointAccuracy(pa));
    for (const auto& p : pa) f.insert(f.end(), {p->H, p->Mh});
    std::vector<std::unique_ptr<LevelDiffAccuracy>> da;
    EXPECT_TRUE(adj.CalLevelDiffAccuracy(da));
    for (const auto& d : da) f.insert(f.end(), {d->L, d->V, d->Rlt, d->M, d->Dist, d->P});
    EXPECT_TRUE(adj.CalMd());
    f.push_back(adj.Md);
    return f;
}

}  // namespace

TEST(LevelParallelRecords, OneAndEightThreadsGiveTheSameBits) {
    LowThresholds low;
    for (SolverChoice solver : {SolverChoice::Dense, SolverChoice::Sparse}) {
        SCOPED_TRACE(solver == SolverChoice::Dense ? "dense" : "sparse");
        CMatrix::SetThreadCount(1);
        auto a = Adjuster(solver);
        const std::vector<double> one = Figures(*a);
        CMatrix::SetThreadCount(8);
        auto b = Adjuster(solver);
        const std::vector<double> eight = Figures(*b);
        ASSERT_GT(one.size(), 3000u);
        ASSERT_EQ(one.size(), eight.size());
        for (std::size_t i = 0; i < one.size(); ++i) ASSERT_TRUE(SameBits(one[i], eight[i])) << i;
    }
}

TEST(LevelParallelRecords, FailureIsThrownOrEndsInFalseAndTheNextRunGivesTheSameBits) {
    LowThresholds low;
    CMatrix::SetThreadCount(4);
    for (SolverChoice solver : {SolverChoice::Dense, SolverChoice::Sparse}) {
        SCOPED_TRACE(solver == SolverChoice::Dense ? "dense" : "sparse");
        auto adj = Adjuster(solver);
        const std::vector<double> ref = Figures(*adj);
        // The point numbers of the observations in the constructor.
        const long built = ParallelFaults::WorkCount([&] { Adjuster(solver); });
        ASSERT_GT(built, 2);
        ParallelErrors::FailAfter(built / 2);
        EXPECT_THROW(Adjuster(solver), std::bad_alloc);
        EXPECT_EQ(ParallelErrors::FaultPending(), 0);
        // The adjustment's own stages.
        const long adjusting = ParallelFaults::WorkCount([&] { adj->LeastSquareAdust(); });
        ASSERT_GT(adjusting, 2);
        for (long k : {1L, adjusting / 2, adjusting}) {
            SCOPED_TRACE(k);
            ParallelErrors::FailAfter(k);
            EXPECT_FALSE(adj->LeastSquareAdust());
            EXPECT_EQ(adj->ErrorMsg.value_or(""), "std::bad_alloc");
            EXPECT_EQ(ParallelErrors::FaultPending(), 0);
        }
        ASSERT_TRUE(adj->LeastSquareAdust());
        // The accuracy lists.
        std::vector<std::unique_ptr<LevelPointAccuracy>> pa;
        std::vector<std::unique_ptr<LevelDiffAccuracy>> da;
        for (int list = 0; list < 2; ++list) {
            SCOPED_TRACE(list == 0 ? "points" : "observations");
            auto call = [&] { return list == 0 ? adj->CalLevelPointAccuracy(pa) : adj->CalLevelDiffAccuracy(da); };
            const long pieces = ParallelFaults::WorkCount([&] { call(); });
            ASSERT_GT(pieces, 2);
            for (long k : {1L, pieces / 2, pieces}) {
                ParallelErrors::FailAfter(k);
                EXPECT_THROW(call(), std::bad_alloc);
                EXPECT_TRUE(pa.empty() && da.empty());
                EXPECT_EQ(ParallelErrors::FaultPending(), 0);
            }
            ParallelErrors::FailAfter(0);
        }
        auto again = Adjuster(solver);
        const std::vector<double> figures = Figures(*again);
        ASSERT_EQ(figures.size(), ref.size());
        for (std::size_t i = 0; i < ref.size(); ++i) ASSERT_TRUE(SameBits(figures[i], ref[i])) << i;
        // and on the adjuster that saw the faults
        const std::vector<double> same = Figures(*adj);
        ASSERT_EQ(same.size(), ref.size());
        for (std::size_t i = 0; i < ref.size(); ++i) ASSERT_TRUE(SameBits(same[i], ref[i])) << i;
    }
}
