/*
 * Builds small networks in memory and checks how repeated measurements of one line are merged into
 * a weighted mean. The constructor already does the merging, so the tests read LevelDiffObs
 * straight after it and run no adjustment. OriLevelDiffObs keeps the raw input, which is why
 * CombinLevelDiff can be run again from it with other weights. A merged record takes its
 * direction, length and station count from the first measurement of the pair, and values measured
 * the other way are negated before averaging.
 */
#include "leveling/LevelMeasAdjustBaseInfo.h"

#include "LevelTestUtil.h"

using namespace LevelTest;

namespace {

// The expected records reuse ElevationDifference, so a case shows input and result in the same
// form. Their order matters because the comparison goes by index.
struct CombineCase {
    const char* reason;
    std::vector<ElevationDifference> obs;
    LevelingWeightType weight;
    // expected combined records: SP, EP, DiffValue, Dist, StaNum
    std::vector<ElevationDifference> expected;
};

}  // namespace

TEST(LevelMeasAdjustBaseInfo, CombinesRepeatedLinesIntoWeightedMeans) {
    const std::vector<CombineCase> cases = {
        {"forth and back, distance weights",
         {Obs("A", "B", 1.000, 1), Obs("B", "A", -1.002, 1)},
         LWTDistance,
         {Obs("A", "B", 1.001, 1)}},
        {"three lengths: weights 1, 0.5, 0.25; combined length is the first",
         {Obs("A", "B", 1.000, 1), Obs("A", "B", 1.004, 2), Obs("A", "B", 1.008, 4)},
         LWTDistance,
         {Obs("A", "B", (1.000 / 1 + 1.004 / 2 + 1.008 / 4) / (1.0 + 0.5 + 0.25), 1)}},
        {"station weights",
         {Obs("A", "B", 1.000, 3, 10), Obs("B", "A", -1.004, 5, 10)},
         LWTStationNumber,
         {Obs("A", "B", 1.002, 3, 10)}},
        {"the first direction wins",
         {Obs("B", "A", -1.000, 1), Obs("A", "B", 1.002, 1)},
         LWTDistance,
         {Obs("B", "A", -1.001, 1)}},
        {"A, B, A order: one record, mean of h0, -h1, h2",
         {Obs("A", "B", 1.000, 1), Obs("B", "A", -1.003, 1), Obs("A", "B", 1.002, 1)},
         LWTDistance,
         {Obs("A", "B", (1.000 + 1.003 + 1.002) / 3.0, 1)}},
        {"pairs keep the order of their first occurrence",
         {Obs("C", "D", 0.5, 2), Obs("A", "B", 1.0, 1), Obs("D", "C", -0.5, 2), Obs("B", "C", 2.0, 3)},
         LWTDistance,
         {Obs("C", "D", 0.5, 2), Obs("A", "B", 1.0, 1), Obs("B", "C", 2.0, 3)}},
        {"empty list", {}, LWTDistance, {}},
    };
    for (const CombineCase& c : cases) {
        SCOPED_TRACE(c.reason);
        // No benchmarks are passed, since merging depends on the lines and the weight type alone.
        LevelMeasAdjustBaseInfo net(c.obs, {}, c.weight);
        ASSERT_EQ(net.LevelDiffObs.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(net.LevelDiffObs[i]->SP, c.expected[i].SP);
            EXPECT_EQ(net.LevelDiffObs[i]->EP, c.expected[i].EP);
            // The mean carries rounding and gets a relative tolerance. Length and station count
            // are taken over from the first measurement, so they must match exactly. In the
            // station case equal counts of 10 give 1.002, where weights by length would give
            // 1.0015.
            ExpectRel(c.expected[i].DiffValue, net.LevelDiffObs[i]->DiffValue, 1e-12);
            EXPECT_EQ(net.LevelDiffObs[i]->Dist, c.expected[i].Dist);
            EXPECT_EQ(net.LevelDiffObs[i]->StaNum, c.expected[i].StaNum);
        }
        // the network keeps its own copies of the input, unchanged and in order
        ASSERT_EQ(net.OriLevelDiffObs.size(), c.obs.size());
        for (std::size_t i = 0; i < c.obs.size(); ++i) {
            EXPECT_EQ(net.OriLevelDiffObs[i]->SP, c.obs[i].SP);
            EXPECT_EQ(net.OriLevelDiffObs[i]->DiffValue, c.obs[i].DiffValue);
        }
    }
}

TEST(LevelMeasAdjustBaseInfo, ExactMeanOfForthAndBack) {
    // The stated order: Σ(h/d) / Σ(1/d) with the reversed value negated.
    LevelMeasAdjustBaseInfo net({Obs("A", "B", 1.000, 1), Obs("B", "A", -1.002, 1)}, {Kn("A", 100)}, LWTDistance);
    // The comparison is exact, so the expected value is written with the same operations in the
    // same order: 2.002 / 2 = 1.001. Regrouping the sums in the class could change the last bit
    // and fail here.
    EXPECT_EQ(net.LevelDiffObs[0]->DiffValue, (1.000 / 1.0 + 1.002 / 1.0) / (1.0 / 1.0 + 1.0 / 1.0));
    ASSERT_EQ(net.KnHeights.size(), 1u);
    EXPECT_EQ(net.KnHeights[0]->PName, "A");
    EXPECT_TRUE(net.OppsiteDiffObs.empty());
}

TEST(LevelMeasAdjustBaseInfo, RecombiningReplacesTheCombinedList) {
    LevelMeasAdjustBaseInfo net({Obs("A", "B", 1.000, 1, 10), Obs("B", "A", -1.004, 3, 10)}, {}, LWTDistance);
    // Weights 1 and 1/3 give 1.3346667 / 1.3333333 = 1.001. The equal station counts used next
    // move the mean to 1.002, so a result left over from the first weighting would show.
    ExpectRel((1.000 + 1.004 / 3) / (1.0 + 1.0 / 3), net.LevelDiffObs[0]->DiffValue, 1e-12);
    net.CombinLevelDiff(net.OriLevelDiffObs, LWTStationNumber);
    ASSERT_EQ(net.LevelDiffObs.size(), 1u);
    ExpectRel(1.002, net.LevelDiffObs[0]->DiffValue, 1e-12);
    // An empty list counts as success and clears the earlier result.
    EXPECT_TRUE(net.CombinLevelDiff(std::vector<ElevationDifference>{}, LWTDistance));
    EXPECT_TRUE(net.LevelDiffObs.empty());
}

TEST(LevelMeasAdjustBaseInfo, ContainsMatchesEitherDirection) {
    LevelMeasAdjustBaseInfo net({Obs("B", "A", 1.0, 1), Obs("C", "D", 1.0, 1)}, {}, LWTDistance);
    // Lengths and values of 0 in the probe show that only the two names decide the match.
    EXPECT_TRUE(LevelMeasAdjustBaseInfo::Contains(net.LevelDiffObs, Obs("A", "B", 0, 0)));
    EXPECT_TRUE(LevelMeasAdjustBaseInfo::Contains(net.LevelDiffObs, Obs("D", "C", 0, 0)));
    // A and C both occur in the network, but no line joins them.
    EXPECT_FALSE(LevelMeasAdjustBaseInfo::Contains(net.LevelDiffObs, Obs("A", "C", 0, 0)));
    // names are compared whole: "AB"+"C" is not "A"+"BC"
    LevelMeasAdjustBaseInfo tricky({Obs("AB", "C", 1.0, 1), Obs("A", "BC", 2.0, 1)}, {}, LWTDistance);
    // Joining the names without a separator would give "ABC" for both lines and merge them into
    // one.
    EXPECT_EQ(tricky.LevelDiffObs.size(), 2u);
}
