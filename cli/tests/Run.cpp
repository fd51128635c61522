#include "Run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace CliTest {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

fs::path FreshFolder(const std::string& name) {
    const fs::path p = fs::path(QUENOR_TEST_OUT) / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

/// Spawns the program with standard input from stdinPath and the outputs into io.
int Spawn(const std::vector<std::string>& args, const fs::path& stdinPath, const fs::path& io,
          const std::vector<std::string>& env) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (io / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (io / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> all{QUENOR_CLI_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string var(*e);
        const std::string name = var.substr(0, var.find('='));
        bool replaced = false;
        for (const std::string& set : env) replaced = replaced || set.substr(0, set.find('=')) == name;
        if (!replaced) vars.push_back(var);
    }
    vars.insert(vars.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);

    // The program starts with the default actions of the signals a user sends, whatever the test's own.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, QUENOR_CLI_EXE, &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " QUENOR_CLI_EXE);
    return pid;
}

fs::path NewIo() {
    static int counter = 0;
    const fs::path io = fs::path(QUENOR_TEST_OUT) / ("io_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(io);
    return io;
}

}  // namespace

Running StartQuenor(const std::vector<std::string>& args, const fs::path& stdinPath) {
    Running run;
    run.io = NewIo();
    run.pid = Spawn(args, stdinPath, run.io, {});
    return run;
}

Result FinishQuenor(const Running& run) {
    int wstatus = 0;
    waitpid(run.pid, &wstatus, 0);
    Result r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = ReadFile(run.io / "stdout");
    r.err = ReadFile(run.io / "stderr");
    fs::remove_all(run.io);
    return r;
}

Result RunQuenor(const std::vector<std::string>& args, const std::string& input, const std::vector<std::string>& env) {
    Running run;
    run.io = NewIo();
    WriteFile(run.io / "stdin", input);
    run.pid = Spawn(args, run.io / "stdin", run.io, env);
    return FinishQuenor(run);
}

}  // namespace CliTest
