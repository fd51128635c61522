// quenor plane FILE: adjusts a plane control network of directions and distances from a data file.
#include <CLI/CLI.hpp>

#include <map>
#include <memory>

#include "Options.h"
#include "PlaneJob.h"
#include "RelativePairs.h"

namespace QuenorCli {

// Registers the `plane` subcommand with CLI11 and returns it together with the closure that runs
// it. Parsing stores each option's text or number in one shared Args object. The closure later
// turns these into PlaneSettings, reads the network, lets the file settle what the command line
// left open, gathers the outputs and hands everything to RunPlaneJob. Checks on a single value are
// attached to its option, while checks across options wait for the closure, which is to be called
// only after a successful parse. It keeps ctx by reference, so ctx has to outlive the returned
// command.
Command AddPlaneCommand(CLI::App& app, const Context& ctx) {
    // CLI11 writes to a bound variable only when its option is given, so the initialisers here are
    // the defaults. Several help texts below repeat them as plain words (param, 0.01, 20, linear,
    // posterior, auto) and have to change with them.
    struct Args {
        std::string file;
        std::string adjuster = "param";
        bool rigorous = false;
        double iterLim = 0.01;
        int maxIter = 20;
        // Empty means the option was not given, which differs from a given 0: the help defines 0
        // as no neighbouring pairs, and absence as the nearest-targets rule.
        std::optional<double> searchDist;
        std::size_t maxPairs = kDefaultMaxPairs;
        std::string limits;
        std::string out;
        std::string json;
        std::string svg;
        ExtraOutputs extra;
        std::string distanceError = "linear";
        std::string unitWeight = "posterior";
        std::string solver = "auto";
        std::vector<std::string> datum;
        Encoding encoding = Encoding::Auto;
        SnoopSettings snoop;
    };
    // The options hold references into this object, not copies of it. The closure's copy of the
    // pointer is what keeps the fields alive once this function returns, so the returned command
    // must still exist while the command line is parsed.
    auto args = std::make_shared<Args>();
    CLI::App* sub = app.add_subcommand("plane", "Adjust a plane control network of directions and distances");
    sub->footer(
        "Computes approximate coordinates from the observations, adjusts the network by least squares and "
        "evaluates it: points with their error ellipses, directions and distances with corrections and "
        "redundancy numbers, the relative accuracy of the observed lines and of neighbouring pairs, the "
        "unit-weight error and, for the Helmert adjusters, the variance components. Writes the adjustment report, "
        "the map export file and (with --limits) the over-limit report (GBK text) with --out, a JSON result with "
        "--json and a network plot with --svg, all or none; prints a short summary. A bad file is refused before "
        "anything is computed, with FILE:LINE and exit status 2.");
    sub->add_option("FILE", args->file,
                    "Plane data file (UTF-8 or GBK): APRIORI <direction error arc seconds> <distance fixed error mm> "
                    "<proportional error mm/km>, KNOWN <name> <X m> <Y m>, STATION <name> followed by its "
                    "DIR <target> <reading ddd.mmss> [<error arc seconds> [<sets>]] and "
                    "DIST <target> <distance m> [<height difference m> [<fixed error mm> <proportional error mm/km> "
                    "[<sets> [<reciprocal 0|1>]]]] records, DATUM <name> [<name> ...]; or the peer's XML (root element "
                    "gama-local, found by content whatever the extension); '-' reads standard input")
        ->required()
        ->type_name("");
    // The option's pointer is kept because a typed "--adjuster param" and no option at all leave
    // the same string; only its count tells them apart. The names in the check must also be keys
    // of the adjusters map below, or at() throws std::out_of_range.
    CLI::Option* adjusterOption = sub->add_option("--adjuster", args->adjuster,
                    "'param': parametric on the fixed known points; 'free': free network (every point adjusted); "
                    "'helmert' and 'helmert-free': the same with Helmert's variance components of directions and "
                    "distances (default param)")
        ->check(CLI::IsMember({"param", "free", "helmert", "helmert-free"}).description(""))
        ->type_name("param|free|helmert|helmert-free");
    // The delimiter splits one argument into names: "A,B,C" arrives as three elements. No number
    // of names is checked at this point.
    sub->add_option("--datum", args->datum,
                    "Datum points of a free network, P1,P2,... (at least two): the minimum-norm condition over these "
                    "points only (the quasi-stable adjustment of a monitoring network); makes the default adjuster "
                    "free (helmert: helmert-free); wins over the file's DATUM records")
        ->delimiter(',')
        ->type_name("P1,P2,...");
    // Whether this flag fits depends on the adjuster, which may stand later on the command line,
    // so the pair is tested in the closure.
    sub->add_flag("--rigorous", args->rigorous,
                  "Helmert's rigorous estimate of the variance components (default: the simplified one); only with "
                  "--adjuster helmert or helmert-free");
    sub->add_option("--iter-lim", args->iterLim,
                    "Convergence limit in cm: the iteration ends when the largest coordinate correction is no larger "
                    "(default 0.01)")
        ->type_name("CM")
        ->check(FinitePositive());
    sub->add_option("--max-iter", args->maxIter,
                    "Largest number of solutions of one adjustment, and of Helmert cycles (default 20)")
        ->type_name("N")
        ->check(WholeWithin(1, 1000));
    sub->add_option("--search-dist", args->searchDist,
                    "Search radius in m for the relative accuracy of neighbouring pairs: every pair of new points "
                    "sighted from one station closer than M; 0: none. Default: each target's " + std::to_string(kNearest) +
                    " nearest fellow targets of the station within the longest observed line (every pair within it "
                    "grows as the square of a station's targets)")
        ->type_name("M")
        ->check(Within(0.0, 1.0e8));
    // Validators run on typed values, not on the initialiser, so kDefaultMaxPairs has to lie
    // within these bounds by itself. The upper bound is written in both the help and the check.
    sub->add_option("--max-pairs", args->maxPairs,
                    "Largest number of neighbouring pairs, 1 to 100000000 (default " + std::to_string(kDefaultMaxPairs) +
                    "): a job that would take more is refused before the adjustment")
        ->type_name("N")
        ->check(WholeWithin(1, 100000000));
    sub->add_option("--limits", args->limits,
                    "Tolerances file for the over-limit report: DIRECTION <arc seconds>, DISTANCE <mm>, POINT <mm>, "
                    "RELATIVE <mm> (or FREE_/KNOWN_/NEW_DIRECTION and _DISTANCE); without it no over-limit report")
        ->type_name("FILE");
    sub->add_option("--out", args->out,
                    "Folder for <FILE stem>_adjust.txt, <FILE stem>_map.txt and, with --limits, "
                    "<FILE stem>_overlimit.txt (made when missing); without it no plane file is written")
        ->type_name("DIR")
        ->check(OutputFolder());
    sub->add_option("--json", args->json, "Write the JSON result to PATH, or to standard output with '-'")
        ->type_name("PATH|-")
        ->check(OutputFile());
    sub->add_option("--svg", args->svg, "Write the network plot (SVG) to PATH, or to standard output with '-'")
        ->type_name("PATH|-")
        ->check(OutputFile());
    AddExtraOutputOptions(*sub, args->extra, true);
    // With a = 3 mm, b = 2 mm/km and S = 1.5 km, 'linear' gives 3 + 3 = 6 mm and 'rss' gives
    // sqrt(9 + 9), about 4.24 mm.
    sub->add_option("--distance-error", args->distanceError,
                    "A-priori error of a distance S from its parts a (mm) and b (mm/km): 'linear' a + b*S, 'rss' "
                    "sqrt(a^2 + (b*S)^2) (default linear)")
        ->check(CLI::IsMember({"linear", "rss"}).description(""))
        ->type_name("linear|rss");
    // Kept for its count, which decides below whether a unit weight named by the data file may
    // replace this value.
    CLI::Option* unitWeightOption = sub->add_option("--unit-weight", args->unitWeight,
                    "Unit-weight error for the accuracy figures: 'posterior' from the corrections, 'prior' the "
                    "APRIORI direction error (default posterior; the free networks always use posterior)")
        ->check(CLI::IsMember({"posterior", "prior"}).description(""))
        ->type_name("posterior|prior");
    sub->add_option("--solver", args->solver,
                    "Solver of the normal equations: 'dense' the packed inversion (the stated figures to the last "
                    "bit; time grows as n^3, memory as n^2), 'sparse' the sparse factorisation (large networks; "
                    "agrees with dense to rounding), 'auto' dense below 300 unknowns and sparse from there on "
                    "(default auto)")
        ->check(CLI::IsMember({"auto", "dense", "sparse"}).description(""))
        ->type_name("auto|dense|sparse");
    // The returned option is needed for the dependency declared on the next flag.
    CLI::Option* snoop = AddSnoopOptions(*sub, args->snoop,
                    "the a-priori unit-weight error is the file's APRIORI direction error (arc seconds); residuals "
                    "and minimal detectable biases are in arc seconds for directions, mm for distances");
    // needs() makes the parse fail when this flag comes without --snoop, so the closure does not
    // test for that.
    sub->add_flag("--snoop-apply", args->snoop.apply,
                  "With --snoop: report the adjustment without the rejected observations (plane files, JSON, plot, "
                  "HTML, exports), marked as such, instead of that of all observations")
        ->needs(snoop);
    AddEncodingOption(*sub, args->encoding);

    return {sub, [args, adjusterOption, unitWeightOption, &ctx]() {
                static const std::map<std::string, PlaneAdjuster> adjusters{{"param", PlaneAdjuster::Param},
                                                                            {"free", PlaneAdjuster::Free},
                                                                            {"helmert", PlaneAdjuster::Helmert},
                                                                            {"helmert-free", PlaneAdjuster::HelmertFree}};
                // Each of these options accepts '-' by itself; a clash such as "--json - --svg -"
                // shows only when they are looked at together. This comes before any file is read.
                OneStandardOutput(args->extra, {{"--json", &args->json}, {"--svg", &args->svg}});
                PlaneSettings settings;
                settings.adjuster = adjusters.at(args->adjuster);
                settings.adjusterGiven = adjusterOption->count() > 0;
                settings.datum = args->datum;
                settings.rigorous = args->rigorous;
                // Helmert() is asked of the settings, so the adjuster has to be assigned before
                // this test.
                if (settings.rigorous && !settings.Helmert())
                    throw InputError("--rigorous applies to the Helmert adjusters only (--adjuster helmert or helmert-free)");
                settings.iterLimCm = args->iterLim;
                settings.maxIter = args->maxIter;
                settings.snoop = args->snoop;
                // 'auto' is passed on as a choice of its own; the limit of 300 unknowns named in
                // the help is not applied here. The keys must match the names the --solver check
                // admits.
                static const std::map<std::string, Quenor_Adjust::MSolverChoice> solvers{
                    {"auto", Quenor_Adjust::MSolverChoice::Auto},
                    {"dense", Quenor_Adjust::MSolverChoice::Dense},
                    {"sparse", Quenor_Adjust::MSolverChoice::Sparse}};
                settings.solver = solvers.at(args->solver);
                settings.searchDist = args->searchDist;
                settings.maxPairs = args->maxPairs;
                // Everything but "rss" becomes the linear model, so a further name admitted by the
                // option's check would need its own branch here. The unit weight below works the
                // same way with "prior".
                settings.sideModel = args->distanceError == "rss" ? Quenor_Adjust::MSideMSEType::MSMSQRT
                                                                  : Quenor_Adjust::MSideMSEType::MSMLinear;
                settings.unitWeight = args->unitWeight == "prior" ? Quenor_Adjust::MUnitWeightType::Priori
                                                                  : Quenor_Adjust::MUnitWeightType::Posterior;
                // The names are compared as typed, '-' included, before either file is read.
                if (!args->limits.empty() && args->limits == args->file)
                    throw InputError(args->limits + ": the same file is given as data and as limits file");
                const PlaneNetwork net = ReadPlaneFile(args->file, settings, args->encoding);
                // Needs the network just read, and has to precede the limits file, whose reader is
                // given the same settings.
                ResolveDatum(net, settings);
                // A typed option wins over the file, and the file over the default. If the file
                // says prior, a run without --unit-weight uses prior, but a typed "--unit-weight
                // posterior" stays, although it equals the default.
                if (net.fileUnitWeight && unitWeightOption->count() == 0) settings.unitWeight = *net.fileUnitWeight;
                PlaneOutputs outputs;
                if (!args->limits.empty()) {
                    const DataFile lf = DataFile::Read(args->limits, args->encoding);
                    outputs.limits = ReadPlaneLimits(lf, settings);
                }
                // An empty string means the option was not given; the field then keeps the initial
                // value PlaneOutputs gives it. The same holds for json and svg.
                if (!args->out.empty()) outputs.reportFolder = args->out;
                if (!args->json.empty()) outputs.json = args->json;
                if (!args->svg.empty()) outputs.svg = args->svg;
                outputs.extra = args->extra;
                // Only the last extension is dropped: "data/net.v2.txt" gives "net.v2". For
                // standard input the stem would be "-", hence the separate test, which leaves the
                // initial stem of PlaneOutputs in place.
                const std::string stem = std::filesystem::path(args->file).stem().string();
                if (!stem.empty() && args->file != "-") outputs.stem = stem;
                // The summary is printed only after the job has returned, so a job that throws
                // prints none.
                const std::string summary = RunPlaneJob(net, settings, outputs, ctx);
                // Standard output belongs to the JSON document or the plot when one goes there.
                if (!ctx.quiet && args->json != "-" && args->svg != "-" && !args->extra.ToStdout()) WriteStdout(summary);
                // Reached only on success: failures, including an OutputError from WriteStdout,
                // leave the closure as exceptions. The cast makes int the closure's return type.
                return static_cast<int>(kExitOk);
            }};
}

}  // namespace QuenorCli
