#include "Export.h"

#include <charconv>
#include <cmath>
#include <map>

#include "Plot.h"

namespace QuenorCli {

namespace {

/// A number in fixed notation, locale-independent.
std::string Fixed(double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

double Num(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : std::nan("");
}

/// The points of a result by name: their grid coordinates.
std::map<std::string, std::pair<double, double>> Coordinates(const Json& result) {
    std::map<std::string, std::pair<double, double>> at;
    for (const auto& p : result.at("points")) at[p.at("name").get<std::string>()] = {Num(p, "x_m"), Num(p, "y_m")};
    return at;
}

/// The vertices of an ellipse around (x north, y east) with semi-axes e, f (metres on the drawing) whose
/// major axis has azimuth t (ddd.mmss), as (easting, northing) pairs.
std::vector<std::pair<double, double>> EllipseRing(double x, double y, double e, double f, double t, int n) {
    std::vector<std::pair<double, double>> ring;
    const double az = DmsToDegrees(t) * 3.14159265358979323846 / 180.0;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979323846 * i / n;
        const double u = e * std::cos(a), v = f * std::sin(a);  // along and across the major axis
        ring.emplace_back(y + u * std::sin(az) + v * std::cos(az), x + u * std::cos(az) - v * std::sin(az));
    }
    return ring;
}

std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (const char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string CsvNumber(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->dump() : std::string();
}

/// DXF group code and value, one line each.
void Group(std::string& out, int code, const std::string& value) {
    out += std::to_string(code);
    out += '\n';
    out += value;
    out += '\n';
}

}  // namespace

std::string PlaneGeoJson(const Json& result) {
    Json fc;
    fc["type"] = "FeatureCollection";
    fc["crs"] = Json{{"type", "name"},
                     {"properties",
                      {{"name", "local plane grid coordinates in metres: first the easting Y, then the northing X "
                                "(not longitude and latitude)"}}}};
    fc["name"] = result.value("input", "");
    Json features = Json::array();
    for (const auto& p : result.at("points")) {
        Json props = Json::object();
        for (const auto& [k, v] : p.items()) props[k] = v;
        features.push_back(Json{{"type", "Feature"},
                                {"geometry", {{"type", "Point"}, {"coordinates", Json::array({p.at("y_m"), p.at("x_m")})}}},
                                {"properties", std::move(props)}});
    }
    const auto at = Coordinates(result);
    for (const auto& r : result.at("relative_observed")) {
        const auto a = at.find(r.at("from").get<std::string>()), b = at.find(r.at("to").get<std::string>());
        if (a == at.end() || b == at.end()) continue;
        Json props = Json::object();
        for (const auto& [k, v] : r.items()) props[k] = v;
        features.push_back(Json{{"type", "Feature"},
                                {"geometry",
                                 {{"type", "LineString"},
                                  {"coordinates", Json::array({Json::array({a->second.second, a->second.first}),
                                                               Json::array({b->second.second, b->second.first})})}}},
                                {"properties", std::move(props)}});
    }
    fc["features"] = std::move(features);
    return fc.dump(1) + "\n";
}

std::string PlaneDxf(const Json& result, double ellipseFactor, double relativeFactor) {
    static const char* const layers[][2] = {{"KNOWN_POINTS", "7"}, {"NEW_POINTS", "5"}, {"NAMES", "7"},
                                            {"LINES", "8"},        {"ELLIPSES", "1"},   {"RELATIVE_ELLIPSES", "4"}};
    std::string d;
    Group(d, 0, "SECTION");
    Group(d, 2, "HEADER");
    Group(d, 9, "$ACADVER");
    Group(d, 1, "AC1009");
    Group(d, 0, "ENDSEC");
    Group(d, 0, "SECTION");
    Group(d, 2, "TABLES");
    Group(d, 0, "TABLE");
    Group(d, 2, "LAYER");
    Group(d, 70, std::to_string(std::size(layers)));
    for (const auto& l : layers) {
        Group(d, 0, "LAYER");
        Group(d, 2, l[0]);
        Group(d, 70, "0");
        Group(d, 62, l[1]);
        Group(d, 6, "CONTINUOUS");
    }
    Group(d, 0, "ENDTAB");
    Group(d, 0, "ENDSEC");
    Group(d, 0, "SECTION");
    Group(d, 2, "ENTITIES");
    const auto xy = [&](double e, double n, int code = 10) {
        Group(d, code, Fixed(e, 4));
        Group(d, code + 10, Fixed(n, 4));
        Group(d, code + 20, "0.0");
    };
    const auto polyline = [&](const char* layer, const std::vector<std::pair<double, double>>& ring) {
        Group(d, 0, "POLYLINE");
        Group(d, 8, layer);
        Group(d, 66, "1");
        xy(0, 0);
        Group(d, 70, "1");
        for (const auto& [e, n] : ring) {
            Group(d, 0, "VERTEX");
            Group(d, 8, layer);
            xy(e, n);
        }
        Group(d, 0, "SEQEND");
        Group(d, 8, layer);
    };
    const auto text = [&](const char* layer, double e, double n, double height, const std::string& s) {
        Group(d, 0, "TEXT");
        Group(d, 8, layer);
        xy(e, n);
        Group(d, 40, Fixed(height, 3));
        Group(d, 1, s);
    };
    // Text height from the extent of the network: about 1/150 of it.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool first = true;
    for (const auto& p : result.at("points")) {
        const double x = Num(p, "x_m"), y = Num(p, "y_m");
        if (first || x < minX) minX = x;
        if (first || x > maxX) maxX = x;
        if (first || y < minY) minY = y;
        if (first || y > maxY) maxY = y;
        first = false;
    }
    const double height = std::max(std::max(maxX - minX, maxY - minY) / 150.0, 0.01);
    for (const auto& p : result.at("points")) {
        const double x = Num(p, "x_m"), y = Num(p, "y_m");
        const bool known = p.value("known", false);
        Group(d, 0, "POINT");
        Group(d, 8, known ? "KNOWN_POINTS" : "NEW_POINTS");
        xy(y, x);
        text("NAMES", y + height * 0.5, x + height * 0.5, height, p.at("name").get<std::string>());
    }
    const auto at = Coordinates(result);
    for (const auto& r : result.at("relative_observed")) {
        const auto a = at.find(r.at("from").get<std::string>()), b = at.find(r.at("to").get<std::string>());
        if (a == at.end() || b == at.end()) continue;
        Group(d, 0, "LINE");
        Group(d, 8, "LINES");
        xy(a->second.second, a->second.first);
        xy(b->second.second, b->second.first, 11);
    }
    const auto good = [](double v) { return std::isfinite(v) && v > 0; };
    if (ellipseFactor > 0) {
        for (const auto& p : result.at("points")) {
            if (p.value("fixed", false) || !good(Num(p, "major_mm")) || !std::isfinite(Num(p, "major_azimuth_dms"))) continue;
            const double k = ellipseFactor / 1000.0;  // mm -> m on the drawing
            polyline("ELLIPSES", EllipseRing(Num(p, "x_m"), Num(p, "y_m"), Num(p, "major_mm") * k,
                                             std::max(Num(p, "minor_mm"), 0.0) * k, Num(p, "major_azimuth_dms"), 72));
        }
        text("ELLIPSES", minY, minX - 3 * height, height, "error ellipses enlarged " + Fixed(ellipseFactor, 0) + " times");
    }
    if (relativeFactor > 0) {
        std::map<std::string, bool> fixed;
        for (const auto& p : result.at("points")) fixed[p.at("name").get<std::string>()] = p.value("fixed", false);
        for (const auto& r : result.at("relative_observed")) {
            // Between two fixed points there is no relative error to draw.
            if (fixed[r.at("from").get<std::string>()] && fixed[r.at("to").get<std::string>()]) continue;
            const auto a = at.find(r.at("from").get<std::string>()), b = at.find(r.at("to").get<std::string>());
            if (a == at.end() || b == at.end() || !good(Num(r, "major_mm")) || !std::isfinite(Num(r, "major_azimuth_dms")))
                continue;
            const double k = relativeFactor / 1000.0;
            polyline("RELATIVE_ELLIPSES",
                     EllipseRing((a->second.first + b->second.first) / 2, (a->second.second + b->second.second) / 2,
                                 Num(r, "major_mm") * k, std::max(Num(r, "minor_mm"), 0.0) * k, Num(r, "major_azimuth_dms"), 72));
        }
        text("RELATIVE_ELLIPSES", minY, minX - 5 * height, height,
             "relative ellipses enlarged " + Fixed(relativeFactor, 0) + " times");
    }
    Group(d, 0, "ENDSEC");
    Group(d, 0, "EOF");
    return d;
}

std::string PlaneCsv(const Json& result) {
    std::string s = "name,known,fixed,x_m,y_m,mx_mm,my_mm,mp_mm,major_mm,minor_mm,major_azimuth_dms\n";
    for (const auto& p : result.at("points")) {
        s += CsvField(p.at("name").get<std::string>()) + "," + (p.value("known", false) ? "1" : "0") + "," +
             (p.value("fixed", false) ? "1" : "0");
        for (const char* k : {"x_m", "y_m", "mx_mm", "my_mm", "mp_mm", "major_mm", "minor_mm", "major_azimuth_dms"})
            s.append(1, ',').append(CsvNumber(p, k));
        s += "\n";
    }
    return s;
}

std::string LevelCsv(const Json& points) {
    std::string s = "name,fixed,approx_h_m,h_m,mh_mm\n";
    for (const auto& p : points) {
        s += CsvField(p.at("name").get<std::string>()) + "," + (p.value("fixed", false) ? "1" : "0");
        for (const char* k : {"approx_h_m", "h_m", "mh_mm"}) s.append(1, ',').append(CsvNumber(p, k));
        s += "\n";
    }
    return s;
}

}  // namespace QuenorCli
