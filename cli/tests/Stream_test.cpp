// quenor gauss and quenor webmap: the streamed output equals the library's per-point calls to the last
// bit, lines that are not points pass through, and a bad line ends the run where it stands.
#include <gtest/gtest.h>

#include <charconv>
#include <random>
#include <sstream>

#include "Run.h"
#include "facade/Quenor.h"

namespace {

using namespace CliTest;
using Quenor::GeoCoordTransferConverter;
using Quenor::MEllipsoidType;
using Quenor::MGaussProjection;

struct Pair {
    double a, b;
};

/// Random points of the China rectangle.
std::vector<Pair> ChinaPoints(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> lat(0.8293, 55.8271), lng(72.004, 137.8347);
    std::vector<Pair> v(n);
    for (auto& p : v) p = {lat(rng), lng(rng)};
    return v;
}

std::string Shortest(double v) {
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

/// One point a line, written so that it reads back to the same doubles; each line carries a label.
std::string Lines(const std::vector<Pair>& pts) {
    std::string s;
    for (std::size_t i = 0; i < pts.size(); ++i)
        s += Shortest(pts[i].a) + " " + Shortest(pts[i].b) + " P" + std::to_string(i) + "\n";
    return s;
}

/// The output lines as number pairs; checks the labels came through.
std::vector<Pair> ReadPairs(const std::string& out, std::size_t expected) {
    std::vector<Pair> v;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const char* p = line.data();
        const char* end = p + line.size();
        Pair q{};
        auto r = std::from_chars(p, end, q.a);
        EXPECT_EQ(r.ec, std::errc()) << line;
        EXPECT_EQ(*r.ptr, ' ');
        r = std::from_chars(r.ptr + 1, end, q.b);
        EXPECT_EQ(r.ec, std::errc()) << line;
        EXPECT_EQ(std::string(r.ptr, end), " P" + std::to_string(v.size())) << line;
        v.push_back(q);
    }
    EXPECT_EQ(v.size(), expected);
    return v;
}

TEST(Gauss, StreamEqualsThePerPointProjectionBothWays) {
    const auto pts = ChinaPoints(3000, 7);
    // Points within 3 degrees of the central meridian 114.
    std::vector<Pair> geo;
    for (const auto& p : pts) geo.push_back({p.a, 114.0 + (p.b - 105.0) / 11.0});
    for (const auto& [name, type] : std::vector<std::pair<std::string, MEllipsoidType>>{
             {"cgcs2000", MEllipsoidType::MCGCS2000}, {"wgs84", MEllipsoidType::MWGS84},
             {"beijing54", MEllipsoidType::MBEIJIN54}, {"XIAN80", MEllipsoidType::MXIAN80}}) {
        MGaussProjection proj(type, 114.0);
        const Result fwd = RunQuenor({"gauss", "--ellipsoid", name, "--cm", "114"}, Lines(geo));
        ASSERT_EQ(fwd.status, 0) << fwd.err;
        const auto xy = ReadPairs(fwd.out, geo.size());
        for (std::size_t i = 0; i < geo.size() && i < xy.size(); ++i) {
            double x, y;
            proj.BLToXY(geo[i].a, geo[i].b, x, y);
            ASSERT_EQ(xy[i].a, x) << name << " point " << i;
            ASSERT_EQ(xy[i].b, y) << name << " point " << i;
        }
        const Result inv = RunQuenor({"gauss", "--ellipsoid", name, "--cm", "114", "--inverse"}, fwd.out);
        ASSERT_EQ(inv.status, 0) << inv.err;
        const auto bl = ReadPairs(inv.out, xy.size());
        for (std::size_t i = 0; i < xy.size() && i < bl.size(); ++i) {
            double lat, lng;
            proj.XYToBL(xy[i].a, xy[i].b, lat, lng);
            ASSERT_EQ(bl[i].a, lat) << name << " point " << i;
            ASSERT_EQ(bl[i].b, lng) << name << " point " << i;
            ASSERT_NEAR(bl[i].a, geo[i].a, 1e-9);  // forward then inverse returns the start
            ASSERT_NEAR(bl[i].b, geo[i].b, 1e-9);
        }
    }
}

TEST(Webmap, StreamEqualsThePerPointConversionInEveryDirection) {
    using Conversion = bool (GeoCoordTransferConverter::*)(double, double, double&, double&);
    const std::vector<std::pair<std::string, Conversion>> directions{
        {"wgs-gcj", &GeoCoordTransferConverter::WGSToGCJ},
        {"gcj-wgs", &GeoCoordTransferConverter::GCJToWGS},
        {"gcj-wgs-exact", &GeoCoordTransferConverter::GCJToWGSExact},
        {"gcj-bd", &GeoCoordTransferConverter::GCJToBaidu},
        {"bd-gcj", &GeoCoordTransferConverter::BaiduToGCJ}};
    auto pts = ChinaPoints(2000, 11);
    pts.push_back({10.0, 60.0});         // outside the China rectangle: unchanged by the GCJ-02 offset
    pts.push_back({39.9, 137.8347});     // on the rectangle's bound: inside
    GeoCoordTransferConverter conv;
    for (const auto& [name, fn] : directions) {
        const Result r = RunQuenor({"webmap", name}, Lines(pts));
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        const auto out = ReadPairs(r.out, pts.size());
        for (std::size_t i = 0; i < pts.size() && i < out.size(); ++i) {
            double lat, lng;
            (conv.*fn)(pts[i].a, pts[i].b, lat, lng);
            ASSERT_EQ(out[i].a, lat) << name << " point " << i;
            ASSERT_EQ(out[i].b, lng) << name << " point " << i;
        }
    }
}

TEST(Stream, CommentsBlankLinesAndTrailingFieldsPassThrough) {
    const std::string in = "# WGS84 points\n\n  39.9\t116.4   station 7 \r\n+10 60\n30 117";  // no final line end
    const Result r = RunQuenor({"webmap", "wgs-gcj", "--decimals", "7"}, in);
    ASSERT_EQ(r.status, 0) << r.err;
    double lat, lng;
    GeoCoordTransferConverter().WGSToGCJ(30, 117, lat, lng);
    char last[64];
    std::snprintf(last, sizeof last, "%.7f %.7f\n", lat, lng);
    EXPECT_EQ(r.out, "# WGS84 points\n\n39.9014035 116.4062428   station 7 \r\n10.0000000 60.0000000\n" + std::string(last));
}

struct BadLine {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int line;
    const char* says;
};

void PrintTo(const BadLine& c, std::ostream* os) { *os << c.name; }

class BadStreamLines : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadStreamLines, ReportedWithTheLineNumberTheOthersConverted) {
    const BadLine& c = GetParam();
    const Result r = RunQuenor(c.args, "# header\n30 114\n" + c.input + "\n31 114\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quenor: -:" + std::to_string(c.line) + ": " + c.says + "\nquenor: -: 1 line refused\n");
    // The good lines before and after the bad one were converted and written, the bad one left out.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    // With --skip-invalid it is written as nan nan (with the rest of the line) and counted.
    std::vector<std::string> args = c.args;
    args.push_back("--skip-invalid");
    const Result s = RunQuenor(args, "# header\n30 114\n" + c.input + " x tail\n31 114\n");
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.err, "quenor: -: 1 line refused, written as nan nan\n");
    std::istringstream lines(s.out);
    std::string line;
    for (int i = 0; i < c.line; ++i) std::getline(lines, line);
    EXPECT_EQ(line.rfind("nan nan", 0), 0u) << s.out;
    EXPECT_EQ(line.substr(line.size() - 5), " tail") << s.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, BadStreamLines,
    ::testing::Values(
        BadLine{"one_number", {"gauss", "--cm", "114"}, "30", 3, "no longitude (two numbers a line)"},
        BadLine{"not_a_number", {"gauss", "--cm", "114"}, "30 abc", 3, "longitude \"abc\" is not a finite number"},
        BadLine{"nan", {"webmap", "gcj-bd"}, "nan 114", 3, "latitude \"nan\" is not a finite number"},
        BadLine{"infinity", {"gauss", "--cm", "114"}, "30 -inf", 3, "longitude \"-inf\" is not a finite number"},
        BadLine{"comma_decimal", {"webmap", "wgs-gcj"}, "30,5 114", 3, "latitude \"30,5\" is not a finite number"},
        BadLine{"latitude_beyond_pole", {"gauss", "--cm", "114"}, "91 114", 3, "latitude beyond 90 degrees"},
        BadLine{"far_from_meridian", {"gauss", "--cm", "114"}, "30 -70", 3,
                "longitude more than 6 degrees from the central meridian (the range of the Gauss series)"},
        BadLine{"longitude_beyond_180", {"webmap", "bd-gcj"}, "30 190", 3, "longitude beyond 180 degrees"},
        BadLine{"northing_beyond_pole", {"gauss", "--cm", "114", "--inverse"}, "1e8 0", 3,
                "x (northing) lies beyond the pole"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
