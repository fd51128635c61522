// From observations to the three plane files in the engine: approximate coordinates, the parametric
// adjustment, its accuracy records gathered into a result bundle, and the files checked against the
// adjuster's figures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NetworkFixtures.h"
#include "ReportChecks.h"
#include "ReportFixtures.h"
#include "plane/ApproxCoordinateCal.h"
#include "plane/ParamPlaneAdjust.h"
#include "plane/PlaneAdjustFileIO.h"

namespace {

using namespace Quenor_Engine;
using namespace PlaneFixtures;

// The 3×3 block, every station observing its neighbours; A, C, G and K known.
std::vector<StationPlan> BlockPlans() {
    return {{"A", {"B", "D", "E"}}, {"B", {"A", "C", "E"}}, {"C", {"B", "F", "E"}},
            {"D", {"A", "E", "G"}}, {"E", {"A", "B", "C", "D", "F", "G", "H", "K"}},
            {"F", {"C", "E", "K"}}, {"G", {"D", "E", "H"}}, {"H", {"G", "E", "K"}}, {"K", {"H", "F", "E"}}};
}

template <class T>
void Adopt(std::vector<T*>& from, std::vector<std::unique_ptr<T>>& to) {
    for (T* p : from) to.emplace_back(p);
    from.clear();
}

TEST(PlaneReportEndToEnd, ParametricAdjustmentToTheThreeFiles) {
    const Truth truth = Block();
    const std::vector<std::string> known{"A", "C", "G", "K"};
    ApproxCoordinateCal cal(Network(truth, BlockPlans(), known));
    ASSERT_TRUE(cal.CalApproxCoords());
    const std::vector<Point2D*> approx = cal.GetApproxCoords();

    PlaneAdjustResultInformation r;
    for (const Point2D* p : approx) r.ApproxCoords.push_back(std::make_unique<Point2D>(*p));
    const auto data = Network(truth, BlockPlans(), known);
    // Observation noise of a few seconds and millimetres, so that residuals and errors are not zero.
    for (std::size_t i = 0; i < data->ObserverValues.size(); ++i) {
        auto& st = *data->ObserverValues[i];
        for (std::size_t j = 0; j < st.DirValues.size(); ++j) {
            auto& d = *st.DirValues[j];
            d.DirValue = Angle::RAD2DMS(Angle::DMS2RAD(d.DirValue) + Angle::SEC2RAD(2.0 * std::cos(3.0 * i + j)));
        }
        for (std::size_t j = 0; j < st.SideValus.size(); ++j) st.SideValus[j]->SideValue += 0.004 * std::sin(7.0 * i + j);
    }
    for (const auto& k : data->KnownPoints) r.KnownPoints.push_back(std::make_unique<Point2D>(*k));

    ParamPlaneAdjust adj(data.get(), approx, SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10);
    ASSERT_TRUE(adj.LeastSquareAdjust(0.001)) << GbkToUtf8(adj.ErrorMsg);
    std::vector<PointAccuracy*> points;
    std::vector<DirectAccuaracy*> dirs;
    std::vector<SideAccuracy*> sides;
    std::vector<RelativeAccuracy*> pairs, neighbours;
    adj.CalPointAccuracy(points);
    adj.CalDirAcy(dirs);
    adj.CalSidAcy(sides);
    adj.CalRelAcyByObs(pairs);
    adj.CalRelAcyBySrchDist(600.0, neighbours);
    Adopt(points, r.PointAcys);
    Adopt(dirs, r.DirAcys);
    Adopt(sides, r.SidAcys);
    Adopt(pairs, r.RelativeAcys);
    Adopt(neighbours, r.NeighborRelAcys);
    r.ParamAcy = adj.CalParaAcy();
    r.AdjustType = 0;
    ASSERT_EQ(r.PointAcys.size(), 9u);
    ASSERT_FALSE(r.NeighborRelAcys.empty());

    PlaneAdjustFileIO io;
    const std::string report = ReportFixtures::OutPath("e2e_param_report.txt");
    const std::string map = ReportFixtures::OutPath("e2e_param_map.txt");
    const std::string limits = ReportFixtures::OutPath("e2e_param_limits.txt");
    ASSERT_TRUE(io.SaveAdjustResultInfo(r, report.c_str())) << GbkToUtf8(io.GetErrorMsg());
    ASSERT_TRUE(io.SaveAdjustToMapFile(r, map.c_str()));
    ASSERT_TRUE(io.SaveLimitOverRunInfo(r, limits.c_str(), PlaneAdjustLimitErrorInfo()));
    ReportChecks::CheckReport(r, ReportFixtures::ReadBytes(report));
    ReportChecks::CheckMap(r, ReportFixtures::ReadBytes(map));
    ReportChecks::CheckLimitsAtZero(r, ReportFixtures::ReadBytes(limits));
    // The known points are those of the bundle, in its order, and classified as such.
    EXPECT_EQ(r.ParamAcy->KnPNum, 4);
    EXPECT_EQ(r.PointAcys[0]->PName, "A");
    EXPECT_EQ(r.PointAcys[3]->Mp, 0.0);
}

}  // namespace
