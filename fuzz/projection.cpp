// Fuzz target: Gauss-Krüger projection forward and back on every ellipsoid (and an undefined
// ellipsoid value), and the WGS84 / GCJ-02 / BD-09 conversions.
#include <cstddef>
#include <cstdint>

#include "facade/Quenor.h"
#include "FuzzInput.h"

using QuenorFuzz::FuzzInput;

namespace {

constexpr int kMaxCalls = 8;

void Run(FuzzInput& in) {
    const auto ellipsoid = static_cast<Quenor::MEllipsoidType>(in.Count(5) - 1);
    Quenor::MGaussProjection gauss(ellipsoid, in.Double(0.5));
    Quenor::GeoCoordTransferConverter web;
    const int calls = in.Count(kMaxCalls);
    for (int i = 0; i < calls; ++i) {
        double a = 0.0, b = 0.0;
        const double u = in.Double(0.25), v = in.Double(0.5);
        switch (in.Count(6)) {
            case 0: {
                gauss.BLToXY(u, v, a, b);
                double lat = 0.0, lng = 0.0;
                gauss.XYToBL(a, b, lat, lng);
                break;
            }
            case 1: gauss.XYToBL(u * 1e4, v * 1e3, a, b); break;
            case 2: (void)web.WGSToGCJ(u, v, a, b); break;
            case 3: (void)web.GCJToWGS(u, v, a, b); break;
            case 4: (void)web.GCJToWGSExact(u, v, a, b); break;
            case 5: (void)web.GCJToBaidu(u, v, a, b); break;
            default: (void)web.BaiduToGCJ(u, v, a, b); break;
        }
    }
    gauss.Dispose();
    web.Dispose();
    double a = 0.0, b = 0.0;
    if (in.Flag()) gauss.BLToXY(0.0, 0.0, a, b);
    (void)web.WGSToGCJ(0.0, 0.0, a, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    QuenorFuzz::RunCatchingHostErrors([&] { Run(in); });
    return 0;
}
