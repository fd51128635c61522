// What an output path may be (a new or regular file, a symbolic link, a device, a FIFO, a socket, a
// folder), '-' and the empty path, a failed job's outputs, temporary files on a signal, and file names
// that are not UTF-8.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "Run.h"

namespace {

namespace fs = std::filesystem;
using namespace CliTest;
using nlohmann::json;

std::string Leveling() {
    return (Samples() / "leveling_network.txt").string();
}

/// A leveling network in two unconnected parts: the approximate heights of D and E cannot be found.
const char* const kDisconnected =
    "BM A 10\nOBS A B 1.0 1 1\nOBS B C 0.5 1 1\nOBS C A -1.5 1 1\nOBS D E 1.0 1 1\n";

bool IsCharDevice(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool IsFifo(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

/// The hidden temporary files left in a folder.
std::vector<std::string> Temporaries(const fs::path& folder) {
    std::vector<std::string> t;
    for (const auto& name : FilesIn(folder))
        if (name.find(".tmp-") != std::string::npos) t.push_back(name);
    return t;
}

// A symbolic link is followed: the link stays a link and the file it names (through a chain of links
// too, or a dangling link's target) gets the output; a link to a folder is refused like the folder.
TEST(OutputPaths, SymbolicLinksAreFollowedToTheirTarget) {
    const fs::path dir = FreshFolder("outputs_links");
    fs::create_directories(dir / "elsewhere");
    WriteFile(dir / "elsewhere" / "result.json", "old");
    fs::permissions(dir / "elsewhere" / "result.json", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("elsewhere/result.json", dir / "link.json");
    fs::create_symlink("link.json", dir / "chain.json");
    fs::create_symlink("missing.json", dir / "dangling.json");
    fs::create_symlink("elsewhere", dir / "folder.json");
    struct Case {
        const char* link;
        const char* target;
    };
    for (const Case& c :
         {Case{"link.json", "elsewhere/result.json"}, Case{"chain.json", "elsewhere/result.json"},
          Case{"dangling.json", "missing.json"}}) {
        const Result r = RunQuenor({"-q", "level", Leveling(), "--json", (dir / c.link).string()});
        ASSERT_EQ(r.status, 0) << c.link << ": " << r.err;
        EXPECT_TRUE(fs::is_symlink(dir / c.link)) << c.link << " stays a link";
        EXPECT_EQ(json::parse(ReadFile(dir / c.target)).at("status"), "ok") << c.link;
        EXPECT_TRUE(Temporaries(dir).empty() && Temporaries(dir / "elsewhere").empty());
    }
    // An existing file keeps its permissions when it is replaced.
    EXPECT_EQ(fs::status(dir / "elsewhere" / "result.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const Result r = RunQuenor({"-q", "level", Leveling(), "--json", (dir / "folder.json").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is a folder"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "folder.json"));
}

// A FIFO is written in place (its reader gets the document) and stays a FIFO; a socket is refused.
TEST(OutputPaths, FifoIsWrittenInPlaceAndSocketRefused) {
    const fs::path dir = FreshFolder("outputs_fifo");
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = ReadFile(fifo); });
    const Result r =
        RunQuenor({"-q", "level", Leveling(), "--json", fifo.string(), "--out", (dir / "out").string()});
    reader.join();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(IsFifo(fifo));
    EXPECT_EQ(json::parse(received).at("status"), "ok");
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"out", "pipe"}));

    const fs::path socketPath = dir / "sock";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.string().size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    const Result rs = RunQuenor({"-q", "level", Leveling(), "--json", socketPath.string()});
    ::close(s);
    EXPECT_EQ(rs.status, 2);
    EXPECT_NE(rs.err.find("is a socket"), std::string::npos) << rs.err;
}

// Devices are written in place with every write checked, never replaced: a null device takes the result,
// a full one fails with exit status 2 and leaves nothing behind. The device nodes are the test's own
// (made with mknod in a scratch folder, which needs root); the system's /dev/full is only written to.
TEST(OutputPaths, DevicesAreWrittenInPlaceAndAFullOneFails) {
    const Result full = RunQuenor({"-q", "level", Leveling(), "--json", "/dev/full"});
    if (IsCharDevice("/dev/full")) {
        EXPECT_EQ(full.status, 2);
        EXPECT_NE(full.err.find("/dev/full: cannot write the file"), std::string::npos) << full.err;
        EXPECT_TRUE(IsCharDevice("/dev/full"));
    }
    if (::geteuid() != 0) GTEST_SKIP() << "device nodes of the test's own need root (mknod)";
    const fs::path dir = FreshFolder("outputs_devices");
    ASSERT_EQ(::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(::mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    const Result r =
        RunQuenor({"level", Leveling(), "--json", (dir / "null").string(), "--out", (dir / "out").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(IsCharDevice(dir / "null"));
    EXPECT_EQ(FilesIn(dir / "out").size(), 2u);
    const Result f =
        RunQuenor({"level", Leveling(), "--json", (dir / "full").string(), "--out", (dir / "out2").string()});
    EXPECT_EQ(f.status, 2);
    EXPECT_NE(f.err.find("full: cannot write the file (No space left on device)"), std::string::npos)
        << f.err;
    EXPECT_TRUE(IsCharDevice(dir / "full"));
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"full", "null", "out"}))
        << "no folder out2, no temporary file";
}

// The failure of the adjustment is what a failed job reports (exit status 1, the library's message first),
// whatever its outputs: the JSON result inside the report folder gets the folder; a JSON result that cannot
// be written is named after the message; a report folder the job made for nothing is removed again.
TEST(OutputPaths, TheAdjustmentsFailureComesBeforeItsOutputs) {
    const fs::path dir = FreshFolder("outputs_failed_job");
    WriteFile(dir / "disconnected.txt", kDisconnected);
    const std::string data = (dir / "disconnected.txt").string();
    const std::string message = "下列点无法计算出概略高程:";

    Result r =
        RunQuenor({"level", data, "--out", (dir / "D").string(), "--json", (dir / "D" / "r.json").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("quenor: " + message, 0), 0u) << r.err;
    EXPECT_EQ(FilesIn(dir / "D"), std::vector<std::string>{"r.json"});
    EXPECT_EQ(json::parse(ReadFile(dir / "D" / "r.json")).at("status"), "failed");

    r = RunQuenor(
        {"level", data, "--out", (dir / "E").string(), "--json", (dir / "nowhere" / "r.json").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("quenor: " + message, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nquenor: " + (dir / "nowhere" / "r.json").string() + ": cannot write in"),
              std::string::npos)
        << r.err;

    r = RunQuenor({"level", data, "--out", (dir / "F" / "G").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"D", "disconnected.txt"})) << "no E, no F";
}

// '-' is standard output for every file output; one output at most goes there; a folder output and the
// empty path are refused as bad usage, the option named, before anything is computed.
TEST(OutputPaths, DashIsStandardOutputAndTheEmptyPathIsRefused) {
    const std::string plane = (Samples() / "plane_network.txt").string();
    const Result svg = RunQuenor({"plane", plane, "--svg", "-"});
    ASSERT_EQ(svg.status, 0) << svg.err;
    EXPECT_EQ(svg.out.rfind("<?xml", 0), 0u) << "the plot alone, without the summary";
    EXPECT_NE(svg.out.find("</svg>"), std::string::npos);
    EXPECT_FALSE(fs::exists("-"));
    // The report and export outputs too: each alone on standard output, without the summary.
    const std::vector<std::pair<std::vector<std::string>, std::string>> alone{
        {{"plane", plane, "--csv", "-"}, "name,"},
        {{"plane", plane, "--geojson", "-"}, "{"},
        {{"plane", plane, "--dxf", "-"}, "0\nSECTION"},
        {{"plane", plane, "--html", "-"}, "<!DOCTYPE html>"},
        {{"level", Leveling(), "--csv", "-"}, "name,"},
    };
    for (const auto& [args, starts] : alone) {
        const Result r = RunQuenor(args);
        ASSERT_EQ(r.status, 0) << args[2] << r.err;
        EXPECT_EQ(r.out.substr(0, starts.size()), starts) << args[2] << ": " << r.out.substr(0, 80);
        if (args[2] != "--html") {  // (the page holds the summary itself)
            EXPECT_EQ(r.out.find("sigma0"), std::string::npos) << args[2] << ": no summary";
        }
    }
    EXPECT_FALSE(fs::exists("-"));
    struct Bad {
        std::vector<std::string> args;
        const char* says;
    };
    const fs::path dir = FreshFolder("outputs_usage");
    const std::vector<Bad> bad{
        {{"plane", plane, "--svg", "-", "--json", "-"}, "--json and --svg both go to standard output"},
        {{"plane", plane, "--svg", ""}, "--svg: an empty path names no file"},
        {{"plane", plane, "--csv", "-", "--html", "-"}, "--html and --csv both go to standard output"},
        {{"level", Leveling(), "--json", "-", "--csv", "-"}, "--json and --csv both go to standard output"},
        {{"plane", plane, "--geojson", ""}, "--geojson: an empty path names no file"},
        {{"plane", plane, "--json", ""}, "--json: an empty path names no file"},
        {{"plane", plane, "--out", ""}, "--out: an empty path names no folder"},
        {{"plane", plane, "--out", "-"}, "--out: '-' is standard output"},
        {{"level", Leveling(), "--json", ""}, "--json: an empty path names no file"},
        {{"level", Leveling(), "--out", ""}, "--out: an empty path names no folder"},
        {{"transform", "--common", plane, plane, "--json", ""}, "--json: an empty path names no file"},
        {{"demo", "--out", ""}, "--out: an empty path names no folder"},
        {{"plane", plane, "--search-dist", "-1"}, "--search-dist: -1 is outside the range 0 to 100000000"},
        {{"plane", plane, "--max-iter", "0"}, "--max-iter: 0 is outside the range 1 to 1000"},
        {{"plane", plane, "--max-pairs", "0"}, "--max-pairs: 0 is outside the range 1 to 100000000"},
    };
    for (const Bad& b : bad) {
        const Result r = RunQuenor(b.args);
        EXPECT_EQ(r.status, 2) << b.says;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << b.says;
    }
}

// SIGTERM (and SIGINT, SIGHUP) remove the hidden temporary files and the folder the job made, then end the
// program by the signal. The job is held with its reports reserved: its JSON result goes to a FIFO that
// nobody reads yet, and the writer waits for a reader.
TEST(OutputPaths, ASignalRemovesTheTemporaryFiles) {
    for (const int sig : {SIGTERM, SIGINT}) {
        const fs::path dir = FreshFolder("outputs_signal");
        const fs::path fifo = dir / "pipe";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        WriteFile(dir / "stdin", "");
        const Running run = StartQuenor(
            {"level", Leveling(), "--out", (dir / "out" / "inner").string(), "--json", fifo.string()},
            dir / "stdin");
        bool held = false;
        for (int i = 0; i < 1000 && !held; ++i) {
            held = Temporaries(dir / "out" / "inner").size() == 2;
            if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(held) << "the two reports are written under temporary names before the JSON result";
        ::kill(run.pid, sig);
        const Result r = FinishQuenor(run);
        EXPECT_EQ(r.status, 128 + sig) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out"))
            << "the folders the job made are removed with its temporary files";
        EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"pipe", "stdin"}));
    }
}

// A data file whose name is not UTF-8 (Latin-1 "café"): the JSON result stays valid JSON, the bytes that
// are not UTF-8 written as U+FFFD; the reports take the file's own bytes as their name.
TEST(OutputPaths, FileNamesThatAreNotUtf8) {
    const fs::path dir = FreshFolder("outputs_latin1");
    const std::string name = "caf\xE9";
    fs::copy_file(Leveling(), dir / (name + ".txt"));
    const Result r = RunQuenor({"-q", "level", (dir / (name + ".txt")).string(), "--json",
                                (dir / "r.json").string(), "--out", (dir / "out").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(ReadFile(dir / "r.json"));
    const std::string input = j.at("input").get<std::string>();
    EXPECT_NE(input.find("caf\xEF\xBF\xBD.txt"), std::string::npos) << input;
    EXPECT_EQ(FilesIn(dir / "out"), (std::vector<std::string>{name + "_adjust.txt", name + "_closure.txt"}));
    // A report folder whose name is not UTF-8: the library's writers cannot take it; refused with the
    // report named (not a temporary file), and the folder made for it removed again.
    const Result folder = RunQuenor({"-q", "level", Leveling(), "--out", (dir / name).string()});
    EXPECT_EQ(folder.status, 2);
    EXPECT_NE(folder.err.find(name + "/leveling_network_adjust.txt: the library's report writers take UTF-8"),
              std::string::npos)
        << folder.err;
    EXPECT_FALSE(fs::exists(dir / name));
    const Result stdoutJson = RunQuenor({"level", (dir / (name + ".txt")).string(), "--json", "-"});
    ASSERT_EQ(stdoutJson.status, 0) << stdoutJson.err;
    EXPECT_EQ(json::parse(stdoutJson.out).at("input"), input);
}

}  // namespace
