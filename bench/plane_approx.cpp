// Approximate coordinates of a 2,000-point plane network (a 40 × 50 grid of stations, ~150 m apart, each
// observing directions and distances to its eight neighbours; four known corner points). The stations are
// listed in row order, and once shuffled: the sweeps then take a different number of passes. A third case
// is the worst order for the sweeps: a 2 × 1000 strip listed along its length, where every downward sweep
// can join only the next station, so it takes about a thousand sweeps over the waiting stations.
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

std::string Name(int index) {
    std::string name("P");
    name.append(std::to_string(index));
    return name;
}

std::unique_ptr<AdjustInitDataInfo> Grid(bool shuffled, int rows = kRows, int cols = kCols) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-30.0, 30.0);
    std::vector<std::pair<double, double>> xy(rows * cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) xy[r * cols + c] = {150.0 * r + jitter(rng), 150.0 * c + jitter(rng)};
    auto data = std::make_unique<AdjustInitDataInfo>();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            auto st = std::make_unique<SurveyStationDataInfo>();
            st->StationName = Name(r * cols + c);
            const auto& o = xy[r * cols + c];
            const double zero = 0.37 * (r * cols + c);  // circle orientation of this station
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    if ((dr == 0 && dc == 0) || rr < 0 || cc < 0 || rr >= rows || cc >= cols) continue;
                    const auto& p = xy[rr * cols + cc];
                    double az = std::atan2(p.second - o.second, p.first - o.first) - zero;
                    az = std::fmod(az, TWO_PI);
                    if (az < 0) az += TWO_PI;
                    auto d = std::make_unique<SurveyDirectData>();
                    d->StationName = st->StationName;
                    d->TargetName = Name(rr * cols + cc);
                    d->DirValue = Angle::RAD2DMS(az);
                    st->DirValues.push_back(std::move(d));
                    auto s = std::make_unique<SurveySideData>();
                    s->StationName = st->StationName;
                    s->TargetName = Name(rr * cols + cc);
                    s->SideValue = std::hypot(p.first - o.first, p.second - o.second);
                    st->SideValus.push_back(std::move(s));
                }
            data->ObserverValues.push_back(std::move(st));
        }
    if (shuffled) std::shuffle(data->ObserverValues.begin() + 1, data->ObserverValues.end(), rng);
    for (auto [r, c] : {std::pair{0, 0}, {0, cols - 1}, {rows - 1, 0}, {rows - 1, cols - 1}}) {
        auto k = std::make_unique<Point2D>();
        k->PointName = Name(r * cols + c);
        k->X = xy[r * cols + c].first + 3378000.0;
        k->Y = xy[r * cols + c].second + 512000.0;
        data->KnownPoints.push_back(std::move(k));
    }
    return data;
}

void Approx(benchmark::State& state, std::unique_ptr<AdjustInitDataInfo> data) {
    ApproxCoordinateCal cal(std::move(data));
    for (auto _ : state) {
        const bool ok = cal.CalApproxCoords();
        if (!ok || cal.ApproxCoords.size() != 2000u) {
            state.SkipWithError("approximate coordinates failed");
            break;
        }
        benchmark::DoNotOptimize(cal.ApproxCoords.data());
    }
    state.counters["points"] = static_cast<double>(cal.ApproxCoords.size());
}

void BM_ApproxCoords2000_RowOrder(benchmark::State& state) { Approx(state, Grid(false)); }
void BM_ApproxCoords2000_Shuffled(benchmark::State& state) { Approx(state, Grid(true)); }
void BM_ApproxCoords2000_StripWorstOrder(benchmark::State& state) { Approx(state, Grid(false, 1000, 2)); }

}  // namespace

BENCHMARK(BM_ApproxCoords2000_RowOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApproxCoords2000_Shuffled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApproxCoords2000_StripWorstOrder)->Unit(benchmark::kMillisecond);
