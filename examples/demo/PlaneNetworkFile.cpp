// The demo's plane network file (data/plane_network.txt: APRIORI, KNOWN, TRUE, STATION, DIR and DIST
// lines, described in its header), read into facade objects for the plane sections.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Demo.h"

namespace Demo {

using namespace Quenor_Adjust;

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

bool ReadPlaneNetwork(const std::filesystem::path& file, PlaneNetwork& net) {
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

}  // namespace Demo
