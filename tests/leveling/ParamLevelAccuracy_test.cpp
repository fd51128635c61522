/*
 * Checks the accuracy figures computed after a leveling adjustment and the discrepancy figure Md
 * from repeated lines. The accuracy queries need a successful LeastSquareAdust first and otherwise
 * return null or false with emptied lists. CalMd works on the raw measurements alone, so its tests
 * skip the adjustment. Heights and height differences are in metres, while residuals,
 * discrepancies and standard errors are in millimetres. The last test compares CalMd bit for bit
 * with ScanMd, a plain quadratic scan over the same records.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "LevelTestUtil.h"
#include "leveling/FreeNetLevelAdjust.h"
#include "leveling/ParamLevelAdjust.h"

using namespace LevelTest;

TEST(LevelAccuracy, WorkedNetworkParameterAccuracy) {
    ParamLevelAdjust adj(WorkedObs(), WorkedKn(), LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdust());
    const auto acy = adj.CalParaAcy();
    ASSERT_NE(acy, nullptr);
    // The loop misses closure by 6 mm over 4 km, so the residuals are 1.5, 1.5 and −3 mm. With
    // weights 1, 1 and 0.5, PVV = 2.25 + 2.25 + 4.5 = 9, and one redundant line gives Sigma =
    // √(9/1) = 3.
    ExpectRel(3.0, acy->Sigma);
    EXPECT_EQ(acy->R, 1);
    // Ri is the mean redundancy, R divided by the number of lines: 1/3.
    EXPECT_EQ(acy->Ri, 0.3333333333333333);
    ExpectRel(9.0, acy->PVV);
    EXPECT_EQ(acy->KnPNum, 1);
    EXPECT_EQ(acy->UknPNum, 2);
    EXPECT_EQ(acy->LuNumber, 3);
    EXPECT_EQ(acy->SumDist, 4.0);
}

TEST(LevelAccuracy, WorkedNetworkPointsAndObservations) {
    ParamLevelAdjust adj(WorkedObs(), WorkedKn(), LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdust());
    std::vector<std::unique_ptr<LevelPointAccuracy>> points;
    ASSERT_TRUE(adj.CalLevelPointAccuracy(points));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0]->PName, "A");
    EXPECT_EQ(points[0]->H, 100.0);
    // A benchmark is listed among the points too, with its given height and an error of exactly 0.
    EXPECT_EQ(points[0]->Mh, 0.0);
    EXPECT_EQ(points[1]->PName, "B");
    ExpectRel(101.0015, points[1]->H);
    // The inverse normal matrix for B and C is [0.75 0.5; 0.5 1], so Mh is 3·√0.75 for B and 3·√1
    // for C.
    ExpectRel(2.598076211353222, points[1]->Mh);
    EXPECT_EQ(points[2]->PName, "C");
    ExpectRel(103.003, points[2]->H);
    ExpectRel(3.0, points[2]->Mh);

    std::vector<std::unique_ptr<LevelDiffAccuracy>> lines;
    ASSERT_TRUE(adj.CalLevelDiffAccuracy(lines));
    ASSERT_EQ(lines.size(), 3u);
    struct Expected {
        const char* sp;
        const char* ep;
        double l, v, rlt, m, dist, p;
    };
    // Columns are observed value, residual in mm, adjusted value, its standard error in mm, length
    // and weight. The adjusted value is l + v/1000, as in 1.000 + 0.0015 = 1.0015. M is Sigma·√q,
    // where q is the variance factor of the height difference between the two ends; for B→C it is
    // 0.75, hence 2.598.
    const Expected expected[] = {
        {"A", "B", 1.000, 1.5, 1.0015, 2.598076211353222, 1, 1},   // only EP unknown
        {"B", "C", 2.000, 1.5, 2.0015, 2.598076211353222, 1, 1},   // 0.75 − 2·0.5 + 1
        {"A", "C", 3.006, -3.0, 3.003, 3.0, 2, 0.5},
    };
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(lines[k]->SP, expected[k].sp);
        EXPECT_EQ(lines[k]->EP, expected[k].ep);
        EXPECT_EQ(lines[k]->L, expected[k].l);
        ExpectRel(expected[k].v, lines[k]->V);
        ExpectRel(expected[k].rlt, lines[k]->Rlt);
        ExpectRel(expected[k].m, lines[k]->M);
        EXPECT_EQ(lines[k]->Dist, expected[k].dist);
        EXPECT_EQ(lines[k]->P, expected[k].p);
        EXPECT_EQ(lines[k]->StaNum, 1);
    }
}

TEST(LevelAccuracy, QueriesBeforeASuccessfulAdjustmentGiveNoResult) {
    ParamLevelAdjust adj(WorkedObs(), WorkedKn(), LWTDistance);
    std::vector<std::unique_ptr<LevelPointAccuracy>> points;
    points.push_back(std::make_unique<LevelPointAccuracy>());  // stale contents are dropped
    std::vector<std::unique_ptr<LevelDiffAccuracy>> lines;
    lines.push_back(std::make_unique<LevelDiffAccuracy>());
    EXPECT_EQ(adj.CalParaAcy(), nullptr);
    EXPECT_FALSE(adj.CalLevelPointAccuracy(points));
    EXPECT_FALSE(adj.CalLevelDiffAccuracy(lines));
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(lines.empty());

    // The free-network adjuster must refuse in the same way before it has been adjusted.
    FreeNetLevelAdjust free(WorkedObs(), WorkedKn(), LWTDistance);
    EXPECT_EQ(free.CalParaAcy(), nullptr);
    EXPECT_FALSE(free.CalLevelPointAccuracy(points));

    // an empty network: the adjustment fails, the queries stay empty, nothing crashes
    ParamLevelAdjust empty({}, {}, LWTDistance);
    EXPECT_EQ(empty.TotalPointNum, 0);
    EXPECT_FALSE(empty.LeastSquareAdust());
    EXPECT_EQ(empty.CalParaAcy(), nullptr);
    EXPECT_FALSE(empty.CalLevelDiffAccuracy(lines));
    EXPECT_FALSE(empty.CalMd());
    EXPECT_TRUE(empty.LoopClosure().empty());
    EXPECT_TRUE(empty.LineClosure().empty());
    // Either call may return true on an empty network; the test only rules out both doing so.
    EXPECT_FALSE(empty.CalApproxH0() && empty.HasAllApproxHeights());
}

TEST(LevelAccuracy, ZeroSigmaGivesZeroErrors) {
    // no redundancy: σ0 = 0, so every Mh and M is 0
    ParamLevelAdjust adj({Obs("A", "B", 1.0, 1), Obs("B", "C", 2.0, 1)}, WorkedKn(), LWTDistance);
    // Two lines determine two unknown heights, so the redundancy is 0. The adjustment must still
    // succeed and not divide PVV by 0.
    ASSERT_TRUE(adj.LeastSquareAdust());
    std::vector<std::unique_ptr<LevelPointAccuracy>> points;
    std::vector<std::unique_ptr<LevelDiffAccuracy>> lines;
    ASSERT_TRUE(adj.CalLevelPointAccuracy(points));
    ASSERT_TRUE(adj.CalLevelDiffAccuracy(lines));
    for (const auto& p : points) EXPECT_EQ(p->Mh, 0.0);
    for (const auto& l : lines) EXPECT_EQ(l->M, 0.0);
    // No line is redundant, so the ratio is 0/2.
    EXPECT_EQ(adj.CalParaAcy()->Ri, 0.0);
}

TEST(LevelAccuracy, FixedPointErrorIsZeroWhateverSigma) {
    // A→C is 0.9 m off the sum of the other two lines. The 900 mm misclosure over 4 km gives
    // Sigma0 = 900/√4 = 450, so a zero error at A cannot come from a small Sigma0.
    ParamLevelAdjust adj({Obs("A", "B", 1.0, 1), Obs("B", "C", 2.0, 1), Obs("A", "C", 3.9, 2)}, WorkedKn(),
                         LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdust());
    ASSERT_GT(adj.Sigma0, 0.1);
    std::vector<std::unique_ptr<LevelPointAccuracy>> points;
    ASSERT_TRUE(adj.CalLevelPointAccuracy(points));
    EXPECT_EQ(points[0]->Mh, 0.0);
    EXPECT_GT(points[1]->Mh, 0.0);
}

TEST(LevelAccuracy, ObservationErrorWithBothEndsFixed) {
    // A→B joins two benchmarks: q = 0
    ParamLevelAdjust adj({Obs("A", "B", 1.002, 1), Obs("A", "C", 2.0, 1), Obs("C", "B", -0.999, 1)},
                         {Kn("A", 100.0), Kn("B", 101.0)}, LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdust());
    std::vector<std::unique_ptr<LevelDiffAccuracy>> lines;
    ASSERT_TRUE(adj.CalLevelDiffAccuracy(lines));
    // The line between the benchmarks still adds its −2 mm residual to Sigma0: PVV = 4 + 0.25 +
    // 0.25 over a redundancy of 2 gives 1.5. Its adjusted value is fixed by the two given heights,
    // so its own error stays 0.
    EXPECT_GT(adj.Sigma0, 0.0);
    EXPECT_EQ(lines[0]->M, 0.0);
    EXPECT_GT(lines[1]->M, 0.0);
}

TEST(LevelMd, ForthAndBackDiscrepancies) {
    struct Case {
        const char* reason;
        std::vector<ElevationDifference> obs;
        std::vector<double> diffs;     // expected pair discrepancies, mm
        std::vector<std::size_t> sizes;  // measurements per pair
        double md;
    };
    // A discrepancy is |first value| − |later value| in mm, which makes direction irrelevant. Md =
    // √(Σ(Δ²/d)/(4n)) over n pairs. For the two pairs this is √((9/1 + 16/4)/8) = √1.625 =
    // 1.27475.
    const std::vector<Case> cases = {
        {"one pair", {Obs("A", "B", 1.000, 1), Obs("B", "A", -1.003, 1)}, {-3.0}, {2}, 1.5},
        {"two pairs",
         {Obs("A", "B", 1.000, 1), Obs("B", "A", -1.003, 1), Obs("C", "D", 2.000, 4), Obs("D", "C", -1.996, 4)},
         {-3.0, 4.0},
         {2, 2},
         1.2747548783981961},
        {"a line measured three times: max − min with the negative sign kept",
         {Obs("A", "B", 1.000, 1), Obs("B", "A", -1.003, 1), Obs("A", "B", 1.001, 1)},
         {-3.0},
         {3},
         std::sqrt(9.0 / 4.0)},
        {"same direction twice counts as a pair; other lines pass over",
         {Obs("A", "B", 1.002, 2), Obs("B", "C", 1.0, 1), Obs("A", "B", 1.000, 2)},
         {2.0},
         {2},
         std::sqrt(4.0 / 2.0 / 4.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ParamLevelAdjust adj(c.obs, WorkedKn(), LWTDistance);
        // No adjustment has run here; CalMd needs only the measurements.
        ASSERT_TRUE(adj.CalMd());
        ASSERT_EQ(adj.OppsiteDiffObs.size(), c.diffs.size());
        for (std::size_t k = 0; k < c.diffs.size(); ++k) {
            ExpectRel(c.diffs[k], adj.OppsiteDiffObs[k]->DiffValue);
            EXPECT_EQ(adj.OppsiteDiffObs[k]->OppositeLevelDiffs.size(), c.sizes[k]);
        }
        ExpectRel(c.md, adj.Md);
        // the pairs point at the network's own records
        EXPECT_EQ(adj.OppsiteDiffObs[0]->OppositeLevelDiffs[0], adj.OriLevelDiffObs[0].get());
        // repeated: the list is rebuilt, not extended
        ASSERT_TRUE(adj.CalMd());
        EXPECT_EQ(adj.OppsiteDiffObs.size(), c.diffs.size());
    }
}

TEST(LevelMd, PairRecordKeepsTheFirstMeasurement) {
    // The repeats differ in direction and length and have another line between them, so the record
    // shows which measurement it was taken from. The discrepancy is 1.003 − 1.000 = +3 mm.
    ParamLevelAdjust adj({Obs("B", "A", -1.003, 2), Obs("X", "Y", 1, 1), Obs("A", "B", 1.000, 1)}, WorkedKn(),
                         LWTDistance);
    ASSERT_TRUE(adj.CalMd());
    const auto& pair = *adj.OppsiteDiffObs[0];
    EXPECT_EQ(pair.SP, "B");
    EXPECT_EQ(pair.EP, "A");
    EXPECT_EQ(pair.Dist, 2.0);
    ExpectRel(3.0, pair.DiffValue);
    EXPECT_EQ(pair.OppositeLevelDiffs[1], adj.OriLevelDiffObs[2].get());
    // The lookup matches either direction and returns an index into the list. X–Y was measured
    // once and has no pair record, hence −1.
    EXPECT_EQ(ParamLevelAdjust::GetOppositeNumber(adj.OppsiteDiffObs, Obs("A", "B", 0, 0)), 0);
    EXPECT_EQ(ParamLevelAdjust::GetOppositeNumber(adj.OppsiteDiffObs, Obs("X", "Y", 0, 0)), -1);
}

TEST(LevelMd, NoRepeatedLineLeavesMdUnchanged) {
    ParamLevelAdjust adj(WorkedObs(), WorkedKn(), LWTDistance);
    // Without a repeated line there is nothing to estimate from, and the false return
    // distinguishes this from a true Md of 0.
    EXPECT_FALSE(adj.CalMd());
    EXPECT_TRUE(adj.OppsiteDiffObs.empty());
    EXPECT_EQ(adj.Md, 0.0);
}

TEST(LevelMd, ZeroLengthPairDoesNotGiveAnInfiniteMd) {
    ParamLevelAdjust adj({Obs("A", "B", 1.000, 1), Obs("B", "A", -1.003, 1)}, WorkedKn(), LWTDistance);
    ASSERT_TRUE(adj.CalMd());
    const double md = adj.Md;
    ParamLevelAdjust bad({Obs("A", "B", 1.000, 0), Obs("B", "A", -1.003, 0)}, WorkedKn(), LWTDistance);
    // Md is preset to 1.5 so that "unchanged" can be told from the default 0. Dividing 9 by a
    // length of 0 would make the sum infinite.
    bad.Md = md;
    EXPECT_FALSE(bad.CalMd());
    EXPECT_EQ(bad.Md, md);
    EXPECT_TRUE(bad.ErrorMsg.has_value());
    // The pair list is filled even though Md is refused.
    EXPECT_EQ(bad.OppsiteDiffObs.size(), 1u);
}

namespace {

/// CalMd as the trade states it, scan by scan: for each measurement the first later one of the same two
/// points, the pair record found by GetOppositeNumber, and for a further repeat the smallest and largest
/// absolute value over the new measurement and every one already listed. Quadratic in the repeats of a
/// line; the reference for the indexed form.
struct ScanMd {
    // These are copies of the records, but their measurement pointers still refer to the network's
    // own list, so they can be compared with the adjuster's pointers.
    std::vector<OppositeElevationDifference> pairs;
    double md = 0.0;
    bool ok = false;

    explicit ScanMd(const std::vector<std::unique_ptr<ElevationDifference>>& obs) {
        std::vector<std::unique_ptr<OppositeElevationDifference>> recs;
        for (std::size_t i = 0; i < obs.size(); ++i) {
            ElevationDifference* oi = obs[i].get();
            ElevationDifference* oj = nullptr;
            // Stopping at the first later match links each measurement to its next repeat. A line
            // measured m times therefore yields m − 1 links, all collected in one record.
            for (std::size_t j = i + 1; j < obs.size() && !oj; ++j)
                if ((obs[j]->SP == oi->EP && obs[j]->EP == oi->SP) || (obs[j]->SP == oi->SP && obs[j]->EP == oi->EP))
                    oj = obs[j].get();
            if (!oj) continue;
            const int k = ParamLevelAdjust::GetOppositeNumber(recs, *oi);
            if (k == -1) {
                auto r = std::make_unique<OppositeElevationDifference>();
                r->SP = oi->SP;
                r->EP = oi->EP;
                r->DiffValue = (std::fabs(oi->DiffValue) - std::fabs(oj->DiffValue)) * 1000.0;
                r->Dist = oi->Dist;
                r->OppositeLevelDiffs = {oi, oj};
                recs.push_back(std::move(r));
            } else {
                auto& r = *recs[static_cast<std::size_t>(k)];
                // Starting from the new measurement decides how NaN behaves. If it is NaN, every
                // comparison below is false and the spread becomes NaN; a NaN already in the list
                // is passed over, so a later valid repeat makes the spread finite again.
                double lo = std::fabs(oj->DiffValue), hi = lo;
                for (const ElevationDifference* m : r.OppositeLevelDiffs) {
                    const double v = std::fabs(m->DiffValue);
                    if (v < lo) lo = v;
                    if (v > hi) hi = v;
                }
                // Only a positive discrepancy stays positive; zero, negative and NaN take the
                // negative branch. With 1.000 and 1.003 the record holds −3, and a third value of
                // 1.001 leaves the spread at 1.000 to 1.003, so −3 again.
                r.DiffValue = r.DiffValue > 0.0 ? (hi - lo) * 1000.0 : (lo - hi) * 1000.0;
                // Only the later measurement is added, because the current one was listed when the
                // record was made or at an earlier link.
                r.OppositeLevelDiffs.push_back(oj);
            }
        }
        if (recs.empty()) return;
        double sum = 0.0;
        for (const auto& r : recs) sum += r->DiffValue * r->DiffValue / r->Dist;
        // A NaN discrepancy passes through the sum into md, which the test uses to predict that
        // CalMd refuses.
        md = std::sqrt(sum / (4.0 * static_cast<double>(recs.size())));
        for (const auto& r : recs) pairs.push_back(*r);
        ok = true;
    }
};

// Comparing with == would accept −0.0 for 0.0 and would reject two equal NaN results, so the bytes
// are compared.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// The pair records are indexed by line and widened from a running spread, so a line measured m times
// costs m steps, not m²/2 (100,000 repeats took 4 s). Every figure must stay that of the scan, bit for bit,
// NaN readings included (a scan skips them unless the new measurement itself is NaN).
TEST(LevelMd, IndexedPairsAgreeWithTheScanBitForBit) {
    // The seed is fixed, but the standard distributions may give other numbers under another
    // library. The test allows for this, since both sides work on the same generated data.
    std::mt19937 rng(20261224);
    std::uniform_int_distribution<int> point(0, 7);
    std::uniform_real_distribution<double> noise(-0.004, 0.004);
    std::uniform_int_distribution<int> rare(0, 40);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<ElevationDifference> obs;
        // Eight points form 28 possible lines, so 300 measurements guarantee repeats and average
        // about ten per line.
        for (int i = 0; i < 300; ++i) {
            int a = point(rng), b = point(rng);
            // A line needs two different points, so equal draws move on to the next point, with 7
            // wrapping to 0.
            if (a == b) b = (a + 1) % 8;
            const std::string sa(1, static_cast<char>('A' + a)), sb(1, static_cast<char>('A' + b));
            double h = (b - a) * 0.5 + noise(rng);
            // Each special value comes up about once in 41 readings, often enough to meet NaN and
            // negative zero among the repeats. The two draws are separate, so a −0.0 may overwrite
            // a NaN.
            if (rare(rng) == 0) h = std::numeric_limits<double>::quiet_NaN();
            if (rare(rng) == 1) h = -0.0;
            // Lengths run from 0.5 to 4.5 km, so a non-finite Md can come only from a NaN reading
            // and not from a zero length.
            obs.push_back(Obs(sa, sb, h, 0.5 + (i % 5)));
        }
        ParamLevelAdjust adj(obs, WorkedKn(), LWTDistance);
        // The scan reads the adjuster's own records, not obs, because the pointer lists are
        // compared below.
        const ScanMd scan(adj.OriLevelDiffObs);
        const bool ok = adj.CalMd();
        ASSERT_EQ(adj.OppsiteDiffObs.size(), scan.pairs.size());
        for (std::size_t k = 0; k < scan.pairs.size(); ++k) {
            const auto& got = *adj.OppsiteDiffObs[k];
            const auto& want = scan.pairs[k];
            EXPECT_EQ(got.SP, want.SP);
            EXPECT_EQ(got.EP, want.EP);
            EXPECT_TRUE(SameBits(got.DiffValue, want.DiffValue)) << k << ": " << got.DiffValue << " vs " << want.DiffValue;
            EXPECT_EQ(got.OppositeLevelDiffs, want.OppositeLevelDiffs);
        }
        // NaN discrepancies make Md invalid: refused with a message, Md unchanged
        EXPECT_EQ(ok, std::isfinite(scan.md));
        if (ok) {
            EXPECT_TRUE(SameBits(adj.Md, scan.md));
        }
    }
    // one line measured 2,000 times, alternating directions
    std::vector<ElevationDifference> obs;
    // The periods 13 and 17 keep the two directions out of step. Absolute values run from 1.000000
    // to 1.000016 m and the second exceeds the first, so the single record ends at about −0.016 mm
    // and Md at about 0.008.
    for (int i = 0; i < 2000; ++i)
        obs.push_back(i % 2 ? Obs("B", "A", -1.0 - 1e-6 * (i % 17), 1) : Obs("A", "B", 1.0 + 1e-6 * (i % 13), 1));
    ParamLevelAdjust adj(obs, WorkedKn(), LWTDistance);
    const ScanMd scan(adj.OriLevelDiffObs);
    ASSERT_TRUE(adj.CalMd());
    ASSERT_EQ(adj.OppsiteDiffObs.size(), 1u);
    EXPECT_EQ(adj.OppsiteDiffObs[0]->OppositeLevelDiffs.size(), 2000u);
    EXPECT_TRUE(SameBits(adj.OppsiteDiffObs[0]->DiffValue, scan.pairs[0].DiffValue));
    EXPECT_TRUE(SameBits(adj.Md, scan.md));
}
