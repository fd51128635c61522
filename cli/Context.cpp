// The run-wide settings' progress lines.
#include <unistd.h>

#include <cstdio>

#include "App.h"

namespace QuenorCli {

// The terminal test runs on each call, so redirecting standard error to a file silences progress
// even without --quiet.
bool Context::ShowProgress() const { return !quiet && ::isatty(STDERR_FILENO) == 1; }

void Context::Progress(const std::string& utf8) const {
    if (!ShowProgress()) return;
    std::fprintf(stderr, "quenor: %s\n", utf8.c_str());
    std::fflush(stderr);
}

}  // namespace QuenorCli
