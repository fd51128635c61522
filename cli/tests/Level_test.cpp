// quenor level: the program's reports and JSON against the library's own figures for the same network,
// code pages of the data file, failed adjustments, and the table of bad files.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Run.h"
#include "facade/DataTypeConverter.h"
#include "facade/Quenor_Adjust.h"

namespace {

namespace fs = std::filesystem;
using namespace CliTest;
using namespace Quenor_Adjust;
using nlohmann::json;

// ---- the same job done directly through the facade ----

/// UTF-8 -> UTF-16 (the test's texts stay in the basic plane).
std::u16string Wide(const std::string& utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        int n;
        if (b < 0x80) cp = b, n = 1;
        else if (b < 0xE0) cp = b & 0x1F, n = 2;
        else cp = b & 0x0F, n = 3;
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += static_cast<char16_t>(cp);
        i += n;
    }
    return out;
}

std::string Narrow(const Host::String& s) {
    std::string out;
    for (char16_t c : s.value_or(u"")) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct Network {
    std::vector<Host::Ref<MElevationDifference>> obs;
    std::vector<Host::Ref<MKnHeight>> known;
    double limit = 12.0;
};

Network Parse(const fs::path& file) {
    Network net;
    std::istringstream in(ReadFile(file));
    std::string line;
    while (std::getline(in, line)) {
        if (const auto h = line.find('#'); h != std::string::npos) line.erase(h);
        std::istringstream f(line);
        std::string kind;
        if (!(f >> kind)) continue;
        if (kind == "BM") {
            std::string n;
            double h;
            f >> n >> h;
            auto k = std::make_shared<MKnHeight>();
            k->set_PName(Wide(n));
            k->set_H(h);
            net.known.push_back(k);
        } else if (kind == "OBS") {
            std::string a, b;
            double dh, d;
            int s;
            f >> a >> b >> dh >> d >> s;
            auto o = std::make_shared<MElevationDifference>();
            o->set_SP(Wide(a));
            o->set_EP(Wide(b));
            o->set_DiffValue(dh);
            o->set_Dist(d);
            o->set_StaNum(s);
            net.obs.push_back(o);
        } else if (kind == "LIMIT") {
            f >> net.limit;
        }
    }
    return net;
}

template <class T>
std::vector<T> All(Host::Array<T> a) {
    return a ? *a : std::vector<T>{};
}

struct Expected {
    Host::Ref<MLevelParameterAccuracy> acy;
    std::vector<Host::Ref<MLevelPointAccuracy>> points;
    std::vector<Host::Ref<MLevelDiffAccuracy>> diffs;
    std::vector<Host::Ref<MKnHeight>> approx;
    Host::Array<Host::Ref<MLevelCloseInfo>> loops, lines;
    Host::Array<Host::Ref<MOppositeLevelDiff>> pairs;
    double md = 0;
};

/// Adjusts through the facade and writes both reports into folder (as the program names them).
Expected AdjustDirectly(const Network& net, bool free, LevelWeightType weight, double limit, const fs::path& folder,
                        const std::string& stem) {
    MParamLevelAdjust fixedAdj(net.obs, net.known, weight);
    MFreeNetLevelAdjust freeAdj(net.obs, net.known, weight);
    detail::LevelAdjusterFacade& adj = free ? static_cast<detail::LevelAdjusterFacade&>(freeAdj) : fixedAdj;
    EXPECT_TRUE(adj.LeastSquareAdjust());
    Expected e;
    e.acy = adj.CalParaAcy();
    e.points = All(adj.CalLevelPointAccuracy());
    e.diffs = All(adj.CalLevelDiffAccuracy());
    e.approx = All(adj.CalApproxHeight());
    e.loops = fixedAdj.LoopClosure();
    e.lines = fixedAdj.LineClosure();
    fixedAdj.CalMd();
    e.pairs = fixedAdj.GetOppsiteDiffObs();
    e.md = fixedAdj.GetMd();
    auto r = std::make_shared<MLevelAjustResult>();
    r->set_ApproxHeight(e.approx);
    r->set_KnPtHeight(net.known);
    r->set_LevelParamAcy(e.acy);
    r->set_LevelPointAcys(e.points);
    r->set_LevelDiffAcys(e.diffs);
    r->set_AdjustType(free ? 1 : 0);
    MLevelAdjustFileIO io;
    fs::create_directories(folder);
    EXPECT_TRUE(io.SaveAdjustResultInfo(r, (folder / (stem + "_adjust.txt")).u16string()));
    EXPECT_TRUE(io.SaveLoopAndLineCloseInfo(e.lines, e.loops, (folder / (stem + "_closure.txt")).u16string(), limit,
                                            e.pairs));
    return e;
}

/// Every figure of the JSON result equals the facade's double exactly.
void ExpectJsonMatches(const json& j, const Expected& e, bool free, std::size_t benchmarks) {
    ASSERT_EQ(j.at("status"), "ok");
    const json& s = j.at("statistics");
    EXPECT_EQ(s.at("sigma0_mm").get<double>(), e.acy->get_Sigma());
    EXPECT_EQ(s.at("pvv_mm2").get<double>(), e.acy->get_PVV());
    EXPECT_EQ(s.at("redundancy").get<int>(), e.acy->get_R());
    EXPECT_EQ(s.at("mean_redundancy").get<double>(), e.acy->get_Ri());
    EXPECT_EQ(s.at("total_length_km").get<double>(), e.acy->get_SumDist());
    ASSERT_EQ(j.at("points").size(), e.points.size());
    for (std::size_t i = 0; i < e.points.size(); ++i) {
        const json& p = j["points"][i];
        EXPECT_EQ(p.at("name"), Narrow(e.points[i]->get_PName()));
        EXPECT_EQ(p.at("h_m").get<double>(), e.points[i]->get_H()) << i;
        EXPECT_EQ(p.at("mh_mm").get<double>(), e.points[i]->get_Mh()) << i;
        EXPECT_EQ(p.at("approx_h_m").get<double>(), e.approx[i]->get_H()) << i;
        EXPECT_EQ(p.at("fixed").get<bool>(), !free && i < benchmarks) << i;
    }
    ASSERT_EQ(j.at("observations").size(), e.diffs.size());
    for (std::size_t i = 0; i < e.diffs.size(); ++i) {
        const json& o = j["observations"][i];
        EXPECT_EQ(o.at("from"), Narrow(e.diffs[i]->get_SP()));
        EXPECT_EQ(o.at("to"), Narrow(e.diffs[i]->get_EP()));
        EXPECT_EQ(o.at("dh_m").get<double>(), e.diffs[i]->get_L());
        EXPECT_EQ(o.at("v_mm").get<double>(), e.diffs[i]->get_V());
        EXPECT_EQ(o.at("adjusted_dh_m").get<double>(), e.diffs[i]->get_Rlt());
        EXPECT_EQ(o.at("m_mm").get<double>(), e.diffs[i]->get_M());
        EXPECT_EQ(o.at("weight").get<double>(), e.diffs[i]->get_P());
    }
    const auto loops = All(e.loops);
    ASSERT_EQ(j.at("loops").size(), loops.size());
    for (std::size_t i = 0; i < loops.size(); ++i) {
        EXPECT_EQ(j["loops"][i].at("closure_mm").get<double>(), loops[i]->get_ClosedError());
        EXPECT_EQ(j["loops"][i].at("length_km").get<double>(), loops[i]->get_LineLength());
        EXPECT_EQ(j["loops"][i].at("points").size(), All(loops[i]->get_Points()).size());
    }
    const auto lines = All(e.lines);
    ASSERT_EQ(j.at("lines").size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(j["lines"][i].at("closure_mm").get<double>(), lines[i]->get_ClosedError());
    const auto pairs = All(e.pairs);
    ASSERT_EQ(j.at("forth_back").size(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
        EXPECT_EQ(j["forth_back"][i].at("discrepancy_mm").get<double>(), pairs[i]->get_DiffValue());
    if (!pairs.empty()) {
        EXPECT_EQ(j.at("md_mm_per_km").get<double>(), e.md);
    }
}

// ---- the main paths ----

struct LevelCase {
    const char* name;
    std::vector<std::string> args;
    bool free;
    LevelWeightType weight;
    double limit;  // closure limit factor the reports must use
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class LevelJobs : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelJobs, ReportsAndJsonEqualTheLibrarysOwn) {
    const LevelCase& c = GetParam();
    const fs::path dir = FreshFolder(std::string("level_") + c.name);
    const fs::path input = Samples() / "leveling_network.txt";
    std::vector<std::string> args{"level", input.string(), "--out", (dir / "out").string(), "--json",
                                  (dir / "out" / "result.json").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = RunQuenor(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("wrote " + (dir / "out" / "leveling_network_adjust.txt").string()), std::string::npos);
    EXPECT_EQ(FilesIn(dir / "out"), (std::vector<std::string>{"leveling_network_adjust.txt",
                                                              "leveling_network_closure.txt", "result.json"}));

    const Network net = Parse(input);
    const Expected e = AdjustDirectly(net, c.free, c.weight, c.limit, dir / "expected", "leveling_network");
    for (const char* report : {"leveling_network_adjust.txt", "leveling_network_closure.txt"})
        EXPECT_EQ(ReadFile(dir / "out" / report), ReadFile(dir / "expected" / report)) << report;

    const json j = json::parse(ReadFile(dir / "out" / "result.json"));
    EXPECT_EQ(j.at("adjustment"), c.free ? "free" : "fixed");
    EXPECT_EQ(j.at("weight"), c.weight == LevelWeightType::LWTStationNumber ? "stations" : "distance");
    EXPECT_EQ(j.at("closure_limit_mm_per_sqrt_km").get<double>(), c.limit);
    ExpectJsonMatches(j, e, c.free, net.known.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, LevelJobs,
    ::testing::Values(LevelCase{"fixed", {}, false, LevelWeightType::LWTDistance, 12.0},
                      LevelCase{"free", {"--free"}, true, LevelWeightType::LWTDistance, 12.0},
                      // --limit overrides the file's LIMIT 12; 2 mm·√km puts closures over the limit.
                      LevelCase{"stations_limit", {"--weight", "stations", "--limit", "2"}, false,
                                LevelWeightType::LWTStationNumber, 2.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Level, JsonOnStandardOutputIsTheWholeOutput) {
    const fs::path dir = FreshFolder("level_stdout");
    const Result r = RunQuenor({"level", (Samples() / "leveling_network.txt").string(), "--json", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(r.out);  // no summary mixed in
    EXPECT_EQ(j.at("points").size(), 12u);
    EXPECT_TRUE(j.at("files").empty());
    EXPECT_TRUE(FilesIn(dir).empty());
}

TEST(Level, DataFromStandardInput) {
    const Result r = RunQuenor({"level", "-", "--json", "-"}, ReadFile(Samples() / "leveling_network.txt"));
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j.at("input"), "-");
    EXPECT_EQ(j.at("points").size(), 12u);
}

TEST(Level, QuietPrintsNothingAndWritesNothingUnasked) {
    const fs::path dir = FreshFolder("level_quiet");
    const Result r = RunQuenor({"--quiet", "level", (Samples() / "leveling_network.txt").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // --quiet is accepted after the sub-command as well.
    EXPECT_EQ(RunQuenor({"level", (Samples() / "leveling_network.txt").string(), "-q"}).out, "");
}

TEST(Level, GbkAndUtf8FilesGiveTheSameResults) {
    const fs::path dir = FreshFolder("level_codepages");
    const std::string utf8 = ReadFile(TestData() / "leveling_chinese.txt");
    const std::string gbk =
        Quenor_Base::DataTypeConverter().StringToNarrow(Wide(utf8));  // the same text in code page 936
    ASSERT_NE(gbk, utf8);
    WriteFile(dir / "utf8.txt", utf8);
    WriteFile(dir / "gbk.txt", gbk);
    WriteFile(dir / "bom.txt", "\xEF\xBB\xBF" + utf8);
    std::vector<json> results;
    for (const char* name : {"utf8", "gbk", "bom"}) {
        const Result r = RunQuenor({"level", (dir / (std::string(name) + ".txt")).string(), "--out",
                                 (dir / name).string(), "--json", (dir / name / "r.json").string()});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        results.push_back(json::parse(ReadFile(dir / name / "r.json")));
    }
    EXPECT_EQ(results[0].at("encoding"), "UTF-8");
    EXPECT_EQ(results[1].at("encoding"), "GBK");
    EXPECT_EQ(results[0].at("points"), results[1].at("points"));
    EXPECT_EQ(results[0].at("points"), results[2].at("points"));
    EXPECT_EQ(results[0]["points"][0].at("name"), "水准点甲");
    EXPECT_EQ(ReadFile(dir / "utf8" / "utf8_adjust.txt"), ReadFile(dir / "gbk" / "gbk_adjust.txt"));
    // The report holds the GBK bytes of the names.
    EXPECT_NE(ReadFile(dir / "gbk" / "gbk_adjust.txt").find(Quenor_Base::DataTypeConverter().StringToNarrow(u"水准点甲")),
              std::string::npos);
    // Forcing the wrong code page is refused, not misread.
    const Result wrong = RunQuenor({"level", (dir / "gbk.txt").string(), "--encoding", "utf8"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("not valid UTF-8"), std::string::npos) << wrong.err;
}

TEST(Level, TextThatReadsBothAsUtf8AndAsGbkMustBeNamed) {
    // The GBK codes of these characters (D2 BB, D2 B5, D6 AE, CE BB) are also valid UTF-8, for
    // Cyrillic, Hebrew and Greek letters: the program does not guess.
    const fs::path dir = FreshFolder("level_ambiguous");
    const std::string text = "# 水准网\nBM 一 100\nOBS 一 业 1.000 1 10\nOBS 业 之 1.000 1 10\nOBS 之 位 0.5 1 10\n"
                             "OBS 位 一 -2.501 1 10\n";
    const std::string gbk = Quenor_Base::DataTypeConverter().StringToNarrow(Wide(text.substr(text.find('\n') + 1)));
    WriteFile(dir / "net.txt", gbk);
    const Result r = RunQuenor({"level", (dir / "net.txt").string(), "--out", (dir / "out").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("quenor: " + (dir / "net.txt").string() + ":1: the text reads as UTF-8", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("and as GBK (\"BM 一 100\")"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--encoding gbk"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
    const Result named = RunQuenor({"level", (dir / "net.txt").string(), "--encoding", "gbk", "--json", "-"});
    ASSERT_EQ(named.status, 0) << named.err;
    const json j = json::parse(named.out);
    EXPECT_EQ(j.at("encoding"), "GBK");
    EXPECT_EQ(j["points"][0].at("name"), "一");
    // Any other Chinese character settles it: a GBK comment line makes the file invalid UTF-8, and the
    // same text in UTF-8 holds Chinese characters.
    WriteFile(dir / "gbk.txt", Quenor_Base::DataTypeConverter().StringToNarrow(Wide(text)));
    WriteFile(dir / "utf8.txt", text);
    const json g = json::parse(RunQuenor({"level", (dir / "gbk.txt").string(), "--json", "-"}).out);
    const json u = json::parse(RunQuenor({"level", (dir / "utf8.txt").string(), "--json", "-"}).out);
    EXPECT_EQ(g.at("encoding"), "GBK");
    EXPECT_EQ(u.at("encoding"), "UTF-8");
    EXPECT_EQ(g.at("points"), j.at("points"));
    EXPECT_EQ(u.at("points"), j.at("points"));
    // Greek names in UTF-8 read as Chinese in GBK too; a degree sign or an accent does not make a file
    // ambiguous.
    WriteFile(dir / "greek.txt", "BM α 100\nOBS α β 1 1 10\n");
    EXPECT_EQ(RunQuenor({"level", (dir / "greek.txt").string()}).status, 2);
    EXPECT_EQ(RunQuenor({"level", (dir / "greek.txt").string(), "--encoding", "utf8"}).status, 0);
    WriteFile(dir / "latin.txt", "# levelled at 20 °C by Hervé\nBM A 100\nOBS A B 1 1 10\n");
    const Result latin = RunQuenor({"level", (dir / "latin.txt").string()});
    EXPECT_EQ(latin.status, 0) << latin.err;
    EXPECT_NE(latin.out.find("(UTF-8)"), std::string::npos);
    // Umlauts and ß are not in GBK, yet letters inside words read as UTF-8 (their bytes C3 A4, C3 B6,
    // C3 BC, C3 9F are also GBK's 盲, 枚, 眉, 脽).
    for (const char* comment : {"# Geodätisches Institut, Höhenfestpunkte\n", "# Straße über Brücke\n"}) {
        WriteFile(dir / "umlaut.txt", std::string(comment) + "BM A 100\nOBS A B 1 1 10\n");
        const Result umlaut = RunQuenor({"level", (dir / "umlaut.txt").string()});
        EXPECT_EQ(umlaut.status, 0) << comment << umlaut.err;
        EXPECT_NE(umlaut.out.find("(UTF-8)"), std::string::npos) << comment;
    }
    // The same bytes as GBK names standing alone (盲 and 眉 are points) still read both ways: named, not guessed.
    const std::string gbkNames = Quenor_Base::DataTypeConverter().StringToNarrow(u"BM 盲 100\nOBS 盲 眉 1 1 10\n");
    ASSERT_EQ(gbkNames.substr(3, 2), "\xC3\xA4");
    WriteFile(dir / "gbk_names.txt", gbkNames);
    const Result names = RunQuenor({"level", (dir / "gbk_names.txt").string()});
    EXPECT_EQ(names.status, 2);
    EXPECT_NE(names.err.find("and as GBK (\"BM 盲 100\")"), std::string::npos) << names.err;
    const Result asGbk = RunQuenor({"level", (dir / "gbk_names.txt").string(), "--encoding", "gbk", "--json", "-"});
    ASSERT_EQ(asGbk.status, 0) << asGbk.err;
    EXPECT_EQ(json::parse(asGbk.out)["points"][0].at("name"), "盲");
}

TEST(Level, FailedAdjustmentGivesTheLibrarysMessageInUtf8AndNoReports) {
    const fs::path dir = FreshFolder("level_failed");
    // Q1 and Q2 hang together but reach no benchmark.
    WriteFile(dir / "net.txt", "BM A 10\nOBS A B 1 1 10\nOBS B C 1 1 10\nOBS C A -2 1 10\nOBS Q1 Q2 1 1 10\n");
    const Result r = RunQuenor({"level", (dir / "net.txt").string(), "--out", (dir / "out").string(), "--json",
                             (dir / "result.json").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("下列点无法计算出概略高程:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Q1,Q2"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out" / "net_adjust.txt"));
    EXPECT_FALSE(fs::exists(dir / "out" / "net_closure.txt"));
    const json j = json::parse(ReadFile(dir / "result.json"));
    EXPECT_EQ(j.at("status"), "failed");
    EXPECT_NE(j.at("messages").at(0).get<std::string>().find("Q1"), std::string::npos);
}

TEST(Level, NetworkTooLargeForTheMachineIsRefusedBeforeItsMatricesAreMade) {
    // A chain of 200,000 lines: the dense matrices would take about 2 TB.
    const fs::path dir = FreshFolder("level_huge");
    std::string text = "BM P0 100\n";
    for (int i = 0; i < 200000; ++i) text += Numbered("OBS P", i) + Numbered(" P", i + 1) + " 0.1 1 10\n";
    WriteFile(dir / "huge.txt", text);
    // The dense inversion is the one that cannot fit (the sparse factorisation of a chain is small).
    const Result r =
        RunQuenor({"level", (dir / "huge.txt").string(), "--solver", "dense", "--out", (dir / "out").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("200000 observations and 200000 unknowns needs"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(Level, OutputThatCannotBeWrittenIsRefusedWithoutLeftovers) {
    const fs::path dir = FreshFolder("level_badout");
    WriteFile(dir / "plainfile", "x");
    const std::string input = (Samples() / "leveling_network.txt").string();
    // --out names a file, not a folder.
    Result r = RunQuenor({"level", input, "--out", (dir / "plainfile").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("not a folder"), std::string::npos) << r.err;
    // The JSON's folder does not exist: the reports already written under temporary names are removed.
    r = RunQuenor({"level", input, "--out", (dir / "out").string(), "--json", (dir / "missing" / "r.json").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(FilesIn(dir / "out").empty());
    // An existing folder where the JSON file should go.
    fs::create_directories(dir / "taken.json");
    r = RunQuenor({"level", input, "--out", (dir / "out2").string(), "--json", (dir / "taken.json").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(FilesIn(dir / "out2").empty());
    // The JSON result asked for under the name of a report.
    r = RunQuenor({"level", input, "--out", (dir / "out3").string(), "--json",
                   (dir / "out3" / "leveling_network_adjust.txt").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("asked for twice"), std::string::npos) << r.err;
    EXPECT_TRUE(FilesIn(dir / "out3").empty());
    // The JSON result asked for in place of the data file.
    WriteFile(dir / "net.txt", ReadFile(input));
    r = RunQuenor({"level", (dir / "net.txt").string(), "--json", (dir / "net.txt").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is an input file"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "net.txt"), ReadFile(input));
}

// ---- bad files ----

struct BadFile {
    const char* name;
    std::string text;
    int line;  // 0: a fault of the whole file ("FILE: ...")
    const char* says;
    std::vector<std::string> args = {};
};

const std::string kGood = "BM A 10.0\nOBS A B 1.0 1.0 10\nOBS B C 1.0 1.0 10\nOBS C A -2.001 1.0 10\n";

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class BadLevelFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadLevelFiles, RefusedWithFileAndLineAndNoFilesWritten) {
    const BadFile& c = GetParam();
    const fs::path dir = FreshFolder(std::string("level_bad_") + c.name);
    const fs::path file = dir / "bad.txt";
    WriteFile(file, c.text);
    std::vector<std::string> args{"level", file.string(), "--out", (dir / "out").string(), "--json",
                                  (dir / "out" / "r.json").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = RunQuenor(args);
    EXPECT_EQ(r.status, 2) << r.err;
    const std::string where = "quenor: " + file.string() + (c.line ? Numbered(":", c.line) : std::string()) + ": ";
    EXPECT_EQ(r.err.rfind(where, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"bad.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Cli, BadLevelFiles,
    ::testing::Values(
        BadFile{"unknown_record", kGood + "XYZ A B\n", 5, "unknown record \"XYZ\""},
        BadFile{"bm_missing_height", "BM A\n" + kGood, 1, "BM needs 2 fields"},
        BadFile{"obs_missing_field", kGood + "OBS A B 1.0 1.0\n", 5, "OBS needs 5 fields"},
        BadFile{"obs_extra_field", kGood + "OBS A B 1.0 1.0 10 7\n", 5, "too many fields"},
        BadFile{"bm_not_a_number", "# heights in m\nBM A 1O.5\n" + kGood.substr(kGood.find('\n') + 1), 2,
                "height \"1O.5\" is not a number"},
        BadFile{"comma_decimal", "BM A 10,5\n" + kGood.substr(kGood.find('\n') + 1), 1, "is not a number"},
        BadFile{"nan_height", "BM A nan\n" + kGood.substr(kGood.find('\n') + 1), 1, "is not a finite number"},
        BadFile{"infinite_difference", kGood + "OBS A C inf 1.0 10\n", 5, "is not a finite number"},
        BadFile{"height_beyond_earth", "BM A -1e7\n" + kGood.substr(kGood.find('\n') + 1), 1, "beyond 100000 m"},
        BadFile{"difference_beyond_earth", kGood + "OBS A C 2e5 1.0 10\n", 5, "beyond 100000 m"},
        BadFile{"fractional_stations", kGood + "OBS A C 2.0 1.0 10.5\n", 5, "is not a whole number"},
        BadFile{"zero_length", kGood + "OBS A C 2.0 0 10\n", 5, "must be positive"},
        BadFile{"negative_length", kGood + "OBS A C 2.0 -1 10\n", 5, "must be positive"},
        BadFile{"negative_stations", kGood + "OBS A C 2.0 1 -3\n", 5, "out of range"},
        BadFile{"zero_stations_station_weights", kGood + "OBS A C 2.0 1 0\n", 5, "at least one station",
                {"--weight", "stations"}},
        BadFile{"line_to_itself", kGood + "OBS B B 0.0 1.0 10\n", 5, "to itself"},
        BadFile{"duplicate_benchmark", kGood + "BM A 10.0\n", 5, "given twice (first on line 1)"},
        BadFile{"benchmark_never_observed", kGood + "BM Z 12.0\n", 5, "\"Z\" is not in any observation"},
        BadFile{"limit_twice", "LIMIT 12\n" + kGood + "LIMIT 20\n", 6, "LIMIT is given twice"},
        BadFile{"limit_negative", "LIMIT -12\n" + kGood, 1, "must be positive"},
        BadFile{"control_character", kGood + "OBS A \x01" "C 2.0 1.0 10\n", 5, "control character"},
        BadFile{"full_width_space", kGood + "OBS A\xE3\x80\x80" "C 2.0 1.0 10\n", 5, "full-width"},
        BadFile{"neither_utf8_nor_gbk", kGood + "OBS A \xFF\xFF 2.0 1.0 10\n", 5, "neither UTF-8 nor GBK"},
        BadFile{"name_outside_gbk", kGood + "OBS A P\xED\x95\x9C 2.0 1.0 10\n", 5, "GBK cannot hold"},  // Hangul
        BadFile{"no_observation", "# nothing but a benchmark\nBM A 10\n", 0, "no OBS record"},
        BadFile{"empty_file", "", 0, "no OBS record"},
        BadFile{"no_benchmark_fixed", "OBS A B 1 1 10\nOBS B A -1 1 10\n", 0, "needs at least one"},
        BadFile{"free_network_in_two_parts", kGood + "OBS Q1 Q2 1.0 1.0 10\n", 0, "2 unconnected parts",
                {"--free"}}),
    [](const auto& info) { return std::string(info.param.name); });

/// Every number of two JSON documents of the same shape within relative 1e-9 (absolute 1e-12 of the
/// larger for near-zero figures); every other value equal.
void ExpectJsonNear(const json& a, const json& b, const std::string& where) {
    ASSERT_EQ(a.type(), b.type()) << where;
    if (a.is_object()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        for (auto it = a.begin(); it != a.end(); ++it) ExpectJsonNear(it.value(), b.at(it.key()), where + "." + it.key());
    } else if (a.is_array()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        for (std::size_t i = 0; i < a.size(); ++i) ExpectJsonNear(a[i], b[i], where + "[" + std::to_string(i) + "]");
    } else if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        EXPECT_NEAR(x, y, std::max(1e-9 * std::fabs(x), 1e-12)) << where;
    } else {
        EXPECT_EQ(a, b) << where;
    }
}

// --solver: dense is the default's figures to the bit (small network), sparse agrees with them to rounding
// for both kinds of adjustment and with the snooping; an unknown solver is refused.
TEST(Level, SolverOptionChoosesTheSolverOfTheNormalEquations) {
    const fs::path input = Samples() / "leveling_network.txt";
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--free"},
          std::vector<std::string>{"--snoop", "--sigma", "1.0"}}) {
        auto run = [&](const char* solver) {
            std::vector<std::string> args{"level", input.string(), "--json", "-"};
            if (solver) args.insert(args.end(), {"--solver", solver});
            args.insert(args.end(), extra.begin(), extra.end());
            const Result r = RunQuenor(args);
            EXPECT_EQ(r.status, 0) << r.err;
            return r.out;
        };
        const std::string byDefault = run(nullptr);
        EXPECT_EQ(run("auto"), byDefault);
        EXPECT_EQ(run("dense"), byDefault);
        json dense = json::parse(byDefault), sparse = json::parse(run("sparse"));
        EXPECT_EQ(dense.at("solver_used"), "dense");
        EXPECT_EQ(sparse.at("solver_used"), "sparse");
        dense.erase("solver_used");
        sparse.erase("solver_used");
        ExpectJsonNear(dense, sparse, "result");
    }
    const Result bad = RunQuenor({"level", input.string(), "--solver", "cholesky"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--solver"), std::string::npos) << bad.err;
}

TEST(Level, MissingFileIsRefused) {
    const fs::path dir = FreshFolder("level_missing");
    const Result r = RunQuenor({"level", (dir / "nothere.txt").string(), "--out", (dir / "out").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
