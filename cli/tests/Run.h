// Runs the quenor program the way a user does: arguments, standard input from a file, standard output
// and standard error captured. No shell is involved.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace CliTest {

struct Result {
    int status = -1;
    std::string out, err;
};

/// Runs `quenor args...` with the given text on standard input; waits for it. `env` holds NAME=VALUE
/// entries set for the program on top of the test's own environment (replacing a variable of that name).
Result RunQuenor(const std::vector<std::string>& args, const std::string& input = "",
                 const std::vector<std::string>& env = {});

/// A run of the program still going: started by StartQuenor, finished by FinishQuenor.
struct Running {
    int pid = -1;
    std::filesystem::path io;
};

/// Starts `quenor args...` with standard input read from stdinPath (a file, a FIFO, a device) and
/// returns at once; standard output and standard error are captured.
Running StartQuenor(const std::vector<std::string>& args, const std::filesystem::path& stdinPath);

/// Waits for the run to end; the status is 128 + the signal's number when a signal ended it.
Result FinishQuenor(const Running& run);

/// A fresh, empty folder for one test under the build's test output folder.
std::filesystem::path FreshFolder(const std::string& name);

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& bytes);

/// The files in a folder (names only, sorted).
std::vector<std::string> FilesIn(const std::filesystem::path& folder);

/// prefix followed by the number ("K" 3 -> "K3").
inline std::string Numbered(const char* prefix, long long n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

inline std::filesystem::path Samples() { return QUENOR_CLI_SAMPLES; }
inline std::filesystem::path TestData() { return QUENOR_TEST_DATA; }

}  // namespace CliTest
