// The plane blunder tests as a host uses them: MPlaneObservationTest and MPlaneDataSnooping over the
// plane adjusters, the host's objects left as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "facade/Quenor_Adjust.h"
#include "foundation/Angle.h"
#include "foundation/CMatrix.h"
#include "plane/PlaneTestNets.h"

namespace {

using namespace Quenor_Adjust;

// The array comes in by value, so moving the list out leaves an array the caller still holds as it
// was.
template <class T>
std::vector<T> All(Host::Array<T> array) {
    // A null array and an empty one both come back as an empty vector, so a test that must tell
    // them apart checks has_value() instead.
    return array ? std::move(*array) : std::vector<T>{};
}

// Keeps the host's own references beside the adjuster. Array() copies the list but not the points,
// so the adjuster is given the same MPoint2D objects, and a change to h.points[i] can reach it.
struct HostNet {
    Host::Ref<MAdjInitDataInfo> bundle;
    std::vector<Host::Ref<MPoint2D>> points;
    Host::Array<Host::Ref<MPoint2D>> Array() const { return points; }
};

/// A 6 × 6 grid (eight neighbours, directions and distances, a-priori 2″ and 2 mm + 2 mm/km) measured
/// with a tenth of those errors, and a blunder of 40″ (20σ) in the direction P1014 → P1015.
HostNet MakeNet() {
    PlaneTestNets::Net net = PlaneTestNets::Grid(6, 6, 0.04, 5);
    PlaneTestNets::AddNoise(*net.data, 0.2, 0.24, 6);
    // DirValue is an angle in packed degrees, minutes and seconds, so 40″ can't simply be added to
    // it: the sum is made in radians and converted back. This has to happen before net.data is
    // moved into the bundle below.
    for (auto& st : net.data->ObserverValues)
        for (auto& d : st->DirValues)
            if (d->StationName == "P1014" && d->TargetName == "P1015")
                d->DirValue = Quenor_Engine::Angle::RAD2DMS(Quenor_Engine::Angle::DMS2RAD(d->DirValue) +
                                                            Quenor_Engine::Angle::SEC2RAD(40.0));
    HostNet h;
    h.bundle = std::make_shared<MAdjInitDataInfo>(std::move(net.data));
    for (auto& p : net.points) h.points.push_back(std::make_shared<MPoint2D>(std::move(p)));
    return h;
}

// Guard for the process-wide thread count. The old value is read in the initialiser, before the
// body sets 1, and the destructor puts it back even when a failed ASSERT leaves the test early.
class OneThread {
public:
    OneThread() : m_previous(Quenor_Engine::CMatrix::GetThreadCount()) { Quenor_Engine::CMatrix::SetThreadCount(1); }
    ~OneThread() { Quenor_Engine::CMatrix::SetThreadCount(m_previous); }

private:
    int m_previous;
};

TEST(PlaneSnoopingFacade, TestThenSnoopTheBlunderOut) {
    OneThread oneThread;
    HostNet h = MakeNet();
    // Read before the snooping, so that the exact comparison further down shows any write into the
    // host's point.
    const double x5 = h.points[5]->get_X();
    auto adj = std::make_shared<MParamPlaneAdjust>(h.bundle, h.Array(), MSideMSEType::MSMLinear,
                                                   MUnitWeightType::Priori, 20);

    // The snooping works on copies: the host's points keep their approximate coordinates.
    MPlaneDataSnooping snoop;
    // Before the first run the final results are null, not an empty list.
    EXPECT_FALSE(snoop.CalFinalPointAccuracy().has_value());
    ASSERT_TRUE(snoop.CalDataSnooping(adj, 1e-5)) << (snoop.GetErrorMsg() ? "message" : "");
    EXPECT_EQ(h.points[5]->get_X(), x5);
    const auto rejected = All(snoop.GetRejectedObs());
    // ASSERT rather than EXPECT, because the lines below index rejected[0].
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0]->get_Type(), std::u16string(u"L"));
    EXPECT_EQ(rejected[0]->get_SP(), std::u16string(u"P1014"));
    EXPECT_EQ(rejected[0]->get_EP(), std::u16string(u"P1015"));
    EXPECT_GT(std::fabs(rejected[0]->get_W()), 3.29);
    EXPECT_FALSE(snoop.get_LimitReached());
    // The two-sided standard normal quantile for a significance of 0.001: 0.0005 in each tail
    // gives 3.29053. A standardised residual beyond it in either direction is flagged, hence the
    // fabs around W.
    EXPECT_NEAR(snoop.get_CriticalValue(), 3.2905267314918948, 1e-14);

    MPlaneObservationTest test;
    // The snooping has run, yet adj itself is still unadjusted, so the test returns null with a
    // message. It can succeed after LSAdjust has been called on adj itself.
    EXPECT_FALSE(test.CalObservationTest(adj).has_value());
    EXPECT_EQ(test.GetErrorMsg(), std::u16string(u"平面网尚未成功平差，无法进行粗差检验"));
    ASSERT_TRUE(adj->LSAdjust(1e-5));
    const auto tests = All(test.CalObservationTest(adj));
    const auto dirs = All(adj->CalDirAcy());
    const auto sides = All(adj->CalSidAcy());
    // One test result for each direction and each side, with none left out.
    ASSERT_EQ(tests.size(), dirs.size() + sides.size());
    // Finds the largest |W|; the sign is ignored because a blunder can push the residual either
    // way.
    std::size_t worst = 0;
    for (std::size_t k = 0; k < tests.size(); ++k)
        if (std::fabs(tests[k]->get_W()) > std::fabs(tests[worst]->get_W())) worst = k;
    EXPECT_EQ(tests[worst]->get_SP(), std::u16string(u"P1014"));
    EXPECT_EQ(tests[worst]->get_EP(), std::u16string(u"P1015"));
    // adj still holds the blundered direction, so its W should match the one recorded when the
    // snooping rejected it in round 1.
    EXPECT_NEAR(tests[worst]->get_W(), rejected[0]->get_W(), 1e-6) << "the same first round";

    // The final adjustment: one direction fewer, every point, nothing flagged.
    EXPECT_EQ(All(snoop.CalFinalDirAcy()).size(), dirs.size() - 1);
    EXPECT_EQ(All(snoop.CalFinalSidAcy()).size(), sides.size());
    EXPECT_EQ(All(snoop.CalFinalPointAccuracy()).size(), h.points.size());
    for (const auto& r : All(snoop.GetFinalObservationTest())) EXPECT_FALSE(r->get_Flagged());
    const auto acy = snoop.CalFinalParaAcy();
    ASSERT_NE(acy, nullptr);
    EXPECT_EQ(acy->get_DirNum(), static_cast<int>(dirs.size()) - 1);

    snoop.Dispose();
    EXPECT_EQ(rejected[0]->get_Round(), 1);  // returned objects outlive the snooping object
    EXPECT_THROW(snoop.GetRejectedObs(), Host::InvalidOperationError);
}

TEST(PlaneSnoopingFacade, HelmertAndHostErrors) {
    OneThread oneThread;
    HostNet h = MakeNet();
    auto helmert = std::make_shared<MHelmertFreeNetPlaneAdjust>(h.bundle, h.Array(), MSideMSEType::MSMLinear,
                                                                MUnitWeightType::Priori, 20, false);
    MPlaneDataSnooping snoop(0.001, 0.8, 2);
    ASSERT_TRUE(snoop.CalDataSnooping(helmert, 1e-5));
    const auto rejected = All(snoop.GetRejectedObs());
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0]->get_SP(), std::u16string(u"P1014"));

    // A null adjuster is a host error and throws, while the bad setting further down is reported
    // through false and a message.
    EXPECT_THROW(snoop.CalDataSnooping(nullptr, 1e-5), Host::NullReferenceError);
    MPlaneObservationTest test(0.01);
    EXPECT_THROW(test.CalObservationTest(nullptr), Host::NullReferenceError);
    // A negative limit makes the call return false. The rejection found by the earlier run is gone
    // afterwards, so a failed call does not leave old results to be read as new.
    snoop.set_MaxRejections(-1);
    EXPECT_FALSE(snoop.CalDataSnooping(helmert, 1e-5));
    EXPECT_EQ(snoop.GetErrorMsg(), std::u16string(u"粗差剔除个数上限不能为负数"));
    EXPECT_TRUE(All(snoop.GetRejectedObs()).empty());
    // A borrowed input disposed by the host: the adjuster refuses to be read.
    h.points[3]->Dispose();
    // Back to a valid limit, so that the disposed point, not the negative limit, is what the next
    // call runs into.
    snoop.set_MaxRejections(2);
    EXPECT_THROW(snoop.CalDataSnooping(helmert, 1e-5), Host::InvalidOperationError);
    EXPECT_THROW(test.CalObservationTest(helmert), Host::InvalidOperationError);
    // Disposing the adjuster itself leads to the same exception type as disposing one of its
    // inputs.
    helmert->Dispose();
    EXPECT_THROW(snoop.CalDataSnooping(helmert, 1e-5), Host::InvalidOperationError);
}

}  // namespace
