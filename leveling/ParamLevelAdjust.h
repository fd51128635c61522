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
//
// The normal equations run through the shared pipeline of foundation/NormalEquations.h. How the dense
// members of the textbook form are held here (names and meanings kept):
// - B (n×t, at most two non-zeros a row: −1 in the column of an unknown SP, +1 in that of an unknown EP):
//   DesignRows, the coefficients of each observation row in increasing column order; B.Get(k, j) gives
//   the dense element B[k][j].
// - P (n×n, only the diagonal non-zero): the diagonal, P[k] = the weight of combined observation k (the
//   former P[k][k]); GetWeight(i, j) gives the dense element.
// - Bᵀ and BᵀP (t×n work matrices of CalBTPBAndBTPL): not stored; BᵀP is formed there as its transpose
//   P·B, one row per observation, and freed with the step.
// - BTPB, InvBTPB, Qxx: packed arrays of order t as before (element (i, j) at GetIndex(i, j)); BTPL, L,
//   V, DX: vectors as before.
// Every array and every reported figure is bit-identical to the dense sequence (Transpose, Times for
// BᵀP, TimesSsgj, the vector Times, Inverse): each element takes the same terms in the same order, the
// products skip only exact zeros. The inversion and DX = InvBTPB·BTPL are those of PackedInverseSolver
// (small terms below 1e-14 skipped).
//
// The normal equations run through one NormalSystem (foundation/NormalSystem.h), made by CalBTPBAndBTPL
// for the choice and size of the network (SetSolverChoice): on the dense path the packed arrays above
// (BTPB, InvBTPB, Qxx), on the sparse path for large networks N held as SparseSymmetric (BTPB, InvBTPB and
// Qxx stay empty), factorised as LDLᵀ, DX by two triangular solves, and the cofactors from the factor's
// selected inverse (or a column solve). The figures of the two paths agree to rounding (about 1e-12
// relative), not bit for bit. Every cofactor reader (CheckResults, the accuracy records, the observation
// test, the snooping) goes through QxxEntry, QxxColumn or QxxLineColumn, which read the packed Qxx on the
// dense path, so its figures are those of the packed array to the bit.
//
// Regularity: both paths apply the one pivot criterion of NormalPivotLimit (a pivot not above 1e-12 of
// its unknown's diagonal makes N singular). The input checks secure the datum, so a singular N is one
// that rounding has broken: the ill-conditioning message below, on either path. (The stated inversion
// had no pivot test; figures of an accepted network are unchanged by it.)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/NormalEquations.h"
#include "foundation/NormalSystem.h"
#include "foundation/SparseNormal.h"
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

    /// The whole adjustment, in this order: input checks, size check, CalApproxH0, CalB, CalP, CalL,
    /// CalBTPBAndBTPL, CalDX, adjusted heights (H0 + DX; fixed points keep their heights), CalVAndPVV,
    /// CalUnitWeight, CalQxx, results check. False at the first failing step, with ErrorMsg set:
    /// - the public lists edited after construction so that the cached point numbers no longer fit (see
    ///   NetworkInStep): "水准网的观测值、已知点或点列表在平差对象建立后被修改，与其点号索引不一致，请重新建立平差对象";
    /// - no observation at all (also an empty network): "水准网中没有高差观测值";
    /// - a benchmark height that is NaN or infinite: "下列已知点高程不是有限数:\r\n" + names, each + ",";
    ///   one at or below −999999 m (the "no height" range, HasHeight): "下列已知点高程不高于-999999m，不能作为已知高程:\r\n" + names;
    ///   one above MaxHeight (999999 m): "下列已知点高程高于999999m，不能作为已知高程:\r\n" + names;
    /// - one benchmark name given twice with different heights: "下列已知点名称重复且高程不同:\r\n" + each such
    ///   name once + ","; a name given twice with the same height passes (the later record is used);
    /// - an observation (as measured, or combined) whose height difference is NaN or infinite:
    ///   "下列高差观测值不是有限数:\r\n" + "SP->EP" of each, each + ","; one beyond ±MaxHeightDifference
    ///   (100 000 m, five times the greatest relief on Earth): "下列高差观测值的绝对值大于100000m:\r\n" + "SP->EP,"...;
    /// - with distance weights, a length that is zero, negative or not finite:
    ///   "下列高差观测值的路线长度不是正数:\r\n" + "SP->EP,"...; below MinLineLength (0.000001 km = 1 mm):
    ///   "下列高差观测值的路线长度小于0.000001km(1mm):\r\n" + ...; above MaxLineLength (100 000 km):
    ///   "下列高差观测值的路线长度大于100000km:\r\n" + ... (the floor and ceiling keep the weights within
    ///   1e-5 … 1e6, a ratio of 1e11, which the elimination without pivot search resolves to about 1e-5
    ///   relative; a 1e-20 km line made N = BᵀPB singular in rounding and gave heights of 1e8 m);
    /// - with station weights, a station count that is zero or negative: "下列高差观测值的测站数不是正数:\r\n"
    ///   + "SP->EP,"... (the floor is one station; counts up to 2³¹−1 keep the weight ratio below 2.2e9, so
    ///   no ceiling is needed), and a length that is negative or not finite (zero means "not recorded" and
    ///   passes): "下列高差观测值的路线长度为负数或不是有限数:\r\n" + ...;
    /// - an observation from a point to itself (it would enter the design matrix as a false +1):
    ///   "下列高差观测值的起点与终点相同:\r\n" + "SP->EP,"...;
    /// - no benchmark (the normal matrix would be singular: Sigma0 from a redundancy one too small and
    ///   standard errors of order 1e5·σ0; FreeNetLevelAdjust adjusts such a network):
    ///   "水准网中没有已知高程点，无法进行固定基准平差，请使用自由网平差" (the free network checks
    ///   instead that the network is one connected part, see FreeNetLevelAdjust::CheckDatum);
    /// - a network whose arrays need more memory than MemoryCeilingBytes() (see MemoryEstimate):
    ///   "水准网规模过大（n个观测值、t个未知数），平差数组需要约X MB内存，超过上限Y MB" (written without blanks:
    ///   …需要约123MB内存，超过上限456MB), before anything is allocated;
    /// - points not connected to the benchmarks: "下列点无法计算出概略高程:\r\n" + names, each + ",";
    /// - a correction, adjusted height, residual, PVV, Sigma0 or diagonal element of Qxx that is not
    ///   finite: "平差计算结果不是有限数，请检查观测值";
    /// - on the sparse path, a normal matrix that the factorisation finds singular (a pivot of rounding
    ///   size: the mark of an ill-conditioned network, since the input checks have secured the datum):
    ///   the ill-conditioning message below;
    /// - a negative diagonal element of Qxx (a variance), or residuals that miss the normal equations
    ///   BᵀPV = 0 by more than NormalEquationTolerance (1e-6 m of weighted imbalance Σ±p·v / Σp at some
    ///   unknown point; a sound solution, even of a 1,500-point loop with a 1000 m blunder, stays near
    ///   1e-12 m), the marks of an inversion that broke down on an ill-conditioned normal matrix (it
    ///   also catches a 1e-20 km line if the floor below did not):
    ///   "平差法方程病态，解算结果不可靠，请检查路线长度、测站数与高差观测值";
    /// - an exception of the standard family: its text, or "Unknown exception" when it has none.
    /// Redundancy r < 1 is a success with Sigma0 = 0. Running it again gives the same results.
    /// Memory: the three packed arrays of order t (N, its inverse, Qxx: 12·t² bytes) and about 88 bytes per
    /// observation for the design rows, BᵀP, P, L and V (≈ 51 MB for n = 6000, t = 2000, where the dense
    /// B, P, Bᵀ and BᵀP took 620 MB); see WorkArrayBytes and MemoryCeilingBytes. On the sparse path the
    /// same per-observation arrays, N and its factor instead of the packed arrays (SparseWorkArrayBytes).
    bool LeastSquareAdust();

    // --- solver ---

    /// The solver of the next adjustment: Auto (the default) takes the dense path below
    /// SparseSolverThreshold unknowns and the sparse one from there on (UseSparseSolver(choice, ParamNum)).
    /// The snooping's adjustments take the choice of the adjuster given to it.
    void SetSolverChoice(SolverChoice choice) { m_choice = choice; }
    SolverChoice GetSolverChoice() const { return m_choice; }
    /// True when the latest adjustment (its normal-equation steps) ran on the sparse path.
    bool UsesSparse() const { return m_system && m_system->UsesSparse(); }
    /// True when the steps run now would take the sparse path (the choice for this ParamNum).
    bool SparsePath() const { return UseSparseSolver(m_choice, ParamNum); }
    /// Cofactor Qxx(i, j) of unknowns i and j (0 ≤ i, j < ParamNum) of the latest adjustment: the packed
    /// element Qxx[GetIndex(i, j)] on the dense path (bit for bit), the solver's A⁻¹(i, j) − datum value
    /// on the sparse one (A = N + G·Gᵀ; the datum value is 1/t in the free network, 0 otherwise). Cheap
    /// on N's pattern (the diagonal, and the ends of every observation), a column solve elsewhere. Needs a
    /// completed CalQxx; the first sparse read forms the selected inverse, so a first call must not be
    /// made from several threads at once.
    double QxxEntry(int i, int j) const;
    /// col[u] = Qxx(u, j) − Qxx(u, i) for every unknown u (t values): Qxx·bᵀ for the observation row b of a
    /// line from unknown i to unknown j, an end that is fixed given as −1 (its term left out). On the dense
    /// path the packed elements, summed as 0.0 + Qxx(u, j) − Qxx(u, i); on the sparse one one solve of
    /// A·x = bᵀ, less the datum value times Σb. Safe from several threads at once.
    void QxxLineColumn(int i, int j, std::vector<double>& col) const;
    /// col[u] = Qxx(u, j) for every unknown u: the packed elements on the dense path, one column solve less
    /// the datum value on the sparse one. Safe from several threads at once.
    void QxxColumn(int j, std::vector<double>& col) const;
    /// Fills the packed Qxx (t(t+1)/2) on the sparse path, where it is otherwise not formed, for a caller
    /// that needs all of it; on the dense path it is there already (true at once). False, Qxx left empty,
    /// with ErrorMsg set when there is no successful adjustment ("水准网尚未成功平差，无法形成协因数阵"), when
    /// the lists were edited after it (the out-of-step message), or when the array cannot fit under
    /// MemoryCeilingBytes (the solver's message). Time t·(a solve), on CMatrix::GetThreadCount() threads.
    bool MakeFullQxx();
    /// Bytes of the sparse path's arrays, estimated before anything is allocated, for n combined
    /// observations and t unknowns, in double: 8·(11n + 2) as the dense path for the design rows, BᵀP, P,
    /// L and V; 8·24·t for the vectors (BTPL, DX, the imbalance check) and the ordering's work; N twice
    /// (the adjuster's and the solver's copy: 12 bytes for each of at most t + n entries, 8 per column);
    /// and the factor with its selected inverse (20 bytes an entry) for F = min(t(t+1)/2, 0.2·t·log₂²(t+1) + n)
    /// entries, the fill of the minimum-degree ordering of a map-like network (points joined to their
    /// near neighbours: F is 1.5 … 1.8 times the fill measured on jittered grids of 1,000 … 20,000 points
    /// with three lines a point). A network far from map-like (every point joined to many distant ones)
    /// can fill more than this estimate.
    static double SparseWorkArrayBytes(std::int64_t n, std::int64_t t);
    /// The sparse solver of the latest sparse adjustment (null on the dense path).
    const SparseLdlSolver* SparseSolver() const { return m_system ? m_system->Sparse() : nullptr; }

    /// Propagates approximate heights from the benchmarks (or the seeded point) through the combined
    /// observations, pass after pass in LevelDiffObs order, at most ParamNum + 1 passes. Returns true at
    /// once when every point already has a height. False when some point cannot be reached, with ErrorMsg
    /// "下列点无法计算出概略高程:\r\n" followed by each such name and ","; those points keep NO_HEIGHT.
    /// False with the out-of-step message of LeastSquareAdust when the lists no longer fit the cached
    /// point numbers. Standard exceptions are caught as in LeastSquareAdust.
    bool CalApproxH0();
    // The steps below are run by LeastSquareAdust in this order; each checks first that the network is in
    // step with its cached point numbers (false with the out-of-step message of LeastSquareAdust) and
    // that the arrays of the earlier steps have the sizes of this network (false with
    // "平差中间数组与水准网的大小不一致，请按顺序运行平差的各个步骤"). Otherwise they do as stated.
    /// Design matrix B (ObsNum × ParamNum, as design rows): −1 in the column of an unknown SP, +1 in that
    /// of an unknown EP; a row between two fixed points holds no coefficient.
    bool CalB();
    /// Weight matrix P (ObsNum × ObsNum, diagonal 1/Dist or 1/StaNum), held as its diagonal.
    bool CalP();
    /// Misclosures L[k] = H0(SP) + DiffValue − H0(EP), metres.
    bool CalL();
    /// Packed normal matrix BTPB = BᵀPB and right-hand side BTPL = BᵀPL: BᵀP formed as weighted design rows
    /// (NormalEquations::WeightRows), then NormalEquations::Normal and RightHandSide, the bits of the dense
    /// Transpose, Times, TimesSsgj, Times. Needs B, P and L.
    virtual bool CalBTPBAndBTPL();
    /// InvBTPB (packed inverse of BTPB, by CMatrix::Inverse) and the corrections DX = InvBTPB·BTPL, metres
    /// (terms with a factor below 1e-14 in magnitude are skipped), through the normal system. Needs BTPB
    /// and BTPL. On the sparse path: SparseBTPB (with the datum term) factorised, DX by two solves. A
    /// normal matrix that fails the pivot criterion gives the ill-conditioning message on either path;
    /// another failure of the system (memory), its message.
    bool CalDX();
    /// Residuals V[k] = H(EP) − H(SP) − DiffValue from the adjusted heights, metres, and PVV = Σ P[k]·V[k]²,
    /// m². Needs AdjustedHeights and P.
    bool CalVAndPVV();
    /// Sigma0 = √(PVV / r) with r = ObsNum − ParamNum, metres; 0 when r < 1.
    virtual void CalUnitWeight();
    /// Qxx = a copy of InvBTPB. Needs InvBTPB. On the sparse path nothing is copied (QxxEntry reads the
    /// factor); needs the factorisation of CalDX.
    virtual bool CalQxx();
    /// Fills ApproxHeights: the benchmarks, then the other points (NO_HEIGHT) in order of first mention,
    /// seeds the first point at 0.0 when there is no benchmark, sorts the unknown part by name, sets
    /// ObsNum, TotalPointNum and ParamNum, and rebuilds the cached point numbers from the current lists.
    void CalTotalPoint();
    /// Sorts ApproxHeights[KnownNum …] by name in ascending byte order (names and heights move together).
    /// Always true.
    bool PointSortByName();
    /// Point number of the last point of ApproxHeights named pName; −1 when none. Names are looked up in an
    /// index built with the point list (renaming records of ApproxHeights afterwards is not seen).
    int GetPointNumber(const std::string& pName) const;
    /// Packed position of (row, col): row(row+1)/2 + col for row ≥ col, the symmetric partner otherwise;
    /// computed in 64 bits (an int overflows from 46,341 unknowns).
    static std::int64_t GetIndex(int row, int col);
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
    /// True after a successful LeastSquareAdust whose results are still in place and in step with the
    /// network (see ResultsInStep).
    bool IsAdjusted() const { return m_adjusted && ResultsInStep(); }

    /// The point numbers of the ends of every combined observation, the counts (ObsNum, TotalPointNum,
    /// KnownNum, ParamNum) and the point index are cached when the point list is built. True while they
    /// still fit the public lists: LevelDiffObs, ApproxHeights and KnHeights have the sizes they had, the
    /// cached ends of each combined observation still carry its SP and EP names, the benchmarks still
    /// head ApproxHeights with their names and heights, and no record is null. Every computation checks
    /// it first; one that can report fails with the out-of-step message (see LeastSquareAdust), the
    /// closures and the path search answer as for an empty network. CalTotalPoint rebuilds the cache
    /// after LevelDiffObs has been changed (e.g. by CombinLevelDiff), when KnHeights is as it was.
    bool NetworkInStep() const;
    /// NetworkInStep, and the results of the last adjustment (AdjustedHeights, V, P, and Qxx on the dense
    /// path or the solver on the sparse one) have its sizes.
    bool ResultsInStep() const;
    /// Element (i, j) of the n×n weight matrix: P[i] when i = j, 0.0 off the diagonal (the combined
    /// observations are uncorrelated) and outside the matrix.
    double GetWeight(int i, int j) const;

    // --- input ranges and size limits ---

    /// Benchmark heights above this are refused, metres (below −999999 m a height means "none yet").
    static constexpr double MaxHeight = 999999.0;
    /// Height differences beyond ± this are refused, metres.
    static constexpr double MaxHeightDifference = 100000.0;
    /// Shortest and longest line accepted with distance weights, km (1 mm and 100 000 km).
    static constexpr double MinLineLength = 0.000001;
    static constexpr double MaxLineLength = 100000.0;
    /// Largest weighted imbalance Σ±p·v / Σp of the residuals at an unknown point, metres.
    static constexpr double NormalEquationTolerance = 1e-6;
    /// Bytes the adjustment's arrays need at their peak for n combined observations and t unknowns,
    /// computed in double (no overflow): 8·(1.5·t(t+1) [N, its inverse, Qxx] + 11n + 2 [the design rows B
    /// and the weighted rows BᵀP, each n + 1 row starts and at most 2n coefficients of 12 bytes: 8n + 2;
    /// P, L, V: 3n] + 147t [BTPL, DX, the pivots of the inversion, and its work strips of 3·48 doubles
    /// per unknown]).
    static double WorkArrayBytes(std::int64_t n, std::int64_t t);
    /// Bytes the adjustment of n combined observations and t unknowns needs on the path that `choice` takes
    /// for t unknowns: WorkArrayBytes on the dense path, SparseWorkArrayBytes on the sparse one. The estimate
    /// LeastSquareAdust compares with MemoryCeilingBytes, for a caller that checks a network up front (t: the
    /// points less the benchmarks, or every point for FreeNetLevelAdjust). A negative t counts as 0.
    static double MemoryEstimate(std::int64_t n, std::int64_t t, SolverChoice choice);
    /// The ceiling on MemoryEstimate: the library's memory budget (Resources::MemoryBudget, 80 % of the
    /// machine's or the container's memory, or lower when set), so that a network that cannot fit is
    /// refused before the system would kill the process. The packed arrays dominate the dense path
    /// (12·t² bytes): 16 GiB admit about 37,800 unknowns, with millions of observations.
    static double MemoryCeilingBytes();

    // --- accuracy ---

    /// The overall accuracy: Sigma = σ0·1000 mm, R = n − t, Ri = R / n, PVV in mm², KnPNum, UknPNum,
    /// LuNumber = n, SumDist = Σ Dist of the combined observations (km). Null before a successful
    /// LeastSquareAdust, and (with the out-of-step message) when the lists were edited after it.
    virtual std::unique_ptr<LevelParameterAccuracy> CalParaAcy();
    /// Replaces the list's contents with one record per point in point order: adjusted height and its
    /// standard error Mh = √Qjj·σ0·1000 mm (0 for fixed points and when σ0 < 1e-11). Before a successful
    /// LeastSquareAdust, or when the lists were edited after it (out-of-step message): the list is emptied
    /// and the result is false; otherwise true.
    bool CalLevelPointAccuracy(std::vector<std::unique_ptr<LevelPointAccuracy>>& levelPointAccys);
    /// Replaces the list's contents with one record per combined observation: L, V (mm), Rlt = L + v,
    /// standard error M of the adjusted height difference (mm; 0 when σ0 < 1e-11), StaNum, Dist, weight
    /// P; q = Qii − 2Qij + Qjj is taken as 0 when rounding makes it negative. Before a successful
    /// LeastSquareAdust, or when the lists were edited after it (out-of-step message): the list is emptied
    /// and the result is false; otherwise true. Both lists form their records each by itself, on the
    /// library's threads from ParallelThresholds::kRecords records on (the same figures on any count); a
    /// failure inside (memory) is thrown to the caller as on one thread, the list left empty.
    bool CalLevelDiffAccuracy(std::vector<std::unique_ptr<LevelDiffAccuracy>>& levelDiffAccays);
    /// Rebuilds OppsiteDiffObs from the lines of OriLevelDiffObs measured more than once and sets
    /// Md = √(Σ DiffValue²/Dist ÷ 4m) mm/km over the m pairs. False (Md unchanged, OppsiteDiffObs
    /// empty) when no line is measured more than once, and with the out-of-step message when a record of
    /// OriLevelDiffObs has been made null. Linear in the number of measurements (the spread of a line
    /// measured m times is kept as it grows). Needs only the constructed network.
    bool CalMd();

    // --- closures ---

    /// Shortest paths (lengths = Dist) from point number p through the combined observations, leaving out
    /// observation exclude (−1: none). The three arrays are resized to TotalPointNum: neighbor = the
    /// predecessor on the path (p for p, −1 when unreached), diff = height difference from p (m), s = path
    /// length (km, 1e30 when unreached). Of two equally long paths the first found stays. At most
    /// TotalPointNum + 1 passes run, so lengths that are zero, negative or not finite cannot make it loop.
    /// Nothing is done for a p outside the point list, nor when the network is out of step with its
    /// cached point numbers (NetworkInStep): the arrays are sized to ApproxHeights, nothing reached.
    void FindShortPath(int p, int exclude, std::vector<int>& neighbor, std::vector<double>& diff,
                       std::vector<double>& s) const;
    /// The loops of the network, each closed by one combined observation not used by an earlier loop:
    /// Points = a, …, b, a; LineLength km; ClosedError = −(h_k + path difference)·1000 mm. Empty when the
    /// network has no loop (n − m + 1 < 1) or is out of step with its cached point numbers.
    std::vector<std::unique_ptr<LevelClosedInfo>> LoopClosure() const;
    /// One line per connected pair of benchmarks (i < j, in that order): Points from benchmark j back to
    /// benchmark i along the shortest path, LineLength km, ClosedError = −(diff + H_i − H_j)·1000 mm.
    /// Empty with fewer than two benchmarks, or when the network is out of step (NetworkInStep).
    std::vector<std::unique_ptr<LevelClosedInfo>> LineClosure() const;
    /// Index of the last combined observation from point number k1 to point number k2; −1 when none or
    /// when the network is out of step (NetworkInStep).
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
    /// Design matrix, n × t, as design rows (at most two coefficients a row).
    DesignRows B;
    /// Weight matrix, n × n, held as its diagonal: P[k] = 1/Dist or 1/StaNum of observation k.
    std::vector<double> P;
    /// Residuals, metres, n.
    std::vector<double> V;
    /// Misclosures, metres, n.
    std::vector<double> L;
    /// Corrections to the approximate heights, metres, t.
    std::vector<double> DX;
    /// Packed cofactor matrix of the unknowns (empty on the sparse path until MakeFullQxx).
    std::vector<double> Qxx;
    /// N = BᵀPB of the sparse path (without the free network's datum term); empty on the dense path.
    SparseSymmetric SparseBTPB;
    /// Message of the last failure (GBK); none until a failure. A success does not clear it.
    std::optional<std::string> ErrorMsg;

protected:
    /// False with ErrorMsg set when the input cannot give finite adjusted heights (see LeastSquareAdust).
    bool CheckInput();
    /// NetworkInStep, false with the out-of-step message.
    bool CheckNetworkInStep();
    /// False with the message on array sizes unless inStep.
    bool CheckArrays(bool inStep);
    /// False with the size message when MemoryEstimate exceeds MemoryCeilingBytes.
    bool CheckSize();
    /// False with a message when a result is not finite or the residuals miss the normal equations.
    bool CheckResults();
    /// KnownNum this adjuster must have: the number of benchmarks (0 in the free network).
    virtual int FixedPointCount() const;
    static std::string StaleMessage();
    /// True after a successful adjustment whose results are in step; false otherwise, with the
    /// out-of-step message when there were results but the lists have changed since.
    bool ResultsUsable();
    /// Number of benchmarks when the point list was built.
    std::size_t m_knownCount = 0;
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
    /// The datum term G·Gᵀ of the normal matrix and of the cofactors (none for the fixed network).
    virtual NormalDatum Datum() const { return {}; }
    /// Qxx = InvBTPB less the cofactor datum, through the system; false with its message.
    bool FormCofactors(const NormalDatum& datum);
    SolverChoice m_choice = SolverChoice::Auto;
    /// The normal equations of the latest adjustment: N, the solution and the cofactors (made by
    /// CalBTPBAndBTPL; the packed inversion with the small-term rule of 1e-14 on the dense path).
    std::unique_ptr<NormalSystem> m_system;
    /// N as held here: BTPB (dense path) or SparseBTPB (sparse path).
    NormalMatrix Normal() { return NormalMatrix{&BTPB, &SparseBTPB}; }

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
    /// A heap-ordered search that yields the arrays of the label-correcting passes bit for bit, and can
    /// stop once the points asked for are settled (LevelClosure.cpp).
    class HeapSearch;
    /// The label-correcting passes in observation order.
    void PassSearch(const std::vector<PathEdge>& edges, int p, int exclude, std::vector<int>& neighbor,
                    std::vector<double>& diff, std::vector<double>& s) const;
    bool RunAdjustment();
    bool RunApproxH0();
};

}  // namespace Quenor_Engine
