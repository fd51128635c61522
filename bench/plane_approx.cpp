// Approximate coordinates of a 2,000-point plane network (a 40 × 50 grid of stations, ~150 m apart, each
// observing directions and distances to its eight neighbours; four known corner points). The stations are
// listed in row order, and once shuffled: the sweeps then take a different number of passes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "foundation/Angle.h"
#include "plane/ApproxCoordinateCal.h"

namespace {

using namespace Quenor_Engine;

constexpr int kRows = 40;
constexpr int kCols = 50;

std::string Name(int r, int c) {
    std::string name("P");
    name.append(std::to_string(r * kCols + c));
    return name;
}

std::unique_ptr<AdjustInitDataInfo> Grid(bool shuffled) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-30.0, 30.0);
    std::vector<std::pair<double, double>> xy(kRows * kCols);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) xy[r * kCols + c] = {150.0 * r + jitter(rng), 150.0 * c + jitter(rng)};
    auto data = std::make_unique<AdjustInitDataInfo>();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            auto st = std::make_unique<SurveyStationDataInfo>();
            st->StationName = Name(r, c);
            const auto& o = xy[r * kCols + c];
            const double zero = 0.37 * (r * kCols + c);  // circle orientation of this station
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    if ((dr == 0 && dc == 0) || rr < 0 || cc < 0 || rr >= kRows || cc >= kCols) continue;
                    const auto& p = xy[rr * kCols + cc];
                    double az = std::atan2(p.second - o.second, p.first - o.first) - zero;
                    az = std::fmod(az, TWO_PI);
                    if (az < 0) az += TWO_PI;
                    auto d = std::make_unique<SurveyDirectData>();
                    d->StationName = st->StationName;
                    d->TargetName = Name(rr, cc);
                    d->DirValue = Angle::RAD2DMS(az);
                    st->DirValues.push_back(std::move(d));
                    auto s = std::make_unique<SurveySideData>();
                    s->StationName = st->StationName;
                    s->TargetName = Name(rr, cc);
                    s->SideValue = std::hypot(p.first - o.first, p.second - o.second);
                    st->SideValus.push_back(std::move(s));
                }
            data->ObserverValues.push_back(std::move(st));
        }
    if (shuffled) std::shuffle(data->ObserverValues.begin() + 1, data->ObserverValues.end(), rng);
    for (auto [r, c] : {std::pair{0, 0}, {0, kCols - 1}, {kRows - 1, 0}, {kRows - 1, kCols - 1}}) {
        auto k = std::make_unique<Point2D>();
        k->PointName = Name(r, c);
        k->X = xy[r * kCols + c].first + 3378000.0;
        k->Y = xy[r * kCols + c].second + 512000.0;
        data->KnownPoints.push_back(std::move(k));
    }
    return data;
}

void Approx(benchmark::State& state, bool shuffled) {
    ApproxCoordinateCal cal(Grid(shuffled));
    for (auto _ : state) {
        const bool ok = cal.CalApproxCoords();
        if (!ok || cal.ApproxCoords.size() != static_cast<std::size_t>(kRows * kCols)) {
            state.SkipWithError("approximate coordinates failed");
            break;
        }
        benchmark::DoNotOptimize(cal.ApproxCoords.data());
    }
    state.counters["points"] = static_cast<double>(cal.ApproxCoords.size());
}

void BM_ApproxCoords2000_RowOrder(benchmark::State& state) { Approx(state, false); }
void BM_ApproxCoords2000_Shuffled(benchmark::State& state) { Approx(state, true); }

}  // namespace

BENCHMARK(BM_ApproxCoords2000_RowOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApproxCoords2000_Shuffled)->Unit(benchmark::kMillisecond);
