// Fuzz target: the sparse normal-equation path, through few, large networks. The other targets' networks
// stay far below SparseSolverThreshold (300 unknowns); here the bytes choose an adjuster and the size of a
// generated network above it (a leveling grid of 320 to 750 points, or a plane grid of 110 to 132 points
// with directions and distances to their neighbours, 322 to 388 unknowns), then spoil a few of its
// observations, known points and approximate coordinates: NaN, infinite and extreme figures, zero and
// negative lengths and errors, renamed ends (points to themselves, unknown names, a cut network), known
// points given twice or moved onto others. Every adjuster runs with the solver choice Auto, so the size
// alone sends it to the sparse factorisation, and its accuracy queries are read.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "facade/Quenor_Adjust.h"
#include "facade/Quenor_Base.h"
#include "foundation/Angle.h"

using namespace Quenor_Adjust;
using QuenorFuzz::Finite;
using QuenorFuzz::FuzzInput;
using QuenorFuzz::Require;

namespace {

constexpr int kMaxSpoils = 8;

/// A small deterministic generator (the network must be the same for the same bytes).
struct Lcg {
    std::uint32_t s;
    double Next() {  // −1 … 1
        s = s * 1103515245u + 12345u;
        return static_cast<double>((s >> 8) % 200001u) / 100000.0 - 1.0;
    }
};

std::u16string PointName(int i) {
    std::u16string s(u"P");
    for (char c : std::to_string(i)) s.push_back(static_cast<char16_t>(c));
    return s;
}

/// Index in 0 … count−1 from two bytes.
std::size_t Pick(FuzzInput& in, std::size_t count) {
    const unsigned hi = in.Byte(), lo = in.Byte();
    return count == 0 ? 0 : ((hi << 8) | lo) % count;
}

// ---------------------------------------------------------------------------------------------------------
// Leveling: a rows × cols grid of points, lines to the right and downwards, four benchmarks at the corners.

void RunLeveling(FuzzInput& in, bool freeNet) {
    const int rows = 16 + in.Count(9), cols = 20 + in.Count(10);
    Lcg rng{static_cast<std::uint32_t>(in.Byte()) * 256u + in.Byte()};
    std::vector<double> height(static_cast<std::size_t>(rows * cols));
    for (auto& h : height) h = 100.0 + 20.0 * rng.Next();
    std::vector<Host::Ref<MElevationDifference>> lines;
    auto line = [&](int a, int b) {
        auto o = std::make_shared<MElevationDifference>();
        o->set_SP(PointName(a));
        o->set_EP(PointName(b));
        o->set_DiffValue(height[static_cast<std::size_t>(b)] - height[static_cast<std::size_t>(a)] + 0.002 * rng.Next());
        o->set_Dist(0.5 + 0.4 * rng.Next());
        o->set_StaNum(4 + static_cast<int>(3.0 * (1.0 + rng.Next())));
        lines.push_back(o);
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (c + 1 < cols) line(r * cols + c, r * cols + c + 1);
            if (r + 1 < rows) line(r * cols + c, (r + 1) * cols + c);
        }
    std::vector<Host::Ref<MKnHeight>> benchmarks;
    for (int p : {0, cols - 1, (rows - 1) * cols, rows * cols - 1}) {
        auto k = std::make_shared<MKnHeight>();
        k->set_PName(PointName(p));
        k->set_H(height[static_cast<std::size_t>(p)]);
        benchmarks.push_back(k);
    }
    const int spoils = in.Count(kMaxSpoils);
    for (int s = 0; s < spoils; ++s) {
        const int what = in.Count(7);
        MElevationDifference& o = *lines[Pick(in, lines.size())];
        MKnHeight& k = *benchmarks[Pick(in, benchmarks.size())];
        switch (what) {
            case 0: o.set_DiffValue(in.Double(10.0)); break;
            case 1: o.set_Dist(in.Double(0.05)); break;
            case 2: o.set_StaNum(in.Int()); break;
            case 3: o.set_EP(o.get_SP()); break;                                       // a line to itself
            case 4: o.set_SP(in.Name(false)); break;                                   // a name of the pool
            case 5: k.set_H(in.Double(100.0)); break;
            case 6: {                                                                  // a benchmark twice
                auto twice = std::make_shared<MKnHeight>();
                twice->set_PName(k.get_PName());
                twice->set_H(in.Flag() ? k.get_H() : in.Double(100.0));
                benchmarks.push_back(twice);
                break;
            }
            default: k.set_PName(PointName(static_cast<int>(Pick(in, height.size())))); break;
        }
    }
    const auto weight = in.Flag() ? LevelWeightType::LWTStationNumber : LevelWeightType::LWTDistance;
    std::unique_ptr<detail::LevelAdjusterFacade> adj;
    if (freeNet)
        adj = std::make_unique<MFreeNetLevelAdjust>(lines, benchmarks, weight);
    else
        adj = std::make_unique<MParamLevelAdjust>(lines, benchmarks, weight);
    const bool ok = adj->LeastSquareAdjust();
    (void)adj->GetErrorMsg();
    auto para = adj->CalParaAcy();
    auto points = adj->CalLevelPointAccuracy();
    auto diffs = adj->CalLevelDiffAccuracy();
    if (!ok) return;
    Require(adj->get_UsesSparse(), "sparse leveling: a network of 300 points or more took the dense path");
    Require(para && Finite(para->get_Sigma()), "sparse leveling: sigma0 not finite");
    if (points)
        for (const auto& p : *points) Require(Finite(p->get_H()) && Finite(p->get_Mh()), "sparse leveling: height or error not finite");
    if (diffs)
        for (const auto& d : *diffs) Require(Finite(d->get_V()) && Finite(d->get_M()), "sparse leveling: residual not finite");
}

// ---------------------------------------------------------------------------------------------------------
// Plane: a jittered rows × cols grid (spacing about 200 m), every point a station observing its eight
// neighbours by direction and distance, the four corners known.

struct PlaneNet {
    std::shared_ptr<MAdjInitDataInfo> bundle = std::make_shared<MAdjInitDataInfo>();
    std::vector<Host::Ref<MSurveyStationDataInfo>> stations;
    std::vector<Host::Ref<MPoint2D>> known, approx;
    std::vector<Host::Ref<MSurveyDirectData>> dirs;
    std::vector<Host::Ref<MSurveySideData>> sides;
};

Host::Ref<MPoint2D> Point(const std::u16string& name, double x, double y) {
    auto p = std::make_shared<MPoint2D>();
    p->set_PointName(name);
    p->set_X(x);
    p->set_Y(y);
    return p;
}

/// smallest: the 10 × 11 grid whatever the bytes say (the Helmert estimations, whose traces the fuzzer's
/// comparison tracing makes slow).
PlaneNet MakePlane(FuzzInput& in, bool smallest) {
    int rows = 10 + in.Count(1), cols = 11 + in.Count(1);
    if (smallest) rows = 10, cols = 11;
    Lcg rng{static_cast<std::uint32_t>(in.Byte()) * 256u + in.Byte()};
    const int n = rows * cols;
    std::vector<std::array<double, 2>> xy(static_cast<std::size_t>(n));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            xy[static_cast<std::size_t>(r * cols + c)] = {3.4e6 + 200.0 * r + 40.0 * rng.Next(), 5e5 + 200.0 * c + 40.0 * rng.Next()};
    const std::array<int, 4> corners = {0, cols - 1, (rows - 1) * cols, n - 1};
    PlaneNet net;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int i = r * cols + c;
            auto st = std::make_shared<MSurveyStationDataInfo>();
            st->set_StationName(PointName(i));
            std::vector<Host::Ref<MSurveyDirectData>> d;
            std::vector<Host::Ref<MSurveySideData>> s;
            const double orientation = 3.0 * (1.0 + rng.Next());
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    if ((!dr && !dc) || rr < 0 || cc < 0 || rr >= rows || cc >= cols) continue;
                    const int k = rr * cols + cc;
                    const double ex = xy[static_cast<std::size_t>(k)][0] - xy[static_cast<std::size_t>(i)][0];
                    const double ey = xy[static_cast<std::size_t>(k)][1] - xy[static_cast<std::size_t>(i)][1];
                    double reading = std::atan2(ey, ex) - orientation + 2e-6 * rng.Next();
                    while (reading < 0) reading += 2.0 * 3.141592653589793;
                    auto dir = std::make_shared<MSurveyDirectData>();
                    dir->set_StationName(PointName(i));
                    dir->set_TargetName(PointName(k));
                    dir->set_DirValue(Quenor_Engine::Angle::RAD2DMS(reading));
                    dir->set_MSErr(1.5);
                    d.push_back(dir);
                    auto side = std::make_shared<MSurveySideData>();
                    side->set_StationName(PointName(i));
                    side->set_TargetName(PointName(k));
                    side->set_SideValue(std::hypot(ex, ey) + 0.002 * rng.Next());
                    side->set_FixedErr(2.0);
                    side->set_ScaledErr(2.0);
                    s.push_back(side);
                }
            st->set_DirValues(d);
            st->set_SideValus(s);
            net.stations.push_back(st);
            net.dirs.insert(net.dirs.end(), d.begin(), d.end());
            net.sides.insert(net.sides.end(), s.begin(), s.end());
        }
    for (int k : corners) {
        const auto& p = xy[static_cast<std::size_t>(k)];
        net.known.push_back(Point(PointName(k), p[0], p[1]));
        net.approx.push_back(Point(PointName(k), p[0], p[1]));
    }
    for (int i = 0; i < n; ++i) {
        bool isKnown = false;
        for (int k : corners) isKnown = isKnown || k == i;
        if (isKnown) continue;
        const auto& p = xy[static_cast<std::size_t>(i)];
        net.approx.push_back(Point(PointName(i), p[0] + 0.03 * rng.Next(), p[1] + 0.03 * rng.Next()));
    }
    net.bundle->set_MSError(1.5);
    net.bundle->set_FixedError(2.0);
    net.bundle->set_ScaledError(2.0);
    return net;
}

void SpoilPlane(FuzzInput& in, PlaneNet& net) {
    const int spoils = in.Count(kMaxSpoils);
    for (int s = 0; s < spoils; ++s) {
        const int what = in.Count(9);
        MSurveyDirectData& d = *net.dirs[Pick(in, net.dirs.size())];
        MSurveySideData& side = *net.sides[Pick(in, net.sides.size())];
        MPoint2D& p = *net.approx[Pick(in, net.approx.size())];
        switch (what) {
            case 0: d.set_DirValue(in.Double(3.0)); break;
            case 1: d.set_MSErr(in.Double()); break;
            case 2: side.set_SideValue(in.Double(20.0)); break;
            case 3:
                side.set_FixedErr(in.Double());
                side.set_ScaledErr(in.Double());
                break;
            case 4: d.set_TargetName(in.Flag() ? d.get_StationName() : in.Name(false)); break;
            case 5: side.set_TargetName(in.Flag() ? side.get_StationName() : in.Name(false)); break;
            case 6: {  // an approximate point moved: onto another, or anywhere
                const MPoint2D& q = *net.approx[Pick(in, net.approx.size())];
                p.set_X(in.Flag() ? q.get_X() : in.Double(1e5));
                p.set_Y(in.Flag() ? q.get_Y() : in.Double(1e5));
                break;
            }
            case 7: {  // a known point given twice, at its place or elsewhere
                const MPoint2D& k = *net.known[Pick(in, net.known.size())];
                const bool here = in.Flag();
                auto twice = Point(k.get_PointName().value_or(u""), here ? k.get_X() : k.get_X() + in.Double(10.0), k.get_Y());
                net.known.push_back(twice);
                net.approx.insert(net.approx.begin() + static_cast<std::ptrdiff_t>(net.known.size() - 1),
                                  Point(twice->get_PointName().value_or(u""), twice->get_X(), twice->get_Y()));
                break;
            }
            case 8: net.bundle->set_MSError(in.Double()); break;
            default: {  // a station's observations dropped: the network may fall apart
                auto& st = *net.stations[Pick(in, net.stations.size())];
                st.set_DirValues(std::vector<Host::Ref<MSurveyDirectData>>{});
                st.set_SideValus(std::vector<Host::Ref<MSurveySideData>>{});
                break;
            }
        }
    }
    net.bundle->set_ObserverValues(net.stations);
    net.bundle->set_KnownPoints(net.known);
}

void RunPlane(FuzzInput& in, int kind) {
    const bool helmert = kind == 2 || kind == 3;
    PlaneNet net = MakePlane(in, helmert);
    SpoilPlane(in, net);
    const auto sideType = in.Flag() ? MSideMSEType::MSMSQRT : MSideMSEType::MSMLinear;
    const auto unitWeight = in.Flag() ? MUnitWeightType::Posterior : MUnitWeightType::Priori;
    // The rigorous estimation reads every column of the inverse (n solves a cycle), which the fuzzer's
    // comparison tracing slows to seconds for one network: a quarter of the Helmert inputs take it, for one
    // cycle on the first solution (a limit of 10 cm that the first corrections meet).
    const bool rigorous = in.Flag() && in.Flag();
    const int cycles = rigorous ? 1 : 2;
    const double iterLim = rigorous ? 10.0 : 0.01;
    std::vector<Host::String> names;
    for (std::size_t i = 0; i < 4 && i + 4 < net.approx.size(); ++i) names.push_back(net.approx[i + 4]->get_PointName());
    std::unique_ptr<detail::PlaneAdjusterFacade> adj;
    switch (kind) {
        case 0: adj = std::make_unique<MParamPlaneAdjust>(net.bundle, net.approx, sideType, unitWeight, 6); break;
        case 1: adj = std::make_unique<MFreeNetPlaneAdjust>(net.bundle, net.approx, sideType, unitWeight, 6); break;
        case 2:
            adj = std::make_unique<MHelmertPlaneVarianceEstimation>(net.bundle, net.approx, sideType, unitWeight, cycles,
                                                                    rigorous);
            break;
        case 3:
            adj = std::make_unique<MHelmertFreeNetPlaneAdjust>(net.bundle, net.approx, sideType, unitWeight, cycles,
                                                               rigorous);
            break;
        case 4: adj = std::make_unique<MQuasiStablePlaneAdjust>(net.bundle, net.approx, names, sideType, unitWeight, 6); break;
        default: adj = std::make_unique<MConstrainedPlaneAdjust>(net.bundle, net.approx, names, sideType, unitWeight, 6); break;
    }
    const bool ok = adj->LSAdjust(helmert ? iterLim : 0.01);
    (void)adj->GetErrorMsg();
    auto points = adj->CalPointAccuracy();
    auto para = adj->CalParaAcy();
    if (!ok) return;
    auto dirAcy = adj->CalDirAcy();
    auto relative = adj->CalRelAcyBySrchDist(250.0);
    Require(para && Finite(para->get_PostUW()), "sparse plane: unit-weight error not finite");
    if (points)
        for (const auto& p : *points)
            Require(Finite(p->get_X()) && Finite(p->get_Mp()), "sparse plane: coordinate or its error not finite");
    if (dirAcy)
        for (const auto& d : *dirAcy) Require(Finite(d->get_V()), "sparse plane: direction residual not finite");
    if (relative)
        for (const auto& r : *relative) (void)r->get_SDivMS();
}

void Run(FuzzInput& in) {
    // One thread: libFuzzer runs one input at a time, the tests run several targets at once, and the
    // figures are the same for any thread count.
    static const bool oneThread = [] {
        Quenor_Base::MResources::SetThreadCount(1);
        return true;
    }();
    (void)oneThread;
    const int kind = in.Count(7);
    if (kind < 2)
        RunLeveling(in, kind == 1);
    else
        RunPlane(in, kind - 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    QuenorFuzz::RunCatchingHostErrors([&] { Run(in); });
    return 0;
}
