// The plane adjustment report, the map export file and the over-limit report, byte for byte against
// expected files written from the report layout (data/make_expected.py builds them field by field from
// data/report_bundles.txt; GBK, CR LF), and the writers' answers to incomplete bundles and bad files.
#include <gtest/gtest.h>

#include <climits>
#include <concepts>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "foundation/CodePage.h"
#include "foundation/ReportWriter.h"
#include "plane/PlaneAdjustFileIO.h"
#include "ReportFixtures.h"

namespace {

using namespace Quenor_Engine;
using namespace ReportFixtures;

// Byte comparison that reports the first differing line (as UTF-8) instead of two whole files.
void ExpectSameBytes(const std::string& expected, const std::string& actual, const std::string& what) {
    ASSERT_FALSE(expected.empty()) << "expected file missing: " << what;
    if (expected == actual) return;
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    const std::size_t lineStart = expected.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = lineStart == std::string::npos || at == 0 ? 0 : lineStart + 1;
    auto lineOf = [from](const std::string& s) {
        return from >= s.size() ? std::string("<end>") : GbkToUtf8(s.substr(from, s.find('\r', from) - from));
    };
    ADD_FAILURE() << what << ": first difference at byte " << at << " (sizes " << expected.size() << " / "
                  << actual.size() << ")\nexpected: [" << lineOf(expected) << "]\nactual:   [" << lineOf(actual) << "]";
}

enum class Kind { Report, Map, Limit };

// Writes one file of the bundle and returns its bytes ("" when the writer returned false).
std::string Write(PlaneAdjustFileIO& io, Kind kind, const PlaneAdjustResultInformation& r, const std::string& name,
                  const PlaneAdjustLimitErrorInfo& limits = PlaneAdjustLimitErrorInfo()) {
    const std::string path = OutPath(name);
    std::remove(path.c_str());
    bool ok = false;
    switch (kind) {
        case Kind::Report: ok = io.SaveAdjustResultInfo(r, path.c_str()); break;
        case Kind::Map: ok = io.SaveAdjustToMapFile(r, path.c_str()); break;
        case Kind::Limit: ok = io.SaveLimitOverRunInfo(r, path.c_str(), limits); break;
    }
    EXPECT_TRUE(ok) << name << ": " << GbkToUtf8(io.GetErrorMsg());
    return ok ? ReadBytes(path) : std::string();
}

// ---------------------------------------------------------------------------------------------------
// The three files, byte for byte
// ---------------------------------------------------------------------------------------------------

struct FileCase {
    const char* bundle;
    Kind kind;
    const char* limits;  // for the over-limit report
    const char* expected;
};

// constrained / constrained_helmert: AdjustType 0 and 1, known points without accuracy columns, both
// classified residual blocks, neighbouring control points, variance components (1 only).
// known_only: no new point (no means, no weakest point), every direction tied to a known point (the
// new-point block has no row), every distance residual 0 (no classified distance blocks), no pairs.
// free / free_helmert: AdjustType 2 and 3, accuracy for every point, both transformations onto the known
// points. empty: every list empty.
const FileCase kFiles[] = {
    {"constrained", Kind::Report, nullptr, "report_constrained.txt"},
    {"constrained_helmert", Kind::Report, nullptr, "report_constrained_helmert.txt"},
    {"known_only", Kind::Report, nullptr, "report_known_only.txt"},
    {"free", Kind::Report, nullptr, "report_free.txt"},
    {"free_helmert", Kind::Report, nullptr, "report_free_helmert.txt"},
    {"empty", Kind::Report, nullptr, "report_empty.txt"},
    {"constrained", Kind::Map, nullptr, "map_constrained.txt"},
    {"known_only", Kind::Map, nullptr, "map_known_only.txt"},
    {"free", Kind::Map, nullptr, "map_free.txt"},
    {"empty", Kind::Map, nullptr, "map_empty.txt"},
    {"constrained", Kind::Limit, "exceeded", "limit_constrained_exceeded.txt"},
    {"constrained", Kind::Limit, "within", "limit_constrained_within.txt"},
    {"constrained_helmert", Kind::Limit, "exceeded", "limit_constrained_helmert_exceeded.txt"},
    {"free_helmert", Kind::Limit, "within", "limit_free_helmert_within.txt"},
    {"known_only", Kind::Limit, "exceeded", "limit_known_only_exceeded.txt"},
    {"known_only", Kind::Limit, "within", "limit_known_only_within.txt"},
    {"free", Kind::Limit, "exceeded", "limit_free_exceeded.txt"},
    {"free", Kind::Limit, "within", "limit_free_within.txt"},
    {"empty", Kind::Limit, "exceeded", "limit_empty_exceeded.txt"},
    {"empty", Kind::Limit, "within", "limit_empty_within.txt"},
};

TEST(PlaneAdjustFileIO, FilesMatchTheirLayoutByteForByte) {
    PlaneAdjustFileIO io;
    for (const FileCase& c : kFiles) {
        const PlaneAdjustLimitErrorInfo limits = c.limits ? Limits(c.limits) : PlaneAdjustLimitErrorInfo();
        ExpectSameBytes(Expected(c.expected), Write(io, c.kind, Bundle(c.bundle), c.expected, limits), c.expected);
        EXPECT_TRUE(io.GetErrorMsg().empty());
    }
}

// A second report on the same writer, and a copy of the bundle, give the same bytes.
TEST(PlaneAdjustFileIO, RepeatedReportsAndCopiedBundlesGiveTheSameFile) {
    PlaneAdjustFileIO io;
    const PlaneAdjustResultInformation copy = Bundle("free_helmert");
    const std::string expected = Expected("report_free_helmert.txt");
    ExpectSameBytes(expected, Write(io, Kind::Report, Bundle("free_helmert"), "repeat1.txt"), "first");
    ExpectSameBytes(expected, Write(io, Kind::Report, copy, "repeat2.txt"), "second, from a copy");
}

// ---------------------------------------------------------------------------------------------------
// Titles and layout family of every AdjustType
// ---------------------------------------------------------------------------------------------------

struct TitleCase {
    int adjustType;
    const char* base;  // bundle whose expected files carry the family's layout
    int spaces;
    const char* report;
    int limitSpaces;
    const char* limit;
};

// Below 0: constrained layout, generic titles; above 5: free-network layout, generic titles. The
// quasi-stable over-limit title lacks its last character and the generic one lacks 超, as they always have.
const TitleCase kTitles[] = {
    {0, "constrained", 43, "常规平面网约束平差成果", 43, "常规平面网约束平差超限信息统计"},
    {1, "constrained", 41, "赫尔墨特平面网约束平差成果", 41, "赫尔墨特平面网约束平差超限信息统计"},
    {-1, "constrained", 48, "平差计算结果", 48, "平差计算限信息统计"},
    {INT_MIN, "constrained", 48, "平差计算结果", 48, "平差计算限信息统计"},
    {2, "free", 39, "常规平面网秩亏平差成果", 39, "常规平面网秩亏平差超限信息统计"},
    {3, "free", 41, "赫尔墨特平面网秩亏平差成果", 41, "赫尔墨特平面网秩亏平差超限信息统计"},
    {4, "free", 40, "常规平面网拟稳平差成果", 40, "常规平面网拟稳平差超限信息统"},
    {5, "free", 41, "赫尔墨特平面网拟稳平差成果", 41, "赫尔墨特平面网拟稳平差超限信息统计"},
    {6, "free", 48, "平差计算结果", 48, "平差计算限信息统计"},
    {9, "free", 48, "平差计算结果", 48, "平差计算限信息统计"},
    {INT_MAX, "free", 48, "平差计算结果", 48, "平差计算限信息统计"},
};

// The family's expected file with its title line (the third line) replaced.
std::string WithTitle(const std::string& expectedFile, int spaces, const char* title) {
    std::vector<std::string> lines = Lines(Expected(expectedFile));
    lines.at(2) = std::string(static_cast<std::size_t>(spaces), ' ') + Gbk(title);
    return JoinLines(lines);
}

TEST(PlaneAdjustFileIO, EveryAdjustTypeGetsItsTitleAndFamilyLayout) {
    PlaneAdjustFileIO io;
    for (const TitleCase& c : kTitles) {
        SCOPED_TRACE(c.adjustType);
        PlaneAdjustResultInformation r = Bundle(c.base);
        r.AdjustType = c.adjustType;
        const std::string base = c.base;
        ExpectSameBytes(WithTitle("report_" + base + ".txt", c.spaces, c.report),
                        Write(io, Kind::Report, r, "title_report.txt"), "report");
        ExpectSameBytes(WithTitle("limit_" + base + "_exceeded.txt", c.limitSpaces, c.limit),
                        Write(io, Kind::Limit, r, "title_limit.txt", Limits("exceeded")), "over-limit report");
        ExpectSameBytes(Expected("map_" + base + ".txt"), Write(io, Kind::Map, r, "title_map.txt"), "map file");
    }
}

// ---------------------------------------------------------------------------------------------------
// Selections and sections that depend on the data
// ---------------------------------------------------------------------------------------------------

// With a single known point found in the point list there is nothing to fit: the report ends before the
// transformation sections.
TEST(PlaneAdjustFileIO, FreeNetworkWithOneCommonPointHasNoTransformation) {
    PlaneAdjustFileIO io;
    PlaneAdjustResultInformation r = Bundle("free");
    r.KnownPoints.erase(r.KnownPoints.begin() + 2, r.KnownPoints.end());  // K and X9 (not in the list)
    const std::string full = Expected("report_free.txt");
    const std::string stars(135, '*');
    ASSERT_NE(full.find(stars), std::string::npos);
    ExpectSameBytes(full.substr(0, full.find(stars)), Write(io, Kind::Report, r, "one_common.txt"), "one common point");
    EXPECT_EQ(io.LastThreeParamTransfer, nullptr);
    EXPECT_EQ(io.LastFourParamTransfer, nullptr);
}

// Common points from which no fit can be estimated would give the identity with zero parameters and
// zero error, a perfect fit on paper: those blocks are left out.
TEST(PlaneAdjustFileIO, FitsThatCannotBeEstimatedAreLeftOut) {
    const struct {
        const char* what;
        void (*spoil)(PlaneAdjustResultInformation&);
    } cases[] = {
        {"a free-network coordinate is NaN", [](PlaneAdjustResultInformation& r) { r.PointAcys[0]->X = std::numeric_limits<double>::quiet_NaN(); }},
        {"a known coordinate is infinite",
         [](PlaneAdjustResultInformation& r) { r.KnownPoints[2]->Y = std::numeric_limits<double>::infinity(); }},
        {"all common points at one place",
         [](PlaneAdjustResultInformation& r) {
             for (int i = 0; i < 4; ++i) r.PointAcys[i]->X = r.PointAcys[i]->Y = 5.0;
         }},
    };
    const std::string stars(135, '*');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlaneAdjustResultInformation r = Bundle("free");
        c.spoil(r);
        PlaneAdjustFileIO io;
        const std::string bytes = Write(io, Kind::Report, r, "no_fit.txt");
        EXPECT_EQ(bytes.find(stars), std::string::npos);
        EXPECT_EQ(bytes.find(Gbk("转换参数")), std::string::npos);
        // The rest of the report is as with a good fit.
        const std::string full = Expected("report_free.txt");
        EXPECT_EQ(Lines(bytes).size(), Lines(full.substr(0, full.find(stars))).size());
        ASSERT_NE(io.LastThreeParamTransfer, nullptr);
        ASSERT_NE(io.LastFourParamTransfer, nullptr);
        EXPECT_TRUE(io.LastThreeParamTransfer->VX.empty());
        EXPECT_TRUE(io.LastFourParamTransfer->VX.empty());
    }
}

// The two fits of the latest report that wrote them stay with the writer; reports without them leave
// them as they were, the next one replaces them.
TEST(PlaneAdjustFileIO, KeepsTheFitsOfTheLatestTransformation) {
    PlaneAdjustFileIO io;
    Write(io, Kind::Report, Bundle("free"), "fits1.txt");
    ASSERT_NE(io.LastThreeParamTransfer, nullptr);
    ASSERT_NE(io.LastFourParamTransfer, nullptr);
    EXPECT_EQ(io.LastThreeParamTransfer->CommonPointCount, 4);
    EXPECT_EQ(io.LastThreeParamTransfer->DeltX, 1000.0);
    EXPECT_EQ(io.LastThreeParamTransfer->Alfa, 0.0);
    EXPECT_EQ(io.LastFourParamTransfer->Scale, 1.0 / 1024.0);
    EXPECT_EQ(io.LastFourParamTransfer->DeltY, 2000.0);
    const CoordFourParamTransfer* first = io.LastFourParamTransfer.get();

    Write(io, Kind::Report, Bundle("constrained"), "fits2.txt");
    Write(io, Kind::Map, Bundle("free"), "fits3.txt");
    EXPECT_EQ(io.LastFourParamTransfer.get(), first);

    PlaneAdjustResultInformation shifted = Bundle("free");
    for (auto& k : shifted.KnownPoints) k->X += 10.0;
    Write(io, Kind::Report, shifted, "fits4.txt");
    EXPECT_EQ(io.LastThreeParamTransfer->DeltX, 1010.0);
    EXPECT_EQ(io.LastFourParamTransfer->DeltX, 1010.0);
}

TEST(PlaneAdjustFileIO, GetIndexFindsTheFirstRecordOfAName) {
    const PlaneAdjustResultInformation& r = Bundle("constrained");
    EXPECT_EQ(PlaneAdjustFileIO::GetIndex(r.PointAcys, Gbk("A")), 0);
    EXPECT_EQ(PlaneAdjustFileIO::GetIndex(r.PointAcys, Gbk("P点")), 2);
    EXPECT_EQ(PlaneAdjustFileIO::GetIndex(r.PointAcys, "LONG_POINT_NAME_22BYTE"), 4);
    EXPECT_EQ(PlaneAdjustFileIO::GetIndex(r.PointAcys, "P"), -1);  // a prefix is another name
    EXPECT_EQ(PlaneAdjustFileIO::GetIndex(r.PointAcys, ""), -1);

    std::vector<std::unique_ptr<PointAccuracy>> points;
    points.push_back(nullptr);
    points.push_back(std::make_unique<PointAccuracy>(*r.PointAcys[3]));
    points.push_back(std::make_unique<PointAccuracy>(*r.PointAcys[3]));
    EXPECT_EQ(PlaneAdjustFileIO::GetIndex(points, "Q"), 1);
}

// Non-finite figures are written as such in their fields; the over-limit report lists a NaN residual
// or error, which cannot be shown to lie within its limit.
TEST(PlaneAdjustFileIO, NonFiniteFiguresAreWrittenAsSuch) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    PlaneAdjustResultInformation r = Bundle("constrained");
    r.DirAcys[2]->V = nan;   // P点 -> Q, between new points
    r.PointAcys[3]->Mp = inf;  // Q
    r.PointAcys[3]->Mx = -inf;
    r.SidAcys[0]->Ri = nan;
    PlaneAdjustFileIO io;
    const std::vector<std::string> report = Lines(Write(io, Kind::Report, r, "nonfinite_report.txt"));
    const std::string dirRow = std::string(15, ' ') + "3" + std::string(18, ' ') + Gbk("P点") + std::string(20, ' ') +
                               "Q     L    180.301520    1.23     nan    180.301544   0.71";
    const std::string pointRow = std::string(15, ' ') + "4" + std::string(20, ' ') + "Q     1250.49877     1750.26235" +
                                 "    -inf    5.84     inf    6.00    5.66  120.000001";
    EXPECT_NE(std::find(report.begin(), report.end(), dirRow), report.end());
    EXPECT_NE(std::find(report.begin(), report.end(), pointRow), report.end());
    // The largest |V| between new points is now d4 (the NaN does not take part), the weakest point Q (+inf).
    const auto weakest = std::find(report.begin(), report.end(), std::string(17, ' ') + "Name           X(m)           Y(m)  MX(mm)  MY(mm)  MP(mm)   E(mm)   F(mm)      T(dms)");
    ASSERT_NE(weakest, report.end());
    EXPECT_EQ(*(weakest + 2), std::string(20, ' ') + "Q     1250.49877     1750.26235    -inf    5.84     inf    6.00    5.66  120.000001");
    // A NaN redundancy in the first distance stays the candidate of both redundancy selections, and the
    // sum and mean become nan: every line that depends on it shows it.
    EXPECT_NE(std::find(report.begin(), report.end(),
                        std::string(19, ' ') + Gbk("边长最小多余观测分量：nan(             A--->           P点)")),
              report.end());
    EXPECT_NE(std::find(report.begin(), report.end(), std::string(21, ' ') + Gbk("边长多余观测数总和：") + "nan"), report.end());

    const std::vector<std::string> limits =
        Lines(Write(io, Kind::Limit, r, "nonfinite_limit.txt", Limits("within")));
    EXPECT_NE(std::find(limits.begin(), limits.end(), std::string(15, ' ') + "1" + dirRow.substr(16)), limits.end());
    EXPECT_NE(std::find(limits.begin(), limits.end(), pointRow), limits.end());
}

// An infinite limit lets nothing through; it is a valid (if unusual) tolerance.
TEST(PlaneAdjustFileIO, InfiniteLimitsListNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    PlaneAdjustLimitErrorInfo l;
    l.ConsNetKnDisLimitValue = l.ConsNetKnDirLimitValue = l.ConsNetUnKnDisLimitValue = l.ConsNetUnKnDirLimitValue = inf;
    l.ConsNetDPointErrorLimitValue = l.ConsNetDRefAccErrorLimitValue = inf;
    PlaneAdjustFileIO io;
    const std::string bytes = Write(io, Kind::Limit, Bundle("constrained"), "inf_limit.txt", l);
    EXPECT_NE(bytes.find(Gbk("与已知点联测方向平差改正数超限信息统计 限差为(") + "inf)s"), std::string::npos);
    // Same number of lines as the report within finite limits that lists nothing.
    EXPECT_EQ(Lines(bytes).size(), Lines(Expected("limit_constrained_within.txt")).size());
}

// ---------------------------------------------------------------------------------------------------
// Refused bundles and files that cannot be opened
// ---------------------------------------------------------------------------------------------------

struct DefectCase {
    const char* what;
    const char* bundle;
    void (*spoil)(PlaneAdjustResultInformation&, PlaneAdjustLimitErrorInfo&);
    bool report, map, limit;  // which writers refuse it
    const char* message;
};

const DefectCase kDefects[] = {
    {"no ParamAcy, constrained", "constrained",
     [](PlaneAdjustResultInformation& r, PlaneAdjustLimitErrorInfo&) { r.ParamAcy.reset(); }, true, false, true,
     "平差结果中没有平差精度信息！"},
    {"no ParamAcy, free network", "free",
     [](PlaneAdjustResultInformation& r, PlaneAdjustLimitErrorInfo&) { r.ParamAcy.reset(); }, true, false, false,
     "平差结果中没有平差精度信息！"},
    {"TS shorter than Itertimes", "constrained_helmert",
     [](PlaneAdjustResultInformation& r, PlaneAdjustLimitErrorInfo&) { r.TS.resize(2); }, true, false, false,
     "平差结果中方差分量迭代比值个数少于迭代次数！"},
    {"Itertimes far beyond TS", "constrained_helmert",
     [](PlaneAdjustResultInformation& r, PlaneAdjustLimitErrorInfo&) { r.Itertimes = INT_MAX; }, true, false, false,
     "平差结果中方差分量迭代比值个数少于迭代次数！"},
    {"one Wcita value", "free_helmert",
     [](PlaneAdjustResultInformation& r, PlaneAdjustLimitErrorInfo&) { r.Wcita.resize(1); }, true, false, false,
     "平差结果中方向和边长的[PVV]不足两个！"},
    {"null direction", "constrained",
     [](PlaneAdjustResultInformation& r, PlaneAdjustLimitErrorInfo&) { r.DirAcys[1].reset(); }, true, true, true,
     "平差结果中含有空记录！"},
    {"null known point", "free",
     [](PlaneAdjustResultInformation& r, PlaneAdjustLimitErrorInfo&) { r.KnownPoints.push_back(nullptr); }, true, true,
     true, "平差结果中含有空记录！"},
    {"null neighbour pair", "constrained",
     [](PlaneAdjustResultInformation& r, PlaneAdjustLimitErrorInfo&) { r.NeighborRelAcys.push_back(nullptr); }, true,
     true, true, "平差结果中含有空记录！"},
    {"more known points than point records", "known_only",
     [](PlaneAdjustResultInformation& r, PlaneAdjustLimitErrorInfo&) { r.PointAcys.pop_back(); }, true, true, true,
     "约束网平差结果中已知点数多于点位精度记录数！"},
    {"NaN limit of the constrained family", "constrained",
     [](PlaneAdjustResultInformation&, PlaneAdjustLimitErrorInfo& l) {
         l.ConsNetDRefAccErrorLimitValue = std::numeric_limits<double>::quiet_NaN();
     },
     false, false, true, "超限统计的限差值不是有效数字！"},
    {"NaN limit of the free-network family", "free",
     [](PlaneAdjustResultInformation&, PlaneAdjustLimitErrorInfo& l) {
         l.FreeNetDirLimitValue = std::numeric_limits<double>::quiet_NaN();
     },
     false, false, true, "超限统计的限差值不是有效数字！"},
};

// A refused bundle gives false and the reason, and leaves an existing file of that name as it was.
TEST(PlaneAdjustFileIO, RefusesIncompleteBundlesWithoutTouchingTheFile) {
    const std::string path = OutPath("refused.txt");
    for (const DefectCase& c : kDefects) {
        SCOPED_TRACE(c.what);
        PlaneAdjustResultInformation r = Bundle(c.bundle);
        PlaneAdjustLimitErrorInfo l = Limits("exceeded");
        c.spoil(r, l);
        PlaneAdjustFileIO io;
        const struct {
            bool refuses;
            Kind kind;
        } writers[] = {{c.report, Kind::Report}, {c.map, Kind::Map}, {c.limit, Kind::Limit}};
        for (const auto& wr : writers) {
            {
                std::FILE* f = std::fopen(path.c_str(), "wb");
                ASSERT_NE(f, nullptr);
                std::fputs("previous contents", f);
                std::fclose(f);
            }
            bool ok = false;
            testing::internal::CaptureStdout();
            switch (wr.kind) {
                case Kind::Report: ok = io.SaveAdjustResultInfo(r, path.c_str()); break;
                case Kind::Map: ok = io.SaveAdjustToMapFile(r, path.c_str()); break;
                case Kind::Limit: ok = io.SaveLimitOverRunInfo(r, path.c_str(), l); break;
            }
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            EXPECT_EQ(ok, !wr.refuses) << static_cast<int>(wr.kind);
            if (wr.refuses) {
                EXPECT_EQ(GbkToUtf8(io.GetErrorMsg()), c.message);
                EXPECT_EQ(ReadBytes(path), "previous contents");
            } else {
                EXPECT_TRUE(io.GetErrorMsg().empty());
                EXPECT_NE(ReadBytes(path), "previous contents");
            }
        }
        if (c.report) {
            EXPECT_EQ(io.LastThreeParamTransfer, nullptr);
        }
    }
}

// Itertimes 0 needs neither TS nor Wcita; a negative count is no estimation either.
TEST(PlaneAdjustFileIO, NoVarianceComponentsNeedNoRatios) {
    PlaneAdjustFileIO io;
    for (const int iterations : {0, -3}) {
        PlaneAdjustResultInformation r = Bundle("constrained");
        r.Itertimes = iterations;
        r.TS.clear();
        r.Wcita.clear();
        ExpectSameBytes(Expected("report_constrained.txt"), Write(io, Kind::Report, r, "no_helmert.txt"), "report");
    }
}

TEST(PlaneAdjustFileIO, FileThatCannotBeOpenedGivesTheLineAndFalse) {
    const std::filesystem::path missing = std::filesystem::path(OutPath("no_such_folder")) / "report.txt";
    std::filesystem::remove_all(missing.parent_path());
    PlaneAdjustFileIO io;
    const PlaneAdjustResultInformation& r = Bundle("free");
    for (const char* name : {missing.c_str(), "", static_cast<const char*>(nullptr)}) {
        for (const Kind kind : {Kind::Report, Kind::Map, Kind::Limit}) {
            testing::internal::CaptureStdout();
            bool ok = true;
            switch (kind) {
                case Kind::Report: ok = io.SaveAdjustResultInfo(r, name); break;
                case Kind::Map: ok = io.SaveAdjustToMapFile(r, name); break;
                case Kind::Limit: ok = io.SaveLimitOverRunInfo(r, name, Limits("exceeded")); break;
            }
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: print - Error opening file\n");
            EXPECT_FALSE(ok);
            EXPECT_EQ(io.GetErrorMsg(), "Error: print - Error opening file");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
    EXPECT_EQ(io.LastThreeParamTransfer, nullptr);
}

// A file on a full device opens, but its writes fail: the report is not written and says so.
TEST(PlaneAdjustFileIO, WritesThatFailGiveFalse) {
    if constexpr (!requires(ReportWriter& w) { { w.Close() } -> std::convertible_to<bool>; }) {
        GTEST_SKIP() << "the report writer does not report failed writes";
    } else {
        if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
        PlaneAdjustFileIO io;
        EXPECT_FALSE(io.SaveAdjustResultInfo(Bundle("free_helmert"), "/dev/full"));
        EXPECT_EQ(GbkToUtf8(io.GetErrorMsg()), "报告文件写入失败！");
        EXPECT_FALSE(io.SaveAdjustToMapFile(Bundle("constrained"), "/dev/full"));
        EXPECT_FALSE(io.SaveLimitOverRunInfo(Bundle("constrained"), "/dev/full", Limits("exceeded")));
    }
}

// ---------------------------------------------------------------------------------------------------
// The bundle
// ---------------------------------------------------------------------------------------------------

TEST(PlaneAdjustResultInformation, NewBundleIsEmpty) {
    const PlaneAdjustResultInformation r;
    EXPECT_TRUE(r.ApproxCoords.empty() && r.KnownPoints.empty() && r.DirAcys.empty() && r.SidAcys.empty() &&
                r.PointAcys.empty() && r.RelativeAcys.empty() && r.NeighborRelAcys.empty() && r.Wcita.empty() &&
                r.TS.empty());
    EXPECT_EQ(r.ParamAcy, nullptr);
    EXPECT_EQ(r.DeltaDir, 0.0);
    EXPECT_EQ(r.DeltaDis, 0.0);
    EXPECT_EQ(r.Itertimes, 0);
    EXPECT_EQ(r.AdjustType, 0);
    const PlaneAdjustLimitErrorInfo l;
    for (const double v : {l.FreeNetDisLimitValue, l.FreeNetDirLimitValue, l.ConsNetKnDisLimitValue,
                           l.ConsNetKnDirLimitValue, l.ConsNetUnKnDisLimitValue, l.ConsNetUnKnDirLimitValue,
                           l.ConsNetDPointErrorLimitValue, l.ConsNetDRefAccErrorLimitValue})
        EXPECT_EQ(v, 0.0);
}

// Copies own their records: changing the copy leaves the original, a null entry stays null.
TEST(PlaneAdjustResultInformation, CopiesAreDeep) {
    PlaneAdjustResultInformation original = Bundle("constrained_helmert");
    original.RelativeAcys.push_back(nullptr);
    PlaneAdjustResultInformation copy(original);
    ASSERT_EQ(copy.PointAcys.size(), original.PointAcys.size());
    EXPECT_NE(copy.PointAcys[2].get(), original.PointAcys[2].get());
    EXPECT_NE(copy.ParamAcy.get(), original.ParamAcy.get());
    EXPECT_EQ(copy.RelativeAcys.back(), nullptr);
    copy.PointAcys[2]->X = 0.0;
    copy.ApproxCoords[0]->PointName = "changed";
    copy.ParamAcy->R = 99;
    copy.TS[0] = 0.0;
    EXPECT_EQ(original.PointAcys[2]->X, 1250.012345);
    EXPECT_EQ(original.ApproxCoords[0]->PointName, "A");
    EXPECT_EQ(original.ParamAcy->R, 6);
    EXPECT_EQ(original.TS[0], 1.523);
    EXPECT_EQ(copy.Itertimes, 3);
    EXPECT_EQ(copy.AdjustType, 1);

    PlaneAdjustResultInformation assigned;
    assigned = original;
    EXPECT_EQ(assigned.NeighborRelAcys.size(), 2u);
    EXPECT_EQ(assigned.NeighborRelAcys[1]->M, 4.26);
    const PlaneAdjustResultInformation& alias = assigned;
    assigned = alias;  // self-assignment keeps the records
    EXPECT_EQ(assigned.DirAcys.size(), 5u);
}

}  // namespace
