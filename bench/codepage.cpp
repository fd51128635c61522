// Name-heavy facade paths, where every access converts a name between the host's UTF-16 and the
// engine's GBK: setting and reading back Chinese point names, and a leveling network whose observations
// are built, handed to the adjuster and read back by name. Figures are per name conversion where the
// benchmark counts items.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "facade/Quenor_Adjust.h"

using namespace Quenor_Adjust;

namespace {

/// "水准点" followed by the number in ASCII digits: a typical Chinese benchmark name.
std::u16string Name(int i) {
    std::u16string s = u"水准点";
    for (char c : std::to_string(i)) s += static_cast<char16_t>(c);
    return s;
}

/// One name set and read back on a point: two conversions.
void BM_PointNameRoundTrip(benchmark::State& state) {
    MPoint2D point;
    const std::u16string name = Name(4711);
    for (auto _ : state) {
        point.set_PointName(name);
        benchmark::DoNotOptimize(point.get_PointName());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_PointNameRoundTrip);

/// A chain of n lines between Chinese-named points: build the observation objects (2n name sets),
/// construct the adjuster and read every combined observation's names back (2n name reads).
void BM_LevelingNamesInAndOut(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::u16string> names;
    for (int i = 0; i <= n; ++i) names.push_back(Name(i));
    for (auto _ : state) {
        std::vector<Host::Ref<MElevationDifference>> obs;
        obs.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            auto d = std::make_shared<MElevationDifference>();
            d->set_SP(names[static_cast<std::size_t>(i)]);
            d->set_EP(names[static_cast<std::size_t>(i) + 1]);
            d->set_DiffValue(0.5);
            d->set_Dist(1.0);
            obs.push_back(std::move(d));
        }
        auto a = std::make_shared<MKnHeight>();
        a->set_PName(names[0]);
        a->set_H(100.0);
        MParamLevelAdjust adjuster(obs, std::vector{a}, LevelWeightType::LWTDistance);
        const auto back = adjuster.GetLevelDiffObs();
        for (const auto& d : *back) {
            benchmark::DoNotOptimize(d->get_SP());
            benchmark::DoNotOptimize(d->get_EP());
        }
    }
    state.SetItemsProcessed(state.iterations() * (4 * n + 1));
}
BENCHMARK(BM_LevelingNamesInAndOut)->Arg(1000);

}  // namespace
