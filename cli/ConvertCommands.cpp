// quenor gauss and quenor webmap: streaming point conversions through the library's projection and
// web-map classes, standard input to standard output.
#include <CLI/CLI.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <map>
#include <memory>

#include "Options.h"
#include "Stream.h"
#include "facade/Quenor.h"

namespace QuenorCli {

namespace {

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
        Quenor::MProjectionSeries series = Quenor::MProjectionSeries::MGaussSeries;
        double cm = std::numeric_limits<double>::quiet_NaN();  // none given
        int zoneWidth = 6;
        int zone = 0;
        bool autoZone = false;
        double falseEasting = 0;
        bool zonePrefix = false;
        bool inverse = false;
        bool skipInvalid = false;
        int decimals = -1;
        std::string file = "-";
    };
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand("gauss", "Gauss-Krueger projection, a file or standard input to standard output");
    sub->footer(
        "Each line holds 'latitude longitude' in decimal degrees (with --inverse 'x y' in metres); anything after "
        "the two numbers is copied. Writes 'x y' in metres, x northing from the equator, y easting from the "
        "central meridian plus the false easting (and the zone number times 1000000 with --zone-prefix); with "
        "--inverse 'latitude longitude'. Blank lines and lines starting with '#' are copied, a UTF-8 byte-order "
        "mark is skipped. Range: latitude within 90 degrees, longitude within 6 degrees of the central meridian "
        "with the Gauss series (its error reaches 1 cm there) or 35 degrees with Krueger's (the reach of its 5 nm "
        "accuracy); the inverse takes northings up to the pole and eastings up to those of that range. Each bad "
        "or refused line is reported as FILE:LINE ('-' for standard input) and left out, and the run ends with "
        "exit status 2; with --skip-invalid it is written as 'nan nan' and counted.");
    static const std::map<std::string, Quenor::MEllipsoidType> ellipsoids{
        {"cgcs2000", Quenor::MEllipsoidType::MCGCS2000},
        {"wgs84", Quenor::MEllipsoidType::MWGS84},
        {"beijing54", Quenor::MEllipsoidType::MBEIJIN54},
        {"xian80", Quenor::MEllipsoidType::MXIAN80}};
    static const std::map<std::string, Quenor::MProjectionSeries> series{
        {"gauss", Quenor::MProjectionSeries::MGaussSeries}, {"kruger", Quenor::MProjectionSeries::MKrugerSeries}};
    sub->add_option("FILE", args->file, "Input file ('-' or none: standard input)")->type_name("");
    sub->add_option("--ellipsoid", args->ellipsoid,
                    "Reference ellipsoid: cgcs2000 (default), wgs84, beijing54 (Krassovsky), xian80 (IAG 1975)")
        ->transform(CLI::CheckedTransformer(ellipsoids, CLI::ignore_case).description(""))
        ->type_name("NAME");
    sub->add_option("--series", args->series,
                    "gauss: the stated Gauss-Krueger series (default; 1 cm at 6 degrees); kruger: Krueger's series "
                    "to n^6 (nanometres within 35 degrees)")
        ->transform(CLI::CheckedTransformer(series, CLI::ignore_case).description(""))
        ->type_name("NAME");
    CLI::Option* cm = sub->add_option("--cm", args->cm, "Central meridian, decimal degrees east (-180 to 360)")
                          ->type_name("DEG")
                          ->check(Finite())
                          ->check(CLI::Range(-180.0, 360.0).description(""));
    CLI::Option* width = sub->add_option("--zone-width", args->zoneWidth, "Zone width in degrees: 3 or 6 (default 6)")
                             ->type_name("DEG")
                             ->check(CLI::IsMember({3, 6}).description(""));
    CLI::Option* zone = sub->add_option("--zone", args->zone,
                                        "Zone number (1 to 60 of 6 degrees, 1 to 120 of 3 degrees): its central meridian "
                                        "(6N-3 or 3N degrees east)")
                            ->type_name("N")
                            ->check(CLI::Range(1, 120).description(""));
    CLI::Option* autoZone = sub->add_flag("--auto-zone", args->autoZone,
                                          "The zone of each point: from its longitude, or with --inverse from the zone "
                                          "number before its easting (needs --zone-prefix)");
    sub->add_option("--false-easting", args->falseEasting, "Metres added to every easting (default 0; 500000 is usual)")
        ->type_name("M")
        ->check(Finite());
    CLI::Option* prefix = sub->add_flag("--zone-prefix", args->zonePrefix,
                                        "The zone number before the easting (easting + zone x 1000000 m)");
    sub->add_flag("--inverse", args->inverse, "Plane 'x y' (metres) to 'latitude longitude' (degrees)");
    sub->add_flag("--skip-invalid", args->skipInvalid, "Write 'nan nan' for a bad or refused line and count them");
    AddDecimalsOption(*sub, args->decimals, "numbers");
    cm->excludes(zone)->excludes(autoZone);
    zone->excludes(autoZone);
    (void)width;
    (void)prefix;

    return {sub, [args, &ctx]() {
                using Quenor::MTransverseMercator;
                if (!args->autoZone && args->zone == 0 && !std::isfinite(args->cm))
                    throw InputError("gauss: give --cm, --zone or --auto-zone");
                if (args->zonePrefix && args->zone == 0 && !args->autoZone)
                    throw InputError("gauss: --zone-prefix needs --zone or --auto-zone");
                if (args->zone > Quenor_Engine::GaussZones::ZoneCount(args->zoneWidth))
                    throw InputError("gauss: --zone " + std::to_string(args->zone) + " is not a zone of " +
                                     std::to_string(args->zoneWidth) + " degrees (1 to " +
                                     std::to_string(Quenor_Engine::GaussZones::ZoneCount(args->zoneWidth)) + ")");
                if (args->autoZone && args->inverse && !args->zonePrefix)
                    throw InputError("gauss: --auto-zone with --inverse needs --zone-prefix (the zone comes from the easting)");
                StreamSource source(args->file);
                // One projection a zone, made when a point first needs it.
                std::vector<std::unique_ptr<MTransverseMercator>> zones(121);
                std::unique_ptr<MTransverseMercator> fixed;
                if (args->autoZone) {
                } else if (args->zone > 0) {
                    fixed = std::make_unique<MTransverseMercator>(args->ellipsoid, args->zoneWidth, args->zone, args->series,
                                                                  args->falseEasting, args->zonePrefix);
                } else {
                    fixed = std::make_unique<MTransverseMercator>(args->ellipsoid, args->cm, args->series, args->falseEasting);
                }
                const auto zoneProjection = [&](int z) -> MTransverseMercator& {
                    if (!zones[z])
                        zones[z] = std::make_unique<MTransverseMercator>(args->ellipsoid, args->zoneWidth, z, args->series,
                                                                         args->falseEasting, args->zonePrefix);
                    return *zones[z];
                };
                const bool kruger = args->series == Quenor::MProjectionSeries::MKrugerSeries;
                const std::string seriesName = kruger ? "Krueger's series" : "the Gauss series";
                const std::string beyondLimit = std::string("longitude more than ") + (kruger ? "35" : "6") +
                                                " degrees from the central meridian (the range of " + seriesName + ")";
                const std::string outsideReach = std::string("y (easting) beyond the reach of the zone (") +
                                                 (kruger ? "35" : "6") + " degrees from the central meridian)";
                const std::string noZone = "y (easting) carries no zone number of the " + std::to_string(args->zoneWidth) +
                                           "-degree zones before it";
                const std::string otherZone = "y (easting) carries the number of another zone than " +
                                              std::to_string(args->zone);
                StreamFormat format{args->decimals, args->skipInvalid};
                if (args->inverse) {
                    StreamPoints(ctx, source, format, kXY, [&](double x, double y, double& lat, double& lng) -> const char* {
                        MTransverseMercator* p = fixed.get();
                        if (!p) {
                            const double z = std::floor(y / Quenor_Engine::GaussZones::PREFIX_UNIT);
                            if (!(z >= 1 && z <= Quenor_Engine::GaussZones::ZoneCount(args->zoneWidth))) return noZone.c_str();
                            p = &zoneProjection(static_cast<int>(z));
                        }
                        if (p->XYToBL(x, y, lat, lng)) return nullptr;
                        if (std::fabs(x) > p->get_NorthingLimit()) return "x (northing) lies beyond the pole";
                        if (p->get_ZonePrefix() && std::floor(y / Quenor_Engine::GaussZones::PREFIX_UNIT) != p->get_Zone())
                            return otherZone.c_str();
                        const double plain = y - p->get_FalseEasting() -
                                             (p->get_ZonePrefix() ? Quenor_Engine::GaussZones::PREFIX_UNIT * p->get_Zone() : 0.0);
                        if (std::fabs(plain) > p->get_EastingLimit()) return outsideReach.c_str();
                        return "the point lies outside the range of the projection (its longitude too far from the "
                               "central meridian, near the pole)";
                    });
                } else {
                    StreamPoints(ctx, source, format, kLatLng, [&](double lat, double lng, double& x, double& y) -> const char* {
                        if (std::fabs(lat) > 90.0) return "latitude beyond 90 degrees";
                        MTransverseMercator* p = fixed.get();
                        if (!p) p = &zoneProjection(MTransverseMercator::ZoneOf(args->zoneWidth, lng));
                        if (p->BLToXY(lat, lng, x, y)) return nullptr;
                        if (p->get_ZonePrefix()) {
                            MTransverseMercator bare(args->ellipsoid, p->get_CenterMeridian(), args->series);
                            double bx, by;
                            if (bare.BLToXY(lat, lng, bx, by))
                                return "the easting leaves the six digits after the zone number (the false easting is "
                                       "too small for the point's distance from the central meridian)";
                        }
                        return beyondLimit.c_str();
                    });
                }
                return static_cast<int>(kExitOk);
            }};
}

Command AddWebmapCommand(CLI::App& app, const Context& ctx) {
    struct Args {
        std::string direction;
        int decimals = -1;
        bool skipInvalid = false;
        std::string file = "-";
    };
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand("webmap", "WGS84 / GCJ-02 / BD-09 conversion, a file or standard input to standard output");
    sub->footer(
        "Each line holds 'latitude longitude' in decimal degrees; anything after the two numbers "
        "is copied. Writes the converted 'latitude longitude'. WGS84 is what satellite receivers give, GCJ-02 the "
        "offset system of web maps in China (applied inside the China rectangle only), BD-09 the further offset of "
        "Baidu maps. Blank lines and lines starting with '#' are copied, a UTF-8 byte-order mark is skipped. Each "
        "bad line is reported as FILE:LINE ('-' for standard input) and left out, and the run ends with exit status "
        "2; with --skip-invalid it is written as 'nan nan' and counted.");
    sub->add_option("DIRECTION", args->direction,
                    "wgs-gcj: WGS84 to GCJ-02; gcj-wgs: GCJ-02 to WGS84, one step (about 1e-5 degrees); "
                    "gcj-wgs-exact: GCJ-02 to WGS84 by bisection (1e-9 degrees); gcj-bd: GCJ-02 to BD-09; "
                    "bd-gcj: BD-09 to GCJ-02 (about 1e-6 degrees)")
        ->required()
        ->type_name("")
        ->check(CLI::IsMember({"wgs-gcj", "gcj-wgs", "gcj-wgs-exact", "gcj-bd", "bd-gcj"}).description(""));
    sub->add_option("FILE", args->file, "Input file ('-' or none: standard input)")->type_name("");
    sub->add_flag("--skip-invalid", args->skipInvalid, "Write 'nan nan' for a bad line and count them");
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
                StreamSource source(args->file);
                StreamPoints(ctx, source, StreamFormat{args->decimals, args->skipInvalid}, kLatLng,
                             [&](double lat, double lng, double& outLat, double& outLng) -> const char* {
                                 if (const char* why = CheckLatLng(lat, lng)) return why;
                                 (converter.*conversion)(lat, lng, outLat, outLng);
                                 return nullptr;
                             });
                return static_cast<int>(kExitOk);
            }};
}

}  // namespace QuenorCli
