// quenor transform: a plane transformation estimated from common points, applied to a list of points.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "JobCommon.h"
#include "Json.h"
#include "Options.h"
#include "facade/Quenor.h"

namespace QuenorCli {

namespace {

using Quenor_Adjust::MPoint2D;

/// Common points closer together than this (metres) fix no rotation: the estimate would be meaningless.
constexpr double kMinSpread = 0.001;

// A point in one system, coordinates in metres. Serves both for the input points and for the
// transformed ones.
struct NamedPoint {
    std::string name;
    double x = 0, y = 0;
};

// One point known in both systems, in metres. Its index in the list is also the index of its
// residuals in Estimate::vx and vy.
struct CommonPoint {
    std::string name;
    double oldX = 0, oldY = 0, newX = 0, newY = 0;
};

using JobCommon::Quote;
using JobCommon::Upper;

// Reads the common points in file order and refuses input that cannot fix a transformation. The
// checks on the whole list come after the loop, since they need all the points.
std::vector<CommonPoint> ReadCommon(const DataFile& file) {
    std::vector<CommonPoint> list;
    // Name to the line of its first record, so that the message for a duplicate can point back to
    // it.
    std::map<std::string, int> seen;
    for (const Record& r : file.Records()) {
        // Compared in upper case, so "common" is accepted as well.
        if (Upper(r.Kind()) != "COMMON")
            file.Fail(r, "unknown record " + Quote(r.Kind()) + " (a common-point file has COMMON records)");
        file.Expect(r, 5, "COMMON <name> <old x m> <old y m> <new x m> <new y m>");
        CommonPoint p;
        p.name = file.Name(r, 1, "point");
        p.oldX = file.Number(r, 2, "old x");
        p.oldY = file.Number(r, 3, "old y");
        p.newX = file.Number(r, 4, "new x");
        p.newY = file.Number(r, 5, "new y");
        // Checked before the emplace below, which would leave the first entry in place and let a
        // duplicate pass silently.
        if (const auto it = seen.find(p.name); it != seen.end())
            file.Fail(r, "common point " + Quote(p.name) + " is given twice (first on line " +
                             std::to_string(it->second) + ")");
        seen.emplace(p.name, r.line);
        list.push_back(p);
    }
    // Each common point gives two equations, so two points give four: just enough for the four
    // unknowns (two shifts, rotation, scale).
    if (list.size() < 2)
        file.Fail("a transformation needs at least 2 common points (" + std::to_string(list.size()) + " given)");
    // The spread is the largest distance from the first point, not between all pairs; that is
    // enough to tell whether the points coincide. Example: with the first point at (0, 0) and the
    // only other at (0.0006, 0.0006) the spread is about 0.00085 m, below kMinSpread, and the file
    // is refused. Both systems are tested, because points that collapse in either one leave the
    // rotation open.
    double oldSpread = 0, newSpread = 0;
    for (const auto& p : list) {
        oldSpread = std::max(oldSpread, std::hypot(p.oldX - list[0].oldX, p.oldY - list[0].oldY));
        newSpread = std::max(newSpread, std::hypot(p.newX - list[0].newX, p.newY - list[0].newY));
    }
    if (oldSpread < kMinSpread || newSpread < kMinSpread)
        file.Fail("the common points all lie at one place: they fix no rotation");
    return list;
}

// Works like ReadCommon, but without a minimum count or a spread check: an empty list passes here
// and gives a result without points. Names must be unique within this file only; a common point
// may appear here again.
std::vector<NamedPoint> ReadPoints(const DataFile& file) {
    std::vector<NamedPoint> list;
    std::map<std::string, int> seen;
    for (const Record& r : file.Records()) {
        if (Upper(r.Kind()) != "POINT")
            file.Fail(r, "unknown record " + Quote(r.Kind()) + " (a point file has POINT records)");
        file.Expect(r, 3, "POINT <name> <x m> <y m>");
        NamedPoint p;
        p.name = file.Name(r, 1, "point");
        p.x = file.Number(r, 2, "x");
        p.y = file.Number(r, 3, "y");
        if (const auto it = seen.find(p.name); it != seen.end())
            file.Fail(r, "point " + Quote(p.name) + " is given twice (first on line " + std::to_string(it->second) + ")");
        seen.emplace(p.name, r.line);
        list.push_back(p);
    }
    return list;
}

// Builds the library's point object from UTF-8 and metres. A new object is made on each call, so
// the old and new lists share no points.
Host::Ref<MPoint2D> MakePoint(const std::string& name, double x, double y) {
    auto p = std::make_shared<MPoint2D>();
    p->set_PointName(ToHost(name));
    p->set_X(x);
    p->set_Y(y);
    return p;
}

// The buffer holds any finite double in fixed form: up to 309 digits, sign and point, plus the at
// most 12 decimals asked for here.
std::string Fixed(double v, int decimals) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

/// An angle in radians as degrees, minutes and seconds ("359°59'58.1234\"").
std::string Dms(double rad) {
    double seconds = rad * 648000.0 / 3.14159265358979323846;  // ρ″ = 648000/π seconds per radian
    // The sign is kept apart from the parts, because an angle such as -30″ has 0 degrees and would
    // lose it there: it prints as -0°00'30.0000".
    const bool negative = seconds < 0;
    // Rounded to the printed 4 decimals before the split, so that the seconds cannot print as
    // 60.0000. Example: 3599.99996″ becomes 3600 and prints as 1°00'00.0000"; split first, it
    // would give 0°59'60.0000".
    seconds = std::round(std::fabs(seconds) * 10000.0) / 10000.0;
    const long long whole = static_cast<long long>(seconds);
    const long long d = whole / 3600, m = (whole % 3600) / 60;
    // What is left after whole degrees and minutes: 3725.5″ gives d = 1, m = 2, s = 5.5, printed
    // as 1°02'05.5000". The width 7 in the format keeps two digits before the point.
    const double s = seconds - static_cast<double>(d * 3600 + m * 60);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%s%lld\xC2\xB0%02lld'%07.4f\"", negative ? "-" : "", d, m, s);
    return buf;
}

/// What both transformation classes offer, for one code path over either.
struct Estimate {
    // Shifts and sigma in metres, alfa in radians, pvv in square metres. scale is the difference
    // from 1, not the factor itself: 0.00001 means 10 ppm.
    double dx, dy, alfa, scale, sigma, pvv;
    // Residuals in metres, one per common point and in the same order.
    std::vector<double> vx, vy;
};

// The scale is an argument because the three-parameter caller passes a fixed 0. The values are
// filled in by position, so their order must follow the fields of Estimate; two swapped doubles
// would still compile. Missing residuals become empty vectors, which the size check in the command
// then refuses.
template <class T>
Estimate Read(const T& t, double scale) {
    return {t.get_DeltX(), t.get_DeltY(), t.get_Alfa(), scale, t.get_Sigma(), t.get_PVV(),
            t.get_VX().value_or(std::vector<double>{}), t.get_VY().value_or(std::vector<double>{})};
}

/// The transformation alone, without the interpolated residuals that the library's TransferCoord adds:
/// its formula, in its order of operations, x' = (sin α·y + cos α·x)·k + Δx, y' = (cos α·y − sin α·x)·k + Δy
/// with k = 1 + scale (k = 1 for three parameters, whose scale is 0).
NamedPoint Similarity(const Estimate& e, const NamedPoint& p) {
    // Example with scale 0, alfa = π/2 and zero shifts: the point (1, 2) goes to (2, -1). With
    // alfa = 0 and scale 0.00001, x = 1000 becomes 1000.01 before the shift.
    const double k = 1.0 + e.scale;
    return {p.name, (std::sin(e.alfa) * p.y + std::cos(e.alfa) * p.x) * k + e.dx,
            (std::cos(e.alfa) * p.y - std::sin(e.alfa) * p.x) * k + e.dy};
}

}  // namespace

// Declares the options and returns the subcommand with the function that runs it. Nothing is read
// or computed here; the option values are filled in when the command line is parsed.
Command AddTransformCommand(CLI::App& app, const Context&) {
    struct Args {
        std::string common;
        std::string points;
        bool three = false;
        bool noInterpolation = false;
        std::string json;
        Encoding encoding = Encoding::Auto;
    };
    // The options hold references to these fields and are parsed after this function has returned.
    // The lambda's copy of the pointer keeps them alive until the run.
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand("transform", "Plane transformation estimated from common points");
    sub->footer(
        "Estimates the transformation from the old to the new system: four parameters (similarity: two shifts, "
        "rotation, scale) or, with --three, three (rigid: two shifts, rotation). Prints the parameters, the "
        "residuals of the common points and the transformed points as POINT records (x y in metres, 4 decimals; "
        "the JSON result carries every digit). Each transformed point gets the residuals of the common points "
        "added, interpolated at its place (inverse-distance weighting with exponent 1.5; none within 1e-7 m of a "
        "common point), so that the common points keep their new coordinates and their neighbours follow them; "
        "the output says so, and --no-interpolation leaves the residuals out (the transformation alone).");
    sub->add_option("--common", args->common,
                    "Common-point file: records COMMON <name> <old x m> <old y m> <new x m> <new y m> "
                    "(x northing, y easting); at least 2 points")
        ->type_name("FILE")
        ->required();
    sub->add_flag("--three", args->three, "Three-parameter (rigid) transformation: no scale (default: four parameters)");
    sub->add_flag("--no-interpolation", args->noInterpolation,
                  "The transformation alone: the interpolated residuals of the common points are not added to the "
                  "transformed points (default: added)");
    sub->add_option("POINTS", args->points,
                    "Points to transform, in the old system: records POINT <name> <x m> <y m>; '-' reads standard input")
        ->required()
        ->type_name("");
    sub->add_option("--json", args->json, "Write the JSON result to PATH, or to standard output with '-'")
        ->type_name("PATH|-")
        ->check(OutputFile());
    // One encoding setting serves both input files.
    AddEncodingOption(*sub, args->encoding);

    return {sub, [args]() {
                // Both files are read and checked before anything is estimated, so a bad point
                // record ends the run before any result is written.
                const DataFile commonFile = DataFile::Read(args->common, args->encoding);
                const std::vector<CommonPoint> common = ReadCommon(commonFile);
                const DataFile pointFile = DataFile::Read(args->points, args->encoding);
                const std::vector<NamedPoint> points = ReadPoints(pointFile);

                // The two lists are matched by index: entry i of each is the same common point in
                // the old and in the new system.
                std::vector<Host::Ref<MPoint2D>> oldPts, newPts;
                for (const auto& c : common) {
                    oldPts.push_back(MakePoint(c.name, c.oldX, c.oldY));
                    newPts.push_back(MakePoint(c.name, c.newX, c.newY));
                }
                // Exactly one of the two is set. They are declared outside the branches because
                // the chosen object is needed again for TransferCoord below.
                std::unique_ptr<Quenor::MCoordThreeParamTransfer> three;
                std::unique_ptr<Quenor::MCoordFourParamTransfer> four;
                Estimate e{};
                if (args->three) {
                    three = std::make_unique<Quenor::MCoordThreeParamTransfer>(oldPts, newPts);
                    // Scale 0 makes k = 1 in Similarity, so that one formula serves both models.
                    e = Read(*three, 0.0);
                } else {
                    four = std::make_unique<Quenor::MCoordFourParamTransfer>(oldPts, newPts);
                    e = Read(*four, four->get_Scale());
                }
                bool finite = std::isfinite(e.dx) && std::isfinite(e.dy) && std::isfinite(e.alfa) &&
                              std::isfinite(e.scale) && std::isfinite(e.sigma) && std::isfinite(e.pvv);
                // The size test also guards the output below, which indexes vx and vy by common
                // point.
                if (e.vx.size() != common.size() || e.vy.size() != common.size() || !finite)
                    throw ComputeError("the transformation could not be estimated from the common points");

                std::vector<NamedPoint> moved;
                for (const auto& p : points) {
                    // Similarity applies the estimated parameters alone; TransferCoord of the
                    // library adds the interpolated residuals as well. The two agree only where
                    // those residuals are zero.
                    if (args->noInterpolation) {
                        moved.push_back(Similarity(e, p));
                    } else {
                        const auto in = MakePoint(p.name, p.x, p.y);
                        const auto out = three ? three->TransferCoord(in) : four->TransferCoord(in);
                        moved.push_back({p.name, out->get_X(), out->get_Y()});
                    }
                    // Tested for each point before any output, so a failure leaves neither a JSON
                    // file nor a partial list.
                    if (!std::isfinite(moved.back().x) || !std::isfinite(moved.back().y))
                        throw ComputeError("the transformation gave coordinates that are not finite for " + p.name);
                }

                Json j;
                j["program"] = "quenor";
                j["version"] = QUENOR_VERSION;
                j["job"] = "transform";
                j["model"] = args->three ? "three-parameter" : "four-parameter";
                j["common_file"] = commonFile.Label();
                j["points_file"] = pointFile.Label();
                j["status"] = "ok";
                j["interpolated_residuals"] = !args->noInterpolation;
                // The JSON keeps metres, radians and the plain scale, unrounded, while the text
                // below converts to mm and ppm. For three parameters the scale is null rather than
                // 0, to tell "not estimated" from "estimated as zero".
                j["parameters"] = Json{{"dx_m", e.dx},
                                       {"dy_m", e.dy},
                                       {"rotation_rad", e.alfa},
                                       {"scale", args->three ? Json(nullptr) : Json(e.scale)},
                                       {"sigma_m", e.sigma},
                                       {"pvv_m2", e.pvv}};
                Json jc = Json::array();
                for (std::size_t i = 0; i < common.size(); ++i)
                    jc.push_back(Json{{"name", common[i].name},
                                      {"old_x_m", common[i].oldX},
                                      {"old_y_m", common[i].oldY},
                                      {"new_x_m", common[i].newX},
                                      {"new_y_m", common[i].newY},
                                      {"vx_m", e.vx[i]},
                                      {"vy_m", e.vy[i]}});
                j["common"] = std::move(jc);
                Json jp = Json::array();
                // moved has one entry per point in the same order, since the loop above either
                // appends one or throws.
                for (std::size_t i = 0; i < points.size(); ++i)
                    jp.push_back(Json{{"name", points[i].name},
                                      {"x_m", points[i].x},
                                      {"y_m", points[i].y},
                                      {"new_x_m", moved[i].x},
                                      {"new_y_m", moved[i].y}});
                j["points"] = std::move(jp);

                // Three cases: without --json only the text is printed; with "-" the JSON takes
                // the place of the text, so that standard output stays parseable; with a path the
                // file is written and the text is printed too.
                const bool jsonToStdout = args->json == "-";
                if (!args->json.empty() && !jsonToStdout) {
                    OutputSet files;
                    // Both inputs are made known to the set before the output path is reserved.
                    files.Protect(args->common);
                    files.Protect(args->points);
                    files.Write(files.Reserve(args->json), DumpJson(j));
                    files.Commit();
                }
                if (jsonToStdout) {
                    WriteStdout(DumpJson(j));
                } else {  // the result itself, printed even with --quiet
                    std::string s;
                    // Everything but the transformed points goes on lines starting with '#', which
                    // sets it apart from the POINT records.
                    s += std::string("# ") + (args->three ? "three-parameter (rigid)" : "four-parameter (similarity)") +
                         " transformation from " + std::to_string(common.size()) + " common points\n";
                    s += "# dx " + Fixed(e.dx, 4) + " m, dy " + Fixed(e.dy, 4) + " m, rotation " + Fixed(e.alfa, 12) +
                         " rad (" + Dms(e.alfa) + ")";
                    if (!args->three) s += ", scale " + Fixed(e.scale * 1e6, 4) + " ppm";
                    // Metres to mm takes 1000, square metres to mm² takes 1e6: sigma 0.0042 prints
                    // as 4.20 mm, pvv 0.000035 as 35.000 mm2.
                    s += "\n# sigma " + Fixed(e.sigma * 1000.0, 2) + " mm, [vv] " + Fixed(e.pvv * 1e6, 3) + " mm2\n";
                    s += "# residuals of the common points (new minus transformed old), vx vy in mm:\n";
                    for (std::size_t i = 0; i < common.size(); ++i)
                        s += "#   " + common[i].name + " " + Fixed(e.vx[i] * 1000.0, 2) + " " +
                             Fixed(e.vy[i] * 1000.0, 2) + "\n";
                    s += args->noInterpolation
                             ? "# transformed points, x y in m (the transformation alone: no residuals added):\n"
                             : "# transformed points, x y in m, with the residuals of the common points interpolated "
                               "at each point (inverse distance, exponent 1.5) and added; --no-interpolation leaves "
                               "them out:\n";
                    // The same record form that ReadPoints takes, rounded to 0.1 mm.
                    for (const auto& p : moved) s += "POINT " + p.name + " " + Fixed(p.x, 4) + " " + Fixed(p.y, 4) + "\n";
                    // Reached only after Commit() has returned, so the line is not printed when
                    // writing the file throws.
                    if (!args->json.empty()) s += "# wrote " + args->json + "\n";
                    WriteStdout(s);
                }
                return static_cast<int>(kExitOk);
            }};
}

}  // namespace QuenorCli
