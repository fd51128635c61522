// The transverse Mercator conversions side by side, one core, points within 3° of the central meridian 114°
// (CGCS2000, latitudes 18°–54°): the stated Gauss series (GeoGaussProjection), Krüger's series
// (KrugerProjection), the zoned grid's array forms, and PROJ's tmerc (its default, Poder/Engsager's
// Krüger series, and +approx, Evenden/Snyder's) when PROJ was found at configure time. PROJ serves the
// benchmark only; the library does not use it. Items per second = points per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "transform/GeoGaussProjection.h"
#include "transform/KrugerProjection.h"
#include "transform/ZonedProjection.h"

#ifdef QUENOR_BENCH_HAVE_PROJ
#include <proj.h>
#endif

namespace {

using namespace Quenor_Engine;

// A power of two, so the per-point loops can wrap their index with a mask instead of a division:
// 16384 & 16383 = 0 leads back to the first point.
constexpr std::size_t kPoints = 1 << 14;
// Degrees. The PROJ definition below spells the same meridian out as lon_0=114, so the two must be
// changed together.
constexpr double kCm = 114.0;

// Parallel arrays: one index gives the same point in all four. Angles are in degrees; x is the
// northing and y the easting.
struct Set {
    std::vector<double> lat, lng, x, y;
};

// Built once, on the first call, and shared by every case. The fixed seed gives each run the same
// points, so the timings stay comparable.
const Set& Points() {
    static const Set s = [] {
        Set v;
        std::mt19937_64 rng(24);
        std::uniform_real_distribution<double> lat(18.0, 54.0), dl(-3.0, 3.0);
        GeoGaussProjection p(EllipsoidType::CGCS2000, kCm);
        for (std::size_t i = 0; i < kPoints; ++i) {
            v.lat.push_back(lat(rng));
            v.lng.push_back(kCm + dl(rng));
            double x, y;
            // The plane coordinates come from the Gauss series alone; the inverse cases of the
            // other methods start from these same values, not from their own forward results.
            p.BLToXY(v.lat.back(), v.lng.back(), x, y);
            v.x.push_back(x);
            v.y.push_back(y);
        }
        return v;
    }();
    return s;
}

template <class P, bool kInverse>
void PerPoint(benchmark::State& state, const P& p) {
    // Fetched before the timed loop, since the first call also generates the points.
    const Set& s = Points();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ & (kPoints - 1);
        double a, b;
        // The direction is chosen at compile time, so the timed loop carries no branch for it.
        if constexpr (kInverse) p.XYToBL(s.x[k], s.y[k], a, b);
        else p.BLToXY(s.lat[k], s.lng[k], a, b);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    state.SetItemsProcessed(state.iterations());
}

// The temporary projection lives until PerPoint returns, and its construction stays outside the
// timed loop.
void BM_Gauss_BLToXY(benchmark::State& st) { PerPoint<GeoGaussProjection, false>(st, GeoGaussProjection(EllipsoidType::CGCS2000, kCm)); }
void BM_Gauss_XYToBL(benchmark::State& st) { PerPoint<GeoGaussProjection, true>(st, GeoGaussProjection(EllipsoidType::CGCS2000, kCm)); }
void BM_Kruger_BLToXY(benchmark::State& st) { PerPoint<KrugerProjection, false>(st, KrugerProjection(EllipsoidType::CGCS2000, kCm)); }
void BM_Kruger_XYToBL(benchmark::State& st) { PerPoint<KrugerProjection, true>(st, KrugerProjection(EllipsoidType::CGCS2000, kCm)); }
BENCHMARK(BM_Gauss_BLToXY);
BENCHMARK(BM_Gauss_XYToBL);
BENCHMARK(BM_Kruger_BLToXY);
BENCHMARK(BM_Kruger_XYToBL);

/// The zoned grid's array forms (range checks included), the whole set per iteration.
template <bool kInverse>
void Arrays(benchmark::State& state, ProjectionSeries series) {
    const Set& s = Points();
    const ZonedProjection p(EllipsoidType::CGCS2000, kCm, series, 0.0, 0, false);
    // Allocated once and overwritten by each iteration, so the loop times no allocation.
    std::vector<double> a(kPoints), b(kPoints);
    for (auto _ : state) {
        if constexpr (kInverse) p.XYToBLArray(s.x.data(), s.y.data(), a.data(), b.data(), kPoints);
        else p.BLToXYArray(s.lat.data(), s.lng.data(), a.data(), b.data(), kPoints);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
    }
    // One iteration converts the whole set: 10 iterations count as 163,840 points.
    state.SetItemsProcessed(state.iterations() * kPoints);
}
void BM_GaussArray_BLToXY(benchmark::State& st) { Arrays<false>(st, ProjectionSeries::Gauss); }
void BM_GaussArray_XYToBL(benchmark::State& st) { Arrays<true>(st, ProjectionSeries::Gauss); }
void BM_KrugerArray_BLToXY(benchmark::State& st) { Arrays<false>(st, ProjectionSeries::Kruger); }
void BM_KrugerArray_XYToBL(benchmark::State& st) { Arrays<true>(st, ProjectionSeries::Kruger); }
BENCHMARK(BM_GaussArray_BLToXY);
BENCHMARK(BM_GaussArray_XYToBL);
BENCHMARK(BM_KrugerArray_BLToXY);
BENCHMARK(BM_KrugerArray_XYToBL);

#ifdef QUENOR_BENCH_HAVE_PROJ
/// PROJ's tmerc on the same axes, one proj_trans call per point (input longitude, latitude in radians).
template <bool kInverse>
void Proj(benchmark::State& state, const char* extra) {
    const Set& s = Points();
    const EllipsoidParam e(EllipsoidType::CGCS2000);
    PJ_CONTEXT* ctx = proj_context_create();
    // std::to_string keeps six decimals, so the semi-axes reach PROJ rounded to the micrometre.
    // The text in extra must begin with a space, or it would run into +units=m.
    const std::string def = "+proj=tmerc +lon_0=114 +k_0=1 +x_0=0 +y_0=0 +a=" + std::to_string(e.LongAxis) +
                            " +b=" + std::to_string(e.ShortAxis) + " +units=m" + extra;
    PJ* p = proj_create(ctx, def.c_str());
    // The early return has to release the context itself, as the clean-up at the end is not
    // reached.
    if (!p) {
        state.SkipWithError("PROJ refused the definition");
        proj_context_destroy(ctx);
        return;
    }
    constexpr double deg = 3.141592653589793 / 180.0;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ & (kPoints - 1);
        PJ_COORD c;
        // PROJ takes easting before northing, hence y first. The inverse result stays in radians,
        // while the forward branch includes the degree conversion in its timing.
        if constexpr (kInverse) c = proj_coord(s.y[k], s.x[k], 0, 0);
        else c = proj_coord(s.lng[k] * deg, s.lat[k] * deg, 0, 0);
        const PJ_COORD r = proj_trans(p, kInverse ? PJ_INV : PJ_FWD, c);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
    // The projection object goes before the context it was created in.
    proj_destroy(p);
    proj_context_destroy(ctx);
}
void BM_Proj_BLToXY(benchmark::State& st) { Proj<false>(st, ""); }
void BM_Proj_XYToBL(benchmark::State& st) { Proj<true>(st, ""); }
void BM_ProjApprox_BLToXY(benchmark::State& st) { Proj<false>(st, " +approx"); }
void BM_ProjApprox_XYToBL(benchmark::State& st) { Proj<true>(st, " +approx"); }
BENCHMARK(BM_Proj_BLToXY);
BENCHMARK(BM_Proj_XYToBL);
BENCHMARK(BM_ProjApprox_BLToXY);
BENCHMARK(BM_ProjApprox_XYToBL);
#endif

}  // namespace
