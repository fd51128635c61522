// A leveling job: the network read from a data file (BM, OBS, LIMIT records), adjusted with fixed
// benchmarks or as a free network, with closures, forth-and-back discrepancies, the two GBK reports,
// a JSON result and a short summary.
#pragma once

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

/// Closure limit factor when neither the file nor the command line gives one: 12 mm per √km, the
/// third-order leveling limit (a closure over L km may reach 12·√L mm).
constexpr double kDefaultClosureLimit = 12.0;

/// Heights and height differences beyond this (metres) are refused: they are no heights on Earth, and the
/// adjuster takes a height below −999999 m for a point without height.
constexpr double kMaxHeight = 100000.0;

struct LevelSettings {
    /// Free network: every point unknown, the benchmarks give approximate heights only.
    bool free = false;
    Quenor_Adjust::LevelWeightType weight = Quenor_Adjust::LevelWeightType::LWTDistance;
    /// Closure limit factor (mm per √km) from the command line; overrides the file's LIMIT.
    std::optional<double> limit;
    /// Blunder detection after the adjustment (sigma required when on).
    SnoopSettings snoop;
    /// Solver of the normal equations (--solver): auto, dense or sparse.
    Quenor_Adjust::MSolverChoice solver = Quenor_Adjust::MSolverChoice::Auto;
    /// Set when this adjustment is that of the network without the observations data snooping rejected
    /// (--snoop-apply): the result is marked so and carries the snooping of all observations.
    std::optional<AppliedSnooping> applied;
};

/// The network of a leveling data file, checked record by record.
struct LevelNetwork {
    std::string label;
    std::string encoding;
    std::vector<Host::Ref<Quenor_Adjust::MElevationDifference>> obs;
    std::vector<Host::Ref<Quenor_Adjust::MKnHeight>> known;
    /// Closure limit factor, mm per √km, and where it came from ("--limit", "LIMIT record", "default").
    double limit = kDefaultClosureLimit;
    std::string limitSource = "default";
    /// Number of distinct points named by the observations and benchmarks.
    std::size_t points = 0;
    /// Number of distinct pairs of points observed (the combined observations).
    std::size_t pairs = 0;
    /// Lines whose length is the pseudo-length of a standard deviation (the peer's XML, see GamaLocal.h).
    std::size_t lengthsFromStdev = 0;
    /// "records" or "gama-local": the file's format.
    std::string format = "records";
};

/// Reads the leveling network of a file: the peer's XML (root element gama-local, found by content) or the
/// program's records.
LevelNetwork ReadLevelFile(const std::string& path, LevelSettings& settings, Encoding encoding);

/// Reads a leveling file. Records (fields separated by blanks):
///   BM    <name> <height m>
///   OBS   <from> <to> <height difference m> <length km> <stations>
///   LIMIT <closure limit factor, mm per √km>
/// InputError for anything the adjustment could not take or would silently misread: unknown records,
/// missing, extra or non-numeric fields, NaN or infinite values, heights or height differences beyond
/// ±kMaxHeight, non-positive lengths, negative (or,
/// with station weights, zero) station counts, a line from a point to itself, a benchmark given twice
/// or never observed, a second LIMIT, no observation at all, no benchmark for a fixed adjustment, and a
/// network in unconnected parts for a free one.
LevelNetwork ReadLevelNetwork(const DataFile& file, const LevelSettings& settings);

/// Where a leveling job writes. Nothing is written where nothing is asked for.
struct LevelOutputs {
    /// Folder for the two reports <stem>_adjust.txt and <stem>_closure.txt (made when missing).
    std::optional<std::filesystem::path> reportFolder;
    std::string stem = "leveling";
    /// JSON result: a file path, or "-" for standard output.
    std::optional<std::string> json;
    /// HTML and CSV.
    ExtraOutputs extra;
};

/// The up-front memory check: the library's estimate of what the adjustment needs on the path the solver
/// choice takes (MParamLevelAdjust::MemoryEstimate) against the library's memory budget. ComputeError when
/// it does not fit; otherwise a summary line of the need and the budget (UTF-8).
std::string CheckLevelMemory(const LevelNetwork& net, const LevelSettings& settings);

/// Adjusts the network (after CheckLevelMemory) and writes the outputs, all or none. Returns the summary lines for the terminal
/// (UTF-8). ComputeError with the library's message when the adjustment fails (a JSON result asked for
/// is still written, with status "failed"), and when the snooping asked for fails; OutputError when an output cannot be written.
std::string RunLevelJob(const LevelNetwork& net, const LevelSettings& settings, const LevelOutputs& outputs,
                        const Context& ctx);

}  // namespace QuenorCli
