// A plane job as a host runs it: approximate coordinates, each of the four adjusters, the results
// gathered into an MPlaneAjustResult, and the three files, each checked against the adjuster's figures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "facade/Quenor_Adjust.h"
#include "foundation/Angle.h"
#include "foundation/CodePage.h"
#include "plane/NetworkFixtures.h"
#include "plane/ReportChecks.h"

namespace {

using namespace Quenor_Adjust;
namespace E = Quenor_Engine;

// The 3×3 block of the plane tests, every station observing its neighbours, with a few seconds and
// millimetres of noise; A, C, G and K known.
Host::Ref<MAdjInitDataInfo> NoisyBlock() {
    using namespace PlaneFixtures;
    // Each sight is planned in both directions, and E in the middle sees all the other eight
    // points. The surplus of observations gives the adjusters residuals to work with.
    const std::vector<StationPlan> plans = {
        {"A", {"B", "D", "E"}}, {"B", {"A", "C", "E"}}, {"C", {"B", "F", "E"}},
        {"D", {"A", "E", "G"}}, {"E", {"A", "B", "C", "D", "F", "G", "H", "K"}},
        {"F", {"C", "E", "K"}}, {"G", {"D", "E", "H"}}, {"H", {"G", "E", "K"}}, {"K", {"H", "F", "E"}}};
    auto data = Network(Block(), plans, {"A", "C", "G", "K"});
    for (std::size_t i = 0; i < data->ObserverValues.size(); ++i) {
        auto& st = *data->ObserverValues[i];
        for (std::size_t j = 0; j < st.DirValues.size(); ++j) {
            auto& d = *st.DirValues[j];
            // Degree-minute-second values cannot be added digit by digit, so the noise is added in
            // radians. It comes from a cosine, not a random generator, so every run sees the same
            // network: the first direction of station 0 shifts by 2.0 seconds, the second by
            // 2·cos(1) = 1.08.
            d.DirValue = E::Angle::RAD2DMS(E::Angle::DMS2RAD(d.DirValue) + E::Angle::SEC2RAD(2.0 * std::cos(3.0 * i + j)));
        }
        // Distances change by at most 0.004: the first side of station 0 keeps its length, the
        // second grows by 0.004·sin(1) = 0.0034.
        for (std::size_t j = 0; j < st.SideValus.size(); ++j) st.SideValus[j]->SideValue += 0.004 * std::sin(7.0 * i + j);
    }
    return std::make_shared<MAdjInitDataInfo>(std::move(data));
}

std::u16string Out16(const std::string& name) {
    const std::string path = std::string(QUENOR_TEST_OUT) + "/" + name;
    return std::u16string(path.begin(), path.end());  // ASCII build paths
}

// Binary mode keeps the line endings and the encoded text exactly as written. A file that cannot
// be opened yields an empty string, so a missing file shows up in the checks that follow.
std::string Bytes(const std::string& name) {
    std::ifstream in(std::string(QUENOR_TEST_OUT) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lets one loop drive four classes with different constructors: make hides the extra arguments and
// returns the common base. adjustType must match the class, since the loop treats 2 and above as
// free networks.
struct AdjusterCase {
    const char* name;
    int adjustType;
    std::function<std::unique_ptr<detail::PlaneAdjusterFacade>(const Host::Ref<MAdjInitDataInfo>&,
                                                                const Host::Array<Host::Ref<MPoint2D>>&)>
        make;
};

TEST(PlaneReportEndToEnd, EachAdjusterThroughTheFacadeToTheThreeFiles) {
    const MSideMSEType linear = MSideMSEType::MSMLinear;
    const MUnitWeightType post = MUnitWeightType::Posterior;
    const AdjusterCase cases[] = {
        {"param", 0, [&](const auto& b, const auto& a) { return std::make_unique<MParamPlaneAdjust>(b, a, linear, post, 20); }},
        {"helmert", 1,
         [&](const auto& b, const auto& a) {
             return std::make_unique<MHelmertPlaneVarianceEstimation>(b, a, linear, post, 20, true);
         }},
        {"freenet", 2, [&](const auto& b, const auto& a) { return std::make_unique<MFreeNetPlaneAdjust>(b, a, linear, post, 20); }},
        {"helmert_freenet", 3,
         [&](const auto& b, const auto& a) {
             return std::make_unique<MHelmertFreeNetPlaneAdjust>(b, a, linear, post, 20, false);
         }},
    };
    MPlaneAdjustFileIO io;
    const auto zeroLimits = std::make_shared<MPlaneAdjustLimitErrorInfo>();
    for (const AdjusterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each adjuster, so none of them starts from data an earlier one has worked
        // on.
        const auto bundle = NoisyBlock();
        MApproxCoordinateCal cal(bundle);
        ASSERT_TRUE(cal.CalApproxCoords());
        const auto approx = cal.GetApproxCoords();
        std::vector<Host::Ref<MPoint2D>> used;  // the approximate coordinates as they were before adjusting
        // Deep copies are needed because adjusting moves the points in approx in place. Sharing
        // them would put adjusted coordinates into the result's approximate list.
        for (const auto& p : *approx) used.push_back(std::make_shared<MPoint2D>(std::make_unique<E::Point2D>(*p->GetData())));

        const auto adj = c.make(bundle, approx);
        // The message is converted to UTF-8 so that a failure can be read in the test output. The
        // accuracy calls below rely on this adjustment having succeeded.
        ASSERT_TRUE(adj->LSAdjust(0.001)) << E::GbkToUtf8(E::Utf16ToGbk(adj->GetErrorMsg().value_or(u"")));
        const auto points = adj->CalPointAccuracy();
        const auto param = adj->CalParaAcy();
        ASSERT_TRUE(points && param);

        auto result = std::make_shared<MPlaneAjustResult>();
        result->set_ApproxCoords(used);
        result->set_KnownPoints(bundle->get_KnownPoints());
        result->set_PointAcys(points);
        result->set_DirAcys(adj->CalDirAcy());
        result->set_SidAcys(adj->CalSidAcy());
        result->set_RelativeAcys(adj->CalRelAcyByObs());
        result->set_NeighborRelAcys(adj->CalRelAcyBySrchDist(600.0));
        result->set_ParamAcy(param);
        // The cast gives null for the two adjusters without variance estimation; their result then
        // keeps the defaults for these fields.
        if (auto* h = dynamic_cast<detail::HelmertFacade*>(adj.get())) {
            result->set_DeltaDir(h->GetDeltaDir());
            result->set_DeltaDis(h->GetDeltaDis());
            result->set_Wcita(h->GetWcita());
            result->set_Itertimes(h->GetIterTimes());
            result->set_TS(h->GetTS());
            // At least one iteration is required, because the result's TS getter returns only as
            // many entries as Itertimes says. The next line shows that nothing is cut off.
            ASSERT_GE(h->GetIterTimes(), 1);
            EXPECT_EQ(*result->get_TS(), *h->GetTS());
        }
        // Must be set before saving: the sections of the report depend on it, as the last two
        // checks show.
        result->set_AdjustType(c.adjustType);

        const std::string base = std::string("e2e_") + c.name;
        ASSERT_TRUE(io.SaveAdjustResultInfo(result, Out16(base + "_report.txt")));
        ASSERT_TRUE(io.SaveAdjustToMapFile(result, Out16(base + "_map.txt")));
        ASSERT_TRUE(io.SaveLimitOverRunInfo(result, Out16(base + "_limits.txt"), zeroLimits));
        // Borrowed from result, so it is valid only while result lives and is not disposed.
        const E::PlaneAdjustResultInformation& r = *result->GetData();
        const std::string report = Bytes(base + "_report.txt");
        ReportChecks::CheckReport(r, report);
        ReportChecks::CheckMap(r, Bytes(base + "_map.txt"));
        ReportChecks::CheckLimitsAtZero(r, Bytes(base + "_limits.txt"));

        // The rows carry the adjuster's figures: the host's points were moved to the adjusted coordinates
        // that the point records report, and the summary is the adjuster's overall record.
        ASSERT_EQ(r.PointAcys.size(), approx->size());
        for (std::size_t i = 0; i < approx->size(); ++i) {
            // Exact equality holds because both sides should carry the same computed number, not
            // two separate solutions.
            EXPECT_EQ(r.PointAcys[i]->X, (*approx)[i]->get_X());
            EXPECT_EQ(r.PointAcys[i]->Y, (*approx)[i]->get_Y());
        }
        EXPECT_EQ(r.ParamAcy->R, param->get_R());
        EXPECT_EQ(r.ParamAcy->PostUW, param->get_PostUW());
        // The noise leaves residuals, so a value of zero would mean that they never reached the
        // summary.
        EXPECT_GT(param->get_PostUW(), 0.0);
        // A free network is fitted onto its four known points by both transformations.
        const bool free = c.adjustType >= 2;
        // Report text is GBK, so the headings are converted before searching. The four-parameter
        // transformation section belongs to free networks only, the largest direction correction
        // at known points to constrained ones only.
        EXPECT_EQ(report.find(E::Gbk("四参数坐标转换后坐标及其精度")) != std::string::npos, free);
        EXPECT_EQ(report.find(E::Gbk("与已知点联测方向改正数最大值方向")) != std::string::npos, !free);
    }
}

}  // namespace
