// Parametric (indirect) least-squares adjustment of a leveling network: the heights of the points that
// are not benchmarks are the unknowns. Also the accuracy of its results, the per-kilometre accidental
// error from lines measured forth and back, and the loop and benchmark-to-benchmark line closures.
//
// Use: construct (the point list is built), LeastSquareAdust(), then the accuracy queries. CalMd and the
// closures need only the constructed network.
//
// Point numbering: ApproxHeights holds the benchmarks first, in input order, then every other point named
// by an observation, in ascending byte order of names. Point p < KnownNum is fixed; point p ≥ KnownNum is
// unknown number p − KnownNum. A network without benchmarks is seeded at the start point of its first
// combined observation with H = 0.0 (the approximate heights can be had; the parametric adjustment
// itself needs a benchmark, the free network does not).
//
// Failures are a false result with a GBK message in ErrorMsg; earlier results are then left as they
// were, except when the failure happens while the arrays are being recomputed (after which the accuracy
// queries answer as before any adjustment).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/RowMatrix.h"
#include "leveling/LevelAccuracy.h"
#include "leveling/LevelClosedInfo.h"
#include "leveling/LevelMeasAdjustBaseInfo.h"

namespace Quenor_Engine {

class ParamLevelAdjust : public LevelMeasAdjustBaseInfo {
public:
    /// Builds the network (combining repeated measurements) and the point list; sets ObsNum, KnownNum,
    /// TotalPointNum, ParamNum and WeightType. No heights are propagated and no arrays are allocated.
    ParamLevelAdjust(const std::vector<ElevationDifference>& levelDiffObs,
                     const std::vector<KnownHeightPoint>& knHeights, LevelingWeightType levelWgType);
    ~ParamLevelAdjust() override;

    /// The whole adjustment, in this order: input checks, CalApproxH0, CalB, CalP, CalL, CalBTPBAndBTPL,
    /// CalDX, adjusted heights (H0 + DX; fixed points keep their heights), CalVAndPVV, CalUnitWeight,
    /// CalQxx. False at the first failing step, with ErrorMsg set:
    /// - no observation at all (also an empty network): "水准网中没有高差观测值";
    /// - a benchmark height that is NaN or infinite: "下列已知点高程不是有限数:\r\n" + names, each + ",";
    ///   one below −999999 m (the "no height" range): "下列已知点高程低于-999999m，不能作为已知高程:\r\n" + names;
    /// - an observation whose height difference is NaN or infinite:
    ///   "下列高差观测值不是有限数:\r\n" + "SP->EP" of each, each + ",";
    /// - with distance weights, a length that is zero, negative or not finite:
    ///   "下列高差观测值的路线长度不是正数:\r\n" + "SP->EP,"...; with station weights, a station count
    ///   that is zero or negative: "下列高差观测值的测站数不是正数:\r\n" + "SP->EP,"...;
    /// - an observation from a point to itself (it would enter the design matrix as a false +1):
    ///   "下列高差观测值的起点与终点相同:\r\n" + "SP->EP,"...;
    /// - no benchmark (the normal matrix would be singular: Sigma0 from a redundancy one too small and
    ///   standard errors of order 1e5·σ0; FreeNetLevelAdjust adjusts such a network):
    ///   "水准网中没有已知高程点，无法进行固定基准平差，请使用自由网平差" (the free network checks
    ///   instead that the network is one connected part, see FreeNetLevelAdjust::CheckDatum);
    /// - points not connected to the benchmarks: "下列点无法计算出概略高程:\r\n" + names, each + ",";
    /// - a non-finite correction (cannot arise after the checks above):
    ///   "平差计算结果不是有限数，请检查观测值";
    /// - an exception of the standard family: its text, or "Unknown exception" when it has none.
    /// Redundancy r < 1 is a success with Sigma0 = 0. Running it again gives the same results.
    /// Memory: B (n×t), P (n×n), and Bᵀ and BᵀP (t×n) are dense, about 8·(n² + 3nt) bytes at their peak
    /// (≈ 570 MB for n = 6000, t = 2000); when it cannot be had the result is false with the text of
    /// std::bad_alloc.
    bool LeastSquareAdust();

    /// Propagates approximate heights from the benchmarks (or the seeded point) through the combined
    /// observations, pass after pass in LevelDiffObs order, at most ParamNum + 1 passes. Returns true at
    /// once when every point already has a height. False when some point cannot be reached, with ErrorMsg
    /// "下列点无法计算出概略高程:\r\n" followed by each such name and ","; those points keep NO_HEIGHT.
    /// Standard exceptions are caught as in LeastSquareAdust.
    bool CalApproxH0();
    /// Design matrix B (ObsNum × ParamNum): −1 in the column of an unknown SP, +1 in that of an unknown EP.
    /// Always true.
    bool CalB();
    /// Weight matrix P (ObsNum × ObsNum, diagonal 1/Dist or 1/StaNum). Always true.
    bool CalP();
    /// Misclosures L[k] = H0(SP) + DiffValue − H0(EP), metres. Always true.
    bool CalL();
    /// Packed normal matrix BTPB = BᵀPB and right-hand side BTPL = BᵀPL, by the packed routines of
    /// CMatrix (Transpose, Times, TimesSsgj, Times). True.
    virtual bool CalBTPBAndBTPL();
    /// InvBTPB (packed inverse of BTPB) and the corrections DX = InvBTPB·BTPL, metres (terms with a factor
    /// below 1e-14 in magnitude are skipped). False with "平差法方程求逆失败，请确认法方程系数矩阵是否正确"
    /// when the inversion reports failure.
    bool CalDX();
    /// Residuals V[k] = H(EP) − H(SP) − DiffValue from the adjusted heights, metres, and PVV = Σ P·V², m².
    /// Always true.
    bool CalVAndPVV();
    /// Sigma0 = √(PVV / r) with r = ObsNum − ParamNum, metres; 0 when r < 1.
    virtual void CalUnitWeight();
    /// Qxx = a copy of InvBTPB. True.
    virtual bool CalQxx();
    /// Fills ApproxHeights: the benchmarks, then the other points (NO_HEIGHT) in order of first mention,
    /// seeds the first point at 0.0 when there is no benchmark, sorts the unknown part by name, and sets
    /// TotalPointNum and ParamNum.
    void CalTotalPoint();
    /// Sorts ApproxHeights[KnownNum …] by name in ascending byte order (names and heights move together).
    /// Always true.
    bool PointSortByName();
    /// Point number of the last point of ApproxHeights named pName; −1 when none. Names are looked up in an
    /// index built with the point list (renaming records of ApproxHeights afterwards is not seen).
    int GetPointNumber(const std::string& pName) const;
    /// Packed position of (row, col): row(row+1)/2 + col for row ≥ col, the symmetric partner otherwise.
    static int GetIndex(int row, int col);
    using LevelMeasAdjustBaseInfo::Contains;
    /// True when a record of heightLS is named pName.
    static bool Contains(const std::vector<std::unique_ptr<KnownHeightPoint>>& heightLS, const std::string& pName);
    /// Index of the first pair record whose (SP, EP) equals (levelDiff.SP, levelDiff.EP) or the reverse;
    /// −1 when none.
    static int GetOppositeNumber(const std::vector<std::unique_ptr<OppositeElevationDifference>>& oppositeLdiffs,
                                 const ElevationDifference& levelDiff);
    /// True when every point of ApproxHeights has an approximate height (false for an empty list).
    bool HasAllApproxHeights() const;
    /// True when the adjustment has a datum: at least one benchmark (the free network always has one).
    virtual bool HasDatum() const;
    /// True after a successful LeastSquareAdust whose results are still in place.
    bool IsAdjusted() const { return m_adjusted; }

    // --- accuracy ---

    /// The overall accuracy: Sigma = σ0·1000 mm, R = n − t, Ri = R / n, PVV in mm², KnPNum, UknPNum,
    /// LuNumber = n, SumDist = Σ Dist of the combined observations (km). Null before a successful
    /// LeastSquareAdust.
    virtual std::unique_ptr<LevelParameterAccuracy> CalParaAcy();
    /// Replaces the list's contents with one record per point in point order: adjusted height and its
    /// standard error Mh = √Qjj·σ0·1000 mm (0 for fixed points and when σ0 < 1e-11). Before a successful
    /// LeastSquareAdust: the list is emptied and the result is false; otherwise true.
    bool CalLevelPointAccuracy(std::vector<std::unique_ptr<LevelPointAccuracy>>& levelPointAccys);
    /// Replaces the list's contents with one record per combined observation: L, V (mm), Rlt = L + v,
    /// standard error M of the adjusted height difference (mm; 0 when σ0 < 1e-11), StaNum, Dist, weight
    /// P. Before a successful LeastSquareAdust: the list is emptied and the result is false; otherwise true.
    bool CalLevelDiffAccuracy(std::vector<std::unique_ptr<LevelDiffAccuracy>>& levelDiffAccays);
    /// Rebuilds OppsiteDiffObs from the lines of OriLevelDiffObs measured more than once and sets
    /// Md = √(Σ DiffValue²/Dist ÷ 4m) mm/km over the m pairs. False (Md unchanged, OppsiteDiffObs
    /// empty) when no line is measured more than once. Needs only the constructed network.
    bool CalMd();

    // --- closures ---

    /// Shortest paths (lengths = Dist) from point number p through the combined observations, leaving out
    /// observation exclude (−1: none). The three arrays are resized to TotalPointNum: neighbor = the
    /// predecessor on the path (p for p, −1 when unreached), diff = height difference from p (m), s = path
    /// length (km, 1e30 when unreached). Of two equally long paths the first found stays. At most
    /// TotalPointNum + 1 passes run, so lengths that are zero, negative or not finite cannot make it loop.
    /// Nothing is done for a p outside the point list (arrays sized, nothing reached).
    void FindShortPath(int p, int exclude, std::vector<int>& neighbor, std::vector<double>& diff,
                       std::vector<double>& s) const;
    /// The loops of the network, each closed by one combined observation not used by an earlier loop:
    /// Points = a, …, b, a; LineLength km; ClosedError = −(h_k + path difference)·1000 mm. Empty when the
    /// network has no loop (n − m + 1 < 1).
    std::vector<std::unique_ptr<LevelClosedInfo>> LoopClosure() const;
    /// One line per connected pair of benchmarks (i < j, in that order): Points from benchmark j back to
    /// benchmark i along the shortest path, LineLength km, ClosedError = −(diff + H_i − H_j)·1000 mm.
    /// Empty with fewer than two benchmarks.
    std::vector<std::unique_ptr<LevelClosedInfo>> LineClosure() const;
    /// Index of the last combined observation from point number k1 to point number k2; −1 when none.
    int GetAtidSeriNum12(int k1, int k2) const;

    // --- data, in order ---

    /// Every point with its approximate height; index = point number.
    std::vector<std::unique_ptr<KnownHeightPoint>> ApproxHeights;
    /// The same points with adjusted heights; empty until LeastSquareAdust succeeds.
    std::vector<std::unique_ptr<KnownHeightPoint>> AdjustedHeights;
    LevelingWeightType WeightType = LWTDistance;
    /// [pvv], m².
    double PVV = 0.0;
    /// t, number of unknown heights.
    int ParamNum = 0;
    /// n, number of combined observations.
    int ObsNum = 0;
    /// Number of fixed points (point numbers 0 … KnownNum−1).
    int KnownNum = 0;
    /// Number of points in ApproxHeights.
    int TotalPointNum = 0;
    /// Unit-weight standard error σ0, metres.
    double Sigma0 = 0.0;
    /// Per-kilometre accidental error from forth-and-back discrepancies, mm/km; 0 until CalMd succeeds.
    double Md = 0.0;
    /// Packed normal matrix N = BᵀPB, t(t+1)/2.
    std::vector<double> BTPB;
    /// Packed inverse of N.
    std::vector<double> InvBTPB;
    /// W = BᵀPL, t.
    std::vector<double> BTPL;
    /// Design matrix, n × t.
    RowMatrix B;
    /// Weight matrix, n × n (diagonal).
    RowMatrix P;
    /// Residuals, metres, n.
    std::vector<double> V;
    /// Misclosures, metres, n.
    std::vector<double> L;
    /// Corrections to the approximate heights, metres, t.
    std::vector<double> DX;
    /// Packed cofactor matrix of the unknowns.
    std::vector<double> Qxx;
    /// Message of the last failure (GBK); none until a failure. A success does not clear it.
    std::optional<std::string> ErrorMsg;

protected:
    /// False with ErrorMsg set when the input cannot give finite adjusted heights (see LeastSquareAdust).
    bool CheckInput();
    /// Last of the input checks: false with ErrorMsg set when the network has no datum (no benchmark).
    virtual bool CheckDatum();
    /// Point numbers of the ends of every combined observation (rebuilt with the point index).
    void IndexPoints();
    /// Point number of each name (the last point of that name).
    std::unordered_map<std::string, int> m_pointIndex;
    /// Point numbers of SP and EP of each combined observation (−1 when missing).
    std::vector<int> m_obsSP;
    std::vector<int> m_obsEP;
    bool m_adjusted = false;

private:
    /// One combined observation as the path search reads it: point numbers, length (km), height
    /// difference (m), kept side by side for fast passes.
    struct PathEdge {
        int a;
        int b;
        double d;
        double h;
    };
    /// The observations for the path search, with the observations touching each point.
    struct PathGraph {
        std::vector<PathEdge> edges;
        std::vector<std::size_t> start;  // incident[start[v] … start[v+1]) touch point v
        std::vector<int> incident;
        bool regular = true;  // every length positive and finite, every height difference finite
    };
    PathGraph BuildPathGraph() const;
    void FindShortPath(const PathGraph& g, int p, int exclude, std::vector<int>& neighbor, std::vector<double>& diff,
                       std::vector<double>& s) const;
    /// Dijkstra's search; false when some point has two ways in that are equal or nearly so.
    bool UniqueShortestTree(const PathGraph& g, int p, int exclude, std::vector<int>& neighbor,
                            std::vector<double>& diff, std::vector<double>& s) const;
    /// The label-correcting passes in observation order.
    void PassSearch(const std::vector<PathEdge>& edges, int p, int exclude, std::vector<int>& neighbor,
                    std::vector<double>& diff, std::vector<double>& s) const;
    bool RunAdjustment();
    bool RunApproxH0();
};

}  // namespace Quenor_Engine
