// Demo section: approximate coordinates of a plane control network through the facade. The network
// (data/plane_network.txt) was made from known true coordinates with small observation noise; the section
// prints the approximate coordinates and how far they lie from the true ones.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Demo.h"
#include "facade/Quenor_Adjust.h"

namespace {

using namespace Quenor_Adjust;

bool Run(const std::filesystem::path&) {
    Demo::PlaneNetwork net;
    const auto file = Demo::DataDir() / "plane_network.txt";
    if (!Demo::ReadPlaneNetwork(file, net)) {
        std::printf("cannot read %s\n", file.string().c_str());
        return false;
    }
    std::printf("network: %d stations, %d directions, %d distances, %zu known points\n", net.stations,
                net.directions, net.distances, net.bundle->get_KnownPoints()->size());

    MApproxCoordinateCal cal(net.bundle);
    if (!cal.CalApproxCoords()) {
        std::printf("approximate coordinates failed: %s\n", Demo::Utf8(cal.GetErrorMsg().value_or(u"")).c_str());
        return false;
    }
    double worst = 0.0;
    std::string worstName;
    std::printf("%-6s %15s %14s %9s\n", "point", "X (m)", "Y (m)", "off (mm)");
    const auto points = cal.GetApproxCoords();
    for (const auto& p : *points) {
        const std::string name = Demo::Utf8(*p->get_PointName());
        const auto it = net.truth.find(name);
        const double off = it == net.truth.end()
                               ? NAN
                               : std::hypot(p->get_X() - it->second.first, p->get_Y() - it->second.second);
        if (off > worst) {
            worst = off;
            worstName = name;
        }
        std::printf("%-6s %15.4f %14.4f %9.1f\n", name.c_str(), p->get_X(), p->get_Y(), off * 1000.0);
    }
    std::printf("largest difference from the true coordinates: %.1f mm (%s)\n", worst * 1000.0, worstName.c_str());
    return std::isfinite(worst) && worst < 0.5;
}

const Demo::DemoSection section("30-plane", "Plane network: approximate coordinates", Run);

}  // namespace
