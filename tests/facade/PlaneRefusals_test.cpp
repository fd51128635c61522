// Refusals that every plane adjuster of the facade shares, through the host's objects: a known point given
// twice at two places, and a negative a-priori error. False with the engine's message, the host's points
// untouched.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "facade/Quenor_Adjust.h"
#include "foundation/CodePage.h"
#include "plane/DerivedFixtures.h"

using namespace Quenor_Adjust;
using namespace DerivedFixtures;

namespace {

struct HostNet {
    Host::Ref<MAdjInitDataInfo> bundle;
    std::vector<Host::Ref<MPoint2D>> points;
};

/// The block with noise, known points A and K; with `secondA`, A given again dx metres north of itself
/// (in the bundle and after the known points of the approximate list).
HostNet Block(bool secondA, double dx = 0.0) {
    Options o;
    o.dirNoise = 2.0;
    o.sideNoise = 5.0;
    const Truth truth = PlaneFixtures::Block();
    Net net = Make(truth, BlockPlans(truth), {"A", "K"}, o);
    HostNet h;
    if (secondA) {
        auto a = std::make_unique<Quenor_Engine::Point2D>(*net.data->KnownPoints[0]);
        a->X += dx;
        net.points.insert(net.points.begin() + 2, std::make_unique<Quenor_Engine::Point2D>(*a));
        net.data->KnownPoints.push_back(std::move(a));
    }
    h.bundle = std::make_shared<MAdjInitDataInfo>(std::move(net.data));
    for (auto& p : net.points) h.points.push_back(std::make_shared<MPoint2D>(std::move(p)));
    return h;
}

using Adjuster = std::function<std::unique_ptr<detail::PlaneAdjusterFacade>(const HostNet&)>;

std::vector<std::pair<const char*, Adjuster>> Adjusters() {
    const auto side = MSideMSEType::MSMLinear;
    const auto unit = MUnitWeightType::Priori;
    const std::vector<Host::String> datum{u"B", u"D", u"F", u"H"};
    return {
        {"MParamPlaneAdjust", [=](const HostNet& n) { return std::make_unique<MParamPlaneAdjust>(n.bundle, n.points, side, unit, 10); }},
        {"MFreeNetPlaneAdjust", [=](const HostNet& n) { return std::make_unique<MFreeNetPlaneAdjust>(n.bundle, n.points, side, unit, 10); }},
        {"MHelmertPlaneVarianceEstimation",
         [=](const HostNet& n) { return std::make_unique<MHelmertPlaneVarianceEstimation>(n.bundle, n.points, side, unit, 10, true); }},
        {"MHelmertFreeNetPlaneAdjust",
         [=](const HostNet& n) { return std::make_unique<MHelmertFreeNetPlaneAdjust>(n.bundle, n.points, side, unit, 10, false); }},
        {"MQuasiStablePlaneAdjust",
         [=](const HostNet& n) { return std::make_unique<MQuasiStablePlaneAdjust>(n.bundle, n.points, datum, side, unit, 10); }},
        {"MHelmertQuasiStablePlaneAdjust",
         [=](const HostNet& n) {
             return std::make_unique<MHelmertQuasiStablePlaneAdjust>(n.bundle, n.points, datum, side, unit, 10, false);
         }},
        {"MConstrainedPlaneAdjust",
         [=](const HostNet& n) {
             return std::make_unique<MConstrainedPlaneAdjust>(n.bundle, n.points, std::vector<Host::String>{u"E"}, side, unit, 10);
         }},
    };
}

std::string Utf8(const Host::String& s) { return Quenor_Engine::GbkToUtf8(Quenor_Engine::Utf16ToGbk(s.value_or(u""))); }

}  // namespace

TEST(FacadePlaneRefusals, EveryAdjusterAdjustsTheCleanBlock) {
    for (const auto& [name, make] : Adjusters()) {
        const HostNet net = Block(false);
        auto adj = make(net);
        EXPECT_TRUE(adj->LSAdjust(0.01)) << name << ": " << Utf8(adj->GetErrorMsg());
    }
}

TEST(FacadePlaneRefusals, KnownPointAtTwoPlacesAndNegativeErrors) {
    struct Case {
        const char* why;
        std::function<HostNet()> make;
        std::string message;  // UTF-8 start of the message
    };
    const Case cases[] = {
        {"A twice, 2 m apart", [] { return Block(true, 2.0); }, "下列已知点名称重复且坐标不同:\r\nA,"},
        {"negative MSError",
         [] {
             HostNet n = Block(false);
             n.bundle->set_MSError(-1.5);
             return n;
         },
         "下列观测值的权不是正的有限数，请检查先验中误差:\r\n"},
    };
    for (const Case& c : cases)
        for (const auto& [name, make] : Adjusters()) {
            const HostNet net = c.make();
            std::vector<double> before;
            for (const auto& p : net.points) before.push_back(p->get_X());
            auto adj = make(net);
            EXPECT_FALSE(adj->LSAdjust(0.01)) << name << ", " << c.why;
            EXPECT_EQ(Utf8(adj->GetErrorMsg()).rfind(c.message, 0), 0u) << name << ", " << c.why << ": " << Utf8(adj->GetErrorMsg());
            for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(net.points[i]->get_X(), before[i]) << name;
        }
}
