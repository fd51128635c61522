// The program as a whole: help texts, exit statuses of bad usage, and the demo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "Run.h"

namespace {

namespace fs = std::filesystem;
using namespace CliTest;
using nlohmann::json;

// Words are looked up as substrings of standard output, so the help may be reworded or laid out
// anew as long as each listed word survives. The streamed word names the one missing when a check
// fails.
TEST(Help, DescribesEverySubCommandAndOptionWithUnits) {
    const Result top = RunQuenor({"--help"});
    EXPECT_EQ(top.status, 0);
    for (const char* sub : {"level", "plane", "gauss", "webmap", "transform", "demo", "--quiet", "--version", "Exit status"})
        EXPECT_NE(top.out.find(sub), std::string::npos) << sub;

    struct Expect {
        const char* sub;
        std::vector<const char*> words;
    };
    const Expect subs[] = {
        {"level", {"--free", "--weight", "--limit", "--out", "--json", "--encoding", "mm per square root of km",
                   "height m", "length km", "stations"}},
        {"plane", {"--adjuster", "helmert-free", "--rigorous", "--iter-lim", "--max-iter", "--search-dist", "--limits",
                   "--out", "--json", "--svg", "--distance-error", "--unit-weight", "--encoding", "arc seconds", "ddd.mmss",
                   "mm/km", "X m", "distance m", "in cm", "in m"}},
        {"gauss", {"--ellipsoid", "--cm", "--inverse", "--decimals", "degrees", "metres", "cgcs2000", "xian80"}},
        {"webmap", {"wgs-gcj", "gcj-wgs-exact", "bd-gcj", "degrees", "--decimals"}},
        {"transform", {"--common", "--three", "POINTS", "--json", "old x m", "x m"}},
        {"demo", {"--out", "folder"}},
    };
    for (const auto& e : subs) {
        // Help is asked for without the arguments a sub-command requires, so --help has to win
        // over the missing-argument check: "gauss --help" exits with 0, while "gauss" alone is
        // expected to exit with 2 in the usage test below.
        const Result r = RunQuenor({e.sub, "--help"});
        EXPECT_EQ(r.status, 0) << e.sub;
        for (const char* w : e.words) EXPECT_NE(r.out.find(w), std::string::npos) << e.sub << ": " << w;
    }
    const Result v = RunQuenor({"--version"});
    EXPECT_EQ(v.status, 0);
    // rfind with position 0 can match just at the start, which makes it a prefix test; the version
    // number after the blank is left open.
    EXPECT_EQ(v.out.rfind("quenor ", 0), 0u);
}

TEST(Usage, BadCommandLinesExitWithStatusTwo) {
    // A real sample file, so that the rows using it fail for their option and not for an
    // unreadable input.
    const std::string sample = (Samples() / "leveling_network.txt").string();
    const std::vector<std::vector<std::string>> bad{
        {},                                        // no sub-command
        {"adjust"},                                // unknown sub-command
        {"level"},                                 // FILE missing
        {"level", sample, "--weight", "length"},   // not a weight model
        {"level", sample, "--limit", "nan"},       // not a finite limit
        {"level", sample, "--limit", "-3"},        // not a positive limit
        {"level", sample, "--encoding", "latin1"}, // unknown code page
        {"level", sample, "--frее"},               // unknown option (Cyrillic letters)
        {"gauss"},                                 // --cm missing
        {"gauss", "--cm", "inf"},                  // central meridian not finite
        {"gauss", "--cm", "114", "--ellipsoid", "bessel"},
        {"gauss", "--cm", "114", "--decimals", "40"},
        {"webmap"},                                // direction missing
        {"webmap", "wgs-bd"},                      // not a direction
        {"transform", "points.txt"},               // --common missing
    };
    for (const auto& args : bad) {
        // No input is passed, so standard input is an empty file: a command that went on to read
        // it would meet end of file instead of hanging the test.
        const Result r = RunQuenor(args);
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_EQ(r.status, 2) << line << "\n" << r.err;
        // Some message must reach standard error, but its wording is not fixed here.
        EXPECT_FALSE(r.err.empty()) << line;
    }
}

TEST(Demo, WritesTheSampleJobIntoTheFolderItPrints) {
    const fs::path dir = FreshFolder("demo");
    // FreshFolder makes the parent alone; the demo has to create its own output folder.
    const Result r = RunQuenor({"demo", "--out", (dir / "demo").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("demo files in " + (dir / "demo").string() + "\n"), std::string::npos) << r.out;
    // The whole list is compared, so an extra file fails as well as a missing one. FilesIn sorts
    // by character code: '.' (46) comes before '_' (95), hence leveling_network.txt before
    // leveling_network_adjust.txt. Put the name of a new output in at that place.
    EXPECT_EQ(FilesIn(dir / "demo"),
              (std::vector<std::string>{"leveling_network.json", "leveling_network.txt", "leveling_network_adjust.txt",
                                        "leveling_network_closure.txt", "plane_limits.txt", "plane_network.json",
                                        "plane_network.svg", "plane_network.txt", "plane_network_adjust.txt",
                                        "plane_network_map.txt", "plane_network_overlimit.txt"}));
    // The input the demo wrote is the sample file, and running it as a job gives the same reports and figures.
    EXPECT_EQ(ReadFile(dir / "demo" / "leveling_network.txt"), ReadFile(Samples() / "leveling_network.txt"));
    // The job reads the demo's copy but writes to a sibling folder, so the files to compare with
    // are not overwritten.
    const Result job = RunQuenor({"level", (dir / "demo" / "leveling_network.txt").string(), "--out",
                                  (dir / "job").string(), "--json", (dir / "job" / "leveling_network.json").string()});
    ASSERT_EQ(job.status, 0) << job.err;
    for (const char* f : {"leveling_network_adjust.txt", "leveling_network_closure.txt"})
        EXPECT_EQ(ReadFile(dir / "demo" / f), ReadFile(dir / "job" / f)) << f;
    // The JSON files are compared by section, not as a whole. at() throws on an absent key, so a
    // section missing from either file fails the test instead of comparing as null.
    const json a = json::parse(ReadFile(dir / "demo" / "leveling_network.json"));
    const json b = json::parse(ReadFile(dir / "job" / "leveling_network.json"));
    for (const char* key : {"statistics", "points", "observations", "loops", "lines", "forth_back"})
        EXPECT_EQ(a.at(key), b.at(key)) << key;

    // The plane job likewise: its input files are the samples, and the files equal those of the job run by hand.
    EXPECT_EQ(ReadFile(dir / "demo" / "plane_network.txt"), ReadFile(Samples() / "plane_network.txt"));
    EXPECT_EQ(ReadFile(dir / "demo" / "plane_limits.txt"), ReadFile(Samples() / "plane_limits.txt"));
    // Shares the job folder with the leveling run; the plane_ names keep the two sets of results
    // apart. The limits file is passed along because the over-limit report is among the files
    // compared.
    const Result plane = RunQuenor({"plane", (dir / "demo" / "plane_network.txt").string(), "--out", (dir / "job").string(),
                                    "--limits", (dir / "demo" / "plane_limits.txt").string(), "--json",
                                    (dir / "job" / "plane_network.json").string(), "--svg",
                                    (dir / "job" / "plane_network.svg").string()});
    ASSERT_EQ(plane.status, 0) << plane.err;
    for (const char* f : {"plane_network_adjust.txt", "plane_network_map.txt", "plane_network_overlimit.txt",
                          "plane_network.svg"})
        EXPECT_EQ(ReadFile(dir / "demo" / f), ReadFile(dir / "job" / f)) << f;
    const json pa = json::parse(ReadFile(dir / "demo" / "plane_network.json"));
    const json pb = json::parse(ReadFile(dir / "job" / "plane_network.json"));
    for (const char* key : {"statistics", "points", "directions", "distances", "relative_observed", "relative_search"})
        EXPECT_EQ(pa.at(key), pb.at(key)) << key;
}

// TMPDIR is set in the test's own environment, which RunQuenor hands on to the program it starts.
TEST(Demo, WithoutAFolderMakesANewOneInTheTemporaryFolder) {
    const fs::path dir = FreshFolder("demo_tmp");
    ::setenv("TMPDIR", dir.c_str(), 1);
    // The two runs also show that --quiet is accepted both before and after the sub-command.
    const Result first = RunQuenor({"--quiet", "demo"});
    const Result second = RunQuenor({"demo", "--quiet"});
    ::unsetenv("TMPDIR");
    // The checks wait until TMPDIR is unset: a failed ASSERT returns at once and would leave the
    // variable set for later tests in this process.
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    // With --quiet the folder's name is all that is printed; each run gets its own folder.
    const std::string prefix = "demo files in " + (dir / "quenor-demo-").string();
    EXPECT_EQ(first.out.rfind(prefix, 0), 0u) << first.out;
    EXPECT_NE(first.out, second.out);
    // Cuts off the 14 characters of the lead-in and the newline at the end: "demo files in /t/a\n"
    // has 19 characters, and the 19 - 14 - 1 = 4 from position 14 on are "/t/a". Further output
    // lines would end up in the name, and the count below would then fail.
    const fs::path folder = first.out.substr(std::string("demo files in ").size(),
                                             first.out.size() - std::string("demo files in ").size() - 1);
    // The same 11 files as listed in the test above; change both together.
    EXPECT_EQ(FilesIn(folder).size(), 11u);  // the leveling and the plane job's files
}

}  // namespace
