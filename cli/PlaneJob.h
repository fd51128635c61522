// A plane control network job: the network read from a data file (APRIORI, KNOWN, STATION with its DIR
// and DIST records), approximate coordinates, one of the four plane adjusters, every accuracy output,
// the three GBK plane files, a JSON result, an SVG plot of the network and a short summary.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "App.h"
#include "DataFile.h"
#include "Extras.h"
#include "Snoop.h"
#include "facade/Quenor_Adjust.h"

namespace QuenorCli {

/// Coordinates beyond this (metres) are refused: Gauss-Krüger northings and eastings with a zone
/// prefix stay far below it, so a larger value is a unit or typing fault.
constexpr double kMaxCoordinate = 1.0e8;
/// Distances beyond this (metres) are refused: no plane network sight is 100 km long.
constexpr double kMaxDistance = 100000.0;
/// Height differences beyond this (metres) are refused.
constexpr double kMaxDeltaH = 100000.0;

enum class PlaneAdjuster { Param, Free, Helmert, HelmertFree };

struct PlaneSettings {
    PlaneAdjuster adjuster = PlaneAdjuster::Param;
    /// Helmert's rigorous estimate instead of the simplified one.
    bool rigorous = false;
    /// Convergence limit of the largest coordinate correction, cm.
    double iterLimCm = 0.01;
    /// Largest number of solutions of one adjustment (and of Helmert cycles).
    int maxIter = 20;
    /// Search radius for the neighbouring pairs, m: every pair of a station's targets closer than it; unset:
    /// each target's nearest fellow targets within the longest observed line (see RelativePairs.h).
    std::optional<double> searchDist;
    /// Largest number of neighbouring pairs; more is refused before the adjustment (see RelativePairs.h).
    std::size_t maxPairs = 1000000;
    Quenor_Adjust::MSideMSEType sideModel = Quenor_Adjust::MSideMSEType::MSMLinear;
    Quenor_Adjust::MUnitWeightType unitWeight = Quenor_Adjust::MUnitWeightType::Posterior;
    /// Blunder detection after the adjustment (σ is the file's a-priori direction error).
    SnoopSettings snoop;
    /// Solver of the normal equations: dense below 300 unknowns and sparse from there on (Auto), or forced.
    Quenor_Adjust::MSolverChoice solver = Quenor_Adjust::MSolverChoice::Auto;
    /// Datum points of a free network (--datum P1,P2,...; after ResolveDatum also those of the file's DATUM
    /// records). Empty: the datum is all points.
    std::vector<std::string> datum;
    /// Whether --adjuster was given (a datum turns the default param into free, never a chosen one).
    bool adjusterGiven = false;
    /// Set when this adjustment is that of the network without the observations data snooping rejected
    /// (--snoop-apply).
    std::optional<AppliedSnooping> applied;

    bool Free() const { return adjuster == PlaneAdjuster::Free || adjuster == PlaneAdjuster::HelmertFree; }
    bool Helmert() const { return adjuster == PlaneAdjuster::Helmert || adjuster == PlaneAdjuster::HelmertFree; }
    /// A free network on chosen datum points (the quasi-stable adjustment).
    bool QuasiStable() const { return Free() && !datum.empty(); }
    /// Known points at one place fixed, the chosen datum points taking up the rotation (and scale) they
    /// leave (the parametric adjuster with datum points, after ResolveDatum).
    bool ConstrainedDatum() const { return adjuster == PlaneAdjuster::Param && !datum.empty(); }
    /// The report's adjustment code: 0 conventional constrained, 1 Helmert constrained, 2 conventional
    /// free network, 3 Helmert free network, 4 and 5 the same on chosen datum points (quasi-stable).
    int AdjustType() const;
    /// "param", "free", "helmert", "helmert-free".
    const char* Name() const;
};

/// The network of a plane data file, checked record by record.
struct PlaneNetwork {
    struct Known {
        std::string name;
        double x = 0, y = 0;
        int line = 0;
    };
    struct Dir {
        std::string target;
        double reading = 0, msErr = 0;
        int sets = 1, line = 0;
    };
    struct Dist {
        std::string target;
        double distance = 0, deltaH = 0, fixedErr = 0, scaledErr = 0;
        int sets = 1, line = 0;
        bool reciprocal = false;
    };
    /// One set of observations at a station: a station given again starts a new set, with an orientation
    /// unknown of its own (entries of `stations` may share a name).
    struct Station {
        std::string name;
        int line = 0;
        std::vector<Dir> dirs;
        std::vector<Dist> dists;
    };
    /// A measured angle at `at`, clockwise from `from` to `to`: packed ddd.mmss, error in arc seconds.
    struct Angle {
        std::string at, from, to;
        double value = 0, msErr = 0;
        int line = 0;
    };
    /// An observed azimuth of the line from -> to: packed ddd.mmss, error in arc seconds.
    struct Azimuth {
        std::string from, to;
        double value = 0, msErr = 0;
        int line = 0;
    };
    std::string label;
    std::string encoding;
    /// A-priori errors: direction (arc seconds, the unit weight), distance fixed part (mm) and
    /// proportional part (mm/km).
    double msError = 0, fixedError = 0, scaledError = 0;
    std::vector<Known> known;
    std::vector<Station> stations;
    std::vector<Angle> angles;
    std::vector<Azimuth> azimuths;
    /// Approximate coordinates given by the file (used as given; the other points are computed).
    std::vector<Known> approx;
    /// The points whose minimum-norm condition is the datum of a free network (empty: all points).
    std::vector<std::string> datum;
    std::size_t points = 0, directions = 0, distances = 0;
    /// A file in the peer's XML: its axes-xy and angle sense (empty otherwise); its coordinates are held
    /// here in the program's frame, X north and Y east.
    std::string fileAxes, fileAngles;
    /// The file's choice of unit weight for the accuracy figures (the peer's sigma-act), used unless
    /// --unit-weight is given.
    std::optional<Quenor_Adjust::MUnitWeightType> fileUnitWeight;
};

/// Reads a plane file (records in PlaneJob.cpp and the README). InputError "FILE:LINE: what" for
/// anything the computation could not take or would silently misread.
PlaneNetwork ReadPlaneNetwork(const DataFile& file, const PlaneSettings& settings);

/// Reads the plane network of a file: the peer's XML (root element gama-local, found by content) or the
/// program's records.
PlaneNetwork ReadPlaneFile(const std::string& path, const PlaneSettings& settings, Encoding encoding);

/// Settles the datum: --datum wins over the file's DATUM records (both are checked). With known points at
/// one place and the param adjuster (chosen or by default) the known points stay fixed and the datum
/// points take up the rotation (and scale) they leave; otherwise a datum makes the default param adjuster
/// free (helmert: helmert-free), and is refused with an adjuster on fixed points chosen by --adjuster.
/// --datum names must be distinct points of the network, at least two (one with a known point). InputError
/// otherwise.
void ResolveDatum(const PlaneNetwork& net, PlaneSettings& settings);

/// The eight tolerances of the over-limit report, in the order of MPlaneAdjustLimitErrorInfo: free
/// network distance (mm) and direction (″); tied to known points distance, direction; between new
/// points distance, direction; point error (mm); relative error of neighbouring pairs (mm).
struct PlaneLimits {
    std::array<std::optional<double>, 8> value;
    std::string label;
};

/// Reads a limits file; the tolerances the job's over-limit report tests must all be given.
PlaneLimits ReadPlaneLimits(const DataFile& file, const PlaneSettings& settings);

struct PlaneOutputs {
    /// Folder for <stem>_adjust.txt, <stem>_map.txt and, with limits, <stem>_overlimit.txt.
    std::optional<std::filesystem::path> reportFolder;
    std::string stem = "plane";
    std::optional<std::string> json;
    std::optional<std::filesystem::path> svg;
    std::optional<PlaneLimits> limits;
    /// HTML, GeoJSON, DXF, CSV and the plot's options.
    ExtraOutputs extra;
};

/// Computes and writes everything asked for, all or none; returns the summary (UTF-8). ComputeError with
/// the library's message when a computation fails (a JSON result asked for is written with status
/// "failed"); OutputError when an output cannot be written.
std::string RunPlaneJob(const PlaneNetwork& net, const PlaneSettings& settings, const PlaneOutputs& outputs,
                        const Context& ctx);

}  // namespace QuenorCli
