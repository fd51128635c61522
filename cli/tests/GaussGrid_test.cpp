// quenor gauss past the stated series: Krüger's series, zones, false easting and zone prefix, the range
// of each series (every refusal, reported line by line or written as nan nan), a file argument and a
// byte-order mark for both stream converters.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <sstream>

#include "Run.h"
#include "facade/Quenor.h"

namespace {

using namespace CliTest;
using Quenor::MEllipsoidType;
using Quenor::MProjectionSeries;
using Quenor::MTransverseMercator;

/// The two numbers of each output line.
std::vector<std::pair<double, double>> Numbers(const std::string& out) {
    std::vector<std::pair<double, double>> v;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and '#' comments yield no entry, so the size of the result counts converted
        // rows, not output lines.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream l(line);
        std::string a, b;
        l >> a >> b;
        // Text after the second number, such as a point label, is ignored. std::stod also accepts
        // "nan", so a refused row written as "nan nan" still gives a pair, while other non-numeric
        // text throws and fails the test.
        v.push_back({std::stod(a), std::stod(b)});
    }
    return v;
}

// The command's output is checked against the projection class called directly, then fed back
// through --inverse to recover the input points.
TEST(GaussGrid, KrugerSeriesZonesAndFalseEastingAreTheFacadesFigures) {
    const std::string in = "30 115 P1\n-12.5 118.9 P2\n45 120.2 P3\n";
    struct Case {
        std::vector<std::string> args;
        int width, zone;  // zone 0: central meridian 117
        double fe;
        bool prefix;
        MProjectionSeries series;
    };
    // All four cases share the central meridian 117: 6-degree zone 20 gives 20 * 6 - 3 and
    // 3-degree zone 39 gives 39 * 3. The zone 20 cases omit --zone-width, so they also pin the
    // default width of 6.
    const Case cases[] = {
        {{"--cm", "117", "--series", "kruger"}, 0, 0, 0, false, MProjectionSeries::MKrugerSeries},
        {{"--zone", "20", "--false-easting", "500000"}, 6, 20, 500000, false, MProjectionSeries::MGaussSeries},
        {{"--zone", "20", "--false-easting", "500000", "--zone-prefix", "--series", "KRUGER"}, 6, 20, 500000, true,
         MProjectionSeries::MKrugerSeries},
        {{"--zone-width", "3", "--zone", "39", "--zone-prefix", "--false-easting", "500000"}, 3, 39, 500000, true,
         MProjectionSeries::MGaussSeries},
    };
    // The same points as in the input text above, in the same order; change both together.
    const double pts[3][2] = {{30, 115}, {-12.5, 118.9}, {45, 120.2}};
    for (const Case& c : cases) {
        std::vector<std::string> args{"gauss"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result fwd = RunQuenor(args, in);
        ASSERT_EQ(fwd.status, 0) << fwd.err;
        const auto xy = Numbers(fwd.out);
        ASSERT_EQ(xy.size(), 3u);
        // No ellipsoid option is passed, so this also fixes CGCS2000 as the command's default.
        const MTransverseMercator p = c.zone ? MTransverseMercator(MEllipsoidType::MCGCS2000, c.width, c.zone, c.series, c.fe, c.prefix)
                                             : MTransverseMercator(MEllipsoidType::MCGCS2000, 117.0, c.series, c.fe);
        MTransverseMercator& q = const_cast<MTransverseMercator&>(p);
        for (int i = 0; i < 3; ++i) {
            double x, y;
            ASSERT_TRUE(q.BLToXY(pts[i][0], pts[i][1], x, y));
            // Exact equality is intended: the printed text must carry enough digits for std::stod
            // to give back the very same double.
            EXPECT_EQ(xy[i].first, x);
            EXPECT_EQ(xy[i].second, y);
        }
        // The inverse run keeps the forward options, since the false easting and zone prefix have
        // to be taken off exactly as they were added.
        args.push_back("--inverse");
        const Result inv = RunQuenor(args, fwd.out);
        ASSERT_EQ(inv.status, 0) << inv.err;
        const auto bl = Numbers(inv.out);
        ASSERT_EQ(bl.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(bl[i].first, pts[i][0], 1e-9);
            EXPECT_NEAR(bl[i].second, pts[i][1], 1e-9);
        }
    }
}

TEST(GaussGrid, AutoZoneTakesEachPointsZoneAndReadsItBack) {
    // With 6-degree zones, 115 falls in zone 20 (114 to 120) and 121 in zone 21 (120 to 126). The
    // western longitude -70 counts as 290.
    const std::string in = "30 115 A\n30 121 B\n-5 -70 C\n";
    const Result fwd = RunQuenor({"gauss", "--auto-zone", "--zone-width", "6", "--zone-prefix", "--false-easting", "500000"}, in);
    ASSERT_EQ(fwd.status, 0) << fwd.err;
    const auto xy = Numbers(fwd.out);
    ASSERT_EQ(xy.size(), 3u);
    // The zone number stands in the millions of the easting. Point A lies 2 degrees west of 117,
    // so its easting is near 20307000, and dividing by 1e6 and rounding down leaves 20.
    EXPECT_EQ(std::floor(xy[0].second / 1e6), 20);
    EXPECT_EQ(std::floor(xy[1].second / 1e6), 21);
    EXPECT_EQ(std::floor(xy[2].second / 1e6), 49);  // 290° east: zone 49, central meridian −69°
    // No zone is given here: each line's zone comes from its own prefix. The width is left to its
    // default of 6, matching the forward run.
    const Result inv = RunQuenor({"gauss", "--auto-zone", "--zone-prefix", "--false-easting", "500000", "--inverse"}, fwd.out);
    ASSERT_EQ(inv.status, 0) << inv.err;
    const auto bl = Numbers(inv.out);
    EXPECT_NEAR(bl[0].second, 115.0, 1e-9);
    EXPECT_NEAR(bl[1].second, 121.0, 1e-9);
    // The longitude must come back as -70, not as the equivalent 290.
    EXPECT_NEAR(bl[2].second, -70.0, 1e-9);
    EXPECT_NE(inv.out.find(" C\n"), std::string::npos);
}

// One refused input line with the options that refuse it. The name becomes part of the test's
// name, so it must be unique and hold only letters, digits and underscores; says is the exact
// message after the line number.
struct GridRefusal {
    const char* name;
    std::vector<std::string> args;
    const char* line;
    const char* says;
    const char* good = nullptr;  // a line the same options convert (default: a point on the central meridian 117)
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name instead of a
// dump of the struct's bytes.
void PrintTo(const GridRefusal& c, std::ostream* os) { *os << c.name; }

class GaussGridRefusals : public ::testing::TestWithParam<GridRefusal> {};

TEST_P(GaussGridRefusals, EachRefusedLineIsNamedAndTheRunFails) {
    const GridRefusal& c = GetParam();
    std::vector<std::string> args{"gauss"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The refused point twice, between good lines: both are named, the good ones converted.
    const bool inverse = std::find(c.args.begin(), c.args.end(), "--inverse") != c.args.end();
    // The default good line follows the direction: 30 degrees on the meridian, or its northing
    // with easting 0. Inverse cases with a zone prefix need their own line, because an easting of
    // 0 carries no zone number.
    const std::string good = std::string(c.good ? c.good : inverse ? "3320113.398 0" : "30 117") + "\n";
    const Result r = RunQuenor(args, good + c.line + "\n" + good + c.line + "\n");
    EXPECT_EQ(r.status, 2);
    // The whole error text is compared, so the order of messages, the "-" for standard input and
    // the plural in the summary all matter.
    EXPECT_EQ(r.err, std::string("quenor: -:2: ") + c.says + "\nquenor: -:4: " + c.says + "\nquenor: -: 2 lines refused\n");
    EXPECT_EQ(Numbers(r.out).size(), 2u) << r.out;
    args.push_back("--skip-invalid");
    const Result s = RunQuenor(args, good + c.line + "\n" + good);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, "quenor: -: 1 line refused, written as nan nan\n");
    // The refused line keeps its place as the middle row, so output rows still match input rows
    // one to one.
    const auto n = Numbers(s.out);
    ASSERT_EQ(n.size(), 3u);
    EXPECT_TRUE(std::isnan(n[1].first) && std::isnan(n[1].second));
}

// Several values sit close to a limit. The meridian quadrant is about 10001965.7 m, so -10001966
// is just past the pole; 6 degrees at the equator reach about 669146 m, so -669150 is just
// outside. For prefix_digits, 3 degrees west is about 334 km, more than the false easting of
// 100000, so the easting would turn negative. near_pole_far_in_longitude passes both coordinate
// limits and is refused only for its resulting longitude.
INSTANTIATE_TEST_SUITE_P(
    Cli, GaussGridRefusals,
    ::testing::Values(
        GridRefusal{"latitude_beyond_90", {"--cm", "117"}, "90.0001 117", "latitude beyond 90 degrees"},
        GridRefusal{"latitude_beyond_minus_90_kruger", {"--cm", "117", "--series", "kruger"}, "-95 117",
                    "latitude beyond 90 degrees"},
        GridRefusal{"gauss_beyond_6_degrees", {"--cm", "117"}, "30 123.5",
                    "longitude more than 6 degrees from the central meridian (the range of the Gauss series)"},
        GridRefusal{"kruger_beyond_35_degrees", {"--cm", "117", "--series", "kruger"}, "30 80",
                    "longitude more than 35 degrees from the central meridian (the range of Krueger's series)"},
        GridRefusal{"prefix_digits", {"--zone", "20", "--zone-prefix", "--false-easting", "100000"}, "0 114",
                    "the easting leaves the six digits after the zone number (the false easting is too small for the "
                    "point's distance from the central meridian)"},
        GridRefusal{"auto_zone_beyond_90", {"--auto-zone", "--zone-width", "3"}, "-90.5 117", "latitude beyond 90 degrees"},
        GridRefusal{"northing_beyond_pole", {"--cm", "117", "--inverse"}, "10002000 0", "x (northing) lies beyond the pole"},
        GridRefusal{"southing_beyond_pole_kruger", {"--cm", "117", "--inverse", "--series", "kruger"}, "-10001966 0",
                    "x (northing) lies beyond the pole"},
        GridRefusal{"easting_beyond_reach", {"--cm", "117", "--inverse"}, "3320113 20210474",
                    "y (easting) beyond the reach of the zone (6 degrees from the central meridian)"},
        GridRefusal{"easting_beyond_reach_kruger", {"--cm", "117", "--inverse", "--series", "kruger"}, "0 -4200000",
                    "y (easting) beyond the reach of the zone (35 degrees from the central meridian)"},
        GridRefusal{"easting_beyond_reach_west", {"--cm", "117", "--inverse"}, "0 -669150",
                    "y (easting) beyond the reach of the zone (6 degrees from the central meridian)"},
        GridRefusal{"near_pole_far_in_longitude", {"--cm", "117", "--inverse"}, "9990000 300000",
                    "the point lies outside the range of the projection (its longitude too far from the central "
                    "meridian, near the pole)"},
        GridRefusal{"another_zones_number", {"--zone", "20", "--zone-prefix", "--false-easting", "500000", "--inverse"},
                    "3320113 21500000", "y (easting) carries the number of another zone than 20", "3320113 20500000"},
        GridRefusal{"no_zone_number", {"--auto-zone", "--zone-prefix", "--inverse"}, "3320113 500000",
                    "y (easting) carries no zone number of the 6-degree zones before it", "3320113 20000000"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each command line is unusable before any point is read: no meridian or zone, two at once, a zone
// above 60, or --auto-zone --inverse without the prefix that would tell the zone.
TEST(GaussGrid, BadOptionsAreUsageErrors) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"gauss"},
             {"gauss", "--cm", "117", "--zone", "20"},
             {"gauss", "--zone", "61"},
             {"gauss", "--zone-width", "4", "--zone", "2"},
             {"gauss", "--cm", "117", "--zone-prefix"},
             {"gauss", "--auto-zone", "--inverse"},
             {"gauss", "--cm", "117", "--series", "redfearn"},
             {"gauss", "--cm", "117", "--false-easting", "nan"},
             {"gauss", "--cm", "117", "no-such-file.txt"}}) {
        // The input line is a valid point, so only the arguments can cause the failure; nothing
        // may reach standard output.
        const Result r = RunQuenor(args, "30 117\n");
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_TRUE(r.out.empty()) << args.back();
    }
}

TEST(GaussGrid, FileArgumentAndByteOrderMarkInBothConverters) {
    const auto dir = FreshFolder("gauss_file");
    // The byte-order mark stands directly before '#', so unless it is dropped the first line is
    // not recognised as a comment. The hex escape ends at '#'; a following hex digit would be read
    // as part of it.
    WriteFile(dir / "in.txt", "\xEF\xBB\xBF# Geodätisches Netz\n30 117 A\n31 116 B\n");
    for (const std::vector<std::string>& cmd :
         std::vector<std::vector<std::string>>{{"gauss", "--cm", "117"}, {"webmap", "wgs-gcj"}}) {
        std::vector<std::string> withFile = cmd;
        withFile.push_back((dir / "in.txt").string());
        const Result f = RunQuenor(withFile);
        ASSERT_EQ(f.status, 0) << f.err;
        // The same content through standard input must give the same output, mark included.
        const Result s = RunQuenor(cmd, ReadFile(dir / "in.txt"));
        ASSERT_EQ(s.status, 0) << s.err;
        EXPECT_EQ(f.out, s.out);
        EXPECT_EQ(f.out.rfind("# Geodätisches Netz\n", 0), 0u) << f.out;  // the mark is dropped, the comment kept
        EXPECT_EQ(Numbers(f.out).size(), 2u);
        std::vector<std::string> dash = cmd;
        // "-" as the file argument means standard input, the same as giving no file.
        dash.push_back("-");
        EXPECT_EQ(RunQuenor(dash, ReadFile(dir / "in.txt")).out, f.out);
    }
    // A bad line of a file is named by the file.
    WriteFile(dir / "bad.txt", "30 117\n91 117\n");
    const Result bad = RunQuenor({"gauss", "--cm", "117", (dir / "bad.txt").string()});
    EXPECT_EQ(bad.status, 2);
    // rfind with position 0 tests for a prefix, so the summary line that follows is not compared.
    // The path takes the place of "-" in the message.
    EXPECT_EQ(bad.err.rfind("quenor: " + (dir / "bad.txt").string() + ":2: latitude beyond 90 degrees\n", 0), 0u) << bad.err;
    const Result missing = RunQuenor({"webmap", "gcj-bd", (dir / "none.txt").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.txt: cannot open the file"), std::string::npos) << missing.err;
}

}  // namespace
