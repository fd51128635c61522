// Demo section: the joint of a measured track section to its two neighbours through the facade — a
// 120 m section of sleepers on a straight line, the neighbours' records at both overlap points, and the
// blended deviations that taper off from each end.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Demo.h"
#include "facade/Quenor_TrackLinear.h"

namespace {

using namespace Quenor_TrackLinear;

constexpr double Spacing = 0.625;     // sleeper spacing, m
constexpr int PointCount = 193;       // 120 m
constexpr double StartChainage = 25300.0;
constexpr double Bearing = 0.6;       // direction of the line from +X, radians

/// A sleeper of the section: design centre on the line, small measured deviations (mm).
Host::Ref<MTrackLDataInfo> Sleeper(int i) {
    auto p = std::make_shared<MTrackLDataInfo>();
    const double s = i * Spacing;
    const std::string sleeper = std::to_string(1000 + i);
    const std::string slab = std::to_string(i / 8);
    p->set_SleeperName(u"轨枕" + std::u16string(sleeper.begin(), sleeper.end()));
    p->set_SlabName(u"板" + std::u16string(slab.begin(), slab.end()));
    p->set_Chainage(StartChainage + s);
    p->set_DesignCenterX(3378000.0 + s * std::cos(Bearing));
    p->set_DesignCenterY(512000.0 + s * std::sin(Bearing));
    p->set_DesignCenterH(86.250 + 0.003 * s);
    const double horz = 0.6 * std::sin(s / 9.0);
    const double vert = -0.4 * std::cos(s / 13.0);
    p->set_CenterHorzOfs(horz);
    p->set_CenterVertOfs(vert);
    // Measured centre set off from design by the lateral deviation (to the left of the direction).
    p->set_MeasCenterX(p->get_DesignCenterX() + std::sin(Bearing) * horz / 1000);
    p->set_MeasCenterY(p->get_DesignCenterY() - std::cos(Bearing) * horz / 1000);
    p->set_DesignGauge(1435);
    p->set_MeasGauge(1435 + 0.3 * std::cos(s / 7.0));
    p->set_GaugeOFs(p->get_MeasGauge() - 1435);
    p->set_DesignSuperElevation(0);
    p->set_MeasSuperElevation(0.5 * std::sin(s / 11.0));
    p->set_SuperElevationOfs(p->get_MeasSuperElevation());
    return p;
}

/// The neighbour's record at an overlap point: the same sleeper as the neighbour measured it, differing
/// by the given amounts (mm).
Host::Ref<MTrackLDataInfo> Neighbour(const Host::Ref<MTrackLDataInfo>& own, double dHorz, double dVert,
                                     double dGauge, double dSuper) {
    auto j = std::make_shared<MTrackLDataInfo>(own->get_Data());
    j->set_CenterHorzOfs(own->get_CenterHorzOfs() + dHorz);
    j->set_CenterVertOfs(own->get_CenterVertOfs() + dVert);
    j->set_MeasGauge(own->get_MeasGauge() + dGauge);
    j->set_GaugeOFs(own->get_GaugeOFs() + dGauge);
    j->set_MeasSuperElevation(own->get_MeasSuperElevation() + dSuper);
    j->set_SuperElevationOfs(own->get_SuperElevationOfs() + dSuper);
    return j;
}

const char* StatusName(MJPStatus status) {
    switch (status) {
        case MJPStatus::MNONE: return "MNONE";
        case MJPStatus::MMIN: return "MMIN";
        case MJPStatus::MMAX: return "MMAX";
        case MJPStatus::MMIN＿AND_MAX: return "MMIN＿AND_MAX";
    }
    return "?";
}

bool Run(const std::filesystem::path&) {
    std::vector<Host::Ref<MTrackLDataInfo>> section;
    for (int i = PointCount - 1; i >= 0; --i) section.push_back(Sleeper(i));  // handed over in descending order
    const auto minJoint = Neighbour(section.back(), 2.4, -1.8, 0.0, 0.0);
    const auto maxJoint = Neighbour(section.front(), -1.5, 0.0, 0.8, 1.2);

    MTrackLinearJointAlgorithm joint(section, minJoint, maxJoint, MJPMethod::MMIN_BEFORE_MAX_AFTER);
    // Tapers of 0.05 mm per metre: a 2 mm step fades out over 40 m.
    joint.SetLateralP(0.05);
    joint.SetVerticalP(0.05);
    joint.SetGaugeP(0.05);
    joint.SetSuperElevationP(0.05);
    std::printf("section of %d sleepers, chainage %.3f - %.3f m; joint status %s\n", PointCount, StartChainage,
                StartChainage + (PointCount - 1) * Spacing, StatusName(joint.GetJointStatus()));
    std::printf("neighbour - section at the MIN end: lateral +2.4 mm, vertical -1.8 mm; at the MAX end: "
                "lateral -1.5 mm, gauge +0.8 mm, superelevation +1.2 mm\n");
    if (!joint.CalJoint()) {
        std::printf("joint failed: %s\n", Demo::Utf8(joint.GetErrorMsg().value_or(u"")).c_str());
        return false;
    }
    const auto joined = joint.GetJonitData();
    std::printf("%12s %-10s %18s %18s %8s %8s\n", "chainage", "sleeper", "lateral (mm)", "vertical (mm)",
                "gauge", "cant");
    std::printf("%12s %-10s %9s %8s %9s %8s %8s %8s\n", "(m)", "", "before", "after", "before", "after", "dev",
                "dev");
    for (std::size_t k = 0; k < joined->size(); k += 16) {
        const auto& p = (*joined)[k];
        const auto& given = section[section.size() - 1 - k];
        std::printf("%12.3f %-10s %9.3f %8.3f %9.3f %8.3f %8.3f %8.3f\n", p->get_Chainage(),
                    Demo::Utf8(*p->get_SleeperName()).c_str(), given->get_CenterHorzOfs(), p->get_CenterHorzOfs(),
                    given->get_CenterVertOfs(), p->get_CenterVertOfs(), p->get_GaugeOFs(), p->get_SuperElevationOfs());
    }
    const auto& first = joined->front();
    const auto& last = joined->back();
    std::printf("ends after the joint: MIN lateral %.3f (neighbour %.3f), MAX lateral %.3f (neighbour %.3f) mm\n",
                first->get_CenterHorzOfs(), minJoint->get_CenterHorzOfs(), last->get_CenterHorzOfs(),
                maxJoint->get_CenterHorzOfs());

    // A neighbour that disagrees by more than the limits is refused with a message.
    const auto bad = Neighbour(section.front(), 60.0, -80.0, 0.0, 0.0);
    MTrackLinearJointAlgorithm refused(section, nullptr, bad, MJPMethod::MDEFAULT);
    const bool ok = refused.CalJoint();
    std::printf("neighbour 60 mm / -80 mm off at the MAX end: %s, \"%s\"\n", ok ? "joined" : "refused",
                Demo::Utf8(refused.GetErrorMsg().value_or(u"")).c_str());

    const bool met = std::fabs(first->get_CenterHorzOfs() - minJoint->get_CenterHorzOfs()) < 1e-9 &&
                     std::fabs(last->get_CenterHorzOfs() - maxJoint->get_CenterHorzOfs()) < 1e-9;
    for (auto& p : section) p->Dispose();
    for (auto& p : *joined) p->Dispose();
    minJoint->Dispose();
    maxJoint->Dispose();
    bad->Dispose();
    joint.Dispose();
    refused.Dispose();
    return met && !ok;
}

const Demo::DemoSection section("50-track", "Track joint", Run);

}  // namespace
