// Track joint of a 10,000-point section (0.625 m sleeper spacing, 6.25 km of a 3 km-radius curve) to
// its neighbours at both ends: the engine's CalJoint alone, and the whole host path through the facade.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "facade/Quenor_TrackLinear.h"
#include "track/TrackLinearJointAlgorithm.h"

namespace {

using Quenor_Engine::TrackLinearDataInfo;

constexpr int PointCount = 10000;
constexpr double Spacing = 0.625;
constexpr double Radius = 3000.0;

TrackLinearDataInfo CurvePoint(int i) {
    TrackLinearDataInfo p;
    p.SleeperName = "S" + std::to_string(i);
    p.SlabName = "B" + std::to_string(i / 8);
    p.Chainage = 1000.0 + i * Spacing;
    const double a = i * Spacing / Radius;
    p.DesignCenterX = 3378000.0 + Radius * std::sin(a);
    p.DesignCenterY = 512000.0 + Radius * (1 - std::cos(a));
    p.DesignCenterH = 50.0 + 0.002 * i * Spacing;
    p.CenterHorzOfs = 1.5 * std::sin(i * 0.01);
    p.CenterVertOfs = -1.0 * std::cos(i * 0.013);
    p.MeasCenterX = p.DesignCenterX;
    p.MeasCenterY = p.DesignCenterY - p.CenterHorzOfs / 1000;
    p.DesignSuperElevation = 60;
    p.MeasSuperElevation = 60 + 0.5 * std::sin(i * 0.02);
    p.SuperElevationOfs = p.MeasSuperElevation - p.DesignSuperElevation;
    p.DesignGauge = 1435;
    p.MeasGauge = 1435 + 0.4 * std::cos(i * 0.03);
    p.GaugeOFs = p.MeasGauge - p.DesignGauge;
    return p;
}

struct Section {
    std::vector<TrackLinearDataInfo> points;  // given in descending chainage, so the sort has work
    TrackLinearDataInfo minJoint, maxJoint;
};

const Section& TestSection() {
    static const Section section = [] {
        Section s;
        for (int i = PointCount - 1; i >= 0; --i) s.points.push_back(CurvePoint(i));
        s.minJoint = CurvePoint(0);
        s.minJoint.CenterHorzOfs += 4;
        s.minJoint.CenterVertOfs -= 6;
        s.minJoint.MeasGauge += 1;
        s.minJoint.GaugeOFs += 1;
        s.maxJoint = CurvePoint(PointCount - 1);
        s.maxJoint.CenterHorzOfs -= 3;
        s.maxJoint.MeasSuperElevation += 2;
        s.maxJoint.SuperElevationOfs += 2;
        return s;
    }();
    return section;
}

// CalJoint alone (sort, validation, trimming, blending, derived values); argument 1: points shuffled, so
// the heap sort does the full work.
void BM_TrackJointEngine(benchmark::State& state) {
    const Section& s = TestSection();
    auto points = s.points;
    if (state.range(0) == 1) std::shuffle(points.begin(), points.end(), std::mt19937(42));
    for (auto _ : state) {
        state.PauseTiming();
        Quenor_Engine::TrackLinearJointAlgorithm joint(points, s.minJoint, s.maxJoint,
                                                       Quenor_Engine::JPMethod::BEFORE);
        state.ResumeTiming();
        if (!joint.CalJoint()) state.SkipWithError("joint failed");
        benchmark::DoNotOptimize(joint.DataList.data());
    }
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_TrackJointEngine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The host path: host array -> engine copy, CalJoint, and the joined points back as a new host array.
void BM_TrackJointFacade(benchmark::State& state) {
    using namespace Quenor_TrackLinear;
    const Section& s = TestSection();
    std::vector<Host::Ref<MTrackLDataInfo>> items;
    for (const auto& p : s.points) items.push_back(std::make_shared<MTrackLDataInfo>(p));
    const Host::Array<Host::Ref<MTrackLDataInfo>> array = items;
    const auto minJoint = std::make_shared<MTrackLDataInfo>(s.minJoint);
    const auto maxJoint = std::make_shared<MTrackLDataInfo>(s.maxJoint);
    for (auto _ : state) {
        MTrackLinearJointAlgorithm joint(array, minJoint, maxJoint, MJPMethod::MDEFAULT);
        if (!joint.CalJoint()) state.SkipWithError("joint failed");
        auto out = joint.GetJonitData();
        benchmark::DoNotOptimize(out->data());
    }
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_TrackJointFacade)->Unit(benchmark::kMillisecond);

// A 20,000-point section that can never settle (zero vertical rate, different end differences): found
// before blending (before: 100,000 repetitions over every point, 17 s).
void BM_TrackJointNeverSettles(benchmark::State& state) {
    std::vector<TrackLinearDataInfo> points;
    for (int i = 0; i < 20000; ++i) points.push_back(CurvePoint(i));
    TrackLinearDataInfo minJoint = points.front(), maxJoint = points.back();
    minJoint.CenterVertOfs += 5;
    maxJoint.CenterVertOfs -= 5;
    for (auto _ : state) {
        state.PauseTiming();
        Quenor_Engine::TrackLinearJointAlgorithm joint(points, minJoint, maxJoint, Quenor_Engine::JPMethod::BEFORE);
        joint.SetVerticalP(0);
        state.ResumeTiming();
        if (joint.CalJoint()) state.SkipWithError("a section that cannot settle was joined");
    }
}
BENCHMARK(BM_TrackJointNeverSettles)->Unit(benchmark::kMillisecond);

}  // namespace
