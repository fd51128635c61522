// quenor gauss and quenor webmap: streaming point conversions through the library's projection and
// web-map classes, standard input to standard output.
#include <CLI/CLI.hpp>

#include <cmath>
#include <map>
#include <memory>

#include "Options.h"
#include "Stream.h"
#include "facade/Quenor.h"

namespace QuenorCli {

namespace {

/// The quarter meridian of every ellipsoid the library knows is shorter than this (metres): a northing
/// beyond it lies past the pole.
constexpr double kMaxNorthing = 10002000.0;

void AddDecimalsOption(CLI::App& sub, int& decimals, const char* unit) {
    sub.add_option("--decimals", decimals,
                   std::string("Decimals of the written ") + unit +
                       ", 0 to 17 (default: the shortest form that reads back to the same double)")
        ->type_name("N")
        ->check(CLI::Range(0, 17).description(""));
}

const char* const kLatLng[2] = {"latitude", "longitude"};
const char* const kXY[2] = {"x (northing)", "y (easting)"};

const char* CheckLatLng(double lat, double lng) {
    if (std::fabs(lat) > 90.0) return "latitude beyond 90 degrees";
    if (std::fabs(lng) > 180.0) return "longitude beyond 180 degrees";
    return nullptr;
}

}  // namespace

Command AddGaussCommand(CLI::App& app, const Context& ctx) {
    struct Args {
        Quenor::MEllipsoidType ellipsoid = Quenor::MEllipsoidType::MCGCS2000;
        double cm = 0;
        bool inverse = false;
        int decimals = -1;
    };
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand("gauss", "Gauss-Krueger projection, standard input to standard output");
    sub->footer(
        "Each line of standard input holds 'latitude longitude' in decimal degrees (with --inverse 'x y' in "
        "metres); anything after the two numbers is copied. Writes 'x y' in metres, x northing from the equator, "
        "y easting from the central meridian, no zones, no false easting (with --inverse 'latitude longitude'). "
        "Blank lines and lines starting with '#' are copied. The first bad line ends the run with <stdin>:LINE "
        "and exit status 2, after the lines before it.");
    static const std::map<std::string, Quenor::MEllipsoidType> ellipsoids{
        {"cgcs2000", Quenor::MEllipsoidType::MCGCS2000},
        {"wgs84", Quenor::MEllipsoidType::MWGS84},
        {"beijing54", Quenor::MEllipsoidType::MBEIJIN54},
        {"xian80", Quenor::MEllipsoidType::MXIAN80}};
    sub->add_option("--ellipsoid", args->ellipsoid,
                    "Reference ellipsoid: cgcs2000 (default), wgs84, beijing54 (Krassovsky), xian80 (IAG 1975)")
        ->transform(CLI::CheckedTransformer(ellipsoids, CLI::ignore_case).description(""))
        ->type_name("NAME");
    sub->add_option("--cm", args->cm, "Central meridian, decimal degrees east (-180 to 360)")
        ->type_name("DEG")
        ->required()
        ->check(Finite())
        ->check(CLI::Range(-180.0, 360.0).description(""));
    sub->add_flag("--inverse", args->inverse, "Plane 'x y' (metres) to 'latitude longitude' (degrees)");
    AddDecimalsOption(*sub, args->decimals, "numbers");

    return {sub, [args, &ctx]() {
                Quenor::MGaussProjection projection(args->ellipsoid, args->cm);
                StreamFormat format{args->decimals};
                const double cm = args->cm;
                if (args->inverse) {
                    StreamPoints(ctx, format, kXY, [&](double x, double y, double& lat, double& lng) -> const char* {
                        if (std::fabs(x) > kMaxNorthing) return "x (northing) lies beyond the pole";
                        projection.XYToBL(x, y, lat, lng);
                        return nullptr;
                    });
                } else {
                    StreamPoints(ctx, format, kLatLng, [&](double lat, double lng, double& x, double& y) -> const char* {
                        if (std::fabs(lat) > 90.0) return "latitude beyond 90 degrees";
                        if (std::fabs(lng - cm) > 90.0) return "longitude more than 90 degrees from the central meridian";
                        projection.BLToXY(lat, lng, x, y);
                        return nullptr;
                    });
                }
                return static_cast<int>(kExitOk);
            }};
}

Command AddWebmapCommand(CLI::App& app, const Context& ctx) {
    struct Args {
        std::string direction;
        int decimals = -1;
    };
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand("webmap", "WGS84 / GCJ-02 / BD-09 conversion, standard input to standard output");
    sub->footer(
        "Each line of standard input holds 'latitude longitude' in decimal degrees; anything after the two numbers "
        "is copied. Writes the converted 'latitude longitude'. WGS84 is what satellite receivers give, GCJ-02 the "
        "offset system of web maps in China (applied inside the China rectangle only), BD-09 the further offset of "
        "Baidu maps. Blank lines and lines starting with '#' are copied. The first bad line ends the run with "
        "<stdin>:LINE and exit status 2, after the lines before it.");
    sub->add_option("DIRECTION", args->direction,
                    "wgs-gcj: WGS84 to GCJ-02; gcj-wgs: GCJ-02 to WGS84, one step (about 1e-5 degrees); "
                    "gcj-wgs-exact: GCJ-02 to WGS84 by bisection (1e-9 degrees); gcj-bd: GCJ-02 to BD-09; "
                    "bd-gcj: BD-09 to GCJ-02 (about 1e-6 degrees)")
        ->required()
        ->type_name("")
        ->check(CLI::IsMember({"wgs-gcj", "gcj-wgs", "gcj-wgs-exact", "gcj-bd", "bd-gcj"}).description(""));
    AddDecimalsOption(*sub, args->decimals, "degrees");

    return {sub, [args, &ctx]() {
                using Conversion = bool (Quenor::GeoCoordTransferConverter::*)(double, double, double&, double&);
                static const std::map<std::string, Conversion> conversions{
                    {"wgs-gcj", &Quenor::GeoCoordTransferConverter::WGSToGCJ},
                    {"gcj-wgs", &Quenor::GeoCoordTransferConverter::GCJToWGS},
                    {"gcj-wgs-exact", &Quenor::GeoCoordTransferConverter::GCJToWGSExact},
                    {"gcj-bd", &Quenor::GeoCoordTransferConverter::GCJToBaidu},
                    {"bd-gcj", &Quenor::GeoCoordTransferConverter::BaiduToGCJ}};
                const Conversion conversion = conversions.at(args->direction);
                Quenor::GeoCoordTransferConverter converter;
                StreamPoints(ctx, StreamFormat{args->decimals}, kLatLng,
                             [&](double lat, double lng, double& outLat, double& outLng) -> const char* {
                                 if (const char* why = CheckLatLng(lat, lng)) return why;
                                 (converter.*conversion)(lat, lng, outLat, outLng);
                                 return nullptr;
                             });
                return static_cast<int>(kExitOk);
            }};
}

}  // namespace QuenorCli
