// quenor: survey computations of the Quenor library from data files, for the command line.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cstdio>
#include <exception>

#include "App.h"
#include "Extras.h"
#include "Options.h"
#include "Text.h"
#include "facade/Quenor_Base.h"

namespace QuenorCli {

namespace {

int Fail(int status, const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "quenor: %s\n", what.c_str());
    return status;
}

int Run(int argc, char** argv) {
    InstallCleanupHandlers();
    Context ctx;
    CLI::App app(
        "quenor: survey computations of the Quenor library from data files.\n"
        "Exit status 0 on success, 1 when an adjustment fails (the library's message is printed), 2 on bad usage, "
        "a bad input file or line, or an output that cannot be written.\n"
        "Outputs: '-' is standard output; a symbolic link is followed to the file it names (the link stays a "
        "link); a device or FIFO is written in place, every write checked; nothing is made or replaced in /dev; "
        "the files of a job appear together or not at all.",
        "quenor");
    app.set_version_flag("--version", std::string("quenor ") + QUENOR_VERSION);
    app.add_flag("-q,--quiet", ctx.quiet, "No summaries and no progress lines: print nothing but errors and the results themselves");
    app.add_option("--threads", ctx.threads,
                   "Threads of the computations, 1 to 1024 (default: OpenMP's number, OMP_NUM_THREADS when set, "
                   "otherwise the processors available); the results are the same to the last bit for any number")
        ->type_name("N")
        ->check(CLI::Range(1, 1024).description(""));
    app.add_option("--memory-budget", ctx.memoryBudget,
                   "Largest memory the adjustments may plan for, e.g. 2G or 512M (default: 80 % of the machine's "
                   "memory or of the container's limit, whichever is lower; a larger value has no effect): a network "
                   "whose arrays need more is refused before it is adjusted")
        ->type_name("SIZE")
        ->transform(CLI::Validator(
            [](std::string& s) {
                double bytes = 0;
                if (!ParseByteSize(s, bytes)) return "\"" + s + "\" is no memory size (a positive number, K, M, G or T after it)";
                char text[64];
                std::snprintf(text, sizeof text, "%.17g", bytes);
                s = text;
                return std::string();
            },
            "", "memory size"));
    app.require_subcommand(1);
    app.fallthrough();

    const Command commands[] = {
        AddLevelCommand(app, ctx),     AddPlaneCommand(app, ctx),  AddGaussCommand(app, ctx), AddWebmapCommand(app, ctx),
        AddTransformCommand(app, ctx), AddDemoCommand(app, ctx), AddInfoCommand(app, ctx),
    };
    for (const Command& c : commands) c.app->fallthrough();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? kExitOk : kExitBadInput;
    }
    // Every Chinese name and message passes the C library's GBK converter: without it, stop before any work.
    if (const Host::String problem = Quenor_Base::MResources::GetTextConversionProblem())
        return Fail(kExitBadInput, FromHost(problem));
    Quenor_Base::MResources::SetThreadCount(ctx.threads);
    Quenor_Base::MResources::SetMemoryBudget(ctx.memoryBudget);
    for (const Command& c : commands) {
        if (!c.app->parsed()) continue;
        try {
            return c.run();
        } catch (const InputError& e) {
            return Fail(kExitBadInput, e.what());
        } catch (const OutputError& e) {
            return Fail(kExitBadInput, WithEnglish(e.what()));
        } catch (const ComputeError& e) {
            const int status = Fail(kExitFailed, WithEnglish(e.what()));
            if (!e.note.empty()) std::fprintf(stderr, "quenor: %s\n", e.note.c_str());
            return status;
        } catch (const std::bad_alloc&) {
            return Fail(kExitBadInput, "not enough memory for this job");
        }
    }
    return kExitBadInput;
}

}  // namespace

}  // namespace QuenorCli

int main(int argc, char** argv) {
    try {
        return QuenorCli::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quenor: %s\n", e.what());
        return QuenorCli::kExitBadInput;
    }
}
