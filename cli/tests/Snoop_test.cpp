// quenor level --snoop and quenor plane --snoop: a blunder planted in the sample networks is named in the
// summary's table, in the JSON and, for the plane network, on the plot; the blunder-free samples reject
// nothing; settings the test refuses end with the library's message.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "Run.h"

namespace {

namespace fs = std::filesystem;
using namespace CliTest;
using nlohmann::json;

/// The sample file with one record replaced (the record must be there).
fs::path Planted(const fs::path& dir, const std::string& sample, const std::string& record, const std::string& by) {
    std::string text = ReadFile(Samples() / sample);
    const auto at = text.find(record);
    EXPECT_NE(at, std::string::npos) << record;
    if (at != std::string::npos) text.replace(at, record.size(), by);
    const fs::path p = dir / sample;
    WriteFile(p, text);
    return p;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(Snoop, LevelingBlunderOfTwentyMillimetresIsRejectedFirst) {
    const fs::path dir = FreshFolder("snoop_level");
    // P7 -> P9 observed 20 mm too high.
    const fs::path file = Planted(dir, "leveling_network.txt", "OBS P7   P9     -2.45255", "OBS P7   P9     -2.43255");
    const fs::path out = dir / "result.json";
    const Result r = RunQuenor({"level", file.string(), "--snoop", "--sigma", "1.5", "--json", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("round from to v mm"), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\n1 +P7 +P9 +-?[0-9.]+ +-?[0-9.]+ +[0-9.]+\n)"))) << r.out;
    EXPECT_EQ(r.out.find("no observation rejected"), std::string::npos);

    const json j = json::parse(ReadFile(out));
    ASSERT_EQ(j["status"], "ok");
    const json& s = j["snooping"];
    EXPECT_EQ(s["sigma_mm"], 1.5);
    EXPECT_EQ(s["sigma_per"], "sqrt_km");
    EXPECT_EQ(s["alpha"], 0.001);
    EXPECT_EQ(s["power"], 0.8);
    EXPECT_EQ(s["max_rejections"], 10);
    EXPECT_NEAR(s["critical_value"].get<double>(), 3.2905267, 1e-6);
    ASSERT_GE(s["rejected"].size(), 1u);
    const json& first = s["rejected"][0];
    EXPECT_EQ(first["round"], 1);
    EXPECT_EQ(first["from"], "P7");
    EXPECT_EQ(first["to"], "P9");
    EXPECT_GT(std::fabs(first["w"].get<double>()), s["critical_value"].get<double>());
    EXPECT_GT(first["mdb_mm"].get<double>(), 0.0);
    // The first rejection is made on the adjustment of all observations: its figures are those of the
    // w-test of that adjustment, to the last bit.
    ASSERT_EQ(s["tests"].size(), j["observations"].size());
    bool found = false;
    for (const json& t : s["tests"]) {
        if (t["from"] != "P7" || t["to"] != "P9") continue;
        found = true;
        EXPECT_EQ(t["w"].get<double>(), first["w"].get<double>());
        EXPECT_EQ(t["v_mm"].get<double>(), first["v_mm"].get<double>());
        EXPECT_EQ(t["mdb_mm"].get<double>(), first["mdb_mm"].get<double>());
        EXPECT_TRUE(t["flagged"].get<bool>());
        EXPECT_GT(t["external_mm"].get<double>(), 0.0);
    }
    EXPECT_TRUE(found);
    // The reported adjustment stays that of all observations.
    EXPECT_EQ(j["observations"].size(), 16u);
}

TEST(Snoop, PlaneBlunderOfTwentySecondsIsRejectedAndDrawn) {
    const fs::path dir = FreshFolder("snoop_plane");
    // The direction K01 -> D08 read 20" too large.
    const fs::path file = Planted(dir, "plane_network.txt", "DIR D08 1.145411 1.5 2", "DIR D08 1.151411 1.5 2");
    const fs::path out = dir / "result.json", svg = dir / "plot.svg";
    const Result r =
        RunQuenor({"plane", file.string(), "--snoop", "--json", out.string(), "--svg", svg.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\n1 +direction +K01 +D08 +-?[0-9.]+" +-?[0-9.]+ +[0-9.]+"\n)")))
        << r.out;

    const json j = json::parse(ReadFile(out));
    const json& s = j["snooping"];
    ASSERT_GE(s["rejected"].size(), 1u);
    const json& first = s["rejected"][0];
    EXPECT_EQ(first["round"], 1);
    EXPECT_EQ(first["type"], "direction");
    EXPECT_EQ(first["unit"], "arcsec");
    EXPECT_EQ(first["station"], "K01");
    EXPECT_EQ(first["target"], "D08");
    EXPECT_GT(std::fabs(first["w"].get<double>()), s["critical_value"].get<double>());
    EXPECT_EQ(s["tests"].size(), j["directions"].size() + j["distances"].size());
    EXPECT_EQ(j["plot"]["rejected_lines"], 1);

    // The line K01 - D08 is drawn once, in the rejected style, and the legend says what it is.
    const std::string plot = ReadFile(svg);
    EXPECT_EQ(Count(plot, "<g id=\"rejected-lines\""), 1u);
    EXPECT_EQ(Count(plot, "class=\"rejected\""), 1u);
    EXPECT_EQ(Count(plot, "class=\"obs\"") + 1, j["plot"]["lines"].get<std::size_t>());
    EXPECT_NE(plot.find("rejected by data snooping</text>"), std::string::npos);
}

TEST(Snoop, BlunderFreeSamplesRejectNothing) {
    const fs::path dir = FreshFolder("snoop_clean");
    {
        const fs::path out = dir / "level.json";
        const Result r = RunQuenor({"level", (Samples() / "leveling_network.txt").string(), "--snoop", "--sigma", "2",
                                    "--json", out.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("no observation rejected"), std::string::npos) << r.out;
        const json j = json::parse(ReadFile(out));
        EXPECT_TRUE(j["snooping"]["rejected"].empty());
        for (const json& t : j["snooping"]["tests"]) EXPECT_FALSE(t["flagged"].get<bool>());
    }
    {
        const fs::path out = dir / "plane.json", svg = dir / "plane.svg";
        const Result r = RunQuenor({"plane", (Samples() / "plane_network.txt").string(), "--snoop", "--json",
                                    out.string(), "--svg", svg.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("no observation rejected"), std::string::npos) << r.out;
        const json j = json::parse(ReadFile(out));
        EXPECT_TRUE(j["snooping"]["rejected"].empty());
        EXPECT_EQ(j["plot"]["rejected_lines"], 0);
        EXPECT_EQ(ReadFile(svg).find("rejected"), std::string::npos);
    }
    // Without --snoop the section is null.
    const Result r = RunQuenor({"level", (Samples() / "leveling_network.txt").string(), "--json", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(json::parse(r.out)["snooping"].is_null());
}

TEST(Snoop, RefusedSettingsEndWithAMessage) {
    const std::string level = (Samples() / "leveling_network.txt").string();
    // The leveling needs its a-priori error: a usage fault.
    Result r = RunQuenor({"level", level, "--snoop"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--sigma"), std::string::npos) << r.err;
    // Settings of the test without the test: a usage fault too, not silently ignored.
    for (const auto& [option, value] : std::vector<std::pair<const char*, const char*>>{
             {"--sigma", "2"}, {"--alpha", "0.01"}, {"--power", "0.9"}, {"--max-reject", "2"}}) {
        r = RunQuenor({"level", level, option, value});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_NE(r.err.find("--snoop"), std::string::npos) << r.err;
    }
    // Settings outside the test's ranges: refused up front as bad usage, the option named and its range
    // printed as the help gives it (nothing is adjusted, nothing printed on standard output).
    struct Outside {
        const char* job;
        const char* option;
        const char* value;
        const char* says;
    };
    const std::string plane = (Samples() / "plane_network.txt").string();
    for (const Outside& c : std::vector<Outside>{
             {"level", "--alpha", "0.7", "--alpha: 0.7 is outside the range 1e-10 to 0.5"},
             {"plane", "--alpha", "0.6", "--alpha: 0.6 is outside the range 1e-10 to 0.5"},
             {"plane", "--alpha", "0", "--alpha: 0 is outside the range 1e-10 to 0.5"},
             {"plane", "--power", "0.3", "--power: 0.3 is outside the range 0.5 to 0.9999999999"},
             {"level", "--power", "1", "--power: 1 is outside the range 0.5 to 0.9999999999"},
             {"plane", "--max-reject", "-1", "--max-reject: -1 is outside the range 0 to 1000000"},
             {"level", "--max-reject", "2.5", "--max-reject: \"2.5\" is not a whole number"},
             {"plane", "--alpha", "nan", "--alpha: \"nan\" is not a finite number"},
         }) {
        std::vector<std::string> args{c.job, std::string(c.job) == "level" ? level : plane, "--snoop"};
        if (std::string(c.job) == "level") args.insert(args.end(), {"--sigma", "2"});
        args.insert(args.end(), {c.option, c.value, "--json", "-"});
        r = RunQuenor(args);
        EXPECT_EQ(r.status, 2) << c.option << " " << c.value;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "refused before the adjustment";
    }
}

}  // namespace
