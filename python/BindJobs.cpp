// The engine of the Python job layer (quenor/jobs.py): the program's leveling and plane jobs, with the
// program's own readers and writers, so that a job run from Python gives the figures of
// `quenor level|plane ... --json` to the last bit. The job reads its network from a file or from text,
// adjusts it with the interpreter lock released, and writes its JSON result (and, when asked, the reports
// and the plot) where the caller says.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "App.h"
#include "DataFile.h"
#include "GamaLocal.h"
#include "LevelJob.h"
#include "PlaneJob.h"
#include "foundation/MessageCatalog.h"

namespace QuenorCli {
// The program's run-wide settings as the job layer uses them: no progress lines (a library prints nothing).
bool Context::ShowProgress() const { return false; }
void Context::Progress(const std::string&) const {}
}  // namespace QuenorCli

namespace QuenorPy {

namespace py = pybind11;
using namespace QuenorCli;

namespace {

/// Options of a job as the Python layer hands them over (already checked there).
template <class T>
std::optional<T> Opt(const py::dict& d, const char* key) {
    if (!d.contains(key) || d[key].is_none()) return std::nullopt;
    return d[key].cast<T>();
}

Quenor_Adjust::MSolverChoice Solver(const std::string& s) {
    if (s == "dense") return Quenor_Adjust::MSolverChoice::Dense;
    if (s == "sparse") return Quenor_Adjust::MSolverChoice::Sparse;
    if (s == "auto") return Quenor_Adjust::MSolverChoice::Auto;
    throw InputError("solver must be 'auto', 'dense' or 'sparse', not '" + s + "'");
}

Encoding TheEncoding(const py::dict& d) {
    const std::string e = Opt<std::string>(d, "encoding").value_or("auto");
    if (e == "utf-8") return Encoding::Utf8;
    if (e == "gbk") return Encoding::Gbk;
    if (e == "auto") return Encoding::Auto;
    throw InputError("encoding must be 'auto', 'utf-8' or 'gbk', not '" + e + "'");
}

SnoopSettings Snoop(const py::dict& d) {
    SnoopSettings s;
    s.on = Opt<bool>(d, "snoop").value_or(false);
    if (auto v = Opt<double>(d, "alpha")) s.alpha = *v;
    if (auto v = Opt<double>(d, "power")) s.power = *v;
    if (auto v = Opt<int>(d, "max_reject")) s.maxReject = *v;
    s.sigma = Opt<double>(d, "sigma");
    return s;
}

/// The network of a source: a file path, or the text of a data file (records or the peer's XML).
template <class Net, class Settings, class FromFile, class FromRecords, class FromXml>
Net ReadSource(const std::string& source, bool isText, const std::string& label, Settings& settings, Encoding enc,
               FromFile fromFile, FromRecords fromRecords, FromXml fromXml) {
    if (!isText) return fromFile(source, settings, enc);
    if (IsGamaLocal(source)) return fromXml(source, label, settings);
    return fromRecords(DataFile::FromText(source, label, enc), settings);
}

std::string RunLevel(const std::string& source, bool isText, const std::string& label, const py::dict& options,
                     const std::string& jsonPath) {
    LevelSettings settings;
    settings.free = Opt<bool>(options, "free").value_or(false);
    const std::string weight = Opt<std::string>(options, "weight").value_or("distance");
    if (weight != "distance" && weight != "stations")
        throw InputError("weight must be 'distance' or 'stations', not '" + weight + "'");
    settings.weight = weight == "stations" ? Quenor_Adjust::LevelWeightType::LWTStationNumber
                                           : Quenor_Adjust::LevelWeightType::LWTDistance;
    settings.limit = Opt<double>(options, "limit");
    settings.solver = Solver(Opt<std::string>(options, "solver").value_or("auto"));
    settings.snoop = Snoop(options);
    const Encoding enc = TheEncoding(options);
    const auto out = Opt<std::string>(options, "out");
    const std::string stem = Opt<std::string>(options, "stem").value_or("leveling");

    py::gil_scoped_release unlocked;
    const LevelNetwork net = ReadSource<LevelNetwork>(
        source, isText, label, settings, enc,
        [](const std::string& path, LevelSettings& s, Encoding e) { return ReadLevelFile(path, s, e); },
        [](const DataFile& f, LevelSettings& s) { return ReadLevelNetwork(f, s); },
        [](const std::string& bytes, const std::string& l, LevelSettings& s) { return ReadGamaLocalLevel(bytes, l, s); });
    LevelOutputs outputs;
    if (out) outputs.reportFolder = *out;
    outputs.stem = stem;
    outputs.json = jsonPath;
    Context ctx;
    ctx.quiet = true;
    CheckLevelMemory(net, settings);
    return RunLevelJob(net, settings, outputs, ctx);
}

std::string RunPlane(const std::string& source, bool isText, const std::string& label, const py::dict& options,
                     const std::string& jsonPath) {
    PlaneSettings settings;
    const auto adjuster = Opt<std::string>(options, "adjuster");
    settings.adjusterGiven = adjuster.has_value();
    const std::string a = adjuster.value_or("param");
    if (a == "param") settings.adjuster = PlaneAdjuster::Param;
    else if (a == "free") settings.adjuster = PlaneAdjuster::Free;
    else if (a == "helmert") settings.adjuster = PlaneAdjuster::Helmert;
    else if (a == "helmert-free") settings.adjuster = PlaneAdjuster::HelmertFree;
    else throw InputError("adjuster must be 'param', 'free', 'helmert' or 'helmert-free', not '" + a + "'");
    settings.rigorous = Opt<bool>(options, "rigorous").value_or(false);
    if (settings.rigorous && !settings.Helmert())
        throw InputError("rigorous applies to the Helmert adjusters only (adjuster 'helmert' or 'helmert-free')");
    if (auto v = Opt<double>(options, "iter_lim")) settings.iterLimCm = *v;
    if (auto v = Opt<int>(options, "max_iter")) settings.maxIter = *v;
    settings.searchDist = Opt<double>(options, "search_dist");
    const std::string side = Opt<std::string>(options, "distance_error").value_or("linear");
    if (side != "linear" && side != "rss") throw InputError("distance_error must be 'linear' or 'rss', not '" + side + "'");
    settings.sideModel = side == "rss" ? Quenor_Adjust::MSideMSEType::MSMSQRT : Quenor_Adjust::MSideMSEType::MSMLinear;
    const auto unitWeight = Opt<std::string>(options, "unit_weight");
    if (unitWeight && *unitWeight != "posterior" && *unitWeight != "prior")
        throw InputError("unit_weight must be 'posterior' or 'prior', not '" + *unitWeight + "'");
    settings.unitWeight = unitWeight.value_or("posterior") == "prior" ? Quenor_Adjust::MUnitWeightType::Priori
                                                                      : Quenor_Adjust::MUnitWeightType::Posterior;
    settings.solver = Solver(Opt<std::string>(options, "solver").value_or("auto"));
    settings.datum = Opt<std::vector<std::string>>(options, "datum").value_or(std::vector<std::string>{});
    settings.snoop = Snoop(options);
    const Encoding enc = TheEncoding(options);
    const auto out = Opt<std::string>(options, "out");
    const auto svg = Opt<std::string>(options, "svg");
    const auto limits = Opt<std::string>(options, "limits");
    const std::string stem = Opt<std::string>(options, "stem").value_or("plane");

    py::gil_scoped_release unlocked;
    const PlaneNetwork net = ReadSource<PlaneNetwork>(
        source, isText, label, settings, enc,
        [](const std::string& path, PlaneSettings& s, Encoding e) { return ReadPlaneFile(path, s, e); },
        [](const DataFile& f, PlaneSettings& s) { return ReadPlaneNetwork(f, s); },
        [](const std::string& bytes, const std::string& l, PlaneSettings& s) { return ReadGamaLocalPlane(bytes, l, s); });
    ResolveDatum(net, settings);
    if (net.fileUnitWeight && !unitWeight) settings.unitWeight = *net.fileUnitWeight;
    PlaneOutputs outputs;
    if (limits) outputs.limits = ReadPlaneLimits(DataFile::Read(*limits, enc), settings);
    if (out) outputs.reportFolder = *out;
    if (svg) outputs.svg = *svg;
    outputs.stem = stem;
    outputs.json = jsonPath;
    Context ctx;
    ctx.quiet = true;
    return RunPlaneJob(net, settings, outputs, ctx);
}

}  // namespace

void BindJobs(py::module_& m) {
    // The three kinds of failure of a job; quenor/jobs.py turns them into the layer's own exceptions.
    py::register_exception<InputError>(m, "_JobInputError", PyExc_ValueError);
    py::register_exception<ComputeError>(m, "_JobComputeError", PyExc_RuntimeError);
    py::register_exception<OutputError>(m, "_JobOutputError", PyExc_OSError);

    m.def("_run_level_job", &RunLevel, py::arg("source"), py::arg("is_text"), py::arg("label"), py::arg("options"),
          py::arg("json_path"),
          "The program's leveling job over a file (is_text False) or the text of one; writes its JSON result to "
          "json_path and returns the summary lines. Used by quenor.run_leveling.");
    m.def("_run_plane_job", &RunPlane, py::arg("source"), py::arg("is_text"), py::arg("label"), py::arg("options"),
          py::arg("json_path"),
          "The program's plane job over a file or the text of one; writes its JSON result to json_path and "
          "returns the summary lines. Used by quenor.run_plane.");
    m.def("_explain", &Quenor_Engine::ExplainMessage, py::arg("message"),
          "The English explanation of one of the library's (Chinese) messages, or '' when it is not in the "
          "table.");
}

}  // namespace QuenorPy
