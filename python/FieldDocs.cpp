// The docstrings of the properties: the facade's header comments (FieldDocs.inc, written by
// tools/field_docs.py at build time), and a few of the module's own for members the headers leave
// without one.
#include <cstring>
#include <string>
#include <typeinfo>

#include "Bind.h"

namespace QuenorPy {

namespace {

struct FieldDocEntry {
    const char* cls;
    const char* name;
    const char* doc;
};

constexpr FieldDocEntry kFromHeaders[] = {
#include "FieldDocs.inc"
};

// Members whose header names them without a comment of their own ("" for a member of that name in any
// class).
constexpr FieldDocEntry kOwn[] = {
    {"MLevelPointAccuracyStat", "LevelPointAcys", "The adjusted points (MLevelPointAccuracy: H m, Mh mm)."},
    {"MLevelPointAccuracyStat", "MaxErrorPoint", "The point of the largest standard error Mh (mm)."},
    {"MLevelPointAccuracyStat", "AvgeMh", "Mean standard error of the heights, mm."},
    {"MLoopAndLineClouser", "LineClouser", "Benchmark-to-benchmark line closures (MLevelCloseInfo: km, mm)."},
    {"MLoopAndLineClouser", "LoopClouser", "Loop closures (MLevelCloseInfo: km, mm)."},
    {"MAdjInitDataInfo", "KnownPoints", "The known (fixed) points: X northing, Y easting, metres."},
    {"MAdjInitDataInfo", "BaseLines", "Distances between known points used as base lines (metres, errors mm)."},
    {"MAdjInitDataInfo", "Anzimuths", "Known azimuths of lines between known points (packed ddd.mmss)."},
    {"MAdjInitDataInfo", "ObserverValues", "The stations with their directions and distances."},
    {"MCoordFourParamTransfer", "DeltX", "Shift of X (northing), metres."},
    {"MCoordFourParamTransfer", "DeltY", "Shift of Y (easting), metres."},
    {"MPlaneAdjustLimitErrorInfo", "FreeNetDisLimitValue", "Tolerance of a free network's distance residuals, mm."},
    {"MPlaneAdjustLimitErrorInfo", "FreeNetDirLimitValue", "Tolerance of a free network's direction residuals, arc seconds."},
    {"MPlaneAdjustLimitErrorInfo", "ConsNetKnDisLimitValue",
     "Tolerance of the distance residuals of lines to known points (fixed network), mm."},
    {"MPlaneAdjustLimitErrorInfo", "ConsNetKnDirLimitValue",
     "Tolerance of the direction residuals of lines to known points (fixed network), arc seconds."},
    {"MPlaneAdjustLimitErrorInfo", "ConsNetUnKnDisLimitValue",
     "Tolerance of the distance residuals of lines between new points (fixed network), mm."},
    {"MPlaneAdjustLimitErrorInfo", "ConsNetUnKnDirLimitValue",
     "Tolerance of the direction residuals of lines between new points (fixed network), arc seconds."},
    {"MPlaneAdjustLimitErrorInfo", "ConsNetDPointErrorLimitValue", "Tolerance of a point's standard error Mp, mm."},
    {"MPlaneAdjustLimitErrorInfo", "ConsNetDRefAccErrorLimitValue",
     "Tolerance of the relative standard error of neighbouring points, mm."},
    {"MCommonCoord", "NewPoints", "The common points in the target frame (X northing, Y easting, metres)."},
    {"MPoint2D", "X", "X, northing, metres."},
    {"MPoint2D", "Y", "Y, easting, metres."},
    {"MTrackLDataInfo", "SlabName", "Name of the track slab."},
    {"", "KnPNum", "Number of known (fixed) points."},
    {"", "UknPNum", "Number of unknown (new) points."},
    {"", "LuNumber", "Number of observations (combined height differences)."},
    {"", "DirNum", "Number of directions."},
    {"", "SidNum", "Number of distances."},
    {"", "AziNum", "Number of known azimuths."},
    {"", "BslNum", "Number of base lines."},
    {"", "StaNum", "Number of stations."},
    {"", "NO", "Sequence number (the adjusters leave it 0)."},
    {"", "PName", "Point name."},
    {"", "PointName", "Point name."},
    {"", "StationName", "Station name."},
    {"", "TargetName", "Target (foresight) name."},
    {"", "BackName", "Backsight name: the angle runs clockwise from it."},
    {"", "ForeName", "Foresight name: the angle runs clockwise to it."},
    {"", "SP", "Start point (station) name."},
    {"", "EP", "End point (target) name."},
    {"", "Ri", "Redundancy number, 0 to 1."},
    {"", "W", "Normalized residual w (dimensionless)."},
    {"", "Flagged", "|w| above the critical value."},
    {"", "Sigma", "A-priori unit-weight standard error, mm per √km (distance weights) or mm per station."},
    {"", "Alpha", "Two-sided significance level of the w-test, 1e-10 to 0.5 (default 0.001)."},
    {"", "Power", "Power of the test for the minimal detectable bias, 0.5 to 0.9999999999 (default 0.80)."},
    {"", "MaxRejections", "Largest number of observations the data snooping rejects (0 or more)."},
    {"", "CriticalValue", "z(1 − α/2) of the last successful test; 0 before."},
    {"", "Delta0", "δ₀ = z(1 − α/2) + z(power) of the last successful test; 0 before."},
};

}  // namespace

namespace {

/// Whether the mangled name of a class (Itanium ABI: <length><name> for each part) ends in class `cls`.
bool IsClass(const std::type_info& type, const char* cls) {
    const std::string mangled = type.name();
    const std::string part = std::to_string(std::strlen(cls)) + cls;
    const std::size_t at = mangled.rfind(part);
    if (at == std::string::npos) return false;
    const std::size_t end = at + part.size();
    return end == mangled.size() || mangled[end] == 'E';
}

}  // namespace

const char* FieldDoc(const std::type_info& cls, const char* name) {
    for (const FieldDocEntry& e : kFromHeaders)
        if (std::strcmp(e.name, name) == 0 && IsClass(cls, e.cls)) return e.doc;
    for (const FieldDocEntry& e : kOwn)
        if (std::strcmp(e.name, name) == 0 && e.cls[0] != '\0' && IsClass(cls, e.cls)) return e.doc;
    for (const FieldDocEntry& e : kOwn)
        if (std::strcmp(e.name, name) == 0 && e.cls[0] == '\0') return e.doc;
    return nullptr;
}

}  // namespace QuenorPy
