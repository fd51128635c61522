// quenor demo: the sample jobs compiled into the program, run into a folder of their own.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <functional>
#include <memory>

#include "LevelJob.h"
#include "Options.h"
#include "PlaneJob.h"
#include "Output.h"
#include "SampleData.h"

namespace QuenorCli {

namespace fs = std::filesystem;

namespace {

/// One sample job: writes its input file and its results into the folder, returns its summary.
struct DemoJob {
    const char* title;
    std::function<std::string(const fs::path& folder, const Context& ctx)> run;
};

std::string LevelingDemo(const fs::path& folder, const Context& ctx) {
    const std::string name = "leveling_network.txt";
    {
        OutputSet input;
        input.Write(input.Reserve(folder / name), kSampleLeveling);
        input.Commit();
    }
    const DataFile file = DataFile::FromText(kSampleLeveling, (folder / name).string(), Encoding::Utf8);
    const LevelSettings settings;  // benchmarks fixed, weights by length
    const LevelNetwork net = ReadLevelNetwork(file, settings);
    LevelOutputs outputs;
    outputs.reportFolder = folder;
    outputs.stem = "leveling_network";
    outputs.json = (folder / "leveling_network.json").string();
    return RunLevelJob(net, settings, outputs, ctx);
}

std::string PlaneDemo(const fs::path& folder, const Context& ctx) {
    const std::string name = "plane_network.txt", limitsName = "plane_limits.txt";
    {
        OutputSet input;
        input.Write(input.Reserve(folder / name), kSamplePlane);
        input.Write(input.Reserve(folder / limitsName), kSamplePlaneLimits);
        input.Commit();
    }
    const DataFile file = DataFile::FromText(kSamplePlane, (folder / name).string(), Encoding::Utf8);
    const DataFile limitsFile = DataFile::FromText(kSamplePlaneLimits, (folder / limitsName).string(), Encoding::Utf8);
    const PlaneSettings settings;  // parametric on the known points
    const PlaneNetwork net = ReadPlaneNetwork(file, settings);
    PlaneOutputs outputs;
    outputs.reportFolder = folder;
    outputs.stem = "plane_network";
    outputs.json = (folder / "plane_network.json").string();
    outputs.svg = folder / "plane_network.svg";
    outputs.limits = ReadPlaneLimits(limitsFile, settings);
    return RunPlaneJob(net, settings, outputs, ctx);
}

const std::vector<DemoJob>& Jobs() {
    static const std::vector<DemoJob> jobs{
        {"leveling network, benchmarks fixed", LevelingDemo},
        {"plane network, known points fixed", PlaneDemo},
    };
    return jobs;
}

/// A new, empty folder in the system's temporary folder.
fs::path NewDemoFolder() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "quenor-demo-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw OutputError(base.string() + ": cannot make a folder for the demo");
    return fs::path(pattern);
}

}  // namespace

Command AddDemoCommand(CLI::App& app, const Context& ctx) {
    auto out = std::make_shared<std::string>();
    CLI::App* sub = app.add_subcommand("demo", "Run the sample jobs compiled into the program");
    sub->footer(
        "Runs the sample jobs compiled into the program (no files needed): a leveling network adjusted with its "
        "benchmarks fixed, and a plane network of directions and distances adjusted on its known points. Writes "
        "each job's input files, GBK reports, JSON result and (plane) network plot into a folder and prints its "
        "name.");
    sub->add_option("--out", *out,
                    "Folder for the demo's files (made when missing; default: a new folder quenor-demo-XXXXXX in the "
                    "system's temporary folder)")
        ->type_name("DIR")
        ->check(OutputFolder());
    return {sub, [out, &ctx]() {
                fs::path folder;
                if (out->empty()) {
                    folder = NewDemoFolder();
                } else {
                    folder = *out;
                    MakeFolder(folder);
                }
                for (const DemoJob& job : Jobs()) {
                    const std::string summary = job.run(folder, ctx);
                    if (!ctx.quiet) WriteStdout(std::string("== ") + job.title + "\n" + summary + "\n");
                }
                // The folder is the demo's result: printed even with --quiet.
                WriteStdout("demo files in " + folder.string() + "\n");
                return static_cast<int>(kExitOk);
            }};
}

}  // namespace QuenorCli
