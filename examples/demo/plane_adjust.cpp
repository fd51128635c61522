// Demo section: the demo plane network (data/plane_network.txt) adjusted with all four plane adjusters
// through the facade: parametric on the three known points, free network, and Helmert's variance
// component estimation on both (simplified and rigorous). Prints the adjusted points with their error
// ellipses, the unit-weight errors and the Helmert ratio history, and how far the adjusted points lie
// from the true coordinates the observations were made from (after a similarity fit for the free
// networks, whose datum is their own).
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Demo.h"
#include "facade/Quenor_Adjust.h"

namespace {

using namespace Quenor_Adjust;

using Network = Demo::PlaneNetwork;

/// Largest distance (m) of the adjusted points from the truth; with `fit`, after the least-squares
/// similarity transformation of the adjusted points onto the true ones (a free network's own datum).
double LargestOffset(const Network& net, const Host::Array<Host::Ref<MPointAccuracy>>& points, bool fit) {
    std::vector<std::pair<double, double>> a, t;
    for (const auto& p : *points) {
        const auto it = net.truth.find(Demo::Utf8(*p->get_PName()));
        if (it == net.truth.end()) return NAN;
        a.emplace_back(p->get_X(), p->get_Y());
        t.push_back(it->second);
    }
    const double n = static_cast<double>(a.size());
    double ax = 0, ay = 0, tx = 0, ty = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ax += a[i].first / n;
        ay += a[i].second / n;
        tx += t[i].first / n;
        ty += t[i].second / n;
    }
    // t - tm = (c·(a - am) - s·J(a - am)), c, s from the least-squares fit; identity without `fit`.
    double c = 1.0, s = 0.0;
    if (fit) {
        double sxx = 0, sc = 0, ss = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const double dx = a[i].first - ax, dy = a[i].second - ay;
            const double ex = t[i].first - tx, ey = t[i].second - ty;
            sxx += dx * dx + dy * dy;
            sc += dx * ex + dy * ey;
            ss += dx * ey - dy * ex;
        }
        c = sc / sxx;
        s = ss / sxx;
    } else {
        tx = ax;
        ty = ay;
    }
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double dx = a[i].first - ax, dy = a[i].second - ay;
        const double x = tx + c * dx - s * dy, y = ty + s * dx + c * dy;
        worst = std::max(worst, std::hypot(x - t[i].first, y - t[i].second));
    }
    return worst;
}

void PrintPoints(const Host::Array<Host::Ref<MPointAccuracy>>& points) {
    std::printf("  %-5s %14s %13s %7s %7s %7s %7s %7s %10s\n", "point", "X (m)", "Y (m)", "Mx", "My", "Mp", "E",
                "F", "T (dms)");
    for (const auto& p : *points)
        std::printf("  %-5s %14.4f %13.4f %7.2f %7.2f %7.2f %7.2f %7.2f %10.4f\n",
                    Demo::Utf8(*p->get_PName()).c_str(), p->get_X(), p->get_Y(), p->get_Mx(), p->get_My(),
                    p->get_Mp(), p->get_E(), p->get_F(), p->get_T());
    std::printf("  (standard errors and ellipse axes in mm)\n");
}

struct Job {
    const char* title;
    bool free;
    std::function<std::unique_ptr<detail::PlaneAdjusterFacade>(const Host::Ref<MAdjInitDataInfo>&,
                                                               const Host::Array<Host::Ref<MPoint2D>>&)>
        make;
};

bool Run(const std::filesystem::path&) {
    const auto file = Demo::DataDir() / "plane_network.txt";
    bool ok = true;
    const Job jobs[] = {
        {"parametric adjustment on the known points", false,
         [](const auto& b, const auto& a) {
             return std::make_unique<MParamPlaneAdjust>(b, a, MSideMSEType::MSMLinear, MUnitWeightType::Posterior, 10);
         }},
        {"free-network adjustment", true,
         [](const auto& b, const auto& a) {
             return std::make_unique<MFreeNetPlaneAdjust>(b, a, MSideMSEType::MSMLinear, MUnitWeightType::Posterior, 10);
         }},
        {"Helmert variance components, simplified, on the known points", false,
         [](const auto& b, const auto& a) {
             return std::make_unique<MHelmertPlaneVarianceEstimation>(b, a, MSideMSEType::MSMLinear,
                                                                      MUnitWeightType::Posterior, 20, false);
         }},
        {"Helmert variance components, rigorous, on the free network", true,
         [](const auto& b, const auto& a) {
             return std::make_unique<MHelmertFreeNetPlaneAdjust>(b, a, MSideMSEType::MSMLinear,
                                                                 MUnitWeightType::Posterior, 20, true);
         }},
    };
    for (const auto& job : jobs) {
        // Each adjuster moves the host's points: every job starts from its own network and approximate
        // coordinates.
        Network net;
        if (!Demo::ReadPlaneNetwork(file, net)) {
            std::printf("cannot read %s\n", file.string().c_str());
            return false;
        }
        MApproxCoordinateCal cal(net.bundle);
        if (!cal.CalApproxCoords()) {
            std::printf("approximate coordinates failed: %s\n", Demo::Utf8(cal.GetErrorMsg().value_or(u"")).c_str());
            return false;
        }
        const auto approx = cal.GetApproxCoords();
        std::printf("\n-- %s --\n", job.title);
        auto adj = job.make(net.bundle, approx);
        if (!adj->LSAdjust(0.01)) {
            std::printf("  adjustment failed: %s\n", Demo::Utf8(adj->GetErrorMsg().value_or(u"")).c_str());
            ok = false;
            continue;
        }
        const auto points = adj->CalPointAccuracy();
        PrintPoints(points);
        const auto acy = adj->CalParaAcy();
        std::printf("  unit-weight error: a priori %.2f\", used %.3f\"; [pvv] directions %.3f, distances %.3f; "
                    "redundancy %d\n",
                    acy->get_PrioUW(), acy->get_PostUW(), acy->get_Pvv1(), acy->get_Pvv2(), acy->get_R());
        if (auto* helmert = dynamic_cast<detail::HelmertFacade*>(adj.get())) {
            std::printf("  Helmert: %d cycles, variance of unit weight from directions %.4f\"², from distances "
                        "%.4f\"²\n  ratio |DeltaDis/DeltaDir| per cycle:",
                        helmert->GetIterTimes(), helmert->GetDeltaDir(), helmert->GetDeltaDis());
            const auto ts = helmert->GetTS();
            for (double r : *ts) std::printf(" %.4f", r);
            std::printf("\n");
        }
        const double off = LargestOffset(net, points, job.free);
        std::printf("  largest difference from the true coordinates%s: %.1f mm\n",
                    job.free ? " (after a similarity fit)" : "", off * 1000.0);
        ok = ok && std::isfinite(off) && off < 0.05;
        adj->Dispose();
    }
    return ok;
}

const Demo::DemoSection section("35-plane-adjust", "Plane network: the four adjusters", Run);

}  // namespace
