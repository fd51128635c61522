// The leveling blunder tests as a host uses them: MLevelObservationTest and MLevelDataSnooping over
// MParamLevelAdjust and MFreeNetLevelAdjust.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "facade/Quenor_Adjust.h"

namespace {

using namespace Quenor_Adjust;

// A null array and an empty one look the same after this call, so a check that must tell them
// apart uses has_value() on the original instead.
template <class T>
std::vector<T> All(Host::Array<T> array) {
    return array ? std::move(*array) : std::vector<T>{};
}

Host::Ref<MElevationDifference> Obs(const std::u16string& sp, const std::u16string& ep, double h, double dist) {
    auto o = std::make_shared<MElevationDifference>();
    o->set_SP(sp);
    o->set_EP(ep);
    o->set_DiffValue(h);
    o->set_Dist(dist);
    o->set_StaNum(10);
    return o;
}

Host::Ref<MKnHeight> Kn(const std::u16string& name, double h) {
    auto k = std::make_shared<MKnHeight>();
    k->set_PName(name);
    k->set_H(h);
    return k;
}

// Index 0 gives 点1 and index 8 gives 点9. The name stays one digit long only for i from 0 to 8, and
// the snooping test turns it back into an index from its second character.
std::u16string Name(int i) {
    std::u16string name(u"点");
    name.push_back(static_cast<char16_t>(u'1' + i));
    return name;
}

/// A 3 × 3 grid of 1 km with its eight-neighbour lines (20 lines), measured without noise from true
/// heights 10 + i·0.37 m; 点1 is the benchmark. The line 点5→点6 carries a blunder of +25 mm.
struct Grid {
    std::vector<Host::Ref<MElevationDifference>> obs;
    std::vector<Host::Ref<MKnHeight>> known;
    // Position of the bad line in obs. The tests compare it with result positions and with
    // get_ObsIndex(), so the order of obs matters.
    int blundered = -1;
};

double Truth(int i) { return 10.0 + 0.37 * i; }

Grid MakeGrid() {
    Grid g;
    g.known = {Kn(Name(0), Truth(0))};
    // Four of the eight directions are enough: right, down-left, down and down-right. The other
    // four would repeat the same lines from their far end. This gives 6 horizontal, 6 vertical and
    // 8 diagonal lines, 20 in all.
    const int dr[] = {0, 1, 1, 1};
    const int dc[] = {1, -1, 0, 1};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k) {
                const int r2 = r + dr[k], c2 = c + dc[k];
                // The row step is never negative, so r2 needs no lower check.
                if (r2 > 2 || c2 < 0 || c2 > 2) continue;
                const int a = r * 3 + c, b = r2 * 3 + c2;
                double h = Truth(b) - Truth(a);
                if (a == 4 && b == 5) {
                    h += 0.025;
                    // Read before the push_back below, so the size is the index this line is about
                    // to get. Twelve lines come before it, which makes it 12.
                    g.blundered = static_cast<int>(g.obs.size());
                }
                g.obs.push_back(Obs(Name(a), Name(b), h, (dr[k] != 0 && dc[k] != 0) ? 1.4 : 1.0));
            }
    return g;
}

TEST(LevelingSnoopingFacade, TestThenSnoopTheBlunderOut) {
    const Grid g = MakeGrid();
    ASSERT_EQ(g.obs.size(), 20u);
    auto adj = std::make_shared<MParamLevelAdjust>(g.obs, g.known, LevelWeightType::LWTDistance);

    MLevelObservationTest test(1.0);  // 1 mm/√km
    EXPECT_FALSE(test.GetErrorMsg().has_value());
    EXPECT_FALSE(test.CalObservationTest(adj).has_value()) << "not adjusted yet";
    EXPECT_EQ(test.GetErrorMsg(), std::u16string(u"水准网尚未成功平差，无法进行粗差检验"));
    // The same call that just failed succeeds after this adjustment, so the order of these steps
    // is part of the test.
    ASSERT_TRUE(adj->LeastSquareAdjust());
    const auto tests = All(test.CalObservationTest(adj));
    ASSERT_EQ(tests.size(), 20u);
    // 3.2905 is the two-sided standard normal quantile for a significance level of 0.001. The next
    // value lies 0.8416 above it, the one-sided quantile for 80 %.
    EXPECT_NEAR(test.get_CriticalValue(), 3.2905267314918948, 1e-14);
    EXPECT_NEAR(test.get_Delta0(), 4.1321479650648092, 1e-14);
    // The blundered line has the largest |w|.
    std::size_t worst = 0;
    for (std::size_t k = 0; k < tests.size(); ++k) {
        EXPECT_GT(tests[k]->get_Ri(), 0.0);
        EXPECT_GT(tests[k]->get_MDB(), 0.0);
        if (std::fabs(tests[k]->get_W()) > std::fabs(tests[worst]->get_W())) worst = k;
    }
    // This holds only if the results come back in the order of the input lines.
    EXPECT_EQ(static_cast<int>(worst), g.blundered);
    EXPECT_TRUE(tests[worst]->get_Flagged());
    EXPECT_EQ(tests[worst]->get_SP(), Name(4));

    MLevelDataSnooping snoop(1.0);
    EXPECT_EQ(snoop.CalFinalParaAcy(), nullptr);
    EXPECT_FALSE(snoop.CalFinalPointAccuracy().has_value());
    EXPECT_TRUE(All(snoop.GetRejectedObs()).empty());
    ASSERT_TRUE(snoop.CalDataSnooping(adj));
    const auto rejected = All(snoop.GetRejectedObs());
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0]->get_SP(), Name(4));
    EXPECT_EQ(rejected[0]->get_EP(), Name(5));
    EXPECT_EQ(rejected[0]->get_ObsIndex(), g.blundered);
    EXPECT_EQ(rejected[0]->get_Round(), 1);
    // The first round sees the same 20 lines with the same sigma of 1.0 as the separate test, so
    // both must give the same figure.
    EXPECT_NEAR(rejected[0]->get_W(), tests[worst]->get_W(), 1e-9);
    EXPECT_FALSE(snoop.get_LimitReached());

    // Without the blunder the rest is exact: the true heights, zero residuals, 19 lines.
    const auto points = All(snoop.CalFinalPointAccuracy());
    ASSERT_EQ(points.size(), 9u);
    for (const auto& p : points) {
        const std::u16string name = *p->get_PName();
        // Reverses Name(): 点 is a single UTF-16 unit, so the digit is at position 1.
        const int i = name[1] - u'1';
        EXPECT_NEAR(p->get_H(), Truth(i), 1e-9) << i;
    }
    const auto lines = All(snoop.CalFinalDiffAccuracy());
    ASSERT_EQ(lines.size(), 19u);
    for (const auto& l : lines) EXPECT_NEAR(l->get_V(), 0.0, 1e-6);
    const auto acy = snoop.CalFinalParaAcy();
    ASSERT_NE(acy, nullptr);
    // 19 remaining lines minus 8 unknown heights, since one of the 9 points is the benchmark,
    // gives 11.
    EXPECT_EQ(acy->get_R(), 19 - 8);
    EXPECT_EQ(All(snoop.GetFinalObservationTest()).size(), 19u);

    // The adjuster the host gave is unchanged: its residuals still carry the blunder.
    const auto own = All(adj->CalLevelDiffAccuracy());
    ASSERT_EQ(own.size(), 20u);
    EXPECT_GT(std::fabs(own[static_cast<std::size_t>(g.blundered)]->get_V()), 5.0);

    // Returned objects outlive the snooping object.
    snoop.Dispose();
    EXPECT_EQ(rejected[0]->get_Round(), 1);
    EXPECT_THROW(snoop.GetRejectedObs(), Host::InvalidOperationError);
}

TEST(LevelingSnoopingFacade, FreeNetworkAndHostErrors) {
    const Grid g = MakeGrid();
    auto free = std::make_shared<MFreeNetLevelAdjust>(g.obs, g.known, LevelWeightType::LWTDistance);
    MLevelDataSnooping snoop(1.0, 0.001, 0.8, 3);
    // LeastSquareAdjust was not called on this adjuster, so snooping does not depend on the host
    // having adjusted first.
    ASSERT_TRUE(snoop.CalDataSnooping(free));
    const auto rejected = All(snoop.GetRejectedObs());
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0]->get_ObsIndex(), g.blundered);
    const auto acy = snoop.CalFinalParaAcy();
    ASSERT_NE(acy, nullptr);
    // All 9 heights are unknown here, and the free height level adds 1 back. The result is 11, as
    // in the fixed network.
    EXPECT_EQ(acy->get_R(), 19 - 9 + 1);  // the free network's redundancy

    EXPECT_THROW(snoop.CalDataSnooping(nullptr), Host::NullReferenceError);
    MLevelObservationTest test(1.0);
    EXPECT_THROW(test.CalObservationTest(nullptr), Host::NullReferenceError);
    free->Dispose();
    EXPECT_THROW(snoop.CalDataSnooping(free), Host::InvalidOperationError);
    EXPECT_THROW(test.CalObservationTest(free), Host::InvalidOperationError);
    // An adjuster built without a network is refused in the same way as a disposed one.
    auto empty = std::make_shared<MParamLevelAdjust>();
    EXPECT_THROW(snoop.CalDataSnooping(empty), Host::InvalidOperationError);

    // Settings out of range: false, the engine's message, earlier results cleared.
    auto adj = std::make_shared<MParamLevelAdjust>(g.obs, g.known, LevelWeightType::LWTDistance);
    // A good run first, so that the empty results below show that the failed run cleared them.
    ASSERT_TRUE(snoop.CalDataSnooping(adj));
    snoop.set_Sigma(-1.0);
    EXPECT_FALSE(snoop.CalDataSnooping(adj));
    EXPECT_EQ(snoop.GetErrorMsg(), std::u16string(u"先验单位权中误差必须是正的有限数"));
    EXPECT_TRUE(All(snoop.GetRejectedObs()).empty());
    EXPECT_EQ(snoop.CalFinalParaAcy(), nullptr);
    // Sigma is made valid again, so the next failure can only come from the rejection limit.
    snoop.set_Sigma(1.0);
    snoop.set_MaxRejections(-2);
    EXPECT_FALSE(snoop.CalDataSnooping(adj));
    EXPECT_EQ(snoop.GetErrorMsg(), std::u16string(u"粗差剔除个数上限不能为负数"));
    test.set_Alpha(0.9);
    // Without this the call could fail for the missing adjustment and not for the significance
    // level of 0.9.
    ASSERT_TRUE(adj->LeastSquareAdjust());
    EXPECT_FALSE(test.CalObservationTest(adj).has_value());
    EXPECT_EQ(test.GetErrorMsg(), std::u16string(u"显著性水平必须在1e-10与0.5之间"));
}

}  // namespace
