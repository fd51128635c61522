// What every sub-command of the quenor program shares: exit statuses, the three kinds of failure, the
// run-wide settings, and the registration of a sub-command with the argument parser.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
}

namespace QuenorCli {

/// Exit statuses of the program.
enum Exit : int {
    kExitOk = 0,
    /// The library refused or failed the adjustment (its message is printed).
    kExitFailed = 1,
    /// Bad usage, a bad input file or line, or an output that cannot be written.
    kExitBadInput = 2,
};

/// Bad usage or bad input: the message is complete ("FILE:LINE: what is wrong" for a file).
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// An output file or standard output that cannot be written.
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The computation itself failed; the message is the library's (UTF-8). note: what else went wrong
/// afterwards (an output of the failed job that could not be written), printed after the message: the
/// failure of the computation is what the exit status reports.
struct ComputeError : std::runtime_error {
    using std::runtime_error::runtime_error;
    ComputeError(const std::string& what, std::string afterwards)
        : std::runtime_error(what), note(std::move(afterwards)) {}
    std::string note;
};

/// Settings for the whole run, filled by the parser before a sub-command runs.
struct Context {
    /// No summaries and no progress lines; errors and the results themselves are still printed.
    bool quiet = false;
    /// --threads: threads of the computations; 0 takes OpenMP's number (OMP_NUM_THREADS, or the processors).
    int threads = 0;
    /// --memory-budget: bytes the adjustments may plan for; 0 takes the library's budget (80 % of the
    /// machine's or the container's memory). A larger value than the library's has no effect.
    double memoryBudget = 0.0;
    /// Progress lines go to standard error, and only when it is a terminal.
    bool ShowProgress() const;
    /// Writes one progress line to standard error (when ShowProgress()).
    void Progress(const std::string& utf8) const;
};

/// One sub-command: its parser node and what runs when it was chosen. run returns the exit status or
/// throws one of the errors above.
struct Command {
    CLI::App* app = nullptr;
    std::function<int()> run;
};

// Registration of the sub-commands (one source file each).
Command AddLevelCommand(CLI::App& app, const Context& ctx);
Command AddPlaneCommand(CLI::App& app, const Context& ctx);
Command AddGaussCommand(CLI::App& app, const Context& ctx);
Command AddWebmapCommand(CLI::App& app, const Context& ctx);
Command AddTransformCommand(CLI::App& app, const Context& ctx);
Command AddDemoCommand(CLI::App& app, const Context& ctx);
Command AddInfoCommand(CLI::App& app, const Context& ctx);

}  // namespace QuenorCli
