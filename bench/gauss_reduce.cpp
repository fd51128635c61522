// Reduction of a railway control strip to the Gauss plane: 2,400 track control points in pairs every
// 60 m, 1,000 free stations between them (3,400 network points), each station reading directions and
// distances to the 24 nearest control points and the next station (50,000 observations), heights known
// at every 20th pair. One iteration runs the whole sequence, from collecting the points to the direction
// correction, on fresh copies of the observations. The argument is the number of stations (the strip
// grows with it), so the figures show how the time scales.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Angle.h"
#include "foundation/SurveyBaseAlogorithm.h"
#include "transform/MeasGaussPrjCorrect.h"

namespace {

using namespace Quenor_Engine;

constexpr double kYConst = 500000.0;
constexpr double kRm = 6371000.0;

struct Strip {
    std::vector<std::unique_ptr<SurveyStationDataInfo>> stations;
    std::vector<std::unique_ptr<KnownHeightPoint>> knowns;
    std::vector<std::unique_ptr<Point2D>> coords;
    std::size_t observations = 0;
};

double Terrain(double chainage) { return 300.0 + 20.0 * std::sin(chainage / 5000.0); }

Strip MakeStrip(int stationCount) {
    Strip s;
    const int pairs = stationCount * 6 / 5;  // 1,200 pairs for 1,000 stations
    struct Pt {
        std::string name;
        double x, y, h;
    };
    std::vector<Pt> cp;
    for (int j = 0; j < pairs; ++j) {
        const double c = 60.0 * j;
        for (int side = 0; side < 2; ++side) {
            Pt p{"CP" + std::to_string(j) + (side == 0 ? "L" : "R"), 3300000.0 + c,
                 kYConst + 80000.0 + (side == 0 ? -3.0 : 3.0) + 0.00002 * c * c / 100.0, Terrain(c) + 0.5 * side};
            cp.push_back(p);
        }
    }
    std::vector<Pt> fs;
    const double spacing = 60.0 * pairs / stationCount;
    for (int k = 0; k < stationCount; ++k) {
        const double c = spacing * (k + 0.5);
        fs.push_back({"FS" + std::to_string(k), 3300000.0 + c, kYConst + 80000.0 + 0.00002 * c * c / 100.0,
                      Terrain(c) + 1.5});
    }
    for (const Pt& p : cp) s.coords.push_back(std::make_unique<Point2D>(Point2D{p.name, p.x, p.y}));
    for (const Pt& p : fs) s.coords.push_back(std::make_unique<Point2D>(Point2D{p.name, p.x, p.y}));
    for (int j = 0; j < pairs; j += 20) {
        auto k = std::make_unique<KnownHeightPoint>();
        k->PName = cp[static_cast<std::size_t>(2 * j)].name;
        k->H = cp[static_cast<std::size_t>(2 * j)].h;
        s.knowns.push_back(std::move(k));
    }
    for (int k = 0; k < stationCount; ++k) {
        const Pt& st = fs[static_cast<std::size_t>(k)];
        auto rec = std::make_unique<SurveyStationDataInfo>();
        rec->StationName = st.name;
        std::vector<const Pt*> targets;
        const int centre = static_cast<int>((st.x - 3300000.0) / 60.0);
        for (int j = centre - 5; j <= centre + 6; ++j) {
            const int jj = j < 0 ? j + 12 : (j >= pairs ? j - 12 : j);  // the ends look the other way
            targets.push_back(&cp[static_cast<std::size_t>(2 * jj)]);
            targets.push_back(&cp[static_cast<std::size_t>(2 * jj + 1)]);
        }
        targets.push_back(&fs[static_cast<std::size_t>(k + 1 < stationCount ? k + 1 : k - 1)]);
        const double zero = SurveyBaseAlogorithm::CalculteAzimuth(st.x, st.y, targets[0]->x, targets[0]->y);
        for (const Pt* t : targets) {
            auto d = std::make_unique<SurveyDirectData>();
            d->StationName = st.name;
            d->TargetName = t->name;
            double a = SurveyBaseAlogorithm::CalculteAzimuth(st.x, st.y, t->x, t->y) - zero;
            if (a < 0) a += TWO_PI;
            d->DirValue = Angle::RAD2DMS(a);
            rec->DirValues.push_back(std::move(d));
            auto side = std::make_unique<SurveySideData>();
            side->StationName = st.name;
            side->TargetName = t->name;
            const double dh = t->h - st.h;
            side->SideValue = std::sqrt(std::pow(SurveyBaseAlogorithm::CalDistance(st.x, st.y, t->x, t->y), 2) + dh * dh);
            side->DeltaHVal = dh;
            rec->SideValus.push_back(std::move(side));
            s.observations += 2;
        }
        s.stations.push_back(std::move(rec));
    }
    return s;
}

std::vector<std::unique_ptr<SurveyStationDataInfo>> CopyStations(const Strip& s) {
    std::vector<std::unique_ptr<SurveyStationDataInfo>> out;
    for (const auto& st : s.stations) out.push_back(std::make_unique<SurveyStationDataInfo>(*st));
    return out;
}

void BM_ReduceStrip(benchmark::State& state) {
    const Strip strip = MakeStrip(static_cast<int>(state.range(0)));
    std::vector<KnownHeightPoint*> knowns;
    std::vector<Point2D*> coords;
    for (const auto& k : strip.knowns) knowns.push_back(k.get());
    for (const auto& p : strip.coords) coords.push_back(p.get());
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        // Known points are control points, never stations: the reduction leaves their records as they are.
        auto stations = CopyStations(strip);
        std::vector<SurveyStationDataInfo*> st;
        for (auto& p : stations) st.push_back(p.get());
        state.ResumeTiming();
        MeasGaussPrjCorrect m(st, knowns, coords, kYConst, 320.0, -12.0, kRm);
        m.GetTotalPoint();
        m.GetTotalStationPoint();
        ok = ok && m.CheckGaussPrjData() && m.CalApproHeight();
        m.CalInstruGeoHeight();
        m.CalGaussHeighPrj();
        m.CalGaussLenghtPrj();
        ok = ok && m.CalAngularCorrection();
        benchmark::DoNotOptimize(stations[0]->SideValus[0]->SideValue);
    }
    if (!ok) state.SkipWithError("the reduction failed");
    state.counters["points"] = static_cast<double>(strip.coords.size());
    state.counters["observations"] = static_cast<double>(strip.observations);
}
BENCHMARK(BM_ReduceStrip)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// For comparison: only the coordinate look-ups of one reduction step (station and target of every
// distance) done by linear search with FindPoint, as a scan of the lists would do them.
void BM_LinearLookupsOneStep(benchmark::State& state) {
    const Strip strip = MakeStrip(static_cast<int>(state.range(0)));
    std::vector<Point2D*> coords;
    for (const auto& p : strip.coords) coords.push_back(p.get());
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const auto& st : strip.stations)
            for (const auto& side : st->SideValus)
                sum += MeasGaussPrjCorrect::FindPoint(coords, st->StationName) +
                       MeasGaussPrjCorrect::FindPoint(coords, side->TargetName);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LinearLookupsOneStep)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
