/*
 * Turns finished adjustment results and closure lists into two fixed-width GBK text reports. Each
 * public save method opens one ReportWriter on the target file and hands it by reference through a
 * fixed sequence of section writers, so the call order is the layout of the file. The section
 * writers only read the records and hold no state between calls apart from caption strings built
 * once. Null entries are filtered out before the closure sections run, because these dereference
 * the pointers and divide by the list sizes. The sections do not check for write errors; the
 * result of closing the writer becomes the result of the save.
 */
#include "leveling/LevelAdjustFileIO.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "foundation/CodePage.h"
#include "foundation/ReportWriter.h"

namespace Quenor_Engine {
namespace {

// ---------------------------------------------------------------------------------------------------
// Adjustment report
// ---------------------------------------------------------------------------------------------------

// D1: two spaces and 99 hyphens, the rule between the captions of the adjustment report.
void WriteD1(ReportWriter& w) { w.Repeat(' ', 2).Repeat('-', 99).EndLine(); }

// Title block of a section after the first: two rules, the title, one rule.
void WriteTitle(ReportWriter& w, const std::string& title) {
    WriteD1(w);
    WriteD1(w);
    w.Line(title);
    WriteD1(w);
}

// The static local is converted on the first call and then returned by reference, so both height
// tables share one copy. Column positions are counted in GBK bytes, two for each Chinese
// character, and must follow the widths in WriteHeightRows.
const std::string& HeightHeader() {
    static const std::string text = Gbk("                        序号                 点名            高程(m)");
    return text;
}

const std::string& AdjustedHeader() {
    static const std::string text =
        Gbk("                   序号                 点名           高程(m)          中误差(mm)");
    return text;
}

// The captions stand over the fields 9, 21, 21, 18, 16 and 11 bytes wide written by
// WriteObservations; change a width in both places or the columns drift apart.
const std::string& ObservationHeader() {
    static const std::string text = Gbk(
        "     序号             测段起点             测段终点     高差观测值(m)    测段距离(km)         权");
    return text;
}

const std::string& CorrectionHeader() {
    static const std::string text = Gbk(
        "     序号             测段起点             测段终点   高差平差值(m)    改正数(mm)  相对中误差(mm)");
    return text;
}

// A row of named heights: row number in 28, name in 21, height in 19 with the given decimals.
void WriteHeightRows(ReportWriter& w, const std::vector<KnownHeightPoint>& points, int decimals) {
    // Pre-incremented in the loop, so the printed numbering starts at 1.
    int i = 0;
    for (const auto& p : points) w.Int(++i, 28).Right(p.PName, 21).Fixed(p.H, decimals, 19).EndLine();
}

// As the first section it opens with a single rule instead of calling WriteTitle, whose extra rule
// closes the section before it.
void WriteApproxHeights(ReportWriter& w, const LevelAdjustResultInfo& r) {
    WriteD1(w);
    w.Line(Gbk("                                          近似高程"));
    WriteD1(w);
    w.Line(HeightHeader());
    WriteD1(w);
    WriteHeightRows(w, r.ApproxHeight, 4);
}

void WriteBenchmarks(ReportWriter& w, const LevelAdjustResultInfo& r) {
    WriteTitle(w, Gbk("                                           已知高程点"));
    w.Line(HeightHeader());
    WriteD1(w);
    WriteHeightRows(w, r.KnPtHeight, 5);
}

// One adjusted point: row number in 21, name in 21, height in 18 (5 decimals), and for a point with an
// unknown height its standard error in 20 (3 decimals).
void WritePointRow(ReportWriter& w, std::size_t row, const LevelPointAccuracy& p, bool withError) {
    w.Int(static_cast<long long>(row), 21).Right(p.PName, 21).Fixed(p.H, 5, 18);
    // For a fixed point the field is left out altogether, so the row ends after the height rather
    // than showing an error of 0.000.
    if (withError) w.Fixed(p.Mh, 3, 20);
    w.EndLine();
}

// Number of leading fixed points in LevelPointAcys: the benchmarks, unless the network was free.
std::size_t FixedCount(const LevelAdjustResultInfo& r) { return r.AdjustType < 1 ? r.KnPtHeight.size() : 0; }

void WriteAdjustedHeights(ReportWriter& w, const LevelAdjustResultInfo& r) {
    WriteTitle(w, Gbk("                                         高程平差计算结果"));
    w.Line(AdjustedHeader());
    WriteD1(w);
    // Relies on the benchmarks coming first in LevelPointAcys. With 2 benchmarks and 5 points,
    // AdjustType 0 gives rows 1 and 2 without an error and rows 3 to 5 with one; AdjustType 1
    // gives fixed = 0 and an error on all five rows.
    const std::size_t fixed = FixedCount(r);
    for (std::size_t i = 0; i < r.LevelPointAcys.size(); ++i) WritePointRow(w, i + 1, r.LevelPointAcys[i], i >= fixed);
}

void WriteLargestPointError(ReportWriter& w, const LevelAdjustResultInfo& r) {
    const std::size_t fixed = FixedCount(r);
    // The list size is no valid index, so it serves as "no point found yet".
    std::size_t largest = r.LevelPointAcys.size();
    for (std::size_t i = fixed; i < r.LevelPointAcys.size(); ++i) {
        const double mh = std::fabs(r.LevelPointAcys[i].Mh);
        // The test for "none yet" must come first, since it keeps the list from being indexed with
        // its own size. The strict comparison keeps the earliest of equal errors, and mh > 0.0
        // passes over zero and NaN values.
        if (mh > 0.0 && (largest == r.LevelPointAcys.size() || mh > std::fabs(r.LevelPointAcys[largest].Mh)))
            largest = i;
    }
    // Returning before WriteTitle drops the whole section, captions included, when no point has a
    // usable error.
    if (largest == r.LevelPointAcys.size()) return;
    WriteTitle(w, Gbk("                                       高程平差最大单位误差点结果"));
    w.Line(AdjustedHeader());
    WriteD1(w);
    // largest + 1 is the number this point has in the full table of adjusted heights, so the two
    // rows can be matched.
    WritePointRow(w, largest + 1, r.LevelPointAcys[largest], true);
}

void WriteObservations(ReportWriter& w, const LevelAdjustResultInfo& r) {
    WriteTitle(w, Gbk("                                                高差观测值统计数据"));
    w.Line(ObservationHeader());
    WriteD1(w);
    int i = 0;
    for (const auto& d : r.LevelDiffAcys)
        w.Int(++i, 9).Right(d.SP, 21).Right(d.EP, 21).Fixed(d.L, 5, 18).Fixed(d.Dist, 5, 16).Fixed(d.P, 3, 11).EndLine();
}

// Used for the full table and for the single largest correction, which keeps both under the same
// CorrectionHeader columns.
void WriteCorrectionRow(ReportWriter& w, std::size_t row, const LevelDiffAccuracy& d) {
    w.Int(static_cast<long long>(row), 9).Right(d.SP, 21).Right(d.EP, 21);
    w.Fixed(d.Rlt, 5, 16).Fixed(d.V, 3, 14).Fixed(d.M, 3, 16).EndLine();
}

void WriteCorrections(ReportWriter& w, const LevelAdjustResultInfo& r) {
    WriteTitle(w, Gbk("                                             高差观测值改正数"));
    w.Line(CorrectionHeader());
    WriteD1(w);
    for (std::size_t i = 0; i < r.LevelDiffAcys.size(); ++i) WriteCorrectionRow(w, i + 1, r.LevelDiffAcys[i]);
}

void WriteLargestCorrection(ReportWriter& w, const LevelAdjustResultInfo& r) {
    // The search below starts from element 0, so an empty list has to leave here.
    if (r.LevelDiffAcys.empty()) return;
    std::size_t largest = 0;
    // Compares magnitudes, so a correction of −3 mm beats one of 2 mm; equal magnitudes keep the
    // earlier row. Unlike the largest point error, a row is written even if every correction is
    // zero.
    for (std::size_t i = 1; i < r.LevelDiffAcys.size(); ++i)
        if (std::fabs(r.LevelDiffAcys[i].V) > std::fabs(r.LevelDiffAcys[largest].V)) largest = i;
    WriteTitle(w, Gbk("                                          高差观测值改正数最大值"));
    w.Line(CorrectionHeader());
    WriteD1(w);
    WriteCorrectionRow(w, largest + 1, r.LevelDiffAcys[largest]);
}

void WriteStatistics(ReportWriter& w, const LevelAdjustResultInfo& r) {
    WriteTitle(w, Gbk("                                     单位权中误差与[PVV]"));
    if (r.LevelParamAcy) {
        const LevelParameterAccuracy& a = *r.LevelParamAcy;
        // Redundancy from the counts the report shows: observations − adjusted points + benchmarks, and
        // one more for the datum defect of a free network.
        const long long redundancy = static_cast<long long>(a.LuNumber) -
                                     static_cast<long long>(r.LevelPointAcys.size()) + a.KnPNum +
                                     (r.AdjustType >= 1 ? 1 : 0);
        w.Text(Gbk("                                          [PVV]=    ")).Fixed(a.PVV, 3).EndLine();
        // This is the recomputed count, not the stored a.R. With fixed benchmarks, 10 observations
        // and 6 adjusted points of which 2 are benchmarks give 10 − 6 + 2 = 6, the same as 10
        // observations less 4 unknowns. The list size is cast to a signed type before the
        // subtraction, so a deficit shows as a negative number instead of wrapping round.
        w.Text(Gbk("                                     多余观测数=    ")).Int(redundancy).EndLine();
        w.Text(Gbk("                                   单位权中误差=    ")).Fixed(a.Sigma, 3).EndLine();
        w.Text(Gbk("                                  线路总长度[S]=    ")).Fixed(a.SumDist, 3).Text("(km)").EndLine();
        w.Text(Gbk("                                     网中总点数=    "))
            .Int(static_cast<long long>(a.UknPNum) + a.KnPNum)
            .EndLine();
        w.Text(Gbk("                                     高差观测数=    ")).Int(a.LuNumber).EndLine();
        w.Text(Gbk("                                   平均多余观测=    ")).Fixed(a.Ri, 3).EndLine();
    }
    WriteD1(w);
    WriteD1(w);
}

// ---------------------------------------------------------------------------------------------------
// Closure report
// ---------------------------------------------------------------------------------------------------

// D2: 120 hyphens; D3: 112 hyphens.
void WriteD2(ReportWriter& w) { w.Repeat('-', 120).EndLine(); }
void WriteD3(ReportWriter& w) { w.Repeat('-', 112).EndLine(); }

// Closure limit √L·limit, mm, for a length L in km.
double Limit(double lengthKm, double limit) { return std::sqrt(lengthKm) * limit; }

// Holds no line end, because WriteLineStatistics appends one more caption to it while WritePairs
// prints it as it is.
const std::string& PairHeader() {
    static const std::string text = Gbk("   序号                起点") + "\t" +
                                    Gbk("               终点    水准路线长度(km)   附合差(mm)   限差(mm)");
    return text;
}

// Written even when there are no closures at all, so a report from empty lists still has its
// heading.
void WriteCloseTitle(ReportWriter& w) {
    w.EndLine();
    WriteD2(w);
    w.Line(Gbk("------------------------------------------------高程网闭合差计算结果"
               "------------------------------------------------------"));
    WriteD2(w);
}

// Point names right-aligned in 18 bytes, each followed by a space, six to a line.
void WritePointNames(ReportWriter& w, const std::vector<std::string>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        w.Right(points[i], 18).Text(" ");
        // The second condition avoids an empty line when the last name fills a row: 6 names give
        // one line, ended by the call after the loop, while 7 names break after the sixth and put
        // the seventh on a second line.
        if ((i + 1) % 6 == 0 && i + 1 < points.size()) w.EndLine();
    }
    w.EndLine();
}

// The wording that differs between line and loop blocks. WriteClosureBlock writes these strings
// without converting them, so they must already be in GBK.
struct ClosureCaptions {
    std::string number;
    std::string length;
    std::string overLimit;
};

void WriteClosureBlock(ReportWriter& w, std::size_t number, const LevelClosedInfo& c, double limit,
                       const ClosureCaptions& captions) {
    // A length of 4 km with a factor of 4 gives √4 · 4 = 8 mm.
    const double lim = Limit(c.LineLength, limit);
    w.Text(captions.number).Int(static_cast<long long>(number)).EndLine();
    w.Line(Gbk("线路点号："));
    WritePointNames(w, c.Points);
    w.Text(Gbk("高差闭合差：")).Fixed(c.ClosedError, 2).Text("(mm)").EndLine();
    w.Text(Gbk("闭合差限差：")).Fixed(lim, 2).Text("(mm)").EndLine();
    w.Text(captions.length).Fixed(c.LineLength, 5).Text("(km)").EndLine();
    // Compares the unrounded values and ignores the sign of the closure. A closure of 8.004 mm
    // against a limit of 8 mm is reported as over, although both print as 8.00; exactly 8 mm is
    // within the limit.
    if (std::fabs(c.ClosedError) > lim) w.Line(captions.overLimit);
    WriteD2(w);
}

void WriteLineClosures(ReportWriter& w, const std::vector<const LevelClosedInfo*>& lines, double limit) {
    const ClosureCaptions captions{Gbk("符合线路号："), Gbk("附合路线长度："), Gbk("！！！！！！！！！附合路线超限")};
    for (std::size_t i = 0; i < lines.size(); ++i) WriteClosureBlock(w, i + 1, *lines[i], limit, captions);
}

// Needs at least one pair, because the mean error divides by the number of pairs; the caller
// checks this.
void WritePairs(ReportWriter& w, const std::vector<const OppositeElevationDifference*>& pairs, double limit) {
    WriteD2(w);
    w.Line(Gbk("----------------------------------------------------往返测高差较差统计结果"
               "----------------------------------------------"));
    WriteD2(w);
    w.Line(PairHeader());
    double sum = 0.0;
    for (std::size_t q = 0; q < pairs.size(); ++q) {
        const OppositeElevationDifference& p = *pairs[q];
        w.Int(static_cast<long long>(q + 1), 7).Right(p.SP, 20).Right(p.EP, 20);
        w.Fixed(p.Dist, 5, 20).Fixed(p.DiffValue, 2, 13).Fixed(Limit(p.Dist, limit), 2, 13).EndLine();
        // Each squared discrepancy is weighted by the inverse of its length. Discrepancies of 2 mm
        // over 1 km and 4 mm over 2 km give 4 + 8 = 12, and √(12 / (4 · 2)) prints as 1.22.
        sum += p.DiffValue * p.DiffValue / p.Dist;
    }
    // Per-kilometre accidental error from forth-and-back discrepancies: Md = √([ΔΔ/S] / 4m).
    const double md = std::sqrt(sum / (4.0 * static_cast<double>(pairs.size())));
    WriteD3(w);
    w.Text(Gbk("每公里水准测量的偶然中误差：")).Fixed(md, 2).Text("(mm / km)").EndLine();
    w.Text(Gbk("用于统计偶然中误差的往返高差值个数：")).Int(static_cast<long long>(pairs.size())).EndLine();
    WriteD3(w);
}

void WriteLoopClosures(ReportWriter& w, const std::vector<const LevelClosedInfo*>& loops, double limit,
                       const std::vector<const OppositeElevationDifference*>& pairs) {
    const ClosureCaptions captions{Gbk("闭合环号："), Gbk("闭合环长度："), Gbk("！！！！！！！！！闭合环超限超限")};
    double sum = 0.0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        WriteClosureBlock(w, i + 1, *loops[i], limit, captions);
        // Squaring makes the sign of a closure irrelevant. Closures of 6 mm over 4 km and 3 mm
        // over 1 km add 36/4 + 9/1 = 18, and √(18 / 2) gives 3.00 mm.
        sum += loops[i]->ClosedError * loops[i]->ClosedError / loops[i]->LineLength;
    }
    // Per-kilometre total error from loop closures: M_W = √([WW/F] / N).
    const double mw = std::sqrt(sum / static_cast<double>(loops.size()));
    w.Text(Gbk("每公里水准测量的全中误差：")).Fixed(mw, 2).Text("(mm / km)").EndLine();
    w.Text(Gbk("用于统计全中误差的闭合环个数：")).Int(static_cast<long long>(loops.size())).EndLine();
    WriteD2(w);
    if (!pairs.empty()) WritePairs(w, pairs, limit);
}

// Goes over the same lines as WriteLineClosures again, now with one row per line: its two end
// points, figures and a verdict. The row numbers match the block numbers because both follow list
// order.
void WriteLineStatistics(ReportWriter& w, const std::vector<const LevelClosedInfo*>& lines, double limit) {
    WriteD2(w);
    w.Line(Gbk("----------------------------------------------------符合线路统计信息"
               "----------------------------------------------"));
    WriteD2(w);
    w.Text(PairHeader()).Text(Gbk("  是否超限")).EndLine();
    static const std::string overLimit = Gbk("！！！是");
    static const std::string withinLimit = Gbk("否");
    static const std::string none;
    for (std::size_t q = 0; q < lines.size(); ++q) {
        const LevelClosedInfo& c = *lines[q];
        const double lim = Limit(c.LineLength, limit);
        w.Int(static_cast<long long>(q + 1), 7);
        // Calling front() or back() on an empty vector is undefined, so a line without points gets
        // blank name fields of the same width.
        w.Right(c.Points.empty() ? none : c.Points.front(), 20).Right(c.Points.empty() ? none : c.Points.back(), 20);
        w.Fixed(c.LineLength, 5, 20).Fixed(c.ClosedError, 2, 13).Fixed(lim, 2, 13);
        // Strict like the test in WriteClosureBlock, so for a limit factor that is not negative
        // both places give the same verdict.
        w.Right(std::fabs(lim) < std::fabs(c.ClosedError) ? overLimit : withinLimit, 10).EndLine();
    }
    WriteD3(w);
}

// Keeps the order and copies only pointers; the records stay with the caller and must outlive the
// result.
template <class T>
std::vector<const T*> NonNull(const std::vector<const T*>& list) {
    std::vector<const T*> out;
    out.reserve(list.size());
    for (const T* p : list)
        if (p) out.push_back(p);
    return out;
}

// Borrows from the owning list without taking ownership. An empty unique_ptr yields a null pointer
// here, which NonNull removes later.
template <class T>
std::vector<const T*> Pointers(const std::vector<std::unique_ptr<T>>& list) {
    std::vector<const T*> out;
    out.reserve(list.size());
    for (const auto& p : list) out.push_back(p.get());
    return out;
}

}  // namespace

bool LevelAdjustFileIO::SaveAdjustResultInfo(const LevelAdjustResultInfo& lAdjRlt, const char* fileName) const {
    ReportWriter w;
    if (!w.Open(fileName)) return false;
    w.EndLine();
    WriteApproxHeights(w, lAdjRlt);
    WriteBenchmarks(w, lAdjRlt);
    WriteAdjustedHeights(w, lAdjRlt);
    WriteLargestPointError(w, lAdjRlt);
    WriteObservations(w, lAdjRlt);
    WriteCorrections(w, lAdjRlt);
    WriteLargestCorrection(w, lAdjRlt);
    WriteStatistics(w, lAdjRlt);
    return w.Close();
}

bool LevelAdjustFileIO::SaveLevelLoopCloseInfo(const std::vector<const LevelClosedInfo*>& lineClousers,
                                               const std::vector<const LevelClosedInfo*>& loopClousers,
                                               const char* fileName, double limit,
                                               const std::vector<const OppositeElevationDifference*>& oppsiteDiffObs) const {
    // Filtering comes before the emptiness tests and the means: a list of nulls alone counts as
    // empty and its section is skipped, and a list with two records and one null is averaged over
    // 2, not 3.
    const auto lines = NonNull(lineClousers);
    const auto loops = NonNull(loopClousers);
    const auto pairs = NonNull(oppsiteDiffObs);
    ReportWriter w;
    if (!w.Open(fileName)) return false;
    WriteCloseTitle(w);
    if (!lines.empty()) WriteLineClosures(w, lines, limit);
    // The pairs are handed on here because their table is part of the loop section. The guard also
    // keeps the mean over the loops from dividing by zero.
    if (!loops.empty()) WriteLoopClosures(w, loops, limit, pairs);
    if (!lines.empty()) WriteLineStatistics(w, lines, limit);
    return w.Close();
}

bool LevelAdjustFileIO::SaveLevelLoopCloseInfo(
    const std::vector<std::unique_ptr<LevelClosedInfo>>& lineClousers,
    const std::vector<std::unique_ptr<LevelClosedInfo>>& loopClousers, const char* fileName, double limit,
    const std::vector<std::unique_ptr<OppositeElevationDifference>>& oppsiteDiffObs) const {
    // The temporary pointer lists live until the end of this full expression, so they remain valid
    // for the whole nested call.
    return SaveLevelLoopCloseInfo(Pointers(lineClousers), Pointers(loopClousers), fileName, limit,
                                  Pointers(oppsiteDiffObs));
}

}  // namespace Quenor_Engine
