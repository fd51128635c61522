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

/// UTF-8 (the data file) -> UTF-16 (host strings).
std::u16string Utf16(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<std::size_t>(len);
    }
    return out;
}

struct Network {
    Host::Ref<MAdjInitDataInfo> bundle = std::make_shared<MAdjInitDataInfo>();
    std::map<std::string, std::pair<double, double>> truth;
    int stations = 0, directions = 0, distances = 0;
};

/// Reads the demo's network file (format described in its header lines). False when it cannot be read.
bool ReadNetwork(const std::filesystem::path& file, Network& net) {
    std::ifstream in(file);
    if (!in) return false;
    std::vector<Host::Ref<MPoint2D>> known;
    std::vector<Host::Ref<MSurveyStationDataInfo>> stations;
    std::vector<Host::Ref<MSurveyDirectData>> dirs;
    std::vector<Host::Ref<MSurveySideData>> sides;
    std::u16string station;
    auto closeStation = [&] {
        if (station.empty()) return;
        auto st = std::make_shared<MSurveyStationDataInfo>();
        st->set_StationName(station);
        st->set_DirValues(dirs);  // the station keeps copies
        st->set_SideValus(sides);
        stations.push_back(st);
        dirs.clear();
        sides.clear();
    };
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag, name;
        if (!(ls >> tag) || tag[0] == '#') continue;
        if (tag == "APRIORI") {
            double ms = 0, fixed = 0, scaled = 0;
            ls >> ms >> fixed >> scaled;
            net.bundle->set_MSError(ms);
            net.bundle->set_FixedError(fixed);
            net.bundle->set_ScaledError(scaled);
        } else if (tag == "KNOWN") {
            double x = 0, y = 0;
            ls >> name >> x >> y;
            auto p = std::make_shared<MPoint2D>();
            p->set_PointName(Utf16(name));
            p->set_X(x);
            p->set_Y(y);
            known.push_back(p);
        } else if (tag == "TRUE") {
            double x = 0, y = 0;
            ls >> name >> x >> y;
            net.truth[name] = {x, y};
        } else if (tag == "STATION") {
            closeStation();
            ls >> name;
            station = Utf16(name);
        } else if (tag == "DIR") {
            double reading = 0, mserr = 0;
            int sets = 0;
            ls >> name >> reading >> mserr >> sets;
            auto d = std::make_shared<MSurveyDirectData>();
            d->set_StationName(station);
            d->set_TargetName(Utf16(name));
            d->set_DirValue(reading);
            d->set_MSErr(mserr);
            d->set_PcsNum(sets);
            dirs.push_back(d);
            ++net.directions;
        } else if (tag == "DIST") {
            double s = 0, dh = 0, fixed = 0, scaled = 0;
            int sets = 0, reciprocal = 0;
            ls >> name >> s >> dh >> fixed >> scaled >> sets >> reciprocal;
            auto d = std::make_shared<MSurveySideData>();
            d->set_StationName(station);
            d->set_TargetName(Utf16(name));
            d->set_SideValue(s);
            d->set_DeltaHVal(dh);
            d->set_FixedErr(fixed);
            d->set_ScaledErr(scaled);
            d->set_PcsNum(sets);
            d->set_IsReciprocalSid(reciprocal != 0);
            sides.push_back(d);
            ++net.distances;
        }
        if (ls.fail()) {
            std::printf("bad line in %s: %s\n", file.filename().string().c_str(), line.c_str());
            return false;
        }
    }
    closeStation();
    net.stations = static_cast<int>(stations.size());
    net.bundle->set_KnownPoints(known);
    net.bundle->set_ObserverValues(stations);
    return true;
}

bool Run(const std::filesystem::path&) {
    Network net;
    const auto file = Demo::DataDir() / "plane_network.txt";
    if (!ReadNetwork(file, net)) {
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
