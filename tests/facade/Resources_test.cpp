// The host's settings of threads and memory (Quenor_Base::MResources) and the leveling adjusters' memory
// estimate: values out of range raise Host::ArgumentError; a budget below a network's estimate makes its
// adjustment fail with the size message, and the default budget adjusts it again.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "facade/Quenor_Adjust.h"
#include "facade/Quenor_Base.h"
#include "foundation/CodePage.h"

using namespace Quenor_Adjust;
using Quenor_Base::MResources;

namespace {

struct Restore {
    ~Restore() {
        MResources::SetThreadCount(0);
        MResources::SetMemoryBudget(0.0);
    }
};

/// "P" and three digits.
std::u16string Name(int i) {
    std::u16string s(u"P");
    for (int d : {i / 100, i / 10 % 10, i % 10}) s.push_back(static_cast<char16_t>(u'0' + d));
    return s;
}

Host::Ref<MElevationDifference> Line(int a, int b, double dh, double km) {
    auto o = std::make_shared<MElevationDifference>();
    o->set_SP(Name(a));
    o->set_EP(Name(b));
    o->set_DiffValue(dh);
    o->set_Dist(km);
    o->set_StaNum(10);
    return o;
}

}  // namespace

TEST(MResources, SettingsAndTheirRanges) {
    Restore restore;
    const int standard = MResources::GetThreadCount();
    EXPECT_GE(standard, 1);
    MResources::SetThreadCount(2);
    EXPECT_EQ(MResources::GetThreadCount(), 2);
    MResources::SetThreadCount(1024);
    EXPECT_EQ(MResources::GetThreadCount(), 1024);
    for (int bad : {-1, 1025}) EXPECT_THROW(MResources::SetThreadCount(bad), Host::ArgumentError) << bad;
    EXPECT_EQ(MResources::GetThreadCount(), 1024);  // a refused value changes nothing
    MResources::SetThreadCount(0);
    EXPECT_EQ(MResources::GetThreadCount(), standard);

    const double budget = MResources::GetMemoryBudget();
    EXPECT_GT(budget, 0.0);
    EXPECT_LE(budget, MResources::GetSystemMemory());
    MResources::SetMemoryBudget(1e7);
    EXPECT_EQ(MResources::GetMemoryBudget(), 1e7);
    for (double bad : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(MResources::SetMemoryBudget(bad), Host::ArgumentError) << bad;
    EXPECT_EQ(MResources::GetMemoryBudget(), 1e7);
    MResources::SetMemoryBudget(0.0);
    EXPECT_EQ(MResources::GetMemoryBudget(), budget);
}

TEST(MResources, BudgetBelowTheEstimateRefusesTheAdjustment) {
    Restore restore;
    // A loop of 400 lines, one benchmark: 399 unknowns, the sparse path under Auto.
    std::vector<Host::Ref<MElevationDifference>> obs;
    for (int i = 0; i < 400; ++i) obs.push_back(Line(i, (i + 1) % 400, i + 1 == 400 ? -0.399 : 0.001, 1.0));
    auto bm = std::make_shared<MKnHeight>();
    bm->set_PName(u"P000");
    bm->set_H(10.0);
    const double sparse = MParamLevelAdjust::MemoryEstimate(400, 399, MSolverChoice::Auto);
    const double dense = MParamLevelAdjust::MemoryEstimate(400, 399, MSolverChoice::Dense);
    EXPECT_EQ(sparse, MParamLevelAdjust::MemoryEstimate(400, 399, MSolverChoice::Sparse));
    EXPECT_LT(sparse, dense);  // no packed triangle of 399² on the sparse path
    EXPECT_THROW(MParamLevelAdjust::MemoryEstimate(400, 399, static_cast<MSolverChoice>(9)), Host::ArgumentError);

    MParamLevelAdjust adj(obs, std::vector{bm}, LevelWeightType::LWTDistance);
    MResources::SetMemoryBudget(0.5 * sparse);
    EXPECT_FALSE(adj.LeastSquareAdjust());
    const std::u16string message = adj.GetErrorMsg().value_or(u"");
    EXPECT_EQ(message.rfind(u"水准网规模过大（400个观测值、399个未知数）", 0), 0u);
    MResources::SetMemoryBudget(0.0);
    EXPECT_TRUE(adj.LeastSquareAdjust());
    EXPECT_TRUE(adj.get_UsesSparse());
}

TEST(MResources, TextConversionProblemAndLoudFailures) {
    EXPECT_EQ(MResources::GetTextConversionProblem(), std::nullopt);
    Quenor_Engine::SetCodePageNameForTesting("QUENOR-NO-SUCH-CODE-PAGE");
    struct Back {
        ~Back() { Quenor_Engine::SetCodePageNameForTesting(nullptr); }
    } back;
    const Host::String problem = MResources::GetTextConversionProblem();
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(u"GBK"), std::u16string::npos);
    // A Chinese point name no longer becomes "" (so that every such point shared one name): the host's
    // call raises, with the same text.
    auto a = std::make_shared<MKnHeight>();
    try {
        a->set_PName(u"水准点1");
        (void)a->get_PName();
        ADD_FAILURE() << "the conversion of a Chinese name must fail";
    } catch (const Quenor_Engine::CodePageError& e) {
        EXPECT_EQ(std::u16string(e.what(), e.what() + std::string(e.what()).size()), *problem);
    }
    // An adjustment whose message is Chinese fails loudly instead of returning an empty message.
    MParamLevelAdjust adj(std::vector{Line(1, 2, 1.0, 1.0)}, std::vector<Host::Ref<MKnHeight>>{},
                          LevelWeightType::LWTDistance);
    EXPECT_THROW(adj.LeastSquareAdjust(), Quenor_Engine::CodePageError);
}
