// Per-point cost of the Gauss projection and the web-map conversions over random points of the China
// rectangle (the hard points of the GCJ-02 inverse included). Items per second = points per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "transform/GeoCoordTransfer.h"
#include "transform/GeoGaussProjection.h"

namespace {

using Quenor_Engine::EllipsoidType;
using Quenor_Engine::GeoCoordTransfer;
using Quenor_Engine::GeoGaussProjection;

// Must stay a power of two: the loops wrap their index with & (kPoints - 1), so i = 16384 returns
// to point 0. With another count the mask would skip some points.
constexpr int kPoints = 1 << 14;

struct LatLng {
    double lat, lng;
};

const std::vector<LatLng>& ChinaPoints() {
    // Built once, on the first call, and shared by the benchmarks. They call this before their
    // timed loop, so the generation is not measured.
    static const std::vector<LatLng> points = [] {
        std::mt19937_64 rng(20261222);
        std::uniform_real_distribution<double> lat(0.8293, 55.8271), lng(72.004, 137.8347);
        std::vector<LatLng> v(kPoints);
        // Braced initialisation evaluates left to right, so latitude is drawn before longitude;
        // with the fixed seed, a change of order would give other points.
        for (auto& p : v) p = {lat(rng), lng(rng)};
        return v;
    }();
    return points;
}

/// The same points as GCJ-02 coordinates.
const std::vector<LatLng>& GcjPoints() {
    static const std::vector<LatLng> points = [] {
        GeoCoordTransfer t;
        std::vector<LatLng> v;
        for (const auto& p : ChinaPoints()) {
            LatLng g;
            t.WGSToGCJ(p.lat, p.lng, g.lat, g.lng);
            v.push_back(g);
        }
        return v;
    }();
    return points;
}

/// Each point projected about the 3° zone meridian nearest to it (within 1.5°).
double ZoneMeridian(double lng) { return 3.0 * static_cast<int>(lng / 3.0 + 0.5); }

void BM_BLToXY(benchmark::State& state) {
    const auto& pts = ChinaPoints();
    // 114.0 is only a starting value, replaced for each point before it is projected.
    GeoGaussProjection p(EllipsoidType::CGCS2000, 114.0);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& q = pts[i++ & (kPoints - 1)];
        // Part of the timed work. For longitude 100.2, 100.2 / 3 + 0.5 = 33.9 is cut to 33, giving
        // meridian 99.
        p.CenterMeridian = ZoneMeridian(q.lng);
        double x, y;
        p.BLToXY(q.lat, q.lng, x, y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BLToXY);

// The forward projection runs before the loop, so only the inverse is timed.
void BM_XYToBL(benchmark::State& state) {
    const auto& pts = ChinaPoints();
    std::vector<double> xs, ys, cms;
    GeoGaussProjection p(EllipsoidType::CGCS2000, 114.0);
    for (const auto& q : pts) {
        p.CenterMeridian = ZoneMeridian(q.lng);
        double x, y;
        p.BLToXY(q.lat, q.lng, x, y);
        xs.push_back(x);
        ys.push_back(y);
        // Kept at the same index as xs and ys, because plane coordinates can only be inverted
        // about the meridian they were projected with.
        cms.push_back(p.CenterMeridian);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ & (kPoints - 1);
        p.CenterMeridian = cms[k];
        double lat, lng;
        p.XYToBL(xs[k], ys[k], lat, lng);
        benchmark::DoNotOptimize(lat);
        benchmark::DoNotOptimize(lng);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XYToBL);

void BM_WGSToGCJ(benchmark::State& state) {
    const auto& pts = ChinaPoints();
    GeoCoordTransfer t;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& q = pts[i++ & (kPoints - 1)];
        double lat, lng;
        t.WGSToGCJ(q.lat, q.lng, lat, lng);
        // Marks the result as used, so the optimiser cannot drop the conversion.
        benchmark::DoNotOptimize(lat);
        benchmark::DoNotOptimize(lng);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WGSToGCJ);

void BM_GCJToWGSExact(benchmark::State& state) {
    // The inverse needs GCJ-02 input, made by WGSToGCJ before timing starts.
    const auto& pts = GcjPoints();
    GeoCoordTransfer t;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& q = pts[i++ & (kPoints - 1)];
        double lat, lng;
        t.GCJToWGSExact(q.lat, q.lng, lat, lng);
        benchmark::DoNotOptimize(lat);
        benchmark::DoNotOptimize(lng);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GCJToWGSExact);

}  // namespace
