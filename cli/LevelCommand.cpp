// quenor level FILE: adjusts a leveling network from a data file.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "LevelJob.h"
#include "Options.h"

namespace QuenorCli {

Command AddLevelCommand(CLI::App& app, const Context& ctx) {
    struct Args {
        std::string file;
        bool free = false;
        std::string weight = "distance";
        std::optional<double> limit;
        std::string out;
        std::string json;
        Encoding encoding = Encoding::Auto;
        SnoopSettings snoop;
        std::optional<double> sigma;
        std::string solver = "auto";
        bool dryRun = false;
        ExtraOutputs extra;
    };
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand("level", "Adjust a leveling network from a data file");
    sub->footer(
        "Adjusts the heights of the new points by least squares, with their standard errors, the corrections of "
        "the observations, the loop and line closures and the forth-and-back discrepancies. Writes the "
        "adjustment and closure reports (GBK text) with --out and a JSON result with --json, all or none; prints a "
        "short summary. A bad file is refused before anything is computed, with FILE:LINE and exit status 2.");
    sub->add_option("FILE", args->file,
                    "Leveling data file (UTF-8 or GBK): records BM <name> <height m>, "
                    "OBS <from> <to> <height difference m> <length km> <stations>, "
                    "LIMIT <closure limit factor, mm per square root of km>; '#' starts a comment; or the peer's XML (root "
                    "element gama-local, found by content) with <height-differences>; '-' reads standard input")
        ->required()
        ->type_name("");
    sub->add_flag("--free", args->free,
                  "Free-network adjustment: every point is an unknown, the benchmarks give approximate heights only "
                  "(default: benchmarks fixed)");
    sub->add_option("--weight", args->weight,
                    "Weight of a line: 'distance' = 1/length in km, 'stations' = 1/number of stations")
        ->check(CLI::IsMember({"distance", "stations"}).description(""))
        ->type_name("distance|stations");
    sub->add_option("--limit", args->limit,
                    "Closure limit factor in mm per square root of km (a closure over L km may reach MM*sqrt(L) mm); "
                    "overrides the file's LIMIT record (default 12)")
        ->type_name("MM")
        ->check(FinitePositive());
    sub->add_option("--out", args->out,
                    "Folder for the reports <FILE stem>_adjust.txt and <FILE stem>_closure.txt (made when missing); "
                    "without it no report is written")
        ->type_name("DIR")
        ->check(OutputFolder());
    sub->add_option("--json", args->json, "Write the JSON result to PATH, or to standard output with '-'")
        ->type_name("PATH|-")
        ->check(OutputFile());
    sub->add_option("--solver", args->solver,
                    "Solver of the normal equations: 'dense' inverts the whole normal matrix (the stated figures to "
                    "the last bit; time grows as the cube and memory as the square of the number of unknown "
                    "points), 'sparse' factorises it keeping only the points' connections (large networks: time "
                    "and memory grow about linearly; figures agree with the dense ones to about 1e-12 relative), "
                    "'auto' takes dense below " + std::to_string(Quenor_Engine::SparseSolverThreshold) +
                        " unknown points and sparse from there on (default auto)")
        ->check(CLI::IsMember({"auto", "dense", "sparse"}).description(""))
        ->type_name("auto|dense|sparse");
    AddEncodingOption(*sub, args->encoding);
    AddExtraOutputOptions(*sub, args->extra, false);
    CLI::Option* snoop = AddSnoopOptions(*sub, args->snoop,
                    "the a-priori unit-weight error is --sigma; residuals and minimal detectable biases in mm");
    sub->add_flag("--snoop-apply", args->snoop.apply,
                  "With --snoop: report the adjustment without the rejected observations (reports, JSON, HTML, CSV), "
                  "marked as such, instead of that of all observations")
        ->needs(snoop);
    sub->add_option("--sigma", args->sigma,
                    "A-priori unit-weight standard error for --snoop, in mm per square root of km with "
                    "'--weight distance' or in mm per station with '--weight stations' (required with --snoop)")
        ->type_name("MM")
        ->check(FinitePositive())
        ->needs(snoop);

    sub->add_flag("--dry-run", args->dryRun,
                  "Read and check the file and the memory the adjustment would need against the memory budget, "
                  "print the need, and stop: nothing is adjusted or written (exit status 1 when it would not fit)");

    return {sub, [args, &ctx]() {
                LevelSettings settings;
                settings.free = args->free;
                settings.weight = args->weight == "stations" ? Quenor_Adjust::LevelWeightType::LWTStationNumber
                                                             : Quenor_Adjust::LevelWeightType::LWTDistance;
                settings.limit = args->limit;
                settings.solver = args->solver == "dense"    ? Quenor_Adjust::MSolverChoice::Dense
                                  : args->solver == "sparse" ? Quenor_Adjust::MSolverChoice::Sparse
                                                             : Quenor_Adjust::MSolverChoice::Auto;
                settings.snoop = args->snoop;
                settings.snoop.sigma = args->sigma;
                if (settings.snoop.on && !settings.snoop.sigma)
                    throw InputError("--snoop needs --sigma MM, the a-priori unit-weight error of the leveling");
                const LevelNetwork net = ReadLevelFile(args->file, settings, args->encoding);
                if (args->dryRun) {
                    const std::string need = CheckLevelMemory(net, settings);
                    if (!ctx.quiet) WriteStdout(net.label + ": " + need);
                    return static_cast<int>(kExitOk);
                }
                OneStandardOutput(args->extra, {{"--json", &args->json}});
                LevelOutputs outputs;
                if (!args->out.empty()) outputs.reportFolder = args->out;
                if (!args->json.empty()) outputs.json = args->json;
                outputs.extra = args->extra;
                const std::string stem = std::filesystem::path(args->file).stem().string();
                if (!stem.empty() && args->file != "-") outputs.stem = stem;
                const std::string summary = RunLevelJob(net, settings, outputs, ctx);
                // Standard output belongs to the JSON document when it goes there.
                if (!ctx.quiet && !(outputs.json && *outputs.json == "-") && !outputs.extra.ToStdout()) WriteStdout(summary);
                return static_cast<int>(kExitOk);
            }};
}

}  // namespace QuenorCli
