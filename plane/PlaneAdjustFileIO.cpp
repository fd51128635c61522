#include "plane/PlaneAdjustFileIO.h"

#include <cmath>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/Angle.h"
#include "foundation/CodePage.h"
#include "foundation/ReportWriter.h"

namespace Quenor_Engine {
namespace {

// ---------------------------------------------------------------------------------------------------
// Rules, header lines and the bundle's family
// ---------------------------------------------------------------------------------------------------

const std::string kD(135, '-');     // D
const std::string kD136(136, '-');  // D136
const std::string kA(135, '*');     // A

std::string Spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// n spaces, then the caption (UTF-8 in the source, GBK in the file).
std::string Caption(int n, std::string_view utf8) { return Spaces(n) + Gbk(utf8); }

const std::string kHApprox = Spaces(23) + "NO.                 Name                   X(m)                   Y(m)";
const std::string kHDir =
    Spaces(13) + "NO.                 FROM                   TO   TYPE   VALUE(dms)  M(sec)  V(sec)   RESULT(dms)     Ri";
const std::string kHSid =
    Spaces(13) + "NO.                 FROM                   TO   TYPE     VALUE(m)   M(mm)   V(mm)     RESULT(m)     Ri";
const std::string kHPoint = Spaces(13) +
    "NO.                 Name           X(m)           Y(m)  MX(mm)  MY(mm)  MP(mm)   E(mm)   F(mm)      T(dms)";
const std::string kHWeakPoint =
    Spaces(17) + "Name           X(m)           Y(m)  MX(mm)  MY(mm)  MP(mm)   E(mm)   F(mm)      T(dms)";
const std::string kRelColumns =
    "FROM                   TO      A(dms) MA(sec)        S(m)  MS(mm)       S/MS   M(mm)   E(mm)   F(mm)      T(dms)";
const std::string kHRel = Spaces(3) + "NO.                 " + kRelColumns;
const std::string kHWeakRel = Spaces(19) + kRelColumns;
const std::string kHMapWeakRel = Spaces(17) + kRelColumns;
const std::string kHCommon =
    Spaces(5) + "NO.           PointName               Known Coordinates (X,Y)                FreeNet Coordinates(X,Y)";
const std::string kHControl = Spaces(3) +
    "NO.           PointName            Known Coordinates (X, Y) |       Transformed Coordinates(X, Y) | "
    "Comparation DX,DY(mm) ";

const std::string& HIter() {
    static const std::string text = Caption(38, "迭代次数           单位权方差比D(T):D(S)");
    return text;
}
const std::string kHVar = Spaces(20) + "TYPE                       [PVV]            Ri             D";

// Free-network family: no fixed points, every point carries accuracy.
bool IsFreeNetwork(const PlaneAdjustResultInformation& r) { return r.AdjustType >= 2; }

// Number of leading known-point records in PointAcys.
std::size_t KnownCount(const PlaneAdjustResultInformation& r) { return IsFreeNetwork(r) ? 0 : r.KnownPoints.size(); }

// Title of the adjustment report for each kind of adjustment; a code without a kind gets the generic one.
std::string ReportTitle(int adjustType) {
    switch (adjustType) {
        case 0: return Caption(43, "常规平面网约束平差成果");
        case 1: return Caption(41, "赫尔墨特平面网约束平差成果");
        case 2: return Caption(39, "常规平面网秩亏平差成果");
        case 3: return Caption(41, "赫尔墨特平面网秩亏平差成果");
        case 4: return Caption(40, "常规平面网拟稳平差成果");
        case 5: return Caption(41, "赫尔墨特平面网拟稳平差成果");
        default: return Caption(48, "平差计算结果");
    }
}

// Title of the over-limit report. The quasi-stable and generic titles read as they always have
// ("…超限信息统" and "平差计算限信息统计"): surveyors' scripts search the files for them.
std::string LimitTitle(int adjustType) {
    switch (adjustType) {
        case 0: return Caption(43, "常规平面网约束平差超限信息统计");
        case 1: return Caption(41, "赫尔墨特平面网约束平差超限信息统计");
        case 2: return Caption(39, "常规平面网秩亏平差超限信息统计");
        case 3: return Caption(41, "赫尔墨特平面网秩亏平差超限信息统计");
        case 4: return Caption(40, "常规平面网拟稳平差超限信息统");
        case 5: return Caption(41, "赫尔墨特平面网拟稳平差超限信息统计");
        default: return Caption(48, "平差计算限信息统计");
    }
}

// The first position of every name of PointAcys, for the known-point classification and the common
// points (the same answers as GetIndex, found once per name instead of by a scan per observation).
class PointIndex {
public:
    explicit PointIndex(const std::vector<std::unique_ptr<PointAccuracy>>& points) {
        m_first.reserve(points.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            if (points[i]) m_first.emplace(points[i]->PName, static_cast<int>(i));
    }
    int Find(const std::string& name) const {
        const auto it = m_first.find(name);
        return it == m_first.end() ? -1 : it->second;
    }

private:
    std::unordered_map<std::string, int> m_first;
};

// Known-point classification of a constrained network: tied to a known point when either end has a
// position below KnPNum (a name missing from the point list gives −1 and so counts as tied).
class Classifier {
public:
    Classifier(const PlaneAdjustResultInformation& r, const PointIndex& index)
        : m_index(index), m_knPNum(r.ParamAcy ? r.ParamAcy->KnPNum : 0) {}
    bool TiedToKnown(const std::string& sp, const std::string& ep) const {
        return m_index.Find(sp) < m_knPNum || m_index.Find(ep) < m_knPNum;
    }

private:
    const PointIndex& m_index;
    int m_knPNum;
};

// ---------------------------------------------------------------------------------------------------
// Rows shared by the three files
// ---------------------------------------------------------------------------------------------------

// Direction row without NO: FROM 21, TO 21, TYPE 6, VALUE (dms) 14.6, M 8.2, V 8.2, RESULT 14.6, Ri 7.2.
void DirectionBody(ReportWriter& w, const DirectAccuaracy& d) {
    w.Right(d.SP, 21).Right(d.EP, 21).Right("L", 6).Fixed(d.L, 6, 14).Fixed(d.M, 2, 8).Fixed(d.V, 2, 8);
    w.Fixed(d.Rlt, 6, 14).Fixed(d.Ri, 2, 7).EndLine();
}

void DirectionRow(ReportWriter& w, long long no, const DirectAccuaracy& d) {
    w.Int(no, 16);
    DirectionBody(w, d);
}

// Distance row without NO: as the direction row, with "S", VALUE and RESULT in metres with the given
// decimals (5, or 6 in the free-network over-limit listing), M and V in mm.
void DistanceBody(ReportWriter& w, const SideAccuracy& s, int decimals = 5) {
    w.Right(s.SP, 21).Right(s.EP, 21).Right("S", 6).Fixed(s.S, decimals, 14).Fixed(s.M, 2, 8).Fixed(s.V, 2, 8);
    w.Fixed(s.Rlt, decimals, 14).Fixed(s.Ri, 2, 7).EndLine();
}

void DistanceRow(ReportWriter& w, long long no, const SideAccuracy& s, int decimals = 5) {
    w.Int(no, 16);
    DistanceBody(w, s, decimals);
}

// Point row without NO: Name 21, X and Y 15.5; with accuracy also MX, MY, MP, E, F 8.2 and T 12.6.
void PointBody(ReportWriter& w, const std::string& name, double x, double y, const PointAccuracy* accuracy) {
    w.Right(name, 21).Fixed(x, 5, 15).Fixed(y, 5, 15);
    if (accuracy) {
        w.Fixed(accuracy->Mx, 2, 8).Fixed(accuracy->My, 2, 8).Fixed(accuracy->Mp, 2, 8);
        w.Fixed(accuracy->E, 2, 8).Fixed(accuracy->F, 2, 8).Fixed(accuracy->T, 6, 12);
    }
    w.EndLine();
}

void PointRow(ReportWriter& w, long long no, const PointAccuracy& p, bool withAccuracy) {
    w.Int(no, 16);
    PointBody(w, p.PName, p.X, p.Y, withAccuracy ? &p : nullptr);
}

// Relative row without NO: FROM in fromWidth, TO 21, A 12.6, MA 8.2, S 12.5, MS 8.2, S/MS 11, M, E, F 8.2,
// T 12.6.
void RelativeBody(ReportWriter& w, const RelativeAccuracy& a, int fromWidth) {
    w.Right(a.SP, fromWidth).Right(a.EP, 21).Fixed(a.A, 6, 12).Fixed(a.MA, 2, 8).Fixed(a.S, 5, 12);
    w.Fixed(a.MS, 2, 8).Int(a.SDivMS, 11).Fixed(a.M, 2, 8).Fixed(a.E, 2, 8).Fixed(a.F, 2, 8).Fixed(a.T, 6, 12);
    w.EndLine();
}

void RelativeRow(ReportWriter& w, long long no, const RelativeAccuracy& a) {
    w.Int(no, 6);
    RelativeBody(w, a, 21);
}

long long RowNo(std::size_t position) { return static_cast<long long>(position) + 1; }

// ---------------------------------------------------------------------------------------------------
// Selections
// ---------------------------------------------------------------------------------------------------

// What the direction and distance sections collect while writing their rows. Positions are list
// positions; npos where there is nothing to select.
struct ObservationSummary {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    double sumRi = 0.0;
    std::size_t minRi = npos, maxRi = npos, maxV = npos;
    std::size_t maxVKnown = npos, maxVNew = npos;
};

// Smallest and largest Ri and largest |V| start from the first record and are replaced only by strictly
// smaller (larger) values; the classified largest |V| start from no candidate at value 0, so a class
// whose residuals are all 0 selects nothing. Earlier records win ties.
template <class Record>
ObservationSummary Summarise(const std::vector<std::unique_ptr<Record>>& list, const Classifier* classifier) {
    ObservationSummary s;
    double knownV = 0.0, newV = 0.0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Record& r = *list[i];
        s.sumRi += r.Ri;
        if (i == 0) {
            s.minRi = s.maxRi = s.maxV = 0;
        } else {
            if (r.Ri < list[s.minRi]->Ri) s.minRi = i;
            if (r.Ri > list[s.maxRi]->Ri) s.maxRi = i;
            if (std::fabs(r.V) > std::fabs(list[s.maxV]->V)) s.maxV = i;
        }
        if (!classifier) continue;
        const double v = std::fabs(r.V);
        if (classifier->TiedToKnown(r.SP, r.EP)) {
            if (v > knownV) {
                knownV = v;
                s.maxVKnown = i;
            }
        } else if (v > newV) {
            newV = v;
            s.maxVNew = i;
        }
    }
    return s;
}

// Position of the first record with the smallest value of the member (strictly smaller replaces); npos
// for an empty list.
template <class Record, class Value>
std::size_t SmallestBy(const std::vector<std::unique_ptr<Record>>& list, Value Record::*member) {
    std::size_t best = ObservationSummary::npos;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (i == 0 || (*list[i]).*member < (*list[best]).*member) best = i;
    return best;
}

// ---------------------------------------------------------------------------------------------------
// Adjustment report sections
// ---------------------------------------------------------------------------------------------------

void WriteHeading(ReportWriter& w, const std::string& title) {
    w.EndLine();
    w.Line(kD).Line(title).Line(kD);
}

void WriteApproxCoords(ReportWriter& w, const PlaneAdjustResultInformation& r) {
    w.Line(Caption(50, "近似坐标")).Line(kD).Line(kHApprox).Line(kD136);
    for (std::size_t i = 0; i < r.ApproxCoords.size(); ++i) {
        const Point2D& p = *r.ApproxCoords[i];
        w.Int(RowNo(i), 26).Right(p.PointName, 21).Fixed(p.X, 5, 23).Fixed(p.Y, 5, 23).EndLine();
    }
    w.Line(kD).Line(kD);
}

// "(SP ---> EP)" after a redundancy figure, names in 14.
template <class Record>
void WriteRiLine(ReportWriter& w, const std::string& label, const Record& r) {
    w.Text(label).Fixed(r.Ri, 2).Text("(").Right(r.SP, 14).Text("--->").Right(r.EP, 14).Line(")");
}

// Block of one selected observation: D, caption, D, header, D and its row when there is one.
template <class Record, class RowFn>
void WriteSelected(ReportWriter& w, const std::string& caption, const std::string& header,
                   const std::vector<std::unique_ptr<Record>>& list, std::size_t selected, RowFn row) {
    w.Line(kD).Line(caption).Line(kD).Line(header).Line(kD);
    if (selected != ObservationSummary::npos) row(w, RowNo(selected), *list[selected]);
}

// Directions and distances: their rows, the redundancy statistics, the largest residual and, in a
// constrained network, the largest residuals tied to known points and between new points.
struct ObservationCaptions {
    std::string title, minRi, maxRi, meanRi, sumRi, maxV, maxVKnown, maxVNew;
};

template <class Record, class RowFn>
ObservationSummary WriteObservations(ReportWriter& w, const std::vector<std::unique_ptr<Record>>& list,
                                     const Classifier* classifier, const ObservationCaptions& c,
                                     const std::string& header, RowFn row) {
    w.Line(c.title).Line(kD).Line(header).Line(kD);
    for (std::size_t i = 0; i < list.size(); ++i) row(w, RowNo(i), *list[i]);
    const ObservationSummary s = Summarise(list, classifier);
    w.Line(kD);
    if (!list.empty()) {
        WriteRiLine(w, c.minRi, *list[s.minRi]);
        WriteRiLine(w, c.maxRi, *list[s.maxRi]);
        w.Text(c.meanRi).Fixed(s.sumRi / static_cast<double>(list.size()), 2).EndLine();
    }
    w.Text(c.sumRi).Fixed(s.sumRi, 2).EndLine();
    WriteSelected(w, c.maxV, header, list, s.maxV, row);
    if (s.maxVKnown != ObservationSummary::npos) {
        WriteSelected(w, c.maxVKnown, header, list, s.maxVKnown, row);
        WriteSelected(w, c.maxVNew, header, list, s.maxVNew, row);
    }
    return s;
}

ObservationSummary WriteDirections(ReportWriter& w, const PlaneAdjustResultInformation& r, const Classifier* cls) {
    static const ObservationCaptions captions{
        Caption(53, "方向平差结果"),
        Caption(23, "方向最小多余观测分量："),
        Caption(23, "方向最大多余观测分量："),
        Caption(23, "方向平均多余观测分量："),
        Caption(25, "方向多余观测数总和："),
        Caption(23, "方向改正数最大值方向 "),
        Caption(23, "与已知点联测方向改正数最大值方向 "),
        Caption(23, "与未知点联测方向改正数最大值方向 "),
    };
    return WriteObservations(w, r.DirAcys, cls, captions, kHDir,
                             [](ReportWriter& out, long long no, const DirectAccuaracy& d) { DirectionRow(out, no, d); });
}

ObservationSummary WriteDistances(ReportWriter& w, const PlaneAdjustResultInformation& r, const Classifier* cls) {
    static const ObservationCaptions captions{
        Caption(46, "距离平差结果"),
        Caption(19, "边长最小多余观测分量："),
        Caption(19, "边长最大多余观测分量："),
        Caption(19, "边长平均多余观测分量："),
        Caption(21, "边长多余观测数总和："),
        Caption(23, "边长改正数最大值的边 "),
        Caption(23, "与已知点联测边长改正数最大值方向 "),
        Caption(23, "与未知点联测边长改正数最大值方向 "),
    };
    w.Line(kD).Line(kD);
    return WriteObservations(w, r.SidAcys, cls, captions, kHSid,
                             [](ReportWriter& out, long long no, const SideAccuracy& s) { DistanceRow(out, no, s); });
}

// Adjusted coordinates; the known points of a constrained network without accuracy columns. Means and
// the weakest point are taken over the new points (all points in a free network).
void WriteAdjustedCoords(ReportWriter& w, const PlaneAdjustResultInformation& r) {
    const std::size_t k = KnownCount(r);
    const auto& points = r.PointAcys;
    w.Line(kD).Line(kD).Line(Caption(34, "平差坐标及其精度")).Line(kD).Line(kHPoint).Line(kD);
    double sumMx = 0.0, sumMy = 0.0, sumMp = 0.0;
    std::size_t weakest = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PointAccuracy& p = *points[i];
        PointRow(w, RowNo(i), p, i >= k);
        if (i < k) continue;
        sumMx += p.Mx;
        sumMy += p.My;
        sumMp += p.Mp;
        if (p.Mp > points[weakest]->Mp) weakest = i;
    }
    w.Line(kD);
    const bool hasNewPoints = points.size() > k;
    if (hasNewPoints) {
        const double n = static_cast<double>(points.size() - k);
        w.Text(Caption(25, "Mx均值：  ")).Fixed(sumMx / n, 2).Text(Spaces(5));
        w.Text(Gbk("My均值：  ")).Fixed(sumMy / n, 2).Text(Spaces(5));
        w.Text(Gbk("Mp均值：  ")).Fixed(sumMp / n, 2).EndLine();
    }
    w.Line(kD).Line(Caption(36, "最弱点及其精度")).Line(kD).Line(kHWeakPoint).Line(kD);
    if (hasNewPoints) {
        const PointAccuracy& p = *points[weakest];
        PointBody(w, p.PName, p.X, p.Y, &p);
    }
    w.Line(kD).EndLine();
}

// Means line of a pair list: MA, MS and M (7.2 each).
void WriteRelativeMeans(ReportWriter& w, const std::vector<std::unique_ptr<RelativeAccuracy>>& list) {
    if (list.empty()) return;
    double sumMA = 0.0, sumMS = 0.0, sumM = 0.0;
    for (const auto& a : list) {
        sumMA += a->MA;
        sumMS += a->MS;
        sumM += a->M;
    }
    const double n = static_cast<double>(list.size());
    w.Text(Caption(24, "MA均值：")).Fixed(sumMA / n, 2, 7).Text(Spaces(5));
    w.Text(Gbk("MS均值：  ")).Fixed(sumMS / n, 2, 7).Text(Spaces(5));
    w.Text(Gbk("M均值：  ")).Fixed(sumM / n, 2, 7).EndLine();
}

void WriteWeakestPair(ReportWriter& w, const std::vector<std::unique_ptr<RelativeAccuracy>>& list, std::size_t weakest) {
    w.Line(Caption(43, "最弱边及其精度")).Line(kD).Line(kHWeakRel).Line(kD);
    if (weakest != ObservationSummary::npos) RelativeBody(w, *list[weakest], 23);
    w.Line(kD);
}

// Relative accuracy of all evaluated pairs; the weakest pair has the smallest S/MS.
void WriteRelativeAccuracy(ReportWriter& w, const PlaneAdjustResultInformation& r) {
    const auto& list = r.RelativeAcys;
    w.Line(Caption(40, "网点间边长、方位角及其相对精度")).Line(kD).Line(kHRel).Line(kD);
    for (std::size_t i = 0; i < list.size(); ++i) RelativeRow(w, RowNo(i), *list[i]);
    w.Line(kD);
    WriteRelativeMeans(w, list);
    w.Line(kD).EndLine();
    WriteWeakestPair(w, list, SmallestBy(list, &RelativeAccuracy::SDivMS));
    w.EndLine();
}

// Neighbouring control points, only when there are any; the weakest pair has the smallest M.
void WriteNeighbourAccuracy(ReportWriter& w, const PlaneAdjustResultInformation& r) {
    const auto& list = r.NeighborRelAcys;
    if (list.empty()) return;
    w.Line(Caption(35, "相邻控制点网点间边长、方位角及其相对精度")).Line(kD).Line(kHRel).Line(kD);
    for (std::size_t i = 0; i < list.size(); ++i) RelativeRow(w, RowNo(i), *list[i]);
    w.Line(kD);
    WriteRelativeMeans(w, list);
    w.Line(kD).EndLine();
    WriteWeakestPair(w, list, SmallestBy(list, &RelativeAccuracy::M));
}

void WriteUnitWeight(ReportWriter& w, const PlaneParameterAccuracy& a) {
    w.EndLine().Line(Caption(39, "单位权中误差和改正数带权平方和")).Line(kD);
    w.Text(Caption(39, "先验单位权中误差(sec)：")).Fixed(a.PrioUW, 2).EndLine();
    w.Text(Caption(39, "后验单位权中误差(sec)：")).Fixed(a.PostUW, 2).EndLine();
    w.Text(Caption(41, "验前方向中误差(sec)：")).Fixed(a.MSErr, 2).EndLine();
    w.Text(Caption(40, "验前加常数中误差(mm)：")).Fixed(a.FixedErr, 2).EndLine();
    w.Text(Caption(37, "验前乘常数中误差(mm/km)：")).Fixed(a.ScaledErr, 2).EndLine();
    w.Text(Caption(46, "多余观测值总数：")).Int(a.R).EndLine();
    w.Text(Caption(44, "平均多余观测值数：")).Fixed(a.Ri, 2).EndLine();
    w.Text(Caption(41, "PVV1 = ")).Fixed(a.Pvv1, 2).Text(Spaces(6)).Text("PVV2 = ").Fixed(a.Pvv2, 2).EndLine();
    w.Line(kD).Line(kD).EndLine();
}

void WriteNetworkSummary(ReportWriter& w, const PlaneParameterAccuracy& a) {
    w.Line(Caption(46, "控制网总体信息")).EndLine();
    w.Text(Caption(17, "已知点数：")).Int(a.KnPNum, 4).Text(Caption(36, "未知点数：")).Int(a.UknPNum, 5).EndLine();
    w.Text(Caption(17, "已知方位角数：")).Int(a.AziNum, 4).Text(Caption(32, "固定边数：")).Int(a.BslNum, 5).EndLine();
    w.Text(Caption(17, "测站数：")).Int(a.StaNum, 4).Text(Caption(10, "方向观测值数：")).Int(a.DirNum, 5);
    w.Text(Caption(9, "边长观测值数：")).Int(a.SidNum, 5).EndLine();
    w.Line(kD).Line(kD);
}

// Helmert variance components: the ratio after every iteration, then [pvv], redundancy and variance
// component of the direction group (T) and the distance group (S).
void WriteVarianceComponents(ReportWriter& w, const PlaneAdjustResultInformation& r, double sumRiDir, double sumRiSid) {
    if (r.Itertimes <= 0) return;
    w.Line(Caption(45, "方差分量估计结果")).Line(kD).Line(HIter()).Line(kD);
    for (int i = 1; i <= r.Itertimes; ++i)
        w.Int(i, 46).Right("1 : ", 18).Fixed(r.TS[static_cast<std::size_t>(i - 1)], 3).EndLine();
    w.Line(kD).Line(kHVar).Line(kD);
    w.Right("T", 24).Fixed(r.Wcita[0], 3, 28).Fixed(sumRiDir, 3, 14).Fixed(r.DeltaDir, 3, 14).EndLine();
    w.Right("S", 24).Fixed(r.Wcita[1], 3, 28).Fixed(sumRiSid, 3, 14).Fixed(r.DeltaDis, 3, 14).EndLine();
    w.Line(kD).Line(kD);
}

// Common points of one transformation block: the free-network point and the known point of each pair.
void WriteCommonPoints(ReportWriter& w, const std::string& title, const std::vector<Point2D>& freeNet,
                       const std::vector<Point2D>& known) {
    w.Line(kA).Line(title).Line(kD).Line(Caption(41, "公共点坐标")).Line(kD).Line(kHCommon).Line(kD);
    for (std::size_t i = 0; i < freeNet.size(); ++i) {
        w.Int(RowNo(i), 8).Right(freeNet[i].PointName, 20).Fixed(known[i].X, 5, 19).Fixed(known[i].Y, 5, 19);
        w.Right("|", 3).Fixed(freeNet[i].X, 5, 19).Fixed(freeNet[i].Y, 5, 18).EndLine();
    }
}

// Translations (m), scale (ppm, four parameters only), rotation (dms) and the standard error of the fit (mm).
template <class Transfer>
void WriteParameters(ReportWriter& w, const Transfer& t) {
    w.Line(kD).Line(kD).Line(Caption(41, "转换参数")).Line(kD);
    w.Text(Caption(21, "平移参数X0(m)：")).Fixed(t.DeltX, 5, 20).EndLine();
    w.Text(Caption(21, "平移参数Y0(m)：")).Fixed(t.DeltY, 5, 20).EndLine();
    if constexpr (requires { t.Scale; })
        w.Text(Caption(24, "尺度K(ppm)：")).Fixed(t.Scale * 1000000.0, 11, 20).EndLine();
    w.Text(Caption(22, "旋转角A(dms)：")).Fixed(Angle::RAD2DMS(t.Alfa), 11, 20).EndLine();
    w.Text(Caption(22, "中误差M0(mm)：")).Fixed(t.Sigma * 1000.0, 3, 20).EndLine();
    w.Line(kD).Line(kD);
}

// The known points beside their transformed free-network points: the coordinates of the transformation
// itself (the residual correction taken off again) and that correction in mm.
template <class Transfer>
void WriteControlPoints(ReportWriter& w, Transfer& t, const std::vector<Point2D>& freeNet,
                        const std::vector<Point2D>& known) {
    w.Line(Caption(41, "控制点变换后坐标  ")).Line(kD).Line(kHControl).Line(kD);
    for (std::size_t i = 0; i < freeNet.size(); ++i) {
        w.Int(RowNo(i), 6).Right(known[i].PointName, 20).Fixed(known[i].X, 5, 18).Fixed(known[i].Y, 5, 18);
        const auto moved = t.TransferCoord(freeNet[i]);
        w.Text(" |").Fixed(moved->X - t.CorrectionDX, 5, 18).Fixed(moved->Y - t.CorrectionDY, 5, 18);
        w.Text(" |").Fixed(t.CorrectionDX * 1000.0, 2, 11).Fixed(t.CorrectionDY * 1000.0, 2, 11).EndLine();
    }
    w.Line(kD).Line(kD);
}

// Every adjusted point in the known points' frame (without the residual correction), all columns.
template <class Transfer>
void WriteTransformedPoints(ReportWriter& w, const PlaneAdjustResultInformation& r, Transfer& t,
                            const std::string& title) {
    w.Line(title).Line(kD).Line(kHPoint).Line(kD);
    for (std::size_t i = 0; i < r.PointAcys.size(); ++i) {
        const PointAccuracy& p = *r.PointAcys[i];
        Point2D source;
        source.PointName = p.PName;
        source.X = p.X;
        source.Y = p.Y;
        const auto moved = t.TransferCoord(source);
        w.Int(RowNo(i), 16);
        PointBody(w, p.PName, moved->X - t.CorrectionDX, moved->Y - t.CorrectionDY, &p);
    }
    w.Line(kD).Line(kD);
}

template <class Transfer>
void WriteTransformationBlock(ReportWriter& w, const PlaneAdjustResultInformation& r, Transfer& t,
                              const std::vector<Point2D>& freeNet, const std::vector<Point2D>& known,
                              const std::string& resultTitle) {
    WriteParameters(w, t);
    WriteControlPoints(w, t, freeNet, known);
    WriteTransformedPoints(w, r, t, resultTitle);
}

// The free network fitted onto the known points, by a three-parameter and then a four-parameter
// transformation from the free-network coordinates (old system) to the known coordinates (new system).
// Common points: each known point, in order, with the first point record of the same name.
void WriteTransformations(ReportWriter& w, const PlaneAdjustResultInformation& r, const PointIndex& index,
                          PlaneAdjustFileIO& io) {
    if (!IsFreeNetwork(r)) return;
    std::vector<Point2D> freeNet, known;
    for (const auto& k : r.KnownPoints) {
        const int at = index.Find(k->PointName);
        if (at < 0) continue;
        const PointAccuracy& p = *r.PointAcys[static_cast<std::size_t>(at)];
        Point2D f;
        f.PointName = p.PName;
        f.X = p.X;
        f.Y = p.Y;
        freeNet.push_back(f);
        known.push_back(*k);
    }
    if (freeNet.size() < 2) return;

    // A fit that could not be estimated (a coordinate not finite or beyond 1e8 m, common points at one place) has no
    // residuals and would transform as the identity with zero parameters: its block is left out rather
    // than printed as a perfect fit.
    io.LastThreeParamTransfer = std::make_unique<CoordThreeParamTransfer>(freeNet, known);
    if (!io.LastThreeParamTransfer->VX.empty()) {
        WriteCommonPoints(w, Caption(41, "三参数坐标转换"), freeNet, known);
        WriteTransformationBlock(w, r, *io.LastThreeParamTransfer, freeNet, known,
                                 Caption(41, "三参数坐标转换后坐标及其精度"));
    }
    io.LastFourParamTransfer = std::make_unique<CoordFourParamTransfer>(freeNet, known);
    if (!io.LastFourParamTransfer->VX.empty()) {
        WriteCommonPoints(w, Caption(41, "四参数坐标转换"), freeNet, known);
        WriteTransformationBlock(w, r, *io.LastFourParamTransfer, freeNet, known,
                                 Caption(41, "四参数坐标转换后坐标及其精度"));
    }
}

// ---------------------------------------------------------------------------------------------------
// Over-limit report sections
// ---------------------------------------------------------------------------------------------------

// A figure exceeds its limit unless it is shown to lie within it: |V| ≤ |limit| (residuals) or
// value ≤ limit (errors). For finite figures this is the strict test |V| > |limit|, value > limit; a
// NaN figure is listed.
bool ResidualExceeds(double v, double limit) { return !(std::fabs(v) <= std::fabs(limit)); }
bool ErrorExceeds(double value, double limit) { return !(value <= limit); }

// Caption with its limit: text, the limit (decimals), unit.
std::string LimitCaption(int spaces, std::string_view utf8, double limit, int decimals, std::string_view unit) {
    return Caption(spaces, utf8) + ReportWriter::FormatFixed(limit, decimals) + std::string(unit);
}

// Rows of the observations that pass the filter and exceed the limit, NO counting the listed rows.
template <class Record, class Filter, class RowFn>
void WriteOverLimit(ReportWriter& w, const std::string& caption, const std::string& header,
                    const std::vector<std::unique_ptr<Record>>& list, double limit, Filter filter, RowFn row) {
    w.Line(caption).Line(kD).Line(header).Line(kD);
    long long no = 0;
    for (const auto& r : list)
        if (filter(*r) && ResidualExceeds(r->V, limit)) row(w, ++no, *r);
}

void WriteFreeNetLimits(ReportWriter& w, const PlaneAdjustResultInformation& r, const PlaneAdjustLimitErrorInfo& l) {
    const auto all = [](const auto&) { return true; };
    WriteOverLimit(w, LimitCaption(38, "方向平差改正数超限信息统计 限差为(", l.FreeNetDirLimitValue, 2, ")s"), kHDir,
                   r.DirAcys, l.FreeNetDirLimitValue, all,
                   [](ReportWriter& out, long long no, const DirectAccuaracy& d) { DirectionRow(out, no, d); });
    w.Line(kD);
    WriteOverLimit(w, LimitCaption(23, "距离平差改正数超限信息统计 限差为(", l.FreeNetDisLimitValue, 2, ")mm"), kHSid,
                   r.SidAcys, l.FreeNetDisLimitValue, all,
                   [](ReportWriter& out, long long no, const SideAccuracy& s) { DistanceRow(out, no, s, 6); });
    w.Line(kD).Line(kD);
}

void WriteConstrainedLimits(ReportWriter& w, const PlaneAdjustResultInformation& r, const PlaneAdjustLimitErrorInfo& l,
                            const Classifier& cls) {
    const auto tied = [&cls](const auto& o) { return cls.TiedToKnown(o.SP, o.EP); };
    const auto between = [&cls](const auto& o) { return !cls.TiedToKnown(o.SP, o.EP); };
    const auto dirRow = [](ReportWriter& out, long long no, const DirectAccuaracy& d) { DirectionRow(out, no, d); };
    const auto sidRow = [](ReportWriter& out, long long no, const SideAccuracy& s) { DistanceRow(out, no, s); };

    WriteOverLimit(w, LimitCaption(36, "与已知点联测方向平差改正数超限信息统计 限差为(", l.ConsNetKnDirLimitValue, 2, ")s"),
                   kHDir, r.DirAcys, l.ConsNetKnDirLimitValue, tied, dirRow);
    w.Line(kD);
    WriteOverLimit(w, LimitCaption(38, "与未知点联测方向平差改正数超限信息统计 限差为(", l.ConsNetUnKnDirLimitValue, 2, ")s"),
                   kHDir, r.DirAcys, l.ConsNetUnKnDirLimitValue, between, dirRow);
    w.Line(kD);
    WriteOverLimit(w, LimitCaption(23, "与已知点联测距离平差改正数超限信息统计 限差为(", l.ConsNetKnDisLimitValue, 2, ")mm"),
                   kHSid, r.SidAcys, l.ConsNetKnDisLimitValue, tied, sidRow);
    w.Line(kD);
    WriteOverLimit(w, LimitCaption(23, "与未知点联测距离平差改正数超限信息统计 限差为(", l.ConsNetUnKnDisLimitValue, 2, ")mm"),
                   kHSid, r.SidAcys, l.ConsNetUnKnDisLimitValue, between, sidRow);

    // Point errors of the new points, numbered by their position in the point list.
    w.Line(kD).Line(LimitCaption(33, "点位误差超限统计 限差为(", l.ConsNetDPointErrorLimitValue, 6, ")mm"));
    w.Line(kD).Line(kHPoint).Line(kD);
    for (std::size_t i = KnownCount(r); i < r.PointAcys.size(); ++i)
        if (ErrorExceeds(r.PointAcys[i]->Mp, l.ConsNetDPointErrorLimitValue)) PointRow(w, RowNo(i), *r.PointAcys[i], true);

    // Relative errors of the neighbouring control points.
    w.Line(kD).Line(LimitCaption(35, "相邻控制点网点间相对精度超限统计 限差为(", l.ConsNetDRefAccErrorLimitValue, 2, ")mm"));
    w.Line(kD).Line(kHRel).Line(kD);
    long long no = 0;
    for (const auto& a : r.NeighborRelAcys)
        if (ErrorExceeds(a->M, l.ConsNetDRefAccErrorLimitValue)) RelativeRow(w, ++no, *a);
    w.Line(kD).Line(kD);
}

// ---------------------------------------------------------------------------------------------------
// Checks of the bundle
// ---------------------------------------------------------------------------------------------------

template <class T>
bool HasNull(const std::vector<std::unique_ptr<T>>& list) {
    for (const auto& entry : list)
        if (!entry) return true;
    return false;
}

// The message for a bundle that no writer can lay out, or empty.
std::string CommonDefect(const PlaneAdjustResultInformation& r) {
    if (HasNull(r.ApproxCoords) || HasNull(r.KnownPoints) || HasNull(r.DirAcys) || HasNull(r.SidAcys) ||
        HasNull(r.PointAcys) || HasNull(r.RelativeAcys) || HasNull(r.NeighborRelAcys))
        return Gbk("平差结果中含有空记录！");
    if (KnownCount(r) > r.PointAcys.size()) return Gbk("约束网平差结果中已知点数多于点位精度记录数！");
    return {};
}

std::string NoParamAcyMessage() { return Gbk("平差结果中没有平差精度信息！"); }

// Closes the file. A writer whose Close() reports failed writes (a full disk) makes the report false; one
// that reports nothing gives true, as every report did before writes were checked.
template <class Writer>
bool Finish(Writer& w, std::string& errorMsg) {
    if constexpr (requires { { w.Close() } -> std::convertible_to<bool>; }) {
        if (w.Close()) return true;
        errorMsg = Gbk("报告文件写入失败！");
        return false;
    } else {
        w.Close();
        return true;
    }
}

}  // namespace

int PlaneAdjustFileIO::GetIndex(const std::vector<std::unique_ptr<PointAccuracy>>& points, const std::string& pName) {
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i] && points[i]->PName == pName) return static_cast<int>(i);
    return -1;
}

bool PlaneAdjustFileIO::SaveAdjustResultInfo(const PlaneAdjustResultInformation& r, const char* fileName) {
    m_errorMsg = CommonDefect(r);
    if (m_errorMsg.empty() && !r.ParamAcy) m_errorMsg = NoParamAcyMessage();
    if (m_errorMsg.empty() && r.Itertimes > 0) {
        if (r.TS.size() < static_cast<std::size_t>(r.Itertimes))
            m_errorMsg = Gbk("平差结果中方差分量迭代比值个数少于迭代次数！");
        else if (r.Wcita.size() < 2)
            m_errorMsg = Gbk("平差结果中方向和边长的[PVV]不足两个！");
    }
    if (!m_errorMsg.empty()) return false;

    ReportWriter w;
    if (!w.Open(fileName)) {
        m_errorMsg = "Error: print - Error opening file";
        return false;
    }
    const PointIndex index(r.PointAcys);
    const Classifier classifier(r, index);
    const Classifier* cls = IsFreeNetwork(r) ? nullptr : &classifier;

    WriteHeading(w, ReportTitle(r.AdjustType));
    WriteApproxCoords(w, r);
    const ObservationSummary dirs = WriteDirections(w, r, cls);
    const ObservationSummary sids = WriteDistances(w, r, cls);
    WriteAdjustedCoords(w, r);
    WriteRelativeAccuracy(w, r);
    WriteNeighbourAccuracy(w, r);
    WriteUnitWeight(w, *r.ParamAcy);
    WriteNetworkSummary(w, *r.ParamAcy);
    WriteVarianceComponents(w, r, dirs.sumRi, sids.sumRi);
    WriteTransformations(w, r, index, *this);
    return Finish(w, m_errorMsg);
}

bool PlaneAdjustFileIO::SaveAdjustToMapFile(const PlaneAdjustResultInformation& r, const char* fileName) {
    m_errorMsg = CommonDefect(r);
    if (!m_errorMsg.empty()) return false;

    ReportWriter w;
    if (!w.Open(fileName)) {
        m_errorMsg = "Error: print - Error opening file";
        return false;
    }
    const std::size_t k = KnownCount(r);
    w.Int(static_cast<long long>(k)).Text(Spaces(6)).Int(static_cast<long long>(r.PointAcys.size())).EndLine();
    for (std::size_t i = 0; i < r.PointAcys.size(); ++i) {
        const PointAccuracy& p = *r.PointAcys[i];
        PointBody(w, p.PName, p.X, p.Y, i >= k ? &p : nullptr);
    }
    for (const auto& d : r.DirAcys) DirectionBody(w, *d);
    for (const auto& s : r.SidAcys) DistanceBody(w, *s);
    w.Right("end1     end1", 21).EndLine();
    for (const auto& a : r.RelativeAcys) RelativeBody(w, *a, 21);
    const std::size_t weakest = SmallestBy(r.RelativeAcys, &RelativeAccuracy::SDivMS);
    w.Line(kD).EndLine().Line(Caption(43, "最弱边及其精度")).Line(kD).Line(kHMapWeakRel).Line(kD);
    if (weakest != ObservationSummary::npos) RelativeBody(w, *r.RelativeAcys[weakest], 21);
    return Finish(w, m_errorMsg);
}

bool PlaneAdjustFileIO::SaveLimitOverRunInfo(const PlaneAdjustResultInformation& r, const char* fileName,
                                             const PlaneAdjustLimitErrorInfo& l) {
    m_errorMsg = CommonDefect(r);
    if (m_errorMsg.empty() && !IsFreeNetwork(r) && !r.ParamAcy) m_errorMsg = NoParamAcyMessage();
    if (m_errorMsg.empty()) {
        // Only the limits the family is tested against.
        const bool nanLimit =
            IsFreeNetwork(r)
                ? std::isnan(l.FreeNetDisLimitValue) || std::isnan(l.FreeNetDirLimitValue)
                : std::isnan(l.ConsNetKnDisLimitValue) || std::isnan(l.ConsNetKnDirLimitValue) ||
                      std::isnan(l.ConsNetUnKnDisLimitValue) || std::isnan(l.ConsNetUnKnDirLimitValue) ||
                      std::isnan(l.ConsNetDPointErrorLimitValue) || std::isnan(l.ConsNetDRefAccErrorLimitValue);
        if (nanLimit) m_errorMsg = Gbk("超限统计的限差值不是有效数字！");
    }
    if (!m_errorMsg.empty()) return false;

    ReportWriter w;
    if (!w.Open(fileName)) {
        m_errorMsg = "Error: print - Error opening file";
        return false;
    }
    WriteHeading(w, LimitTitle(r.AdjustType));
    if (IsFreeNetwork(r)) {
        WriteFreeNetLimits(w, r, l);
    } else {
        const PointIndex index(r.PointAcys);
        WriteConstrainedLimits(w, r, l, Classifier(r, index));
    }
    return Finish(w, m_errorMsg);
}

}  // namespace Quenor_Engine
