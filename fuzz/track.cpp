// Fuzz target: the joint of a track section to its neighbours (MTrackLinearJointAlgorithm) with its
// limits and taper rates.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "facade/Quenor_TrackLinear.h"
#include "FuzzInput.h"

using namespace Quenor_TrackLinear;
using QuenorFuzz::FuzzInput;

namespace {

// The two-end blending may repeat up to 100,000 times over the section: keep sections short so that
// one run stays fast under the sanitizers.
constexpr int kMaxPoints = 16;

void Fill(FuzzInput& in, MTrackLDataInfo& t, double chainage) {
    t.set_SleeperName(in.Name(false));
    t.set_SlabName(in.Name(false));
    t.set_Chainage(in.Flag() ? chainage : in.Double(0.1));
    t.set_DesignCenterX(in.Double(10.0));
    t.set_DesignCenterY(in.Double(10.0));
    t.set_DesignCenterH(in.Double());
    t.set_MeasCenterX(in.Double(10.0));
    t.set_MeasCenterY(in.Double(10.0));
    t.set_MeasCenterH(in.Double());
    t.set_CenterHorzOfs(in.Double());
    t.set_CenterVertOfs(in.Double());
    t.set_LeftHoriOfs(in.Double());
    t.set_RightHoriOfs(in.Double());
    t.set_LeftVertOfs(in.Double());
    t.set_RightVertOfs(in.Double());
    t.set_DesignSuperElevation(in.Double());
    t.set_MeasSuperElevation(in.Double());
    t.set_SuperElevationOfs(in.Double());
    t.set_DesignGauge(in.Flag() ? 1435.0 : in.Double(10.0));
    t.set_MeasGauge(in.Double(10.0));
    t.set_GaugeOFs(in.Double());
}

void Run(FuzzInput& in) {
    // Chainage rising by a fuzzed step, so that most sections are plausible.
    const double step = in.Double(0.01);
    double chainage = in.Double();
    auto items = in.Array<Host::Ref<MTrackLDataInfo>>(kMaxPoints, [&] {
        chainage += step;
        return in.Ref<MTrackLDataInfo>([&](MTrackLDataInfo& t) { Fill(in, t, chainage); });
    });
    auto minJoint = in.Ref<MTrackLDataInfo>([&](MTrackLDataInfo& t) { Fill(in, t, chainage - 100.0 * step); });
    auto maxJoint = in.Ref<MTrackLDataInfo>([&](MTrackLDataInfo& t) { Fill(in, t, chainage + step); });
    MTrackLinearJointAlgorithm joint(items, minJoint, maxJoint, static_cast<MJPMethod>(in.Count(12) - 1));

    const int settings = in.Count(9);
    for (int i = 0; i < settings; ++i) {
        const double v = in.Double(0.01);
        switch (in.Count(8)) {
            case 0: joint.SetLateralOfsLimit(v); break;
            case 1: joint.SetVerticalOfsLimit(v); break;
            case 2: joint.SetGaugeOfsLimit(v); break;
            case 3: joint.SetSuperElevationOfsLimit(v); break;
            case 4: joint.SetIteratorLimit(v); break;
            case 5: joint.SetLateralP(v); break;
            case 6: joint.SetVerticalP(v); break;
            case 7: joint.SetGaugeP(v); break;
            default: joint.SetSuperElevationP(v); break;
        }
    }
    (void)joint.GetJointStatus();
    (void)joint.IsValidData();
    (void)joint.CalJoint();
    (void)joint.GetErrorMsg();
    if (auto out = joint.GetJonitData())
        for (const auto& t : *out) (void)t->get_SleeperName(), (void)t->get_MeasCenterX(), (void)t->get_Chainage();
    if (in.Flag()) (void)joint.CalJoint();  // again on the joined section
    joint.Dispose();
    (void)joint.CalJoint();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    QuenorFuzz::RunCatchingHostErrors([&] { Run(in); });
    return 0;
}
