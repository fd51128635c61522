// Records of a plane data file (fields separated by blanks, record names in any case):
//   APRIORI <direction error ″> <distance fixed error mm> <distance proportional error mm/km>   (once)
//   KNOWN   <name> <X m> <Y m>                       a fixed point (X northing, Y easting)
//   STATION <name>                                    the station whose observations follow; a station
//                                                     given again starts a new set (its own orientation)
//   DIR     <target> <reading ddd.mmss> [<error ″> [<sets>]]     (a target may be read twice in a set)
//   DIST    <target> <distance m> [<height difference m> [<fixed error mm> <proportional error mm/km>
//           [<sets> [<reciprocal 0|1>]]]]                       (a target may be measured twice in a set)
//   ANGLE   <at> <from> <to> <angle ddd.mmss> [<error ″>]   measured angle at <at>, clockwise from <from>
//   AZIMUTH <from> <to> <azimuth ddd.mmss> [<error ″>]      observed azimuth (grid bearing) of a line
//   APPROX  <name> <X m> <Y m>                       approximate coordinates, used as given (the other
//                                                     points are computed); not for a KNOWN point
//   TRUE    <name> <X m> <Y m> [<H m>]                reference coordinates, for checking only
//   DATUM   <name> [<name> ...]                       datum points: of a free network (at least two in all),
//                                                     or beside known points at one place
// A direction, angle or azimuth without its own error takes the APRIORI direction error, a distance
// without its own error parts the APRIORI ones; sets default to 1. ANGLE and AZIMUTH stand anywhere in
// the file (they belong to no station). The fixed plane report files have no place for
// angles and azimuths: they are in the JSON result (arrays "angles" and "azimuths") and counted there.
#include "PlaneJob.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "JobCommon.h"
#include "Json.h"
#include "Output.h"
#include "RelativePairs.h"
#include "GamaLocal.h"
#include "Plot.h"

namespace QuenorCli {

namespace fs = std::filesystem;
using namespace Quenor_Adjust;

namespace {

using namespace JobCommon;

std::string Line(int line) { return std::to_string(line); }

/// A direction reading in packed ddd.mmss: digits, a point, two digits of minutes (below 60), then the
/// seconds (below 60) with their decimals; 0 ≤ reading < 360°. Empty when it is one, else the fault.
std::string CheckReading(const std::string& token, double value) {
    // CheckReading works on the text, not on the parsed number, because a double cannot tell 12.5
    // from 12.50 and rounding could carry 59 seconds over to 60. The caller passes the number
    // parsed from the same token; it serves the 360° test alone.
    std::string_view t = token;
    // One leading plus is dropped before the digit test. A minus is left in place, so it fails
    // that test, and that is how a negative reading is refused; an exponent such as 1e2 fails in
    // the same way.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    const auto dot = t.find('.');
    const std::string_view deg = t.substr(0, dot);
    // Without a point the fraction is empty and counts as 0 minutes 0 seconds, so "12" and "12."
    // both read as 12° 00' 00".
    const std::string_view frac = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
    const auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // all_of holds for an empty range, so digits accepts an empty fraction. The degrees need the
    // separate empty test, or ".30" would pass as a reading.
    if (deg.empty() || !digits(deg) || !digits(frac))
        return "reading " + Quote(token) + " is not a direction in ddd.mmss (degrees, a point, minutes, seconds)";
    std::string f(frac);
    // Zeros are padded on the right, since missing digits are trailing ones: "12.5" becomes 5000,
    // that is 50 minutes, not 5. "12.345" gives 34 minutes 50 seconds. The padding also ensures
    // that f[0] to f[3] exist. Digits after the fourth are decimals of the seconds and stay
    // unchecked: "12.123456" is 12' 34.56".
    f.resize(std::max<std::size_t>(f.size(), 4), '0');
    const int minutes = (f[0] - '0') * 10 + (f[1] - '0');
    const int seconds = (f[2] - '0') * 10 + (f[3] - '0');
    // The limits are tested on the digit pairs: 10.6000 is refused for its 60 minutes, although as
    // a plain decimal it looks ordinary, and 10.5960 for its 60 seconds.
    if (minutes >= 60) return "reading " + Quote(token) + ": minutes " + std::to_string(minutes) + " are 60 or more";
    if (seconds >= 60) return "reading " + Quote(token) + ": seconds " + std::to_string(seconds) + " are 60 or more";
    if (value >= 360.0) return "reading " + Quote(token) + " is 360° or more";
    return {};
}

/// Number of distinct places (1 µm apart) of the known points: one place fixes the translation only.
std::size_t KnownPlaces(const std::vector<PlaneNetwork::Known>& known) {
    // Each point is compared with the points before it and counted only when none of them lies
    // within 1e-6 m. Two names on the same coordinates therefore count once, and an empty list
    // gives 0. Callers test for exactly 1, which is the case where datum points may stand beside
    // known points.
    std::size_t places = 0;
    for (std::size_t i = 0; i < known.size(); ++i) {
        bool seen = false;
        for (std::size_t k = 0; k < i && !seen; ++k)
            seen = std::hypot(known[i].x - known[k].x, known[i].y - known[k].y) <= 1e-6;
        if (!seen) ++places;
    }
    return places;
}

/// Points joined by observations, as parts of the network.
int SetsField(const DataFile& file, const Record& r, std::size_t i) {
    const long long sets = file.Integer(r, i, "number of sets");
    // The range is tested on the long long before the cast, because a value above INT_MAX would
    // not survive the narrowing to int. Zero sets are refused along with negative numbers.
    if (sets < 1 || sets > INT_MAX) file.Fail(r, "number of sets " + r.fields[i] + " must be a positive whole number");
    return static_cast<int>(sets);
}

/// The network as the library's input bundle (new objects: each adjuster borrows a bundle of its own).
Host::Ref<MAdjInitDataInfo> MakeBundle(const PlaneNetwork& net) {
    // Values are copied over as they stand in the network: readings stay packed ddd.mmss and
    // distances stay in metres. Stations and their observations keep the order of the network.
    // WithoutRejected depends on that order, because it finds a rejected observation by its
    // running number in the bundle.
    auto bundle = std::make_shared<MAdjInitDataInfo>();
    bundle->set_MSError(net.msError);
    bundle->set_FixedError(net.fixedError);
    bundle->set_ScaledError(net.scaledError);
    std::vector<Host::Ref<MPoint2D>> known;
    for (const auto& k : net.known) {
        auto p = std::make_shared<MPoint2D>();
        p->set_PointName(ToHost(k.name));
        p->set_X(k.x);
        p->set_Y(k.y);
        known.push_back(std::move(p));
    }
    std::vector<Host::Ref<MSurveyStationDataInfo>> stations;
    for (const auto& st : net.stations) {
        const Host::String name = ToHost(st.name);
        std::vector<Host::Ref<MSurveyDirectData>> dirs;
        for (const auto& d : st.dirs) {
            auto o = std::make_shared<MSurveyDirectData>();
            // The station name goes onto each observation as well as onto the station object built
            // further down, so a single observation can be traced to its station without the list
            // it came from.
            o->set_StationName(name);
            o->set_TargetName(ToHost(d.target));
            o->set_DirValue(d.reading);
            o->set_MSErr(d.msErr);
            o->set_PcsNum(d.sets);
            dirs.push_back(std::move(o));
        }
        std::vector<Host::Ref<MSurveySideData>> dists;
        for (const auto& d : st.dists) {
            auto o = std::make_shared<MSurveySideData>();
            o->set_StationName(name);
            o->set_TargetName(ToHost(d.target));
            o->set_SideValue(d.distance);
            o->set_DeltaHVal(d.deltaH);
            o->set_FixedErr(d.fixedErr);
            o->set_ScaledErr(d.scaledErr);
            o->set_PcsNum(d.sets);
            o->set_IsReciprocalSid(d.reciprocal);
            dists.push_back(std::move(o));
        }
        auto s = std::make_shared<MSurveyStationDataInfo>();
        s->set_StationName(name);
        s->set_DirValues(dirs);
        s->set_SideValus(dists);
        stations.push_back(std::move(s));
    }
    // Angles and azimuths form two lists of the bundle itself, outside the stations. When the
    // network has none, the bundle still receives empty lists.
    std::vector<Host::Ref<MSurveyAngleData>> angles;
    for (const auto& a : net.angles) {
        auto o = std::make_shared<MSurveyAngleData>();
        o->set_StationName(ToHost(a.at));
        o->set_BackName(ToHost(a.from));
        o->set_ForeName(ToHost(a.to));
        o->set_AngleValue(a.value);
        o->set_MSErr(a.msErr);
        angles.push_back(std::move(o));
    }
    std::vector<Host::Ref<MSurveyAzimuthData>> azimuths;
    for (const auto& z : net.azimuths) {
        auto o = std::make_shared<MSurveyAzimuthData>();
        o->set_StationName(ToHost(z.from));
        o->set_TargetName(ToHost(z.to));
        o->set_AzimuthValue(z.value);
        o->set_MSErr(z.msErr);
        azimuths.push_back(std::move(o));
    }
    bundle->set_KnownPoints(known);
    bundle->set_ObserverValues(stations);
    bundle->set_AngleValues(angles);
    bundle->set_AzimuthValues(azimuths);
    return bundle;
}

/// Known points at one place: the approximate coordinates computed from them lie in a frame of their own.
/// They are moved rigidly so that the first known point sits on its coordinates, turned about it so that
/// the datum points with coordinates of their own (the peer's constrained points) fit those best; the
/// minimum-norm condition over the datum points then keeps the network there.
void FitToKnownPlace(const PlaneNetwork& net, const PlaneSettings& s, const Host::Array<Host::Ref<MPoint2D>>& approx) {
    // Nothing is moved unless the datum is the constrained one, a known point exists and
    // approximate coordinates were computed. In the other cases the coordinates already lie in the
    // frame they are to be adjusted in, or there is nothing to move.
    if (!s.ConstrainedDatum() || net.known.empty() || !approx) return;
    std::map<std::string, Host::Ref<MPoint2D>> byName;
    // The map shares the point objects with approx, so setting a coordinate through it changes the
    // array the adjuster will receive. emplace keeps the first point of a name.
    for (const auto& p : *approx) byName.emplace(FromHost(p->get_PointName()), p);
    const auto k = byName.find(net.known.front().name);
    if (k == byName.end()) return;
    const double ax = k->second->get_X(), ay = k->second->get_Y(), gx = net.known.front().x, gy = net.known.front().y;
    // dot and cross sum, over the datum points with given coordinates, the products of the vector
    // from the anchor in the computed frame (u, v) and in the given frame (x, y). Their atan2 is
    // the least-squares rotation between the two. With one point at u=1, v=0 that should lie at
    // x=0, y=1, dot is 0 and cross is 1, which gives a turn of 90°.
    double dot = 0, cross = 0;
    for (const auto& given : net.approx) {
        // An APPROX point that is not a datum point has no say in the turn, even though its
        // coordinates are given.
        if (std::find(s.datum.begin(), s.datum.end(), given.name) == s.datum.end()) continue;
        const auto p = byName.find(given.name);
        if (p == byName.end()) continue;
        const double u = p->second->get_X() - ax, v = p->second->get_Y() - ay, x = given.x - gx, y = given.y - gy;
        dot += u * x + v * y;
        cross += u * y - v * x;
    }
    // When no datum point contributes, both sums stay 0 and the network is shifted without being
    // turned.
    const double t = dot == 0 && cross == 0 ? 0.0 : std::atan2(cross, dot);
    const double c = std::cos(t), sn = std::sin(t);
    // Shift and turn apply to all points together, and no scale is applied, so the distances
    // inside the network stay as computed. Continuing the 90° example, c is 0 and sn is 1, so the
    // point at u=1, v=0 lands at gx, gy+1, its given place.
    for (const auto& p : *approx) {
        const double u = p->get_X() - ax, v = p->get_Y() - ay;
        p->set_X(gx + c * u - sn * v);
        p->set_Y(gy + sn * u + c * v);
    }
    // The known points themselves sit exactly on their coordinates.
    for (const auto& kn : net.known)
        if (const auto it = byName.find(kn.name); it != byName.end()) {
            it->second->set_X(kn.x);
            it->second->set_Y(kn.y);
        }
}

// Chooses the adjuster class from the settings. Names of datum points are taken from
// settings.datum alone, not from net.datum, so ResolveDatum has to have run before. The
// coordinates in approx may be changed here, and the returned adjuster shares those same point
// objects.
std::unique_ptr<detail::PlaneAdjusterFacade> MakeAdjuster(const PlaneSettings& s, const Host::Ref<MAdjInitDataInfo>& b,
                                                          const Host::Array<Host::Ref<MPoint2D>>& approx,
                                                          const PlaneNetwork& net) {
    // The fit has to come before the construction below, because the adjuster starts from these
    // coordinates. For adjustments without a constrained datum the call returns at once.
    FitToKnownPlace(net, s, approx);
    const Host::Array<Host::String> names = [&] {
        std::vector<Host::String> v;
        for (const auto& n : s.datum) v.push_back(ToHost(n));
        return v;
    }();
    // The two datum cases are tested before the switch on settings.adjuster. The classes made in
    // the switch take no names, so a chosen datum that fell through to it would be silently
    // dropped.
    if (s.ConstrainedDatum())
        return std::make_unique<MConstrainedPlaneAdjust>(b, approx, names, s.sideModel, s.unitWeight, s.maxIter);
    if (s.QuasiStable()) {
        if (s.Helmert())
            return std::make_unique<MHelmertQuasiStablePlaneAdjust>(b, approx, names, s.sideModel, s.unitWeight,
                                                                    s.maxIter, s.rigorous);
        return std::make_unique<MQuasiStablePlaneAdjust>(b, approx, names, s.sideModel, s.unitWeight, s.maxIter);
    }
    switch (s.adjuster) {
    case PlaneAdjuster::Free:
        return std::make_unique<MFreeNetPlaneAdjust>(b, approx, s.sideModel, s.unitWeight, s.maxIter);
    case PlaneAdjuster::Helmert:
        return std::make_unique<MHelmertPlaneVarianceEstimation>(b, approx, s.sideModel, s.unitWeight, s.maxIter,
                                                                 s.rigorous);
    case PlaneAdjuster::HelmertFree:
        return std::make_unique<MHelmertFreeNetPlaneAdjust>(b, approx, s.sideModel, s.unitWeight, s.maxIter, s.rigorous);
    case PlaneAdjuster::Param: break;
    }
    return std::make_unique<MParamPlaneAdjust>(b, approx, s.sideModel, s.unitWeight, s.maxIter);
}

// Tests the settings in the same order as MakeAdjuster, so that the title shown in the progress
// line, the plot and the summary names the class that really ran. A new case in one function needs
// its counterpart in the other.
const char* AdjusterTitle(const PlaneSettings& s) {
    if (s.ConstrainedDatum()) return "parametric, known points fixed, the rest of the datum on chosen points";
    if (s.QuasiStable())
        return s.Helmert() ? "Helmert variance components, free network on chosen datum points"
                           : "free network on chosen datum points";
    switch (s.adjuster) {
    case PlaneAdjuster::Free: return "free network";
    case PlaneAdjuster::Helmert: return "Helmert variance components, known points fixed";
    case PlaneAdjuster::HelmertFree: return "Helmert variance components, free network";
    case PlaneAdjuster::Param: break;
    }
    return "parametric, known points fixed";
}

/// A double for JSON: null when not finite.
Json Value(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// Used for both the observed lines and the neighbouring pairs, so the two JSON arrays have the
// same fields. The double values pass through Value because the finite check in RunPlaneJob does
// not cover relative accuracies; an undefined one becomes null and does not fail the job.
Json RelativeJson(const std::vector<Host::Ref<MRelativeAccuracy>>& list) {
    Json a = Json::array();
    for (const auto& r : list)
        a.push_back(Json{{"from", FromHost(r->get_SP())},
                         {"to", FromHost(r->get_EP())},
                         {"azimuth_dms", Value(r->get_A())},
                         {"ma_arcsec", Value(r->get_MA())},
                         {"distance_m", Value(r->get_S())},
                         {"ms_mm", Value(r->get_MS())},
                         {"s_div_ms", r->get_SDivMS()},
                         {"m_mm", Value(r->get_M())},
                         {"major_mm", Value(r->get_E())},
                         {"minor_mm", Value(r->get_F())},
                         {"major_azimuth_dms", Value(r->get_T())}});
    return a;
}

// Tolerance slots, in the order of PlaneLimits::value.
enum Slot { kFreeDis, kFreeDir, kKnDis, kKnDir, kUnKnDis, kUnKnDir, kPoint, kRelative };

// One record name of a limits file with the slots it fills. More than one slot marks a general
// record, which ReadPlaneLimits applies before the records of a single slot.
struct LimitRecord {
    const char* name;
    std::vector<Slot> slots;
    const char* unit;
};

const std::vector<LimitRecord>& LimitRecords() {
    // Built once and kept for the life of the program. ReadPlaneLimits stores pointers to the
    // elements, which stay valid because the vector is const.
    static const std::vector<LimitRecord> records{
        {"DIRECTION", {kFreeDir, kKnDir, kUnKnDir}, "arc seconds"},
        {"DISTANCE", {kFreeDis, kKnDis, kUnKnDis}, "mm"},
        {"FREE_DIRECTION", {kFreeDir}, "arc seconds"},
        {"FREE_DISTANCE", {kFreeDis}, "mm"},
        {"KNOWN_DIRECTION", {kKnDir}, "arc seconds"},
        {"KNOWN_DISTANCE", {kKnDis}, "mm"},
        {"NEW_DIRECTION", {kUnKnDir}, "arc seconds"},
        {"NEW_DISTANCE", {kUnKnDis}, "mm"},
        {"POINT", {kPoint}, "mm"},
        {"RELATIVE", {kRelative}, "mm"},
    };
    return records;
}

const char* SlotRecord(int slot) {
    // The order must follow the enum Slot, since the slot number is used as the index without a
    // check. Adding a slot means extending this list, LimitRecords and the key list of the JSON
    // limits together.
    static const char* names[] = {"FREE_DISTANCE", "FREE_DIRECTION", "KNOWN_DISTANCE", "KNOWN_DIRECTION",
                                  "NEW_DISTANCE",  "NEW_DIRECTION",  "POINT",          "RELATIVE"};
    return names[slot];
}

}  // namespace

int PlaneSettings::AdjustType() const {
    // A chosen datum is tested first, because the adjuster value alone cannot tell a free network
    // on all points from one on chosen points. A Helmert estimation on datum points gives 5,
    // without the estimation it is 4. The number goes into the JSON result and into the result
    // object of the report files.
    if (QuasiStable()) return Helmert() ? 5 : 4;
    switch (adjuster) {
    case PlaneAdjuster::Helmert: return 1;
    case PlaneAdjuster::Free: return 2;
    case PlaneAdjuster::HelmertFree: return 3;
    case PlaneAdjuster::Param: break;
    }
    return 0;
}

const char* PlaneSettings::Name() const {
    // Gives the name as the --adjuster option spells it. After ResolveDatum has switched a network
    // with datum points to a free one, it returns the name of the new adjuster, not that of the
    // one first set.
    switch (adjuster) {
    case PlaneAdjuster::Free: return "free";
    case PlaneAdjuster::Helmert: return "helmert";
    case PlaneAdjuster::HelmertFree: return "helmert-free";
    case PlaneAdjuster::Param: break;
    }
    return "param";
}

// Reads in two passes. The loop checks each record by itself and collects it; what depends on
// several records, such as default errors, unobserved points, datum and connection, is settled
// after the loop, because records may stand in almost any order. Only DIR and DIST depend on
// position, as they belong to the last STATION. The code after each Fail call relies on Fail not
// returning.
PlaneNetwork ReadPlaneNetwork(const DataFile& file, const PlaneSettings& settings) {
    PlaneNetwork net;
    net.label = file.Label();
    net.encoding = file.EncodingName();
    const Record* apriori = nullptr;
    std::map<std::string, int> knownLines, trueLines, datumLines, approxLines;
    std::vector<const Record*> trueRecords;
    // Observations whose error comes from APRIORI, filled in at the end (APRIORI may come later).
    std::vector<std::pair<std::size_t, std::size_t>> dirDefault, distDefault;
    std::vector<std::size_t> angleDefault, azimuthDefault;
    Parts parts;

    // The reference points into net.stations and holds until the next STATION record is appended,
    // so it must not be kept beyond the current record.
    const auto station = [&](const Record& r) -> PlaneNetwork::Station& {
        if (net.stations.empty()) file.Fail(r, r.Kind() + " before the first STATION record");
        return net.stations.back();
    };
    const auto coordinate = [&](const Record& r, std::size_t i, const char* what) {
        const double v = file.Number(r, i, what);
        if (std::fabs(v) > kMaxCoordinate) file.Fail(r, std::string(what) + " " + r.fields[i] + " m is beyond 1e8 m");
        return v;
    };
    // Names are compared exactly, unlike record names, which are put into upper case first: "p1"
    // and "P1" are two different points.
    const auto target = [&](const Record& r, const PlaneNetwork::Station& st) -> const std::string& {
        const std::string& t = file.Name(r, 1, "target");
        if (t == st.name) file.Fail(r, "station " + Quote(st.name) + " sights itself");
        return t;
    };

    for (const Record& r : file.Records()) {
        const std::string kind = Upper(r.Kind());
        if (kind == "APRIORI") {
            file.Expect(r, 3, "APRIORI <direction error arc seconds> <distance fixed error mm> <distance proportional error mm/km>");
            // The pointer doubles as the flag that APRIORI was seen and as the source of the line
            // number for the message about a second one.
            if (apriori) file.Fail(r, "APRIORI is given twice (first on line " + Line(apriori->line) + ")");
            apriori = &r;
            net.msError = file.Number(r, 1, "direction error");
            net.fixedError = file.Number(r, 2, "distance fixed error");
            net.scaledError = file.Number(r, 3, "distance proportional error");
            // Written as a negated comparison so that a value which is not a number would be
            // refused too. Zero is refused because the weight divides by the error.
            if (!(net.msError > 0)) file.Fail(r, "direction error " + r.fields[1] + " must be positive (arc seconds)");
            // Both distance parts may be 0 here. That becomes an error after the loop, and only
            // when some distance really takes its error from APRIORI; a file whose distances all
            // carry their own errors is accepted.
            if (net.fixedError < 0 || net.scaledError < 0) file.Fail(r, "distance error parts must not be negative");
        } else if (kind == "KNOWN") {
            file.Expect(r, 3, "KNOWN <name> <X m> <Y m>");
            const std::string& name = file.Name(r, 1, "known point");
            const double x = coordinate(r, 2, "X"), y = coordinate(r, 3, "Y");
            if (const auto it = knownLines.find(name); it != knownLines.end())
                file.Fail(r, "known point " + Quote(name) + " is given twice (first on line " + Line(it->second) + ")");
            knownLines.emplace(name, r.line);
            net.known.push_back({name, x, y, r.line});
        } else if (kind == "APPROX") {
            file.Expect(r, 3, "APPROX <name> <X m> <Y m>");
            const std::string& name = file.Name(r, 1, "point");
            const double x = coordinate(r, 2, "X"), y = coordinate(r, 3, "Y");
            if (const auto it = approxLines.find(name); it != approxLines.end())
                file.Fail(r, "APPROX " + Quote(name) + " is given twice (first on line " + Line(it->second) + ")");
            approxLines.emplace(name, r.line);
            net.approx.push_back({name, x, y, r.line});
        } else if (kind == "TRUE") {
            if (r.fields.size() != 4 && r.fields.size() != 5)
                file.Fail(r, "TRUE needs 3 or 4 fields: TRUE <name> <X m> <Y m> [<H m>]");
            const std::string& name = file.Name(r, 1, "point");
            // The coordinates are read for their checks alone and the values are dropped. What is
            // kept is the record itself, so that after the loop the point can be tested for being
            // observed.
            coordinate(r, 2, "X");
            coordinate(r, 3, "Y");
            if (r.fields.size() == 5) file.Number(r, 4, "H");
            if (const auto it = trueLines.find(name); it != trueLines.end())
                file.Fail(r, "TRUE " + Quote(name) + " is given twice (first on line " + Line(it->second) + ")");
            trueLines.emplace(name, r.line);
            trueRecords.push_back(&r);
        } else if (kind == "STATION") {
            file.Expect(r, 1, "STATION <name>");
            const std::string& name = file.Name(r, 1, "station");
            // A station without observations is noticed when the next STATION arrives; the last
            // one of the file is tested after the loop. The record built for Fail carries the line
            // of the empty station, so the message points there and not at the current line.
            if (!net.stations.empty() && net.stations.back().dirs.empty() && net.stations.back().dists.empty())
                file.Fail(Record{net.stations.back().line, {"STATION"}},
                          "station " + Quote(net.stations.back().name) + " has no DIR or DIST record");
            // A station given again starts a new set of directions, with an orientation of its own.
            net.stations.push_back({name, r.line, {}, {}});
        } else if (kind == "DIR") {
            auto& st = station(r);
            // fields[0] is the record name, so the limits are one above the number of values: 3
            // fields are target and reading, 5 add the error and the number of sets.
            if (r.fields.size() < 3 || r.fields.size() > 5)
                file.Fail(r, std::string(r.fields.size() < 3 ? "DIR needs 2 to 4 fields" : "too many fields for DIR") +
                                 ": DIR <target> <reading ddd.mmss> [<error arc seconds> [<sets>]]");
            PlaneNetwork::Dir d;
            d.target = target(r, st);
            d.reading = file.Number(r, 2, "reading");
            if (const std::string fault = CheckReading(r.fields[2], d.reading); !fault.empty()) file.Fail(r, fault);
            d.line = r.line;
            if (r.fields.size() >= 4) {
                d.msErr = file.Number(r, 3, "direction error");
                if (!(d.msErr > 0)) file.Fail(r, "direction error " + r.fields[3] + " must be positive (arc seconds)");
            } else {
                // Taken before d is appended, so the present size of st.dirs is the index d is
                // about to get. With two directions already in the first station, the pair is (0,
                // 2).
                dirDefault.emplace_back(net.stations.size() - 1, st.dirs.size());
            }
            if (r.fields.size() == 5) d.sets = SetsField(file, r, 4);
            // (A target read twice in one set is two observations of the set.)
            parts.Join(parts.Add(st.name), parts.Add(d.target));
            st.dirs.push_back(std::move(d));
            ++net.directions;
        } else if (kind == "DIST") {
            auto& st = station(r);
            static const char* usage =
                "DIST <target> <distance m> [<height difference m> [<fixed error mm> <proportional error mm/km> [<sets> "
                "[<reciprocal 0|1>]]]]";
            const std::size_t n = r.fields.size() - 1;
            // n counts the values without the record name. Four values would be target, distance,
            // height difference and a fixed error without its proportional partner, so 4 is
            // refused while 3 and 5 are allowed. Since the fields are positional, a number of sets
            // can only be given together with both error parts.
            if (n < 2 || n == 4 || n > 7)
                file.Fail(r, std::string(n < 2 ? "DIST needs the target and the distance" : n > 7 ? "too many fields for DIST"
                                                                                                : "DIST gives both error parts or none") +
                                 ": " + usage);
            PlaneNetwork::Dist d;
            d.target = target(r, st);
            d.distance = file.Number(r, 2, "distance");
            if (!(d.distance > 0)) file.Fail(r, "distance " + r.fields[2] + " m must be positive");
            if (d.distance > kMaxDistance) file.Fail(r, "distance " + r.fields[2] + " m is beyond 100000 m");
            d.line = r.line;
            if (n >= 3) {
                d.deltaH = file.Number(r, 3, "height difference");
                if (std::fabs(d.deltaH) > kMaxDeltaH) file.Fail(r, "height difference " + r.fields[3] + " m is beyond 100000 m");
            }
            if (n >= 5) {
                d.fixedErr = file.Number(r, 4, "fixed error");
                d.scaledErr = file.Number(r, 5, "proportional error");
                if (d.fixedErr < 0 || d.scaledErr < 0) file.Fail(r, "distance error parts must not be negative");
                // One part may be 0, for instance 2 mm fixed and nothing proportional. With both
                // at 0 the standard error is 0 whatever the distance is, and its weight would be
                // infinite.
                if (d.fixedErr == 0 && d.scaledErr == 0)
                    file.Fail(r, "distance error parts are both 0: the distance would have no finite weight");
            } else {
                // As with directions, the index is noted before the append. Three or fewer values
                // leave the error to APRIORI; a height difference alone does not change that.
                distDefault.emplace_back(net.stations.size() - 1, st.dists.size());
            }
            if (n >= 6) d.sets = SetsField(file, r, 6);
            if (n == 7) {
                // Read as an integer and compared with 0 and 1, so that another number is reported
                // and not quietly taken as true.
                const long long rec = file.Integer(r, 7, "reciprocal flag");
                if (rec != 0 && rec != 1) file.Fail(r, "reciprocal flag " + r.fields[7] + " must be 0 or 1");
                d.reciprocal = rec == 1;
            }
            // (A distance measured twice in one set is two observations, as a direction read twice.)
            parts.Join(parts.Add(st.name), parts.Add(d.target));
            st.dists.push_back(std::move(d));
            ++net.distances;
        } else if (kind == "ANGLE") {
            if (r.fields.size() < 5 || r.fields.size() > 6)
                file.Fail(r, std::string(r.fields.size() < 5 ? "ANGLE needs 4 or 5 fields" : "too many fields for ANGLE") +
                                 ": ANGLE <at> <from> <to> <angle ddd.mmss> [<error arc seconds>]");
            PlaneNetwork::Angle a;
            a.at = file.Name(r, 1, "vertex");
            a.from = file.Name(r, 2, "backsight");
            a.to = file.Name(r, 3, "foresight");
            // Both legs need a length for the angle to have a direction at all, and two equal legs
            // would make an angle that holds no information.
            if (a.from == a.at || a.to == a.at)
                file.Fail(r, "angle at " + Quote(a.at) + ": a leg ends at its own vertex");
            if (a.from == a.to) file.Fail(r, "angle at " + Quote(a.at) + ": backsight and foresight are both " + Quote(a.from));
            a.value = file.Number(r, 4, "angle");
            if (const std::string fault = CheckReading(r.fields[4], a.value); !fault.empty()) file.Fail(r, fault);
            a.line = r.line;
            if (r.fields.size() == 6) {
                a.msErr = file.Number(r, 5, "angle error");
                if (!(a.msErr > 0)) file.Fail(r, "angle error " + r.fields[5] + " must be positive (arc seconds)");
            } else {
                // The angle's index in net.angles, noted before it is appended. Unlike directions
                // and distances, one number is enough, because angles belong to no station.
                angleDefault.push_back(net.angles.size());
            }
            net.angles.push_back(std::move(a));
        } else if (kind == "AZIMUTH") {
            if (r.fields.size() < 4 || r.fields.size() > 5)
                file.Fail(r, std::string(r.fields.size() < 4 ? "AZIMUTH needs 3 or 4 fields" : "too many fields for AZIMUTH") +
                                 ": AZIMUTH <from> <to> <azimuth ddd.mmss> [<error arc seconds>]");
            PlaneNetwork::Azimuth z;
            z.from = file.Name(r, 1, "point");
            z.to = file.Name(r, 2, "point");
            if (z.from == z.to) file.Fail(r, "azimuth from " + Quote(z.from) + " to itself");
            z.value = file.Number(r, 3, "azimuth");
            if (const std::string fault = CheckReading(r.fields[3], z.value); !fault.empty()) file.Fail(r, fault);
            z.line = r.line;
            if (r.fields.size() == 5) {
                z.msErr = file.Number(r, 4, "azimuth error");
                if (!(z.msErr > 0)) file.Fail(r, "azimuth error " + r.fields[4] + " must be positive (arc seconds)");
            } else {
                azimuthDefault.push_back(net.azimuths.size());
            }
            net.azimuths.push_back(std::move(z));
        } else if (kind == "DATUM") {
            if (r.fields.size() < 2) file.Fail(r, "DATUM needs at least one point name: DATUM <name> [<name> ...]");
            // One record may name several points and there may be several DATUM records;
            // duplicates are looked for across all of them. net.datum keeps the order of the file,
            // while datumLines is sorted by name and serves for line numbers.
            for (std::size_t i = 1; i < r.fields.size(); ++i) {
                const std::string& name = file.Name(r, i, "datum point");
                if (const auto it = datumLines.find(name); it != datumLines.end())
                    file.Fail(r, "datum point " + Quote(name) + " is given twice (first on line " + Line(it->second) + ")");
                datumLines.emplace(name, r.line);
                net.datum.push_back(name);
            }
        } else {
            file.Fail(r, "unknown record " + Quote(r.Kind()) +
                             " (a plane file has APRIORI, KNOWN, STATION, DIR, DIST, ANGLE, AZIMUTH, APPROX, DATUM and TRUE records)");
        }
    }

    // Must come before the next test, which takes the last station from the list. A file with
    // nothing but angles and azimuths is refused here as well.
    if (net.stations.empty()) file.Fail("no STATION record: there is nothing to adjust");
    if (net.stations.back().dirs.empty() && net.stations.back().dists.empty())
        file.Fail(Record{net.stations.back().line, {"STATION"}},
                  "station " + Quote(net.stations.back().name) + " has no DIR or DIST record");
    if (!apriori) file.Fail("no APRIORI record: the a-priori direction and distance errors are needed for the weights");
    // From here on each observation carries an error of its own, so the later steps need not know
    // whether it was given or taken from APRIORI.
    for (const auto& [s, i] : dirDefault) net.stations[s].dirs[i].msErr = net.msError;
    for (const std::size_t i : angleDefault) net.angles[i].msErr = net.msError;
    for (const std::size_t i : azimuthDefault) net.azimuths[i].msErr = net.msError;
    // Angles and azimuths join the parts of the network; the approximate coordinates place their points
    // like those of directions (an angle is a set of two directions).
    for (const auto& a : net.angles) {
        // An angle ties three points together by joining the vertex to each leg. Done before the
        // tests below, so that a point reached by angles or azimuths alone counts as observed and
        // connected.
        parts.Join(parts.Add(a.at), parts.Add(a.from));
        parts.Join(parts.Add(a.at), parts.Add(a.to));
    }
    for (const auto& z : net.azimuths) parts.Join(parts.Add(z.from), parts.Add(z.to));
    for (const auto& [s, i] : distDefault) {
        auto& d = net.stations[s].dists[i];
        d.fixedErr = net.fixedError;
        d.scaledErr = net.scaledError;
        // Catches the zero parts that the APRIORI record was allowed to have. The message is
        // placed on the DIST line, since that distance is what makes them unusable.
        if (d.fixedErr == 0 && d.scaledErr == 0)
            file.Fail(Record{d.line, {"DIST"}},
                      "the distance takes its error from APRIORI, whose distance error parts are both 0");
    }
    // A fixed or named point without an observation would usually be a misspelt name. It is
    // refused here with its line number, before it can leave a point in the network that nothing
    // ties down.
    for (const auto& k : net.known)
        if (!parts.Has(k.name)) file.Fail(Record{k.line, {"KNOWN"}}, "known point " + Quote(k.name) + " is not in any observation");
    for (const Record* r : trueRecords)
        if (!parts.Has(r->fields[1])) file.Fail(*r, "point " + Quote(r->fields[1]) + " is not in any observation");
    for (const auto& name : net.datum)
        if (!parts.Has(name))
            file.Fail(Record{datumLines.at(name), {"DATUM"}}, "datum point " + Quote(name) + " is not in any observation");
    // Beside known points at one place the datum points are new points; one of them is then enough.
    const bool besideKnown = KnownPlaces(net.known) == 1 && !settings.Free();
    if (net.datum.size() == 1 && !besideKnown)
        file.Fail(Record{datumLines.begin()->second, {"DATUM"}},
                  "one datum point fixes no orientation: a free network's datum needs at least two DATUM points");
    // The known point already holds the translation, and the datum points are there to take up the
    // rest. A name in both roles would be fixed and adjusted at once.
    if (besideKnown)
        for (const auto& name : net.datum)
            if (knownLines.count(name))
                file.Fail(Record{datumLines.at(name), {"DATUM"}},
                          "known point " + Quote(name) + " is fixed: the datum points beside a known point are new points");
    for (const auto& a : net.approx) {
        if (!parts.Has(a.name)) file.Fail(Record{a.line, {"APPROX"}}, "point " + Quote(a.name) + " is not in any observation");
        if (const auto it = knownLines.find(a.name); it != knownLines.end())
            file.Fail(Record{a.line, {"APPROX"}}, "point " + Quote(a.name) + " is a KNOWN point (line " + Line(it->second) +
                                                      "): its known coordinates are used");
    }
    // One representative stands for each connected part. An unconnected part could shift and turn
    // freely against the others, so more than one is an error. The message names at most four of
    // them and then adds dots.
    const auto reps = parts.Representatives();
    if (reps.size() > 1) {
        std::string list;
        for (std::size_t i = 0; i < reps.size() && i < 4; ++i) list += (i ? ", " : "") + Quote(reps[i]);
        if (reps.size() > 4) list += ", ...";
        file.Fail("the network falls into " + std::to_string(reps.size()) + " unconnected parts (with " + list +
                  "): an adjustment needs one connected network");
    }
    // A datum (DATUM records or --datum) makes a free network: no fixed point is needed.
    if (!settings.Free() && net.datum.empty() && settings.datum.empty()) {
        bool twoPlaces = false;
        // Comparing with the first known point is enough: if all of them lie within 1e-6 m of it
        // there is no second place that could give an orientation, and one that lies farther away
        // is such a place.
        for (std::size_t i = 1; i < net.known.size() && !twoPlaces; ++i)
            twoPlaces = std::hypot(net.known[i].x - net.known[0].x, net.known[i].y - net.known[0].y) > 1e-6;
        // One known point suffices when an azimuth fixes the rotation and a distance the scale.
        if (!net.known.empty() && !net.azimuths.empty() && net.distances > 0) twoPlaces = true;
        if (!twoPlaces)
            file.Fail("an adjustment on fixed known points needs at least two KNOWN points at different places "
                      "(or use --adjuster free)");
    }
    // Angles and azimuths belong to the direction group of the estimation.
    if (settings.Helmert() && (net.directions + net.angles.size() + net.azimuths.size() == 0 || net.distances == 0))
        file.Fail("the Helmert estimation compares directions with distances: the file needs both");
    // Parts has seen each point that occurs in an observation, and known points have been checked
    // to be among them. The number of new points can therefore be had by subtraction without going
    // below zero.
    net.points = parts.Size();
    return net;
}

// Settles which datum points hold and which adjuster goes with them, and changes settings
// accordingly. It has to run between reading the network and RunPlaneJob. Names from --datum
// replace the DATUM records entirely; the two lists are not merged.
void ResolveDatum(const PlaneNetwork& net, PlaneSettings& settings) {
    // Decided before settings.datum may be filled from the file, since afterwards the two sources
    // could no longer be told apart in the messages.
    const char* source = settings.datum.empty() ? "DATUM records" : "--datum";
    if (!settings.datum.empty()) {
        std::set<std::string> names;
        for (const auto& name : settings.datum) {
            if (name.empty()) throw InputError("--datum: an empty point name (write the names as P1,P2,...)");
            if (!FitsGbk(name)) throw InputError("--datum: point " + Quote(name) + " has characters that GBK cannot hold");
            // insert reports through its second value whether the name was new, so the test for a
            // duplicate and the collecting are one step.
            if (!names.insert(name).second) throw InputError("--datum: point " + Quote(name) + " is given twice");
        }
        // The network's points: every station and target.
        std::set<std::string> points;
        for (const auto& st : net.stations) {
            points.insert(st.name);
            for (const auto& d : st.dirs) points.insert(d.target);
            for (const auto& d : st.dists) points.insert(d.target);
        }
        for (const auto& a : net.angles) points.insert({a.at, a.from, a.to});
        for (const auto& a : net.azimuths) points.insert({a.from, a.to});
        for (const auto& name : settings.datum)
            if (!points.count(name)) throw InputError("--datum: point " + Quote(name) + " is not in any observation of " + net.label);
    } else {
        settings.datum = net.datum;
    }
    // Without datum points the adjuster stays as it was set. A free adjuster stays too, with its
    // datum now restricted to the names, provided there are at least two of them.
    if (settings.datum.empty() || settings.Free()) {
        if (settings.datum.size() == 1)
            throw InputError("--datum: one datum point fixes no orientation: a free network's datum needs at least two points");
        return;
    }
    // Known points at one place fix the translation only: the datum points take up the rest.
    if (KnownPlaces(net.known) == 1 && settings.adjuster == PlaneAdjuster::Param) {
        for (const auto& name : settings.datum)
            for (const auto& k : net.known)
                if (k.name == name)
                    throw InputError(std::string(source) + ": known point " + Quote(name) +
                                     " is fixed: the datum points beside a known point are new points");
        return;
    }
    if (settings.datum.size() == 1)
        throw InputError(std::string(source) + ": one datum point fixes no orientation: a free network's datum needs at least two points");
    // An adjuster the user chose is not overridden. Holding known points and choosing a free datum
    // contradict each other, so the conflict is reported; when the adjuster is merely the default,
    // it is switched below.
    if (settings.adjusterGiven)
        throw InputError(std::string("datum points (") + source + ") choose the datum of a free network: --adjuster " + settings.Name() +
                         " keeps the known points fixed (use --adjuster free or helmert-free)");
    // Only the datum side changes: a Helmert estimation stays one and becomes its free variant,
    // the rest becomes the plain free network.
    settings.adjuster = settings.Helmert() ? PlaneAdjuster::HelmertFree : PlaneAdjuster::Free;
}

PlaneNetwork ReadPlaneFile(const std::string& path, const PlaneSettings& settings, Encoding encoding) {
    // The bytes are read once and the format is recognised from the content, not from the file
    // name. The encoding is passed on for the plain record format only; the other reader receives
    // the raw bytes. Both readers get the settings, as some checks depend on the adjuster.
    const std::string bytes = ReadFileBytes(path);
    if (IsGamaLocal(bytes)) return ReadGamaLocalPlane(bytes, path, settings);
    return ReadPlaneNetwork(DataFile::FromText(bytes, path, encoding), settings);
}

// Reads all limits first, then fills the slots, and finally checks that those the adjustment needs
// are present. A limit of 0 is allowed and counts as given, since an empty slot is distinct from a
// zero.
PlaneLimits ReadPlaneLimits(const DataFile& file, const PlaneSettings& settings) {
    PlaneLimits limits;
    limits.label = file.Label();
    std::map<std::string, int> seen;
    // DIRECTION and DISTANCE set their three limits first; the specific records then override them,
    // wherever they stand in the file.
    std::vector<std::pair<const LimitRecord*, double>> general, specific;
    for (const Record& r : file.Records()) {
        const std::string kind = Upper(r.Kind());
        const auto it = std::find_if(LimitRecords().begin(), LimitRecords().end(),
                                     [&](const LimitRecord& l) { return kind == l.name; });
        if (it == LimitRecords().end())
            file.Fail(r, "unknown record " + Quote(r.Kind()) +
                             " (a limits file has DIRECTION, DISTANCE, POINT, RELATIVE, FREE_DIRECTION, FREE_DISTANCE, "
                             "KNOWN_DIRECTION, KNOWN_DISTANCE, NEW_DIRECTION and NEW_DISTANCE records)");
        file.Expect(r, 1, (std::string(it->name) + " <limit " + it->unit + ">").c_str());
        if (const auto s = seen.find(kind); s != seen.end())
            file.Fail(r, kind + " is given twice (first on line " + Line(s->second) + ")");
        seen.emplace(kind, r.line);
        const double v = file.Number(r, 1, "limit");
        if (v < 0) file.Fail(r, "limit " + r.fields[1] + " must not be negative");
        (it->slots.size() > 1 ? general : specific).emplace_back(&*it, v);
    }
    // The order of the two lists is what makes a specific record win, because the later assignment
    // overwrites the earlier.
    for (const auto* list : {&general, &specific})
        for (const auto& [rec, v] : *list)
            for (const Slot s : rec->slots) limits.value[s] = v;
    // A free network is tested against the two free limits only. With known points held,
    // directions and distances are split into those touching a known point and those between new
    // points, and point and relative errors are tested as well. Limits for the other kind of
    // network may be given without harm.
    const std::vector<Slot> needed = settings.Free() ? std::vector<Slot>{kFreeDir, kFreeDis}
                                                     : std::vector<Slot>{kKnDir, kUnKnDir, kKnDis, kUnKnDis, kPoint, kRelative};
    for (const Slot s : needed)
        if (!limits.value[s])
            file.Fail(std::string("no limit for ") + SlotRecord(s) + " (give " + SlotRecord(s) +
                      (s == kPoint || s == kRelative ? "" : s == kFreeDir || s == kKnDir || s == kUnKnDir ? " or DIRECTION" : " or DISTANCE") +
                      "): the over-limit report of this adjustment tests it");
    return limits;
}

namespace {

/// The observed line of a rejected observation, its two ends in name order.
using Sight = std::pair<std::string, std::string>;
// Ordering the ends makes the key independent of the direction of observation: B to A and A to B
// both give (A, B). A rejected sight from either end thus marks the one line drawn between the two
// points.
Sight SightOf(const std::string& a, const std::string& b) { return a < b ? Sight(a, b) : Sight(b, a); }

/// The w-test of the adjustment and the data snooping of the network; fills the JSON section, the lines
/// to mark on the plot, and returns the blunder table for the summary. ComputeError with the library's
/// message when either fails.
/// A rejected observation: its kind ("L", "S", "A", "Z") and index among the observations of its kind.
using Rejection = std::pair<std::string, int>;

std::string Snoop(detail::PlaneAdjusterFacade& adj, const PlaneSettings& settings, Json& j, std::set<Sight>& marked,
                  const std::vector<Host::Ref<MPointAccuracy>>& points, double sigma0, std::vector<Rejection>& rejections) {
    // The JSON section enters j only near the end of this function. When a test throws earlier, j
    // has no "snooping" entry, and the caller sets it to null.
    const SnoopSettings& sn = settings.snoop;
    // The facade takes shared references; the adjuster is owned by the caller.
    const Host::Ref<detail::PlaneAdjusterFacade> ref(std::shared_ptr<void>(), &adj);
    MPlaneObservationTest test(sn.alpha, sn.power);
    // The w-test looks at the complete adjustment and supplies the table of all observations. It
    // is separate from the snooping below, which works in rounds and supplies the rejections, so
    // an observation can be flagged in the first and still not be rejected in the second.
    const auto tests = test.CalObservationTest(ref);
    if (!tests) {
        const std::string msg = LibraryMessage(test.GetErrorMsg());
        throw ComputeError(msg.empty() ? "the w-test failed" : msg);
    }
    MPlaneDataSnooping snoop(sn.alpha, sn.power, sn.maxReject);
    if (!snoop.CalDataSnooping(ref, settings.iterLimCm)) {
        const std::string msg = LibraryMessage(snoop.GetErrorMsg());
        throw ComputeError(msg.empty() ? "the data snooping failed" : msg);
    }
    const auto rejected = All(snoop.GetRejectedObs());
    const auto kind = [](const Host::String& t) {
        const std::string k = FromHost(t);
        // "L", and whatever else is not one of the three letters tested, is called a direction.
        return k == "S" ? "distance" : k == "A" ? "angle" : k == "Z" ? "azimuth" : "direction";
    };
    const auto unit = [](const Host::String& t) { return FromHost(t) == "S" ? " mm" : "\""; };
    const auto unitName = [](const Host::String& t) { return FromHost(t) == "S" ? "mm" : "arcsec"; };

    Json js;
    js["alpha"] = sn.alpha;
    js["power"] = sn.power;
    js["max_rejections"] = sn.maxReject;
    js["critical_value"] = test.get_CriticalValue();
    js["delta0"] = test.get_Delta0();
    js["limit_reached"] = snoop.get_LimitReached();
    Json jr = Json::array();
    for (const auto& r : rejected) {
        // For an angle the two ends are the vertex and the foresight, so that leg is marked on the
        // plot. The backsight is given in the JSON entry.
        marked.insert(SightOf(FromHost(r->get_SP()), FromHost(r->get_EP())));
        Json e{{"round", r->get_Round()},
               {"type", kind(r->get_Type())},
               {"station", FromHost(r->get_SP())},
               {"target", FromHost(r->get_EP())},
               {"unit", unitName(r->get_Type())},
               {"observation_index", r->get_ObsIndex()},
               {"v", r->get_V()},
               {"w", r->get_W()},
               {"redundancy", r->get_Ri()},
               {"mdb", r->get_MDB()}};
        if (FromHost(r->get_Type()) == "A") e["backsight"] = FromHost(r->get_BP());  // station: the vertex
        jr.push_back(std::move(e));
    }
    js["rejected"] = std::move(jr);
    // The letter and the index together identify an observation, because indexes are counted
    // within each kind. WithoutRejected looks them up in the same form.
    for (const auto& r : rejected) rejections.emplace_back(FromHost(r->get_Type()), r->get_ObsIndex());
    // The adjustment without the rejected observations, beside that of all: its σ0 and how far each point
    // moved.
    std::string beside;
    if (!rejected.empty()) {
        const auto facc = snoop.CalFinalParaAcy();
        const auto fpts = All(snoop.CalFinalPointAccuracy());
        std::map<std::string, std::pair<double, double>> before;
        // Coordinates of the adjustment of all observations by name, so that the shift of each
        // point does not depend on the two lists having the same order.
        for (const auto& p : points) before[FromHost(p->get_PName())] = {p->get_X(), p->get_Y()};
        Json jp = Json::array();
        std::string worst;
        // Starts below any possible shift, so that a shift of exactly 0 is still taken as the
        // first largest one. If it remains -1, no point could be compared and the result is null.
        double change = -1;
        for (const auto& p : fpts) {
            const std::string name = FromHost(p->get_PName());
            const auto it = before.find(name);
            // A point without a counterpart gets NaN, which becomes null in the JSON and is passed
            // over by the search for the largest shift. The factor 1000 turns metres into
            // millimetres: 0.003 m in X and 0.004 m in Y give 5 mm.
            const double d = it == before.end() ? std::nan("")
                                                : std::hypot(p->get_X() - it->second.first, p->get_Y() - it->second.second) * 1000.0;
            jp.push_back(Json{{"name", name}, {"x_m", p->get_X()}, {"y_m", p->get_Y()}, {"mp_mm", Value(p->get_Mp())},
                              {"change_mm", Value(d)}});
            if (std::isfinite(d) && d > change) change = d, worst = name;
        }
        // Without the overall accuracy of the reduced adjustment both the JSON part and the
        // summary line are left out; the point list built above is then dropped.
        if (facc) {
            js["without_rejected"] = Json{{"sigma0_arcsec", Value(facc->get_PostUW())},
                                          {"redundancy", facc->get_R()},
                                          {"largest_change_mm", change >= 0 ? Json(change) : Json(nullptr)},
                                          {"largest_change_at", worst},
                                          {"points", std::move(jp)}};
            beside = "without the " + Count(rejected.size(), "rejected observation") + ": sigma0 " +
                     Format("%.3f", facc->get_PostUW()) + "\" (all observations " + Format("%.3f", sigma0) +
                     "\"), redundancy " + std::to_string(facc->get_R()) +
                     (change >= 0 ? ", largest point shift " + Format("%.2f", change) + " mm at " + worst : std::string()) + "\n";
        }
    }
    // The tests of directions and distances, then those of the angles and of the azimuths, each kind in
    // an array of its own.
    Json jt = Json::array(), jta = Json::array(), jtz = Json::array();
    for (const auto& t : *tests) {
        const std::string type = FromHost(t->get_Type());
        Json e{{"type", kind(t->get_Type())}};
        // The field names follow the kind: an angle has at, from and to, an azimuth from and to,
        // the others station and target. The fields common to all kinds are merged in afterwards.
        if (type == "A") {
            e["at"] = FromHost(t->get_SP());
            e["from"] = FromHost(t->get_BP());
            e["to"] = FromHost(t->get_EP());
        } else if (type == "Z") {
            e["from"] = FromHost(t->get_SP());
            e["to"] = FromHost(t->get_EP());
        } else {
            e["station"] = FromHost(t->get_SP());
            e["target"] = FromHost(t->get_EP());
        }
        e.update(Json{{"unit", unitName(t->get_Type())},
                      {"observation_index", t->get_ObsIndex()},
                      {"v", t->get_V()},
                      {"qvv", t->get_Qvv()},
                      {"redundancy", t->get_Ri()},
                      {"w", t->get_W()},
                      {"flagged", t->get_Flagged()},
                      {"uncontrolled", t->get_Uncontrolled()},
                      {"mdb", t->get_MDB()},
                      {"external_mm", t->get_ExtReliability()},
                      {"external_point", FromHost(t->get_ExtPoint())}});
        (type == "A" ? jta : type == "Z" ? jtz : jt).push_back(std::move(e));
    }
    js["tests"] = std::move(jt);
    js["angle_tests"] = std::move(jta);
    js["azimuth_tests"] = std::move(jtz);
    j["snooping"] = std::move(js);

    std::string s = "data snooping: alpha " + Format("%g", sn.alpha) + ", power " + Format("%g", sn.power) +
                    ", critical value " + Format("%.3f", test.get_CriticalValue()) + "\n";
    std::size_t flagged = 0;
    for (const auto& t : *tests)
        if (t->get_Flagged()) ++flagged;
    s += "w-test of all observations: " + std::to_string(flagged) + " of " + std::to_string(tests->size()) +
         " above the critical value\n";
    const std::string limit =
        snoop.get_LimitReached()
            ? "the limit of " + std::to_string(sn.maxReject) + " rejections was reached with an observation still flagged\n"
            : std::string();
    // The note about the limit of rejections is added here too, so it is not lost when the table
    // is empty.
    if (rejected.empty()) return s + "no observation rejected\n" + limit;
    // The starting widths are the lengths of the headings "station" and "target". They grow by
    // display width, not by bytes, because names may hold wide characters that would otherwise
    // push the columns out of line.
    std::size_t wf = 7, wt = 6;
    for (const auto& r : rejected) {
        wf = std::max(wf, DisplayWidth(FromHost(r->get_SP())));
        wt = std::max(wt, DisplayWidth(FromHost(r->get_EP())));
    }
    s += SnoopCell("round", 5) + SnoopCell("type", 9) + SnoopCell("station", wf) + SnoopCell("target", wt) +
         SnoopCell("v", 12) + SnoopCell("w", 8) + "MDB\n";
    for (const auto& r : rejected) {
        const std::string u = unit(r->get_Type());
        s += SnoopCell(std::to_string(r->get_Round()), 5) + SnoopCell(kind(r->get_Type()), 9) +
             SnoopCell(FromHost(r->get_SP()), wf) + SnoopCell(FromHost(r->get_EP()), wt) +
             SnoopCell(Format("%.2f", r->get_V()) + u, 12) + SnoopCell(Format("%.2f", r->get_W()), 8) +
             Format("%.2f", r->get_MDB()) + u + "\n";
    }
    // The table, the limit note and the comparison are returned as text; RunPlaneJob puts it into
    // the summary, or hands it on when the rejections are applied.
    return s + limit + beside;
}

/// The network without the rejected observations (indexes among the directions, distances, angles and
/// azimuths in the order of the bundle).
PlaneNetwork WithoutRejected(const PlaneNetwork& net, const std::vector<Rejection>& rejections) {
    std::set<Rejection> out(rejections.begin(), rejections.end());
    // Works on a full copy, so points, known points, errors and labels carry over unchanged and
    // only the observations and their counts are rebuilt.
    PlaneNetwork reduced = net;
    int dir = 0, dist = 0;
    reduced.directions = reduced.distances = 0;
    for (auto& st : reduced.stations) {
        std::vector<PlaneNetwork::Dir> dirs;
        for (auto& d : st.dirs)
            if (!out.count({"L", dir++})) dirs.push_back(d);
        std::vector<PlaneNetwork::Dist> dists;
        for (auto& d : st.dists)
            if (!out.count({"S", dist++})) dists.push_back(d);
        // A station that loses all its observations stays in the list with empty ones, so the
        // station list keeps its length and order.
        st.dirs = std::move(dirs);
        st.dists = std::move(dists);
        reduced.directions += st.dirs.size();
        reduced.distances += st.dists.size();
    }
    reduced.angles.clear();
    for (std::size_t i = 0; i < net.angles.size(); ++i)
        if (!out.count({"A", static_cast<int>(i)})) reduced.angles.push_back(net.angles[i]);
    reduced.azimuths.clear();
    for (std::size_t i = 0; i < net.azimuths.size(); ++i)
        if (!out.count({"Z", static_cast<int>(i)})) reduced.azimuths.push_back(net.azimuths[i]);
    return reduced;
}

/// The w-test of every observation for the HTML report's histogram when there is no data snooping:
/// σ the a-priori unit-weight error, α and power of the settings.
Json PlaneResidualTests(detail::PlaneAdjusterFacade& adj, const PlaneSettings& settings) {
    const Host::Ref<detail::PlaneAdjusterFacade> ref(std::shared_ptr<void>(), &adj);
    MPlaneObservationTest test(settings.snoop.alpha, settings.snoop.power);
    const auto tests = test.CalObservationTest(ref);
    // A failed test gives null and no error, since the histogram is an extra of the HTML report
    // and the adjustment itself is already complete.
    if (!tests) return nullptr;
    Json jt = Json::array();
    for (const auto& t : *tests) {
        const std::string type = FromHost(t->get_Type());
        jt.push_back(Json{{"type", type == "S" ? "distance" : type == "A" ? "angle" : type == "Z" ? "azimuth" : "direction"},
                          {"station", FromHost(t->get_SP())},
                          {"target", FromHost(t->get_EP())},
                          {"unit", type == "S" ? "mm" : "arcsec"},
                          {"v", t->get_V()},
                          {"redundancy", t->get_Ri()},
                          {"w", t->get_W()},
                          {"flagged", t->get_Flagged()},
                          {"mdb", t->get_MDB()}});
    }
    return Json{{"sigma_source", "the a-priori unit-weight error of the file"},
                {"alpha", settings.snoop.alpha},
                {"critical_value", test.get_CriticalValue()},
                {"tests", std::move(jt)}};
}

}  // namespace

// Runs one adjustment from approximate coordinates to the summary text it returns. The settings
// must have been through ResolveDatum, because the names in net.datum are not looked at here. The
// JSON result is filled along the way, so a failure can still report what was reached. Output
// files are reserved and written as the job goes on and put in place by one Commit near the end.
std::string RunPlaneJob(const PlaneNetwork& net, const PlaneSettings& settings, const PlaneOutputs& outputs,
                        const Context& ctx) {
    Json j;
    j["program"] = "quenor";
    j["version"] = QUENOR_VERSION;
    j["job"] = "plane";
    j["input"] = net.label;
    j["encoding"] = net.encoding;
    j["adjuster"] = settings.Name();
    j["adjust_type"] = settings.AdjustType();
    j["rigorous"] = settings.rigorous;
    j["distance_error_model"] = settings.sideModel == MSideMSEType::MSMSQRT ? "rss" : "linear";
    j["unit_weight"] = settings.unitWeight == MUnitWeightType::Priori ? "prior" : "posterior";
    j["iteration_limit_cm"] = settings.iterLimCm;
    j["max_iterations"] = settings.maxIter;
    j["datum_points"] = settings.datum.empty() ? Json(nullptr) : Json(settings.datum);
    j["file_frame"] = net.fileAxes.empty() ? Json(nullptr) : Json{{"axes_xy", net.fileAxes}, {"angles", net.fileAngles}};
    j["solver"] = settings.solver == MSolverChoice::Dense    ? "dense"
                  : settings.solver == MSolverChoice::Sparse ? "sparse"
                                                             : "auto";
    // Set to success at the start; fail overwrites it on the way out.
    j["status"] = "ok";
    j["messages"] = Json::array();

    OutputSet files;
    files.Protect(net.label);
    if (outputs.limits) files.Protect(outputs.limits->label);
    const auto writeJson = [&](const Json& doc) {
        if (!outputs.json) return;
        if (*outputs.json == "-") {
            WriteStdout(DumpJson(doc));
        } else {
            const fs::path target(*outputs.json);
            // A JSON result inside the report folder gets the folder even when the job failed.
            if (outputs.reportFolder && InFolder(target, *outputs.reportFolder)) files.MakeFolder(*outputs.reportFolder);
            files.Write(files.Reserve(target), DumpJson(doc));
        }
    };
    // Records the message in the JSON and hands the writing of it to FailComputation as a
    // callback. The code behind each call relies on fail not returning, as it goes on to use
    // results that would be missing. All calls come before the first report or plot is reserved,
    // so the Commit here concerns the JSON result alone.
    const auto fail = [&](std::string msg, const char* fallback) {
        if (msg.empty()) msg = fallback;
        j["status"] = "failed";
        j["messages"].push_back(msg);
        j["messages_en"] = ExplainMessages(j["messages"]);
        FailComputation(msg, [&] {
            writeJson(j);
            files.Commit();
        });
    };

    // Progress lines name the stages and the time each took: the adjusters report nothing while they iterate.
    auto started = std::chrono::steady_clock::now();
    // Reports the time since the previous stage and restarts the clock, so each line shows its own
    // stage and not a running total.
    const auto took = [&](const char* what) {
        const auto now = std::chrono::steady_clock::now();
        ctx.Progress(std::string(what) + " in " + Format("%.1f", std::chrono::duration<double>(now - started).count()) + " s");
        started = now;
    };

    // Approximate coordinates from the observations and the known points, around those the file gives.
    ctx.Progress("approximate coordinates of " + Count(net.points, "point") + " from " +
                 Count(net.stations.size(), "station"));
    const auto bundle = MakeBundle(net);
    // Declared outside the block so that the coordinates outlive the calculator, which is released
    // before the adjustment starts.
    Host::Array<Host::Ref<MPoint2D>> approx;
    {
        MApproxNetworkCal cal(bundle);
        std::vector<Host::Ref<MPoint2D>> given;
        for (const auto& a : net.approx) {
            auto p = std::make_shared<MPoint2D>();
            p->set_PointName(ToHost(a.name));
            p->set_X(a.x);
            p->set_Y(a.y);
            given.push_back(std::move(p));
        }
        // Has to be set before the calculation, which uses these coordinates as given and works
        // out the other points around them.
        cal.SetGivenApprox(given);
        if (!cal.CalApproxCoords())
            fail(LibraryMessage(cal.GetErrorMsg()), "the approximate coordinates could not be computed");
        approx = cal.GetApproxCoords();
    }
    took("approximate coordinates");
    // The adjuster moves the points it is given; the report lists the approximate ones as they were.
    std::vector<Host::Ref<MPoint2D>> approxUsed;
    Json ja = Json::array();
    for (const auto& p : All(approx)) {
        // A new object is needed for each point. Copying the reference would share the point with
        // the adjuster, and the report would then show the moved coordinates.
        auto c = std::make_shared<MPoint2D>();
        c->set_PointName(p->get_PointName());
        c->set_X(p->get_X());
        c->set_Y(p->get_Y());
        approxUsed.push_back(c);
        ja.push_back(Json{{"name", FromHost(p->get_PointName())}, {"x_m", Value(p->get_X())}, {"y_m", Value(p->get_Y())}});
    }

    // Known and approximate points go into the result at once: a failed adjustment's JSON still shows
    // where it started from.
    Json jk = Json::array();
    for (const auto& k : net.known) jk.push_back(Json{{"name", k.name}, {"x_m", k.x}, {"y_m", k.y}});
    j["known_points"] = std::move(jk);
    j["approx_points"] = std::move(ja);

    // The neighbouring pairs are counted before the adjustment: more than the cap is refused, not run.
    const auto coordinates = [&]() {
        PointCoords c;
        for (const auto& p : All(approx)) c[FromHost(p->get_PointName())] = {p->get_X(), p->get_Y()};
        return c;
    };
    // Builds the error and leaves the throwing to the caller. It is an input error because the
    // user can remove the cause with the options named in the message; the wording depends on
    // which of the two pair rules is in force.
    const auto tooManyPairs = [&](double radius) {
        return InputError("the relative accuracy of neighbouring pairs would take more than " +
                          std::to_string(settings.maxPairs) + " pairs (" +
                          (settings.searchDist ? "every pair of a station's targets closer than " + Format("%g", radius) + " m"
                                               : "each target's " + std::to_string(kNearest) +
                                                     " nearest fellow targets within the longest line, " +
                                                     Format("%.1f", radius) + " m") +
                          "): give a shorter --search-dist (0 for none) or a larger --max-pairs");
    };
    {
        std::size_t bound = 0;  // the pairs the nearest targets can give at most
        // Each observation contributes at most kNearest pairs, so the sum is an upper bound that
        // needs no coordinates. Three stations with 10 directions and 10 distances each give 60
        // times kNearest. If that is within the cap, the real count is skipped.
        for (const auto& st : net.stations) bound += kNearest * (st.dirs.size() + st.dists.size());
        // A given search distance takes all pairs within it, for which the bound does not hold, so
        // it is always counted. The list of pairs made here serves for the count and is discarded.
        if (settings.searchDist || bound > settings.maxPairs) {
            const PointCoords c = coordinates();
            const double radius = settings.searchDist.value_or(LongestSight(net, c));
            std::vector<std::pair<std::string, std::string>> pairs;
            if (!NeighbourPairs(net, c, radius, settings.searchDist ? kAllWithin : kNearest, settings.maxPairs, pairs))
                throw tooManyPairs(radius);
        }
    }

    // Two coordinates per point that may move. With 10 points of which 2 are known, a free network
    // has 20 and a fixed one 16. The number is for the progress line; orientation unknowns are not
    // in it.
    const std::size_t unknowns = 2 * (settings.Free() ? net.points : net.points - net.known.size());
    ctx.Progress(std::string("adjusting (") + AdjusterTitle(settings) + "): " + Count(net.directions, "direction") + ", " +
                 Count(net.distances, "distance") + ", " + std::to_string(unknowns) + " coordinate unknowns");
    auto adj = MakeAdjuster(settings, bundle, approx, net);
    // The choice must be made before LSAdjust. Which solver really ran is asked afterwards,
    // because the automatic choice is not settled until then.
    adj->set_SolverChoice(settings.solver);
    if (!adj->LSAdjust(settings.iterLimCm)) fail(LibraryMessage(adj->GetErrorMsg()), "the adjustment failed");
    const bool sparse = adj->GetData()->UsesSparse();
    j["solver_used"] = sparse ? "sparse" : "dense";
    took(sparse ? "adjusted (sparse solver)" : "adjusted");

    ctx.Progress("accuracy of points, observations and point pairs");
    const auto param = adj->CalParaAcy();
    const auto pointsArr = adj->CalPointAccuracy();
    const auto dirsArr = adj->CalDirAcy();
    const auto distsArr = adj->CalSidAcy();
    const auto relObsArr = adj->CalRelAcyByObs();
    const auto anglesArr = adj->CalAngleAccuracy();
    const auto azimuthsArr = adj->CalAzimuthAccuracy();
    // An empty list is a valid result, for instance in a network without angles; a null one means
    // the calculation failed. All seven are tested together because the code below uses them
    // without asking again.
    if (!param || !pointsArr || !dirsArr || !distsArr || !relObsArr || !anglesArr || !azimuthsArr)
        fail("", "the adjustment gave no results");
    const auto points = *pointsArr;
    const auto dirs = *dirsArr;
    const auto dists = *distsArr;
    const auto relObs = *relObsArr;
    double longest = 0;
    // An undefined distance is left out, so it cannot spoil the search radius. Without observed
    // lines the radius stays 0.
    for (const auto& r : relObs)
        if (std::isfinite(r->get_S())) longest = std::max(longest, r->get_S());
    // The longest line is now taken from the adjusted distances, whereas the check before the
    // adjustment used the approximate coordinates. The radius can therefore differ a little, and
    // so can the pairs.
    const double search = settings.searchDist.value_or(longest);
    std::vector<Host::Ref<MRelativeAccuracy>> relSearch;
    if (settings.searchDist) {
        relSearch = All(adj->CalRelAcyBySrchDist(search));
    } else {
        std::vector<std::pair<std::string, std::string>> pairs;
        // The cap is tested again because coordinates and radius have changed since the first
        // check. With a given search distance the pairs were already counted before the
        // adjustment.
        if (!NeighbourPairs(net, coordinates(), search, kNearest, settings.maxPairs, pairs)) throw tooManyPairs(search);
        std::vector<Host::String> from, to;
        from.reserve(pairs.size());
        to.reserve(pairs.size());
        for (const auto& [a, b] : pairs) {
            from.push_back(ToHost(a));
            to.push_back(ToHost(b));
        }
        relSearch = All(adj->CalRelAcyByPairs(from, to));
    }
    took("accuracy");

    // These are the computed values that the JSON below writes directly. Values that may be
    // undefined in a sound adjustment, such as an azimuth of an ellipse, are not tested here and
    // go through Value, which turns them into null. An added field needs one or the other.
    bool finite = std::isfinite(param->get_PostUW()) && std::isfinite(param->get_Pvv1()) && std::isfinite(param->get_Pvv2());
    for (const auto& p : points)
        for (double v : {p->get_X(), p->get_Y(), p->get_Mx(), p->get_My(), p->get_E(), p->get_F()})
            finite = finite && std::isfinite(v);
    for (const auto& d : dirs) finite = finite && std::isfinite(d->get_V()) && std::isfinite(d->get_Ri());
    for (const auto& d : dists) finite = finite && std::isfinite(d->get_V()) && std::isfinite(d->get_Ri());
    for (const auto& a : *anglesArr) finite = finite && std::isfinite(a->get_V()) && std::isfinite(a->get_Ri());
    for (const auto& z : *azimuthsArr) finite = finite && std::isfinite(z->get_V()) && std::isfinite(z->get_Ri());
    if (!finite) fail("", "the adjustment gave numbers that are not finite");

    // Null when the adjuster has no variance components. The pointer is used below as the test for
    // whether the Helmert parts of the result exist, and it borrows from adj.
    detail::HelmertFacade* helmert = dynamic_cast<detail::HelmertFacade*>(adj.get());
    std::vector<double> ts, wcita;
    if (helmert) {
        ts = All(helmert->GetTS());
        wcita = All(helmert->GetWcita());
    }

    // JSON result.
    j["search_distance_m"] = search;
    j["neighbour_pairs"] = settings.searchDist ? Json{{"rule", "all within the search distance"}, {"nearest", nullptr}}
                                               : Json{{"rule", "nearest within the search distance"}, {"nearest", kNearest}};
    j["apriori"] = Json{{"direction_sigma_arcsec", net.msError},
                        {"distance_fixed_mm", net.fixedError},
                        {"distance_scaled_mm_per_km", net.scaledError}};
    j["statistics"] = Json{{"prior_sigma0_arcsec", Value(param->get_PrioUW())},
                           {"sigma0_arcsec", Value(param->get_PostUW())},
                           {"redundancy", param->get_R()},
                           {"mean_redundancy", Value(param->get_Ri())},
                           {"pvv_directions_arcsec2", Value(param->get_Pvv1())},
                           {"pvv_distances_arcsec2", Value(param->get_Pvv2())},
                           {"known_points", param->get_KnPNum()},
                           {"new_points", param->get_UknPNum()},
                           {"stations", param->get_StaNum()},
                           {"directions", param->get_DirNum()},
                           {"distances", param->get_SidNum()},
                           {"angles", param->get_AngNum()},
                           {"azimuths", param->get_ObsAziNum()},
                           {"known_azimuths", param->get_AziNum()},
                           {"fixed_sides", param->get_BslNum()}};
    std::set<std::string> knownNames;
    for (const auto& k : net.known) knownNames.insert(k.name);
    // The number of points at the head of the points list that are held fixed; the code relies on
    // the known points standing first there. With 2 known points the entries 0 and 1 are fixed. In
    // a free network it is 0, so known points are marked as known but treated as adjusted
    // throughout.
    const std::size_t fixedCount = settings.Free() ? 0 : net.known.size();
    Json jp = Json::array();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& p = points[i];
        const std::string name = FromHost(p->get_PName());
        jp.push_back(Json{{"name", name},
                          {"known", knownNames.count(name) != 0},
                          {"fixed", i < fixedCount},
                          {"x_m", p->get_X()},
                          {"y_m", p->get_Y()},
                          {"mx_mm", p->get_Mx()},
                          {"my_mm", p->get_My()},
                          {"mp_mm", Value(p->get_Mp())},
                          {"major_mm", p->get_E()},
                          {"minor_mm", p->get_F()},
                          {"major_azimuth_dms", Value(p->get_T())}});
    }
    j["points"] = std::move(jp);
    Json jd = Json::array();
    for (const auto& d : dirs)
        jd.push_back(Json{{"station", FromHost(d->get_SP())},
                          {"target", FromHost(d->get_EP())},
                          {"reading_dms", d->get_L()},
                          {"v_arcsec", d->get_V()},
                          {"adjusted_dms", Value(d->get_Rlt())},
                          {"m_arcsec", Value(d->get_M())},
                          {"redundancy", d->get_Ri()}});
    j["directions"] = std::move(jd);
    Json js = Json::array();
    for (const auto& d : dists)
        js.push_back(Json{{"station", FromHost(d->get_SP())},
                          {"target", FromHost(d->get_EP())},
                          {"distance_m", d->get_S()},
                          {"v_mm", d->get_V()},
                          {"adjusted_m", Value(d->get_Rlt())},
                          {"m_mm", Value(d->get_M())},
                          {"redundancy", d->get_Ri()}});
    j["distances"] = std::move(js);
    // Measured angles and observed azimuths (the fixed report files have no place for them).
    Json jg = Json::array();
    for (const auto& a : *anglesArr)
        jg.push_back(Json{{"at", FromHost(a->get_SP())},
                          {"from", FromHost(a->get_BP())},
                          {"to", FromHost(a->get_EP())},
                          {"angle_dms", a->get_L()},
                          {"v_arcsec", a->get_V()},
                          {"adjusted_dms", Value(a->get_Rlt())},
                          {"m_arcsec", Value(a->get_M())},
                          {"redundancy", a->get_Ri()}});
    j["angles"] = std::move(jg);
    Json jz = Json::array();
    for (const auto& z : *azimuthsArr)
        jz.push_back(Json{{"from", FromHost(z->get_SP())},
                          {"to", FromHost(z->get_EP())},
                          {"azimuth_dms", z->get_L()},
                          {"v_arcsec", z->get_V()},
                          {"adjusted_dms", Value(z->get_Rlt())},
                          {"m_arcsec", Value(z->get_M())},
                          {"redundancy", z->get_Ri()}});
    j["azimuths"] = std::move(jz);
    j["relative_observed"] = RelativeJson(relObs);
    j["relative_search"] = RelativeJson(relSearch);
    if (helmert)
        j["helmert"] = Json{{"rigorous", settings.rigorous},
                            {"cycles", helmert->GetIterTimes()},
                            {"delta_dir_arcsec2", Value(helmert->GetDeltaDir())},
                            {"delta_dis_arcsec2", Value(helmert->GetDeltaDis())},
                            {"pvv_directions_arcsec2", wcita.size() > 0 ? Value(wcita[0]) : Json(nullptr)},
                            {"pvv_distances_arcsec2", wcita.size() > 1 ? Value(wcita[1]) : Json(nullptr)},
                            {"ratios", ts}};
    else
        j["helmert"] = nullptr;

    // Over-limit counts, as the over-limit report lists them.
    std::array<std::size_t, 4> over{};  // directions, distances, points, neighbouring pairs
    if (outputs.limits) {
        const auto& v = outputs.limits->value;
        // An empty slot reads as 0. ReadPlaneLimits has made sure that the slots used for this
        // kind of network are filled, provided the limits were read with settings of the same
        // kind.
        const auto lim = [&](int slot) { return v[static_cast<std::size_t>(slot)].value_or(0.0); };
        // One known end is enough for the limits of known lines; those for new lines apply when
        // both ends are new points.
        const auto tied = [&](const std::string& a, const std::string& b) {
            return knownNames.count(a) != 0 || knownNames.count(b) != 0;
        };
        for (const auto& d : dirs) {
            const double l = settings.Free() ? lim(kFreeDir)
                             : tied(FromHost(d->get_SP()), FromHost(d->get_EP())) ? lim(kKnDir)
                                                                                   : lim(kUnKnDir);
            // Corrections have a sign, so sizes are compared, and a correction equal to the limit
            // is not over it: with a limit of 5 a correction of -5.0 passes and -5.1 is counted.
            if (std::fabs(d->get_V()) > std::fabs(l)) ++over[0];
        }
        for (const auto& d : dists) {
            const double l = settings.Free() ? lim(kFreeDis)
                             : tied(FromHost(d->get_SP()), FromHost(d->get_EP())) ? lim(kKnDis)
                                                                                   : lim(kUnKnDis);
            if (std::fabs(d->get_V()) > std::fabs(l)) ++over[1];
        }
        if (!settings.Free()) {
            // Starts behind the fixed points, which have no error to test. Points and pairs are
            // not counted at all in a free network, for which no limits of these kinds are
            // required.
            for (std::size_t i = fixedCount; i < points.size(); ++i)
                if (points[i]->get_Mp() > lim(kPoint)) ++over[2];
            for (const auto& r : relSearch)
                if (r->get_M() > lim(kRelative)) ++over[3];
        }
        Json jl;
        // In the order of the enum Slot, like the values they label. A limit that was not given
        // appears as null, not as the 0 used in the comparisons.
        const char* keys[] = {"free_distance_mm", "free_direction_arcsec", "known_distance_mm", "known_direction_arcsec",
                              "new_distance_mm",  "new_direction_arcsec",  "point_mm",          "relative_mm"};
        for (std::size_t s = 0; s < 8; ++s) jl[keys[s]] = v[s] ? Json(*v[s]) : Json(nullptr);
        jl["over"] = Json{{"directions", over[0]}, {"distances", over[1]}, {"points", over[2]}, {"relative", over[3]}};
        j["limits"] = std::move(jl);
    } else {
        j["limits"] = nullptr;
    }

    // Blunder detection; the reported adjustment stays that of all observations.
    std::string blunders;
    std::vector<Rejection> rejections;
    std::set<Sight> marked;
    if (settings.snoop.on) {
        ctx.Progress("testing the observations for blunders");
        // A failed test is turned into an ordinary job failure, so the JSON result is still
        // written with the adjustment that had succeeded up to there.
        try {
            blunders = Snoop(*adj, settings, j, marked, points, param->get_PostUW(), rejections);
        } catch (const ComputeError& e) {
            j["snooping"] = nullptr;
            fail(e.what(), "the data snooping failed");
        }
        took("data snooping");
    } else {
        j["snooping"] = nullptr;
    }

    if (settings.snoop.apply && !rejections.empty()) {
        // --snoop-apply: the network without the rejected observations is adjusted again and reported
        // instead; nothing of this adjustment is written.
        PlaneSettings next = settings;
        // Both switches are turned off, so the inner run rejects nothing further and the recursion
        // ends after one step.
        next.snoop.on = false;
        next.snoop.apply = false;
        // The test results travel as text inside the settings. The inner run parses them back into
        // its own JSON result and adds the table to its summary, where they show why observations
        // are missing.
        next.applied = AppliedSnooping{j["snooping"].dump(), blunders};
        ctx.Progress("adjusting again without the " + Count(rejections.size(), "rejected observation"));
        // The inner run starts over with new approximate coordinates and its own set of output
        // files. It happens before anything is reserved in this run, so the two do not compete for
        // the same targets.
        return RunPlaneJob(WithoutRejected(net, rejections), next, outputs, ctx);
    }
    if (settings.applied) {
        j["snoop_applied"] = true;
        j["snooping_of_all_observations"] = Json::parse(settings.applied->json);
    }

    // The three plane files.
    std::vector<std::string> written;
    // The result object gathers what the report writer needs. It takes the copied approximate
    // points, not approx, whose points have moved by now.
    if (outputs.reportFolder) {
        ctx.Progress("writing the plane files");
        files.MakeFolder(*outputs.reportFolder);
        auto result = std::make_shared<MPlaneAjustResult>();
        result->set_ApproxCoords(approxUsed);
        result->set_KnownPoints(bundle->get_KnownPoints());
        result->set_PointAcys(points);
        result->set_DirAcys(dirs);
        result->set_SidAcys(dists);
        result->set_RelativeAcys(relObs);
        result->set_NeighborRelAcys(relSearch);
        result->set_ParamAcy(param);
        result->set_AdjustType(settings.AdjustType());
        if (helmert) {
            result->set_Itertimes(helmert->GetIterTimes());
            result->set_TS(ts);
            result->set_Wcita(wcita);
            result->set_DeltaDir(helmert->GetDeltaDir());
            result->set_DeltaDis(helmert->GetDeltaDis());
        }
        MPlaneAdjustFileIO io;
        const auto save = [&](const char* suffix, auto&& write) {
            const fs::path target = *outputs.reportFolder / (outputs.stem + suffix);
            const fs::path temp = files.Reserve(target);
            // The writer fills the reserved temporary path, and the message of a failure is taken
            // from io right after the failed call. The exception leaves the job before Commit. The
            // list of written files holds the final path, which is the one the user will find.
            if (!write(files.HostPathOf(temp))) {
                const std::string why = LibraryMessage(io.GetErrorMsg());
                throw OutputError(target.string() + ": cannot write the file" + (why.empty() ? "" : " (" + why + ")"));
            }
            written.push_back(target.string());
        };
        save("_adjust.txt", [&](const Host::String& p) { return io.SaveAdjustResultInfo(result, p); });
        save("_map.txt", [&](const Host::String& p) { return io.SaveAdjustToMapFile(result, p); });
        if (outputs.limits) {
            auto l = std::make_shared<MPlaneAdjustLimitErrorInfo>();
            const auto& v = outputs.limits->value;
            // Slots without a value are passed on as 0. These are the ones that belong to the
            // other kind of network, which the limits file need not contain.
            const auto get = [&](int s) { return v[static_cast<std::size_t>(s)].value_or(0.0); };
            l->set_FreeNetDisLimitValue(get(kFreeDis));
            l->set_FreeNetDirLimitValue(get(kFreeDir));
            l->set_ConsNetKnDisLimitValue(get(kKnDis));
            l->set_ConsNetKnDirLimitValue(get(kKnDir));
            l->set_ConsNetUnKnDisLimitValue(get(kUnKnDis));
            l->set_ConsNetUnKnDirLimitValue(get(kUnKnDir));
            l->set_ConsNetDPointErrorLimitValue(get(kPoint));
            l->set_ConsNetDRefAccErrorLimitValue(get(kRelative));
            save("_overlimit.txt", [&](const Host::String& p) { return io.SaveLimitOverRunInfo(result, p, l); });
        }
    }

    // The plot.
    PlotInfo plot;
    std::string svgText;
    // The SVG text is made for the HTML and DXF outputs too, even when no SVG file was asked for.
    if (outputs.svg || outputs.extra.html || outputs.extra.dxf) {
        ctx.Progress("drawing the network");
        std::vector<PlotPoint> pp;
        std::map<std::string, std::size_t> index;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto& p = points[i];
            PlotPoint q;
            q.name = FromHost(p->get_PName());
            q.x = p->get_X();
            q.y = p->get_Y();
            q.known = knownNames.count(q.name) != 0;
            // Fixed points keep the default ellipse values of PlotPoint. Known points of a free
            // network come after the bound of 0 and do get an ellipse.
            if (i >= fixedCount) q.e = p->get_E(), q.f = p->get_F(), q.t = p->get_T();
            q.tip = q.name + (q.known ? " (known)" : "") + "\nX " + Format("%.4f", q.x) + " m, Y " + Format("%.4f", q.y) +
                    " m\nmx " + Format("%.2f", p->get_Mx()) + " mm, my " + Format("%.2f", p->get_My()) + " mm, mp " +
                    Format("%.2f", p->get_Mp()) + " mm\nellipse " + Format("%.2f", p->get_E()) + " x " +
                    Format("%.2f", p->get_F()) + " mm";
            // Each point adds exactly one entry to pp, so its place there equals its place in
            // points. That is why the indexes stored here can be compared with fixedCount when the
            // lines are built.
            index.emplace(q.name, pp.size());
            pp.push_back(std::move(q));
        }
        std::vector<PlotLine> pl;
        std::size_t rejectedLines = 0;
        for (const auto& r : relObs) {
            const auto a = index.find(FromHost(r->get_SP())), b = index.find(FromHost(r->get_EP()));
            if (a == index.end() || b == index.end()) continue;
            PlotLine l;
            l.from = a->second;
            l.to = b->second;
            // Between two fixed points there is no relative error to draw.
            l.hasEllipse = settings.Free() || !(a->second < fixedCount && b->second < fixedCount);
            l.e = r->get_E(), l.f = r->get_F(), l.t = r->get_T();
            // The set is filled by the data snooping of this run. In the run after --snoop-apply
            // it is empty, since the rejected observations are no longer in the network.
            l.rejected = marked.count(SightOf(FromHost(r->get_SP()), FromHost(r->get_EP()))) != 0;
            if (l.rejected) ++rejectedLines;
            l.tip = FromHost(r->get_SP()) + " - " + FromHost(r->get_EP()) + "\nS " + Format("%.4f", r->get_S()) +
                    " m, mS " + Format("%.2f", r->get_MS()) + " mm (1/" + std::to_string(r->get_SDivMS()) + ")\nrelative ellipse " +
                    Format("%.2f", r->get_E()) + " x " + Format("%.2f", r->get_F()) + " mm" + (l.rejected ? "\nrejected by data snooping" : "");
            pl.push_back(l);
        }
        const std::string title = fs::path(net.label).filename().string() + ": " + AdjusterTitle(settings) +
                                  ", sigma0 " + Format("%.2f", param->get_PostUW()) + "\"" +
                                  (settings.applied ? ", without the observations rejected by data snooping" : "");
        // The call also fills plot with the factors chosen for the drawing, so it has to precede
        // the JSON section and the summary line that quote them.
        svgText = RenderPlaneSvg(pp, pl, title, plot, outputs.extra.plot);
        if (outputs.svg && *outputs.svg != "-") {
            files.Write(files.Reserve(*outputs.svg), svgText);
            written.push_back(outputs.svg->string());
        }
        j["plot"] = Json{{"file", outputs.svg ? Json(outputs.svg->string()) : Json(nullptr)},
                         {"ellipse_factor", plot.ellipseFactor},
                         {"points", pp.size()},
                         {"lines", pl.size()},
                         {"rejected_lines", rejectedLines},
                         {"point_ellipses", plot.pointEllipses},
                         {"relative_ellipses", plot.relativeEllipses},
                         {"relative_factor", plot.relativeFactor},
                         {"labels", plot.labels}};
    } else {
        j["plot"] = nullptr;
    }
    // Wanted only when the snooping has not already put its own tests into the result, and added
    // before the extra outputs are written, because the HTML report is made from j.
    if (outputs.extra.html && !settings.snoop.on) j["residual_tests"] = PlaneResidualTests(*adj, settings);
    const std::string extraStdout = WriteExtraOutputs(j, svgText, plot, outputs.extra, files, written);
    // The JSON file is entered in the list before the list goes into j, so the result names itself
    // among the files. After writeJson nothing may be added to j, as it would not be stored.
    if (outputs.json && *outputs.json != "-") written.push_back(*outputs.json);
    j["files"] = written;
    writeJson(j);
    files.Commit();
    // A plot on standard output goes there once every file is in place.
    if (outputs.svg && *outputs.svg == "-") WriteStdout(svgText);
    if (!extraStdout.empty()) WriteStdout(extraStdout);

    // Summary for the terminal.
    std::string s;
    s += net.label + ": " + Count(net.stations.size(), "station") + ", " + Count(net.directions, "direction") + ", " +
         Count(net.distances, "distance") + ", " + Count(net.points, "point") + ", " + std::to_string(net.known.size()) +
         " known (" + net.encoding + ")\n";
    s += std::string("adjustment: ") + AdjusterTitle(settings) + (settings.Helmert() && settings.rigorous ? " (rigorous)" : "") +
         ", distance errors " + (settings.sideModel == MSideMSEType::MSMSQRT ? "sqrt(a^2 + (b*S)^2)" : "a + b*S") + "\n";
    s += "sigma0 " + Format("%.3f", param->get_PostUW()) + "\" (a priori " + Format("%.3f", param->get_PrioUW()) +
         "\"), redundancy " + std::to_string(param->get_R()) + ", [pvv] directions " + Format("%.3f", param->get_Pvv1()) +
         ", distances " + Format("%.3f", param->get_Pvv2()) + "\n";
    Host::Ref<MPointAccuracy> worst;
    // Fixed points are left out, as they carry no error of their own. The strict comparison keeps
    // the first of several equal errors, and worst stays null when there is no adjusted point.
    for (std::size_t i = fixedCount; i < points.size(); ++i)
        if (!worst || points[i]->get_Mp() > worst->get_Mp()) worst = points[i];
    if (worst)
        s += "largest point error " + Format("%.2f", worst->get_Mp()) + " mm at " + FromHost(worst->get_PName()) +
             " (ellipse " + Format("%.2f", worst->get_E()) + " x " + Format("%.2f", worst->get_F()) + " mm)\n";
    Host::Ref<MDirAccuaracy> bigDir;
    for (const auto& d : dirs)
        if (!bigDir || std::fabs(d->get_V()) > std::fabs(bigDir->get_V())) bigDir = d;
    if (bigDir)
        s += "largest direction correction " + Format("%.2f", bigDir->get_V()) + "\" on " + FromHost(bigDir->get_SP()) +
             " -> " + FromHost(bigDir->get_EP()) + "\n";
    Host::Ref<MSideAccuracy> bigDist;
    for (const auto& d : dists)
        if (!bigDist || std::fabs(d->get_V()) > std::fabs(bigDist->get_V())) bigDist = d;
    if (bigDist)
        s += "largest distance correction " + Format("%.2f", bigDist->get_V()) + " mm on " + FromHost(bigDist->get_SP()) +
             " -> " + FromHost(bigDist->get_EP()) + "\n";
    Host::Ref<MRelativeAccuracy> weakest;
    for (const auto& r : relObs) {
        // A line between two points held fixed has no real relative error and would say nothing
        // about the network. In a free network such lines count like the others.
        if (!settings.Free() && knownNames.count(FromHost(r->get_SP())) && knownNames.count(FromHost(r->get_EP()))) continue;
        // The value is the denominator of the relative error, so the smallest is the weakest:
        // 1/20000 is a poorer line than 1/80000.
        if (!weakest || r->get_SDivMS() < weakest->get_SDivMS()) weakest = r;
    }
    if (weakest)
        s += "weakest observed line 1/" + std::to_string(weakest->get_SDivMS()) + " on " + FromHost(weakest->get_SP()) +
             " -> " + FromHost(weakest->get_EP()) + "; " + Count(relSearch.size(), "neighbouring pair") + " within " +
             Format("%.1f", search) + " m" +
             (settings.searchDist ? std::string() : " (the " + std::to_string(kNearest) + " nearest of each target)") + "\n";
    if (helmert)
        s += "Helmert: " + Count(static_cast<std::size_t>(std::max(helmert->GetIterTimes(), 0)), "cycle") +
             ", variance of unit weight from directions " + Format("%.4f", helmert->GetDeltaDir()) + ", from distances " +
             Format("%.4f", helmert->GetDeltaDis()) + "\n";
    if (outputs.limits)
        s += "over the limits: " + Count(over[0], "direction") + ", " + Count(over[1], "distance") +
             (settings.Free() ? "" : ", " + Count(over[2], "point") + ", " + Count(over[3], "neighbouring pair")) + "\n";
    // Empty unless the snooping ran in this call. After --snoop-apply the table of the first run
    // is added instead, from the settings, with a line saying which adjustment is reported.
    s += blunders;
    if (settings.applied)
        s += settings.applied->summary + "reported: the adjustment without the observations rejected by data snooping "
             "(--snoop-apply)\n";
    if (outputs.svg) s += "plot: ellipses enlarged " + Format("%.0f", plot.ellipseFactor) + " times\n";
    for (const auto& w : written) s += "wrote " + w + "\n";
    return s;
}

}  // namespace QuenorCli
