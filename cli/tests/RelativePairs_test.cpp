// The neighbouring pairs of the plane job's relative accuracy: by default each target with its 6 nearest
// fellow targets of the station within the longest observed line, every pair within --search-dist when
// given, and a cap refused before the adjustment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "Run.h"

namespace {

namespace fs = std::filesystem;
using namespace CliTest;
using nlohmann::json;

/// "ddd.mmss" of an azimuth in radians, to 0.01″.
std::string Packed(double az) {
    double deg = std::fmod(az * 180.0 / 3.14159265358979323846 + 360.0, 360.0);
    const long long cs = std::llround(deg * 360000.0);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%lld.%02lld%04lld", cs / 360000, cs % 360000 / 6000, cs % 6000);
    return buf;
}

/// A radial survey: one station S sighting n targets (directions and distances) spread over a ring of
/// 100 to 1000 m, oriented on the known point R; along one line from S at 5 m intervals (collinear
/// targets); or in piles of 10 targets at one place (the same reading and distance). Positions from a fixed
/// sequence, so the file is the same on every run.
enum class Layout { Ring, Line, Piles };
std::string Radial(int n, Layout layout = Layout::Ring) {
    std::string s =
        "APRIORI 1.5 2.0 2.0\nKNOWN S 1000.0 1000.0\nKNOWN R 2000.0 1000.0\nSTATION S\nDIR R 0.0000\n";
    unsigned state = 12345;
    const auto next = [&] {
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 8) & 0xFFFF) / 65536.0;
    };
    for (int i = 0; i < n; ++i) {
        double r = 100.0 + 900.0 * next(), a = 2.0 * 3.14159265358979323846 * next();
        if (layout == Layout::Line) r = 100.0 + 5.0 * i, a = 1.0;
        if (layout == Layout::Piles) r = 100.0 + 37.0 * (i / 10), a = 0.5 + 0.3 * (i / 10);
        char dist[40];
        std::snprintf(dist, sizeof dist, "%.4f", r);
        s += "DIR " + Numbered("T", i) + " " + Packed(a) + "\nDIST " + Numbered("T", i) + " " + dist + "\n";
    }
    return s;
}

using Pair = std::pair<std::string, std::string>;

Pair Unordered(const std::string& a, const std::string& b) {
    return a < b ? Pair{a, b} : Pair{b, a};
}

std::map<Pair, json> ByPair(const json& list) {
    std::map<Pair, json> m;
    for (const json& e : list) m.emplace(Unordered(e.at("from"), e.at("to")), e);
    return m;
}

// A station of at most 7 targets gets exactly the library's pairs: on the sample network the default and an
// explicit search distance equal to the longest line agree to the last bit.
TEST(RelativePairs, SmallStationsGetTheLibrarysPairs) {
    const std::string plane = (Samples() / "plane_network.txt").string();
    const Result byDefault = RunQuenor({"plane", plane, "--json", "-"});
    ASSERT_EQ(byDefault.status, 0) << byDefault.err;
    const json d = json::parse(byDefault.out);
    EXPECT_EQ(d.at("neighbour_pairs").at("nearest"), 6);
    char longest[40];
    std::snprintf(longest, sizeof longest, "%.17g", d.at("search_distance_m").get<double>());
    const Result explicitDist = RunQuenor({"plane", plane, "--json", "-", "--search-dist", longest});
    ASSERT_EQ(explicitDist.status, 0) << explicitDist.err;
    const json e = json::parse(explicitDist.out);
    EXPECT_TRUE(e.at("neighbour_pairs").at("nearest").is_null());
    ASSERT_FALSE(d.at("relative_search").empty());
    EXPECT_EQ(d.at("relative_search"), e.at("relative_search"));
}

// A radial survey: the default pairs are each target's 6 nearest (found here by brute force from the
// adjusted coordinates), at most 6 a target, with the figures the library's own search gives those pairs.
TEST(RelativePairs, RadialSurveyStaysLinear) {
    for (const Layout layout : {Layout::Ring, Layout::Line, Layout::Piles}) {
        SCOPED_TRACE(layout == Layout::Ring   ? "targets on a ring"
                     : layout == Layout::Line ? "targets on a line"
                                              : "piles of targets");
        const int n = 120;
        const fs::path dir = FreshFolder("relative_radial");
        WriteFile(dir / "radial.txt", Radial(n, layout));
        const Result byDefault = RunQuenor({"plane", (dir / "radial.txt").string(), "--json", "-"});
        ASSERT_EQ(byDefault.status, 0) << byDefault.err;
        const json d = json::parse(byDefault.out);
        const double longest = d.at("search_distance_m").get<double>();
        std::vector<std::pair<std::string, std::array<double, 2>>> targets;
        for (const json& p : d.at("points"))
            if (!p.at("known").get<bool>())
                targets.push_back({p.at("name"), {p.at("x_m").get<double>(), p.at("y_m").get<double>()}});
        ASSERT_EQ(targets.size(), static_cast<std::size_t>(n));
        // Targets in the order of the station's list (T0, T1, ...), which breaks ties of distance.
        std::sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) {
            return std::stoi(a.first.substr(1)) < std::stoi(b.first.substr(1));
        });
        std::set<Pair> expected;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            std::vector<std::pair<double, std::size_t>> near;
            for (std::size_t j = 0; j < targets.size(); ++j) {
                if (j == i) continue;
                const double dx = targets[i].second[0] - targets[j].second[0],
                             dy = targets[i].second[1] - targets[j].second[1];
                const double dist = std::sqrt(dx * dx + dy * dy);
                if (dist < longest) near.push_back({dist, j});
            }
            std::sort(near.begin(), near.end());
            for (std::size_t k = 0; k < near.size() && k < 6; ++k)
                expected.insert(Unordered(targets[i].first, targets[near[k].second].first));
        }
        const auto found = ByPair(d.at("relative_search"));
        std::set<Pair> got;
        for (const auto& [pair, e] : found) got.insert(pair);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(found.size(), d.at("relative_search").size()) << "each pair once";
        EXPECT_LE(found.size(), 6u * n);
        EXPECT_LT(found.size(), static_cast<std::size_t>(n) * (n - 1) / 4) << "far fewer than every pair";

        char radius[40];
        std::snprintf(radius, sizeof radius, "%.17g", longest);
        const Result all =
            RunQuenor({"plane", (dir / "radial.txt").string(), "--json", "-", "--search-dist", radius});
        ASSERT_EQ(all.status, 0) << all.err;
        const auto every = ByPair(json::parse(all.out).at("relative_search"));
        EXPECT_GT(every.size(), found.size());
        for (const auto& [pair, e] : found) {
            const auto it = every.find(pair);
            ASSERT_NE(it, every.end()) << pair.first << " " << pair.second;
            for (const char* key : {"ma_arcsec", "distance_m", "ms_mm", "m_mm", "major_mm", "minor_mm"})
                EXPECT_EQ(e.at(key), it->second.at(key)) << pair.first << " " << pair.second << " " << key;
        }
    }
}

// More pairs than the cap are refused before the adjustment (exit status 2, nothing written), for an
// explicit search distance and for the default.
TEST(RelativePairs, TooManyPairsAreRefusedBeforeTheAdjustment) {
    const fs::path dir = FreshFolder("relative_cap");
    WriteFile(dir / "radial.txt", Radial(120));
    struct Case {
        std::vector<std::string> extra;
        const char* says;
    };
    for (const Case& c :
         {Case{{"--search-dist", "5000", "--max-pairs", "1000"},
               "every pair of a station's targets closer than 5000 m"},
          Case{{"--max-pairs", "100"}, "each target's 6 nearest fellow targets within the longest line"}}) {
        std::vector<std::string> args{"plane", (dir / "radial.txt").string(), "--json",
                                      (dir / "r.json").string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = RunQuenor(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("would take more than"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--max-pairs"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"radial.txt"});
    }
    const Result none =
        RunQuenor({"-q", "plane", (dir / "radial.txt").string(), "--search-dist", "0", "--max-pairs", "1"});
    EXPECT_EQ(none.status, 0) << "no pairs at all: within any cap\n" << none.err;
}

}  // namespace
