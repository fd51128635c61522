// The three plane output files (adjustment report, map export file, over-limit report) for the
// 1,600-point network of the adjuster benchmarks (PlaneNetworkGen.h: a 40 × 40 grid, six neighbours per
// station by direction and distance, four known corners). The network is adjusted once by the parametric
// adjuster (its time, with the accuracy evaluation, is reported as the counter adjust_s for scale); the
// records of that adjustment are then written as a constrained bundle (AdjustType 1, with three
// variance-component ratios) and as a free-network bundle (AdjustType 3, which adds the two fits onto the
// four known points). Only the writing is timed.
//
//   bench_plane_report --benchmark_filter=ThreeFiles
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "PlaneNetworkGen.h"
#include "plane/ParamPlaneAdjust.h"
#include "plane/PlaneAdjustFileIO.h"

namespace {

using namespace Quenor_Engine;

template <class T>
void Adopt(std::vector<T*>& from, std::vector<std::unique_ptr<T>>& to) {
    for (T* p : from) to.emplace_back(p);
    from.clear();
}

struct Adjusted {
    PlaneAdjustResultInformation bundle;
    double seconds = 0.0;  // adjustment and accuracy evaluation
    bool ok = false;
};

// The adjusted network, made on first use.
const Adjusted& Network() {
    static const Adjusted adjusted = [] {
        Adjusted a;
        PlaneBench::GeneratedNetwork net = PlaneBench::MakeGridNetwork(40, 40);
        PlaneAdjustResultInformation& r = a.bundle;
        for (const auto& p : net.points) r.ApproxCoords.push_back(std::make_unique<Point2D>(*p));
        for (const auto& k : net.data->KnownPoints) r.KnownPoints.push_back(std::make_unique<Point2D>(*k));
        const auto start = std::chrono::steady_clock::now();
        ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10);
        if (!adj.LeastSquareAdjust(0.01)) return a;
        std::vector<PointAccuracy*> points;
        std::vector<DirectAccuaracy*> dirs;
        std::vector<SideAccuracy*> sides;
        std::vector<RelativeAccuracy*> pairs, neighbours;
        adj.CalPointAccuracy(points);
        adj.CalDirAcy(dirs);
        adj.CalSidAcy(sides);
        adj.CalRelAcyByObs(pairs);
        adj.CalRelAcyBySrchDist(1.2 * net.spacing, neighbours);
        r.ParamAcy = adj.CalParaAcy();
        a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Adopt(points, r.PointAcys);
        Adopt(dirs, r.DirAcys);
        Adopt(sides, r.SidAcys);
        Adopt(pairs, r.RelativeAcys);
        Adopt(neighbours, r.NeighborRelAcys);
        r.Itertimes = 3;
        r.TS = {1.4, 1.05, 1.002};
        r.Wcita = {r.ParamAcy->Pvv1, r.ParamAcy->Pvv2};
        r.DeltaDir = 1.01;
        r.DeltaDis = 1.0;
        a.ok = true;
        return a;
    }();
    return adjusted;
}

void WriteAll(benchmark::State& state, int adjustType) {
    const Adjusted& adjusted = Network();
    if (!adjusted.ok) {
        state.SkipWithError("the adjustment failed");
        return;
    }
    PlaneAdjustResultInformation bundle = adjusted.bundle;
    bundle.AdjustType = adjustType;
    PlaneAdjustLimitErrorInfo limits;
    limits.FreeNetDirLimitValue = limits.ConsNetKnDirLimitValue = limits.ConsNetUnKnDirLimitValue = 1.5;
    limits.FreeNetDisLimitValue = limits.ConsNetKnDisLimitValue = limits.ConsNetUnKnDisLimitValue = 1.5;
    limits.ConsNetDPointErrorLimitValue = 3.0;
    limits.ConsNetDRefAccErrorLimitValue = 2.0;
    const auto dir = std::filesystem::temp_directory_path();
    const std::string report = (dir / "quenor_bench_plane_report.txt").string();
    const std::string map = (dir / "quenor_bench_plane_map.txt").string();
    const std::string over = (dir / "quenor_bench_plane_limits.txt").string();
    PlaneAdjustFileIO io;
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        if (!io.SaveAdjustResultInfo(bundle, report.c_str()) || !io.SaveAdjustToMapFile(bundle, map.c_str()) ||
            !io.SaveLimitOverRunInfo(bundle, over.c_str(), limits)) {
            state.SkipWithError("a file could not be written");
            break;
        }
        bytes = std::filesystem::file_size(report) + std::filesystem::file_size(map) + std::filesystem::file_size(over);
    }
    state.counters["points"] = static_cast<double>(bundle.PointAcys.size());
    state.counters["observations"] = static_cast<double>(bundle.DirAcys.size() + bundle.SidAcys.size());
    state.counters["MB_written"] = static_cast<double>(bytes) / 1e6;
    state.counters["adjust_s"] = adjusted.seconds;
    std::filesystem::remove(report);
    std::filesystem::remove(map);
    std::filesystem::remove(over);
}

void BM_ThreeFilesConstrained(benchmark::State& state) { WriteAll(state, 1); }
void BM_ThreeFilesFreeNetwork(benchmark::State& state) { WriteAll(state, 3); }

BENCHMARK(BM_ThreeFilesConstrained)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeFilesFreeNetwork)->Unit(benchmark::kMillisecond);

}  // namespace
