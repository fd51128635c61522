// Per-point cost of the Gauss projection and the web-map conversions over random points of the China
// rectangle (the hard points of the GCJ-02 inverse included). Items per second = points per second.
// The *_Reference cases run the plain implementations the library had before its bracketed-sine paths
// (tests/transform/ReferenceTransform.h, every sine from the C library), whose bits the library keeps.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "transform/GeoCoordTransfer.h"
#include "transform/GeoGaussProjection.h"
#include "../tests/transform/ReferenceTransform.h"

namespace {

using Quenor_Engine::EllipsoidType;
using Quenor_Engine::GeoCoordTransfer;
using Quenor_Engine::GeoGaussProjection;

// Must stay a power of two: the loops below wrap their index with & (kPoints - 1), so with 16,384
// points index 16,384 & 16,383 gives 0 again. With another count the mask would skip points.
constexpr int kPoints = 1 << 14;

struct LatLng {
    double lat, lng;
};

// Built once, on the first call, and shared by reference afterwards. The benchmarks call it before
// their timing loop, so generating the points is not measured. The fixed seed gives the library
// case and its reference case the same points in the same order.
const std::vector<LatLng>& ChinaPoints() {
    static const std::vector<LatLng> points = [] {
        std::mt19937_64 rng(20261222);
        std::uniform_real_distribution<double> lat(0.8293, 55.8271), lng(72.004, 137.8347);
        std::vector<LatLng> v(kPoints);
        // Braced initialisers are evaluated left to right, so each point draws its latitude before
        // its longitude from the shared generator.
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
        // Keeps the order of ChinaPoints, so element k here is the converted point k there.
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

/// The projection's series of an ellipsoid, as the reference versions take them.
GeoGaussProjection::Series SeriesOf(const GeoGaussProjection& p) {
    return GeoGaussProjection::Series::Of(p.Ellipsoid.LongAxis, p.Ellipsoid.ShortAxis);
}

// kReference is resolved at compile time, so the timed loop holds no branch between the two
// versions. Indexing and the choice of meridian cost both the same.
template <bool kReference>
void BLToXY(benchmark::State& state) {
    const auto& pts = ChinaPoints();
    GeoGaussProjection p(EllipsoidType::CGCS2000, 114.0);
    // Taken once outside the loop: the series depends on the ellipsoid axes alone and stays valid
    // while the central meridian changes with each point.
    const auto series = SeriesOf(p);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& q = pts[i++ & (kPoints - 1)];
        // Replaces the 114° of the constructor for each point; longitude 100 gives int(33.83) =
        // 33, hence 99°.
        p.CenterMeridian = ZoneMeridian(q.lng);
        double x, y;
        if constexpr (kReference) reference::Forward(series, p.Rho, p.Pi, p.CenterMeridian, q.lat, q.lng, x, y);
        else p.BLToXY(q.lat, q.lng, x, y);
        // Without these the results would be unused and the compiler could drop the projection
        // being timed.
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_BLToXY(benchmark::State& state) { BLToXY<false>(state); }
void BM_BLToXY_Reference(benchmark::State& state) { BLToXY<true>(state); }
BENCHMARK(BM_BLToXY);
BENCHMARK(BM_BLToXY_Reference);

template <bool kReference>
void XYToBL(benchmark::State& state) {
    const auto& pts = ChinaPoints();
    std::vector<double> xs, ys, cms;
    GeoGaussProjection p(EllipsoidType::CGCS2000, 114.0);
    const auto series = SeriesOf(p);
    // Untimed preparation: both versions invert the same plane coordinates, made by the library's
    // forward projection. The meridian of each point is stored beside them, because x and y can be
    // inverted only about the meridian they were projected from.
    for (const auto& q : pts) {
        p.CenterMeridian = ZoneMeridian(q.lng);
        double x, y;
        p.BLToXY(q.lat, q.lng, x, y);
        xs.push_back(x);
        ys.push_back(y);
        cms.push_back(p.CenterMeridian);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ & (kPoints - 1);
        p.CenterMeridian = cms[k];
        double lat, lng;
        if constexpr (kReference) reference::Inverse(series, cms[k], xs[k], ys[k], lat, lng);
        else p.XYToBL(xs[k], ys[k], lat, lng);
        benchmark::DoNotOptimize(lat);
        benchmark::DoNotOptimize(lng);
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_XYToBL(benchmark::State& state) { XYToBL<false>(state); }
void BM_XYToBL_Reference(benchmark::State& state) { XYToBL<true>(state); }
BENCHMARK(BM_XYToBL);
BENCHMARK(BM_XYToBL_Reference);

/// XYToBL over arrays, one per-point call per element (the facade's and Python's array paths).
void BM_XYToBLArray(benchmark::State& state) {
    const auto& pts = ChinaPoints();
    GeoGaussProjection p(EllipsoidType::CGCS2000, 117.0);
    std::vector<double> xs(kPoints), ys(kPoints), lat(kPoints), lng(kPoints);
    // Squeezes the longitudes around 117° so that one central meridian serves the whole array:
    // 72.004 becomes about 115.5002 and 137.8347 about 118.4925, both within 1.5°.
    for (std::size_t k = 0; k < kPoints; ++k) p.BLToXY(pts[k].lat, 117.0 + (pts[k].lng - 105.0) / 22.0, xs[k], ys[k]);
    for (auto _ : state) {
        for (std::size_t k = 0; k < kPoints; ++k) p.XYToBL(xs[k], ys[k], lat[k], lng[k]);
        benchmark::DoNotOptimize(lat.data());
        benchmark::DoNotOptimize(lng.data());
    }
    // One iteration converts the whole array, so the item count is multiplied by kPoints to stay
    // comparable with the per-point cases.
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_XYToBLArray);

template <bool kReference>
void WGSToGCJ(benchmark::State& state) {
    const auto& pts = ChinaPoints();
    GeoCoordTransfer t;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& q = pts[i++ & (kPoints - 1)];
        double lat, lng;
        if constexpr (kReference) reference::gcj::Forward(q.lat, q.lng, lat, lng);
        else t.WGSToGCJ(q.lat, q.lng, lat, lng);
        benchmark::DoNotOptimize(lat);
        benchmark::DoNotOptimize(lng);
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_WGSToGCJ(benchmark::State& state) { WGSToGCJ<false>(state); }
void BM_WGSToGCJ_Reference(benchmark::State& state) { WGSToGCJ<true>(state); }
BENCHMARK(BM_WGSToGCJ);
BENCHMARK(BM_WGSToGCJ_Reference);

/// WGSToGCJ over arrays, one per-point call per element.
void BM_WGSToGCJArray(benchmark::State& state) {
    const auto& pts = ChinaPoints();
    GeoCoordTransfer t;
    std::vector<double> lat(kPoints), lng(kPoints);
    for (auto _ : state) {
        for (std::size_t k = 0; k < kPoints; ++k) t.WGSToGCJ(pts[k].lat, pts[k].lng, lat[k], lng[k]);
        benchmark::DoNotOptimize(lat.data());
        benchmark::DoNotOptimize(lng.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_WGSToGCJArray);

template <bool kReference>
void GCJToWGSExact(benchmark::State& state) {
    // The inputs are images of the forward conversion, so each has a WGS point to be found.
    // Fetching them here keeps their conversion out of the timing.
    const auto& pts = GcjPoints();
    GeoCoordTransfer t;
    std::size_t i = 0;
    for (auto _ : state) {
        // Walks the points in order, so a run shorter than 16,384 iterations covers only the first
        // of them.
        const auto& q = pts[i++ & (kPoints - 1)];
        double lat, lng;
        if constexpr (kReference) reference::gcj::GCJToWGSExact(q.lat, q.lng, lat, lng);
        else t.GCJToWGSExact(q.lat, q.lng, lat, lng);
        benchmark::DoNotOptimize(lat);
        benchmark::DoNotOptimize(lng);
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_GCJToWGSExact(benchmark::State& state) { GCJToWGSExact<false>(state); }
void BM_GCJToWGSExact_Reference(benchmark::State& state) { GCJToWGSExact<true>(state); }
BENCHMARK(BM_GCJToWGSExact);
BENCHMARK(BM_GCJToWGSExact_Reference);

}  // namespace
