// The two leveling reports, byte for byte against expected files written from the report layout
// (data/make_expected.py builds them field by field; GBK, CR LF).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/CodePage.h"
#include "foundation/ReportWriter.h"
#include "leveling/LevelAdjustFileIO.h"
#include "leveling/ParamLevelAdjust.h"
#include "LevelTestUtil.h"

namespace {

using namespace Quenor_Engine;
using LevelTest::Kn;
using LevelTest::Obs;

// Binary mode keeps CR LF as it is on platforms that translate line ends. A path that cannot be
// opened gives an empty string, not an error, so callers have to treat empty as missing.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Expected(const std::string& name) { return ReadBytes(std::string(QUENOR_TEST_DATA) + "/" + name); }
std::string OutPath(const std::string& name) { return std::string(QUENOR_TEST_OUT) + "/" + name; }

// Byte comparison that reports the first differing line (as UTF-8) instead of two whole files.
void ExpectSameBytes(const std::string& expected, const std::string& actual) {
    // Without this check a missing expected file and an empty report would compare equal and pass.
    // ASSERT leaves only this helper; the calling test carries on.
    ASSERT_FALSE(expected.empty()) << "expected file missing";
    if (expected == actual) return;
    // Ends as the length of the common prefix, which is the size of the shorter string when one is
    // a prefix of the other.
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    // The search starts one byte before the difference, so a difference on the line feed itself
    // still belongs to the line it ends. With "ab\r\ncd" against "ab\r\ncx", at is 5, the line
    // feed is found at 3 and the line starts at 4.
    const std::size_t lineStart = expected.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
    // Both strings agree up to the difference, so one start offset serves both. Where no CR
    // follows, npos minus from still exceeds what is left, and substr takes the whole tail.
    auto lineOf = [from](const std::string& s) { return GbkToUtf8(s.substr(from, s.find('\r', from) - from)); };
    ADD_FAILURE() << "first difference at byte " << at << " (sizes " << expected.size() << " / " << actual.size()
                  << ")\nexpected: [" << lineOf(expected) << "]\nactual:   [" << lineOf(actual) << "]";
}

// The worked network adjusted with A fixed, gathered the way a host fills the result record.
LevelAdjustResultInfo WorkedResult() {
    ParamLevelAdjust adj({Obs("A", "B", 1.000, 1, 10), Obs("B", "C", 2.000, 1, 12), Obs("A", "C", 3.006, 2, 20)},
                         {Kn("A", 100.0)}, LWTDistance);
    // EXPECT is used because ASSERT needs a function returning void. The adjustment has to come
    // first, as the accuracies gathered below are derived from it.
    EXPECT_TRUE(adj.LeastSquareAdust());
    LevelAdjustResultInfo r;
    // The record holds its entries by value, so the pointed-to objects are copied out before adj
    // and the local lists are destroyed at return.
    for (const auto& h : adj.ApproxHeights) r.ApproxHeight.push_back(*h);
    for (const auto& h : adj.KnHeights) r.KnPtHeight.push_back(*h);
    r.LevelParamAcy = *adj.CalParaAcy();
    std::vector<std::unique_ptr<LevelPointAccuracy>> points;
    adj.CalLevelPointAccuracy(points);
    for (const auto& p : points) r.LevelPointAcys.push_back(*p);
    std::vector<std::unique_ptr<LevelDiffAccuracy>> diffs;
    adj.CalLevelDiffAccuracy(diffs);
    for (const auto& d : diffs) r.LevelDiffAcys.push_back(*d);
    return r;
}

struct AdjustCase {
    const char* file;
    int adjustType;
    const char* why;
};

// One record from the fixed adjustment serves every case and only AdjustType changes, so any
// difference between the expected files comes from the report writer and not from the adjustment.
TEST(LevelAdjustFileIO, AdjustmentReportOfTheWorkedNetwork) {
    const AdjustCase cases[] = {
        {"adjust_fixed.txt", 0, "A fixed: its row has no error column; redundancy 3 - 3 + 1"},
        {"adjust_free.txt", 1, "free network: every row has an error column, redundancy one larger"},
        {"adjust_free.txt", 7, "any AdjustType of 1 or more is a free network"},
    };
    LevelAdjustResultInfo r = WorkedResult();
    LevelAdjustFileIO io;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        r.AdjustType = c.adjustType;
        // The type goes into the name because two cases share one expected file; each still leaves
        // its own output to inspect.
        const std::string out = OutPath(std::string("worked_") + std::to_string(c.adjustType) + ".txt");
        ASSERT_TRUE(io.SaveAdjustResultInfo(r, out.c_str()));
        ExpectSameBytes(Expected(c.file), ReadBytes(out));
    }
}

TEST(LevelAdjustFileIO, EmptyRecordWithoutParameterAccuracy) {
    // Every section keeps its captions without rows; the largest-error and largest-correction sections
    // are left out; the statistics section has its title and rules but no figures.
    const LevelAdjustResultInfo r;
    LevelAdjustFileIO io;
    const std::string out = OutPath("empty.txt");
    ASSERT_TRUE(io.SaveAdjustResultInfo(r, out.c_str()));
    ExpectSameBytes(Expected("adjust_empty.txt"), ReadBytes(out));
}

TEST(LevelAdjustFileIO, NoLargestErrorSectionWhenEveryErrorIsZero) {
    LevelAdjustResultInfo r = WorkedResult();
    // Only the point errors are cleared. The 6 mm loop misclosure, shared out by length over 1, 1
    // and 2 km, still leaves corrections of 1.5, 1.5 and -3 mm, so the largest-correction section
    // must remain.
    for (auto& p : r.LevelPointAcys) p.Mh = 0.0;  // e.g. no redundancy: sigma0 = 0
    LevelAdjustFileIO io;
    const std::string out = OutPath("zero_mh.txt");
    ASSERT_TRUE(io.SaveAdjustResultInfo(r, out.c_str()));
    const std::string bytes = ReadBytes(out);
    // The report is GBK, so the caption is converted before the byte search; a UTF-8 literal would
    // never match and this check would pass for nothing.
    EXPECT_EQ(bytes.find(Gbk("高程平差最大单位误差点结果")), std::string::npos);
    EXPECT_NE(bytes.find(Gbk("高差观测值改正数最大值")), std::string::npos);
}

// Length is in km and error in mm. A loop repeats its first point at the end, a line ends on a
// different one.
LevelClosedInfo Closed(std::vector<std::string> points, double length, double error) {
    LevelClosedInfo c;
    c.Points = std::move(points);
    c.LineLength = length;
    c.ClosedError = error;
    return c;
}

OppositeElevationDifference Pair(const std::string& sp, const std::string& ep, double dist, double diff) {
    OppositeElevationDifference p;
    p.SP = sp;
    p.EP = ep;
    p.Dist = dist;
    p.DiffValue = diff;
    return p;
}

struct ClosureFixture {
    std::vector<std::unique_ptr<LevelClosedInfo>> lines, loops;
    std::vector<std::unique_ptr<OppositeElevationDifference>> pairs;

    ClosureFixture() {
        const std::string bm1 = Gbk("水准点1"), bm2 = Gbk("水准点2");
        lines.push_back(std::make_unique<LevelClosedInfo>(Closed({"D", "C", "B", "A"}, 3.0, 10.0)));  // over
        lines.push_back(std::make_unique<LevelClosedInfo>(Closed({bm2, "P2", "P1", bm1}, 9.0, -1.5)));
        loops.push_back(std::make_unique<LevelClosedInfo>(Closed({"A", "C", "B", "A"}, 4.0, 6.0)));  // over
        std::vector<std::string> thirteen;
        // Padding keeps every name three characters wide. With the closing P01 there are thirteen
        // names, which at six to a line split 6 + 6 + 1.
        for (int k = 1; k <= 12; ++k) thirteen.push_back((k < 10 ? "P0" : "P") + std::to_string(k));
        thirteen.push_back("P01");
        loops.push_back(std::make_unique<LevelClosedInfo>(Closed(thirteen, 16.0, -3.25)));  // three name lines
        // Exactly at its limit (√2.25·2 = 3.00 mm): not over. Six names: no extra line break.
        loops.push_back(std::make_unique<LevelClosedInfo>(Closed({"Q1", "Q2", "Q3", "Q4", "Q5", "Q1"}, 2.25, 3.0)));
        // These pairs give √((9/1 + 16/4) / (4·2)) = 1.27 mm/km, each squared difference being
        // divided by its distance.
        pairs.push_back(std::make_unique<OppositeElevationDifference>(Pair("A", "B", 1.0, -3.0)));
        pairs.push_back(std::make_unique<OppositeElevationDifference>(Pair("C", bm1, 4.0, 4.0)));
    }
};

TEST(LevelAdjustFileIO, ClosureReport) {
    const ClosureFixture f;
    LevelAdjustFileIO io;
    const std::string out = OutPath("close_full.txt");
    ASSERT_TRUE(io.SaveLevelLoopCloseInfo(f.lines, f.loops, out.c_str(), 2.0, f.pairs));
    ExpectSameBytes(Expected("close_full.txt"), ReadBytes(out));
}

TEST(LevelAdjustFileIO, ClosureReportWithoutLoopsHasNoPairSection) {
    const ClosureFixture f;
    LevelAdjustFileIO io;
    const std::string out = OutPath("close_no_loops.txt");
    // The pairs are still passed in, so it is the empty loop list alone that drops their section.
    ASSERT_TRUE(io.SaveLevelLoopCloseInfo(f.lines, {}, out.c_str(), 2.0, f.pairs));
    ExpectSameBytes(Expected("close_no_loops.txt"), ReadBytes(out));
}

TEST(LevelAdjustFileIO, ClosureReportOfTheEngineLists) {
    // The closures and pairs the adjuster builds go straight into the report; its accidental error is
    // the adjuster's Md (√((9/1 + 16/4) / 8) = 1.27 mm/km).
    ParamLevelAdjust adj({Obs("A", "B", 1.000, 1, 10), Obs("B", "A", -1.003, 1, 10), Obs("B", "C", 2.000, 1, 10),
                          Obs("C", "D", 2.000, 4, 10), Obs("D", "C", -1.996, 4, 10), Obs("A", "C", 3.006, 2, 10)},
                         {Kn("A", 100.0), Kn("D", 105.0)}, LWTDistance);
    // A–B gives 1.000 - 1.003 = -3 mm over 1 km and C–D gives 2.000 - 1.996 = 4 mm over 4 km, the
    // two pairs behind Md.
    ASSERT_TRUE(adj.CalMd());
    const auto loops = adj.LoopClosure();
    const auto lines = adj.LineClosure();
    // Each pair counts as one connection: four connections over four points leave 4 - 4 + 1 = 1
    // loop. Counting all six observations would give three.
    ASSERT_EQ(loops.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    LevelAdjustFileIO io;
    const std::string out = OutPath("close_engine.txt");
    ASSERT_TRUE(io.SaveLevelLoopCloseInfo(lines, loops, out.c_str(), 2.0, adj.OppsiteDiffObs));
    const std::string bytes = ReadBytes(out);
    EXPECT_NE(bytes.find(Gbk("每公里水准测量的偶然中误差：") + ReportWriter::FormatFixed(adj.Md, 2) + "(mm / km)\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find(Gbk("用于统计偶然中误差的往返高差值个数：2\r\n")), std::string::npos);
    // The search above formats Md with the same function as its expected text, so the figure is
    // also pinned to a literal here.
    EXPECT_EQ(ReportWriter::FormatFixed(adj.Md, 2), "1.27");
}

TEST(LevelAdjustFileIO, UnwritablePathReturnsFalse) {
    const std::string bad = OutPath("no such folder/report.txt");
    const ClosureFixture f;
    LevelAdjustFileIO io;
    // A missing folder, an empty name and a null pointer must all end the same way. The first
    // entry points into bad, which therefore has to outlive the array.
    const char* names[] = {bad.c_str(), "", nullptr};
    for (const char* name : names) {
        // Capture is started and collected within each pass, so the expected text is exactly two
        // lines, one for each report.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(io.SaveAdjustResultInfo(LevelAdjustResultInfo(), name));
        EXPECT_FALSE(io.SaveLevelLoopCloseInfo(f.lines, f.loops, name, 2.0, f.pairs));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Error: print - Error opening file\nError: print - Error opening file\n");
    }
}

TEST(LevelAdjustFileIO, FullDiskReturnsFalseWithoutOpenError) {
    // /dev/full opens but refuses every write: both reports must say false, and print nothing (the open
    // succeeded, so the open-error line does not apply).
    const ClosureFixture f;
    LevelAdjustFileIO io;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(io.SaveAdjustResultInfo(WorkedResult(), "/dev/full"));
    // A report that fits in the stream buffer may meet the write error only at flush or close, so
    // a result taken from the earlier writes alone would wrongly be true.
    EXPECT_FALSE(io.SaveAdjustResultInfo(LevelAdjustResultInfo(), "/dev/full")) << "even the shortest report";
    EXPECT_FALSE(io.SaveLevelLoopCloseInfo(f.lines, f.loops, "/dev/full", 2.0, f.pairs));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
