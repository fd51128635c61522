// quenor transform: parameters, residuals and transformed points against the library's transformation
// objects built from the same common points; bad common-point and point files.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Run.h"
#include "facade/Quenor.h"

namespace {

namespace fs = std::filesystem;
using namespace CliTest;
using nlohmann::json;
using Quenor_Adjust::MPoint2D;

struct Common {
    std::string name;
    double ox, oy, nx, ny;
};

/// Old points on a site grid, new ones rotated by 30°, scaled by 20 ppm, shifted, with a few mm of
/// disagreement so that the residuals are not zero.
std::vector<Common> MakeCommon() {
    const double a = 30.0 * 3.14159265358979323846 / 180.0, k = 1.00002;
    const double noise[][2] = {{0.003, -0.002}, {-0.001, 0.004}, {0.002, 0.001}, {-0.004, -0.003}, {0.0, 0.002}};
    const double old[][2] = {{1000.0, 2000.0}, {1800.0, 2100.0}, {1500.0, 2900.0}, {900.0, 2700.0}, {1300.0, 2400.0}};
    std::vector<Common> v;
    for (int i = 0; i < 5; ++i) {
        const double x = old[i][0], y = old[i][1];
        v.push_back({Numbered("K", i + 1), x, y, (x * std::cos(a) + y * std::sin(a)) * k + 3378000.0 + noise[i][0],
                     (y * std::cos(a) - x * std::sin(a)) * k + 512000.0 + noise[i][1]});
    }
    return v;
}

std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string CommonFile(const std::vector<Common>& c) {
    std::string s = "# name old-x old-y new-x new-y (m)\n";
    for (const auto& p : c)
        s += "COMMON " + p.name + " " + Num(p.ox) + " " + Num(p.oy) + " " + Num(p.nx) + " " + Num(p.ny) + "\n";
    return s;
}

const std::vector<std::array<double, 2>> kPoints{{1200.0, 2200.0}, {1650.5, 2555.25}, {5000.0, 9000.0}};

std::string PointFile() {
    std::string s;
    for (std::size_t i = 0; i < kPoints.size(); ++i)
        s += "POINT N" + std::to_string(i + 1) + " " + Num(kPoints[i][0]) + " " + Num(kPoints[i][1]) + "\n";
    return s;
}

Host::Ref<MPoint2D> Pt(const std::string& name, double x, double y) {
    auto p = std::make_shared<MPoint2D>();
    p->set_PointName(std::u16string(name.begin(), name.end()));
    p->set_X(x);
    p->set_Y(y);
    return p;
}

template <class T>
void ExpectMatches(T& t, const json& j, bool four) {
    const json& p = j.at("parameters");
    EXPECT_EQ(p.at("dx_m").get<double>(), t.get_DeltX());
    EXPECT_EQ(p.at("dy_m").get<double>(), t.get_DeltY());
    EXPECT_EQ(p.at("rotation_rad").get<double>(), t.get_Alfa());
    EXPECT_EQ(p.at("sigma_m").get<double>(), t.get_Sigma());
    EXPECT_EQ(p.at("pvv_m2").get<double>(), t.get_PVV());
    if constexpr (requires { t.get_Scale(); }) {
        EXPECT_EQ(p.at("scale").get<double>(), t.get_Scale());
    }
    EXPECT_EQ(p.at("scale").is_null(), !four);
    const auto vx = *t.get_VX(), vy = *t.get_VY();
    ASSERT_EQ(j.at("common").size(), vx.size());
    for (std::size_t i = 0; i < vx.size(); ++i) {
        EXPECT_EQ(j["common"][i].at("vx_m").get<double>(), vx[i]);
        EXPECT_EQ(j["common"][i].at("vy_m").get<double>(), vy[i]);
    }
    ASSERT_EQ(j.at("points").size(), kPoints.size());
    for (std::size_t i = 0; i < kPoints.size(); ++i) {
        const auto moved = t.TransferCoord(Pt(Numbered("N", static_cast<long long>(i) + 1), kPoints[i][0], kPoints[i][1]));
        EXPECT_EQ(j["points"][i].at("new_x_m").get<double>(), moved->get_X());
        EXPECT_EQ(j["points"][i].at("new_y_m").get<double>(), moved->get_Y());
    }
}

TEST(Transform, FourAndThreeParametersEqualTheLibrarysEstimate) {
    const fs::path dir = FreshFolder("transform_main");
    const auto common = MakeCommon();
    WriteFile(dir / "common.txt", CommonFile(common));
    WriteFile(dir / "points.txt", PointFile());
    std::vector<Host::Ref<MPoint2D>> olds, news;
    for (const auto& c : common) {
        olds.push_back(Pt(c.name, c.ox, c.oy));
        news.push_back(Pt(c.name, c.nx, c.ny));
    }
    for (const bool four : {true, false}) {
        std::vector<std::string> args{"transform", "--common", (dir / "common.txt").string(),
                                      (dir / "points.txt").string(), "--json", (dir / "r.json").string()};
        if (!four) args.push_back("--three");
        const Result r = RunQuenor(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const json j = json::parse(ReadFile(dir / "r.json"));
        EXPECT_EQ(j.at("model"), four ? "four-parameter" : "three-parameter");
        if (four) {
            Quenor::MCoordFourParamTransfer t(olds, news);
            ExpectMatches(t, j, true);
            EXPECT_NEAR(t.get_Scale(), 2e-5, 5e-6);  // 20 ppm, disturbed by the mm of noise
        } else {
            Quenor::MCoordThreeParamTransfer t(olds, news);
            ExpectMatches(t, j, false);
        }
        EXPECT_NEAR(j["parameters"]["rotation_rad"].get<double>(), 30.0 * 3.14159265358979323846 / 180.0, 1e-5);
        // The printed POINT records are the JSON's coordinates to 4 decimals, and read as a point file.
        for (std::size_t i = 0; i < kPoints.size(); ++i) {
            char line[200];
            std::snprintf(line, sizeof line, "POINT N%zu %.4f %.4f\n", i + 1, j["points"][i]["new_x_m"].get<double>(),
                          j["points"][i]["new_y_m"].get<double>());
            EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
        }
        EXPECT_NE(r.out.find(four ? "ppm" : "rigid"), std::string::npos);
    }
    // The printed output is itself a point file: transforming it again with --json - works.
    WriteFile(dir / "again.txt", RunQuenor({"transform", "--common", (dir / "common.txt").string(),
                                            (dir / "points.txt").string()}).out);
    const Result again = RunQuenor({"transform", "--common", (dir / "common.txt").string(),
                                    (dir / "again.txt").string(), "--json", "-"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(json::parse(again.out).at("points").size(), kPoints.size());
}

// The interpolated residuals: added by default and said so; --no-interpolation gives the transformation
// alone. Agreement of the two: a common point's old coordinates go, without interpolation, to its new
// coordinates less its residual (the residual's definition, v = new − transformed old), and, with it, back
// close to its new coordinates (its own residual dominates the inverse-distance mean there).
TEST(Transform, InterpolatedResidualsAreSaidAndCanBeLeftOut) {
    const fs::path dir = FreshFolder("transform_interpolation");
    const auto common = MakeCommon();
    WriteFile(dir / "common.txt", CommonFile(common));
    std::string points;
    for (const auto& c : common) points += "POINT " + c.name + " " + Num(c.ox) + " " + Num(c.oy) + "\n";
    WriteFile(dir / "points.txt", points);
    for (const bool three : {false, true}) {
        std::vector<std::string> base{"transform", "--common", (dir / "common.txt").string(), (dir / "points.txt").string()};
        if (three) base.push_back("--three");
        std::vector<std::string> plainArgs = base;
        plainArgs.push_back("--no-interpolation");
        const Result with = RunQuenor(base), plain = RunQuenor(plainArgs);
        ASSERT_EQ(with.status, 0) << with.err;
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_NE(with.out.find("residuals of the common points interpolated"), std::string::npos) << with.out;
        EXPECT_NE(with.out.find("--no-interpolation"), std::string::npos);
        EXPECT_NE(plain.out.find("no residuals added"), std::string::npos) << plain.out;
        base.insert(base.end(), {"--json", "-"});
        plainArgs.insert(plainArgs.end(), {"--json", "-"});
        const json jw = json::parse(RunQuenor(base).out), jp = json::parse(RunQuenor(plainArgs).out);
        EXPECT_TRUE(jw.at("interpolated_residuals").get<bool>());
        EXPECT_FALSE(jp.at("interpolated_residuals").get<bool>());
        EXPECT_EQ(jw.at("parameters"), jp.at("parameters")) << "the estimate is the same";
        for (std::size_t i = 0; i < common.size(); ++i) {
            const json& c = jp["common"][i];
            // Metres: rounding of coordinates of 3e6 m.
            EXPECT_NEAR(jp["points"][i]["new_x_m"].get<double>(), common[i].nx - c["vx_m"].get<double>(), 1e-8) << i;
            EXPECT_NEAR(jp["points"][i]["new_y_m"].get<double>(), common[i].ny - c["vy_m"].get<double>(), 1e-8) << i;
            // Within 0.1 mm of the new coordinates, where the plain transformation is off by the mm of noise.
            EXPECT_NEAR(jw["points"][i]["new_x_m"].get<double>(), common[i].nx, 1e-4) << i;
            EXPECT_NEAR(jw["points"][i]["new_y_m"].get<double>(), common[i].ny, 1e-4) << i;
        }
    }
}

struct BadCase {
    const char* name;
    std::string common, points;
    const char* file;  // "common" or "points": which file the message names
    int line;          // 0: the whole file
    const char* says;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadTransformFiles : public ::testing::TestWithParam<BadCase> {};

const std::string kCommon = "COMMON A 0 0 10 10\nCOMMON B 100 0 110 10\nCOMMON C 0 100 10 110\n";
const std::string kPointsOk = "POINT P 50 50\n";

TEST_P(BadTransformFiles, RefusedWithFileAndLineAndNothingWritten) {
    const BadCase& c = GetParam();
    const fs::path dir = FreshFolder(std::string("transform_bad_") + c.name);
    WriteFile(dir / "common", c.common);
    WriteFile(dir / "points", c.points);
    const Result r = RunQuenor({"transform", "--common", (dir / "common").string(), (dir / "points").string(),
                                "--json", (dir / "r.json").string()});
    EXPECT_EQ(r.status, 2);
    const std::string where =
        "quenor: " + (dir / c.file).string() + (c.line ? Numbered(":", c.line) : std::string()) + ": ";
    EXPECT_EQ(r.err.rfind(where, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir / "r.json"));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, BadTransformFiles,
    ::testing::Values(
        BadCase{"common_missing_field", kCommon + "COMMON D 1 2 3\n", kPointsOk, "common", 4, "COMMON needs 5 fields"},
        BadCase{"common_twice", kCommon + "COMMON B 1 2 3 4\n", kPointsOk, "common", 4, "given twice (first on line 2)"},
        BadCase{"common_nan", "COMMON A 0 0 nan 10\n" + kCommon.substr(kCommon.find('\n') + 1), kPointsOk, "common", 1,
                "not a finite number"},
        BadCase{"common_unknown_record", "KNOWN A 0 0\n", kPointsOk, "common", 1, "unknown record \"KNOWN\""},
        BadCase{"one_common_point", "COMMON A 0 0 10 10\n", kPointsOk, "common", 0, "at least 2 common points"},
        BadCase{"common_at_one_place", "COMMON A 5 5 10 10\nCOMMON B 5 5 110 10\n", kPointsOk, "common", 0,
                "all lie at one place"},
        BadCase{"point_unknown_record", kCommon, "POINT P 1 2\nSTATION X\n", "points", 2, "unknown record"},
        BadCase{"point_not_a_number", kCommon, "POINT P 1 2m\n", "points", 1, "y \"2m\" is not a number"},
        BadCase{"point_twice", kCommon, "POINT P 1 2\nPOINT P 3 4\n", "points", 2, "given twice"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
