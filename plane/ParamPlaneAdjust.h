// Parametric (indirect) least-squares adjustment of a plane control network of directions and distances,
// iterated about the approximate coordinates; the accuracy of its results (points with error ellipses,
// directions, distances, redundancy numbers, the whole adjustment) and the relative accuracy of point
// pairs. The free-network, quasi-stable and Helmert adjusters derive from it.
//
// Unknowns (n = 2·UknPNum + DirStaNum): x[2u], x[2u+1] = δX, δY of new point u (entry KnPNum + u of
// ApproxCoords), centimetres; x[2·UknPNum + s] = orientation correction δz of direction station s, arc
// seconds. Directions are linearised as v = δα − δz − l, distances as v = cos α·(δXₖ − δXⱼ) + sin α·(δYₖ − δYⱼ) − l;
// ρ″ = 206264.80624709636. All weighted squared residuals are in arc seconds squared.
//
// Measured angles and observed azimuths (the bundle's AngleValues, AzimuthValues) join the direction
// group: their rows follow the directions' in BDir, LDir, VDir, PDir (angles first, then azimuths, each in
// bundle order), so the direction normal matrix BTPBDir, PvvDir ([pvv] of the group), the Helmert
// estimate of the direction group (one variance component: all three are angular readings
// in arc seconds of the same theodolite) and the unit-weight redundancy take them in. An angle at j from
// b to f is linearised as v = δα(j→f) − δα(j→b) − l, an azimuth j→k as v = δα(j→k) − l; neither has an
// orientation unknown; l = observed − computed reduced to (−180°, 180°], arc seconds; weight
// MSError²/MSErr². Without angles and azimuths every array and figure is that of the stated adjustment.
// A station given in several records (several sets of directions) gets one orientation unknown per
// record; the redundancy number of a direction is computed with its own record's orientation and the
// weight of the first direction to the same target within its own record (the stated rule within one
// set); Cal_DirRi(k1, k2) answers for the first direction k1→k2 of DirObsList with that direction's own
// record. The observed lines of the relative accuracy (SrchRelAcyPName) take the two legs of every angle
// and the line of every azimuth after the stated ones; the pairs by search distance come from each
// station's directions and distances only. The accuracy records of angles and azimuths give
// M = UnitWeight/√p (the a-posteriori error of that observation), unlike a direction's stated M.
//
// Use: construct with the bundle and the approximate coordinates (known points first, as ApproxCoordinateCal
// delivers them), LeastSquareAdjust(iterLim), then the accuracy operations. The adjuster borrows the bundle,
// its records and the points: they must outlive it, and the adjustment moves the new points of ApproxCoords
// to their adjusted positions.
//
// How the dense members of the textbook form are held here (names and meanings kept):
// - PDir, PSid (m×m, only the diagonal non-zero): the diagonal, PDir[k] = the weight of direction k. Code
//   that rescales distance weights writes PSid[k] (the former PSid[k][k]).
// - BDir, BSid (m×n, at most 5 and 4 non-zeros a row): DesignRows, the coefficients of each observation
//   row in increasing column order; BDir.Get(r, c) gives the dense element.
// - BTPDir, BTPSid (n×m, BᵀP): held as their transpose P·B, one DesignRows row per observation
//   (BTPDir.Get(k, i) is the dense BTPDir[i][k]); entries that the small-term rule makes zero are not stored.
// - BTPBDir, BTPBSid, BTPB, InvBTPB, Qxx: packed arrays of order n as before (std::vector<double>,
//   element (i, j) at GetIndex(i, j)); Qxx is empty until CalQxx has made it.
// - the vectors (VDir, VSid, LDir, LSid, BTPL*, DX): std::vector<double>.
// Every array and every reported figure is bit-identical to the dense sequence: the products skip only
// exact zeros (see foundation/NormalEquations.h).
//
// Decisions where the behaviour of such an adjuster is open, and mended faults:
// - Input checks before anything is computed or moved (false, message, points untouched):
//   * a station or target name that is not in ApproxCoords: "下列点没有近似坐标:\r\n" + each name + ",";
//   * an observation whose StationName differs from its station's name (the accuracy records and lookups
//     go by the observation's own StationName): "下列观测值的测站名与所在测站不符:\r\n" + "SP->EP,"...;
//   * an iteration limit that is NaN: "平差迭代限差不是数值";
//   * an approximate list that does not start with the bundle's known points (they are the fixed ones):
//     "近似坐标列表须先列出全部已知点，下列点不是已知点:\r\n" + names + ","; a list shorter than the
//     known points or holding a null point: "近似坐标列表须先列出全部已知点，再列出其余各点";
//   * a reading, distance or approximate coordinate that is NaN or infinite:
//     "下列观测值不是有限数:\r\n" + "SP->EP,"... and "下列点的近似坐标不是有限数:\r\n" + names + ",";
//   * a known point given twice at two places (two records of the bundle's KnownPoints, or two entries of
//     ApproxCoords, whose X or Y differ in any bit): "下列已知点名称重复且坐标不同:\r\n" + each such name once
//     + ","; any other name that ApproxCoords lists twice (a second entry would be an unknown that no
//     observation reaches): "下列点在近似坐标列表中出现不止一次:\r\n" + names + ",". A known point given twice
//     at one place in the bundle and twice in the fixed head of ApproxCoords is taken as one (the first
//     entry is the one the observations reach; the results are those of the point given once). The
//     free-network kinds make every listed point an unknown, so there a known point listed twice in
//     ApproxCoords is the second case and refused;
//   * a target at its own station (same name, or the same approximate position, S = 0, where the direction
//     and distance coefficients are not finite): "下列观测值的测站与照准点重合:\r\n" + "SP->EP,"...;
//   * a weight that is not a positive finite number, or an a-priori error that is not one (MSError or
//     MSErr zero, negative or not finite; a part of a distance error negative or not finite, or both parts
//     zero): "下列观测值的权不是正的有限数，请检查先验中误差:\r\n" + "SP->EP,"...; a bad MSError names every
//     observation. (The weights go by squares, so a negative error would pass as a positive weight and
//     give negative standard errors.)
//   * an angle or azimuth: a value that is not finite ("下列观测值不是有限数", labelled "AT:FROM->TO," for
//     an angle and "SP->EP," for an azimuth), a point without approximate coordinates (the list above), a
//     leg at its own vertex or an azimuth from a point to itself or to the same position ("下列观测值的
//     测站与照准点重合"), an angle whose backsight and foresight are one point (same name or position):
//     "下列角度观测值的后视与前视为同一点:\r\n" + "AT:FROM->TO,"..., a weight that is not positive and
//     finite (the weight message above);
//   * no observation at all: "平面网中没有观测值";
//   * too few known points for the datum (virtual CheckDatum): every connected part of the network (points
//     joined by observations) that holds a new point needs at least two known points at different places
//     (more than 1e-6 m apart), or one known point when the part also holds an observed azimuth (the
//     rotation) and a distance (the scale); otherwise the normal matrix is singular and the 1e-11 pivot
//     rule would hide it: "下列点所在的网中不重合的已知点少于两个，无法进行约束平差，请使用自由网平差:\r\n" + the new
//     points of those parts, each + ",". Free-network adjusters override CheckDatum to return true.
//   * a normal matrix that is still singular (a point fixed by too few observations): the solver's pivot
//     test, "法方程奇异，网中有未被观测值确定的未知数，请检查观测值与已知点".
// - An exception of the standard family ends the adjustment in false with "发生异常错误" + its text, and
//   CalV (so LeastSquareAdjust) with "计算最小二乘残差及[pvv]失败！" + its text; an exception whose text is
//   empty reads "Unknown exception" in both (the stated form for the first; the second follows it, so
//   that no message ends in a bare prefix).
// - A correction, residual or unit-weight error that is not finite ends in false with
//   "平差计算结果不是有限数，请检查观测值" (NaN > iterLim is false, so it would count as converged). A
//   non-finite correction is caught before it is applied: the points keep their last finite coordinates.
// - A network whose normal arrays need more than the memory budget (Resources::MemoryBudget: 80 % of the
//   machine's or the container's memory) is refused up front: "平面网过大，法方程所需内存超出本机内存".
// - Posterior unit weight with redundancy r ≤ 0: UnitWeight = 0 and success (as the leveling adjustment
//   does); the accuracy figures are then 0, the overall record shows R ≤ 0.
// - Accuracy operations before a successful adjustment (or after a failed one): the lists come back empty,
//   Cal_DirRi / Cal_SidRi give 0, CalParaAcy still gives the counts; nothing crashes.
// - SDivMS saturates to the int32 range; a NaN quotient gives 0.
// - CalRelAcy gives no record for a pair that names a point outside ApproxCoords; Cal_ab / Cal_cd return NaN
//   and leave the arrays as they are for an index outside it; Cal_DirRi / Cal_SidRi give 0 when no
//   observation from k1 to k2 exists. The accuracy records take their names from each observation's own
//   StationName, which the input check holds equal to its station's name.
// - Each adjustment rebuilds the groups from the current coordinates; the solver runs on
//   CMatrix::GetThreadCount() threads with the same bits for any count.
// - Lookups (GetPointNumber, GetDirSeriNum, GetSidSeriNum) are hash indexes built at construction with the
//   stated "first match"; renaming borrowed records afterwards is not seen. The point numbers of every
//   observation row are looked up once when an adjustment begins; the design rows and the accuracy
//   records read them from there.
// - The accuracy records (points, directions, distances, angles, azimuths, relative accuracy) are formed
//   each by itself, on the library's threads from ParallelThresholds::kRecords records on: the same
//   figures on any number of threads. A failure inside (memory) is thrown to the caller as on one thread,
//   with the list left empty.
// - Relative accuracy by search distance finds the close target pairs of a station through a grid of
//   cells of the search radius, then lists them in the stated order.
//
// The normal equations run through one NormalSystem (foundation/NormalSystem.h), made at the start of
// each LeastSquareAdjust from the solver choice (SetSolverChoice; Auto by default) and n; the steps called
// on their own (CalBTPB, CalDX, ...) use the latest one (a dense one before the first adjustment). The
// adjuster never asks which path runs:
// - the dense path (Dense, and Auto below SparseSolverThreshold unknowns): the packed arrays above, the
//   stated figures bit for bit; a solver given by SetSolver replaces its packed inversion;
// - the sparse path (Sparse, and Auto from SparseSolverThreshold unknowns on): the normal matrices are
//   held sparse (BTPBDirS, BTPBSidS, BTPBS; the packed BTPBDir, BTPBSid, BTPB, InvBTPB and Qxx stay
//   empty), factorised as LDLᵀ, DX from two triangular solves, the free-network datum G0·G0ᵀ kept as its
//   rows instead of being added densely. The figures agree with the dense path's to rounding (the tests
//   hold 1e-9 relative), not bit for bit. Time and memory grow with the factor's entries (about a
//   hundred per unknown in a 6,400-point grid of six neighbours, twenty in a railway strip), not with n²
//   and n³. The coordinate pairs of every two targets of one station are put into the factor's pattern
//   from the first factorisation, so that the relative accuracy by search distance reads them without a
//   re-factorisation; the other pairs of relative accuracy go in at once before they are read.
// Every accuracy operation reads its cofactors through InverseEntry and QxxEntry. The free network's
// Qxx = Q − Q·GGᵀ·Q is formed from the same factorisation (Q·gᵣ by one solve per datum row on the sparse
// path). Both paths refuse a singular normal matrix by the one pivot criterion of NormalPivotLimit with
// the one message "法方程奇异，网中有未被观测值确定的未知数，请检查观测值与已知点". A failed
// (re-)factorisation leaves no cofactor: InverseEntry and QxxEntry give NaN until the next adjustment,
// the relative accuracy gives no records and sets ErrorMsg, CalFullCofactors is false.
// - The input checks are the same on both paths, with the same messages and in the same order. The memory
//   check of the sparse path counts the design rows and weighted rows (16 bytes per coefficient), the
//   three sparse normal matrices and the solver's copy (12 bytes per stored entry of the lower triangle,
//   at most Σ k(k+1)/2 over the observations of k coefficients, plus n) and the factor with its selected
//   inverse, estimated at 20 times the entries of N; a factorisation that still runs out of memory ends
//   in the system's message ("法方程分解所需内存超出本机内存").
// - The full packed InvBTPB and Qxx on the sparse path come only from CalFullCofactors (n² memory), refused
//   with the system's message when they cannot fit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/NormalEquations.h"
#include "foundation/NormalSystem.h"
#include "foundation/Point2D.h"
#include "foundation/SparseNormal.h"
#include "plane/AdjustInitDataInfo.h"
#include "plane/PlaneAccuracy.h"

namespace Quenor_Engine {

class PlaneDatum;

class ParamPlaneAdjust {
public:
    /// Stores the arguments (the point pointers are copied, the points shared), copies MSError, FixedError,
    /// ScaledError from the bundle, runs Initialize and builds the name indexes. iterLimitTimes is the
    /// largest number of solutions of one adjustment (≤ 0: fails after the first).
    ParamPlaneAdjust(AdjustInitDataInfo* initAdjData, const std::vector<Point2D*>& approxCoords,
                     SideMSEType sideMSEType, UnitWeightType unitWeightType, int iterLimitTimes);
    virtual ~ParamPlaneAdjust();
    ParamPlaneAdjust(const ParamPlaneAdjust&) = delete;
    ParamPlaneAdjust& operator=(const ParamPlaneAdjust&) = delete;

    // --- virtual slots, in this order ---

    /// The whole adjustment: iterLim is the convergence limit of the largest coordinate correction, cm.
    /// True when converged within iterLimitTimes solutions; false with ErrorMsg otherwise (messages above).
    virtual bool LeastSquareAdjust(double iterLim);
    /// UnitWeight: MSError (UWPriori) or √((PvvSid + PvvDir)/r), r = SidNum − 2·UknPNum − DirStaNum + DirNum
    /// + AngNum + AziObsNum (UWPosterior; 0 when r ≤ 0).
    virtual void CalUnitWeight();
    /// Both groups' design rows, BᵀP, normal matrices, and BTPB = BTPBDir + BTPBSid. False passed on.
    virtual bool CalBTPB();
    /// Qxx = a copy of InvBTPB.
    virtual void CalQxx();
    /// The overall accuracy record (new, owned by the caller).
    virtual std::unique_ptr<PlaneParameterAccuracy> CalParaAcy();
    /// True when the network has the datum the adjustment needs (see above). Free-network adjusters
    /// override it with true. Sets ErrorMsg when false.
    virtual bool CheckDatum();

    // --- adjustment steps ---

    /// Fills DirStaList, DirObsList, SidObsList, AngObsList, AziObsList and the counts.
    void Initialize();
    /// Weights, formed once per adjuster (later calls return at once). Always true.
    bool CalWeight();
    /// μ² / m_s² with m_s in cm: SMLinear m = (scaleError·s·0.001 + fixError)·0.1; SMSQRT
    /// m² = (scaleError²·s²·1e-6 + fixError²)·0.01. fixError mm, scaleError mm/km, s metres.
    double CalDistanceWeight(double mu, double fixError, double scaleError, double s) const;
    /// Approximate orientation of a station (radians), its misclosures (arc seconds) into l (one per
    /// direction); NaN with ErrorMsg "计算" + name + "测站的定向角近似值失败！" when the check fails.
    double CalApproxZ0(SurveyStationDataInfo* station, double* l);
    /// Direction rows BDir and misclosures LDir, then the rows of the angles and azimuths. False when an
    /// orientation fails.
    bool CalDirBL();
    /// Distance rows BSid and misclosures LSid (cm). True.
    bool CalSideBL();
    /// CalDirBL, then BTPDir = BDirᵀ·PDir and BTPBDir = BTPDir·BDir.
    bool CalDirBTPB();
    /// CalSideBL, then BTPSid and BTPBSid.
    bool CalSideBTPB();
    /// BTPLDir = BTPDir·LDir, BTPLSid = BTPSid·LSid, BTPL = their sum. True.
    bool CalBTPL();
    /// InvBTPB = BTPB⁻¹ and DX = InvBTPB·BTPL (terms with a factor below 1e-11 skipped); the largest
    /// |DX[i]| over the coordinate unknowns (0 without new points). NaN when the solver refuses N (message
    /// set; the adjuster then counts as not adjusted, and no cofactor of an earlier solution is left).
    double CalDX();
    /// VDir, VSid, PvvDir, PvvSid. False (message) on an exception.
    bool CalV();

    // --- lookups ---

    /// Index of the first entry of ApproxCoords named pointName; −1 when none.
    int GetPointNumber(const std::string& pointName) const;
    /// Packed position, row(row+1)/2 + col for row ≥ col (64 bits).
    static std::int64_t GetIndex(int row, int col);
    /// Copy of ErrorMsg (GBK; empty until a failure).
    std::string GetErrorMsg() const { return ErrorMsg; }
    void SetErrorMsg(const std::string& errorMsg) { ErrorMsg = errorMsg; }
    /// True after a successful LeastSquareAdjust (reset when a new one starts).
    bool IsAdjusted() const { return m_adjusted; }
    /// The solver of the dense path (default: the packed inverse with its pivot test).
    void SetSolver(std::unique_ptr<NormalSolver> solver);
    /// Which solver the next adjustment takes (see the header comment); Auto by default.
    void SetSolverChoice(SolverChoice choice) { m_choice = choice; }
    SolverChoice GetSolverChoice() const { return m_choice; }
    /// The latest solution ran on the sparse factorisation (for reports).
    bool UsesSparse() const { return m_system && m_system->UsesSparse(); }
    /// The factorisation of the latest solution (its figures); null on the dense path.
    const SparseLdlSolver* Sparse() const { return m_system ? m_system->Sparse() : nullptr; }
    /// The normal equations of the latest adjustment; null before the first.
    const NormalSystem* System() const { return m_system.get(); }

    // --- cofactors, on either path ---

    /// InvBTPB(i, j) of the latest solution: on the dense path the packed array (bit-identical), on the
    /// sparse path the factorisation's (selected inverse, or a column solve off its pattern); 0.0 for an
    /// index outside 0 … n−1 (none before the first adjustment); NaN after a failed factorisation.
    double InverseEntry(int i, int j) const;
    /// Qxx(i, j) (made by CalQxx first when not yet made); 0.0 for an index outside it; NaN after a failed
    /// factorisation or when a free network's datum could not be built.
    double QxxEntry(int i, int j);
    /// The full packed InvBTPB and Qxx, for callers that need all of them: on the dense path Qxx is made
    /// when empty; on the sparse path both are formed column by column through solves (n² memory). False
    /// with ErrorMsg (GBK) when there is no successful adjustment ("平面网尚未成功平差，没有协因数阵"), when
    /// a free network's datum cannot be built (its CalQxx message, Qxx all NaN), or when the two arrays
    /// would need more than maxBytes (0: the memory budget, Resources::MemoryBudget) — the solver's message
    /// "法方程的逆矩阵所需内存超出本机内存"; the arrays are left as they were then.
    bool CalFullCofactors(double maxBytes = 0.0);

    // --- accuracy ---

    /// One record per point of AdjCoords (known points first, zero accuracy); Qxx made first if needed.
    void CalPointAccuracy(std::vector<PointAccuracy*>& CAAList);
    /// One record per direction of DirObsList.
    void CalDirAcy(std::vector<DirectAccuaracy*>& DAList);
    /// One record per distance of SidObsList.
    void CalSidAcy(std::vector<SideAccuracy*>& SAList);
    /// Redundancy number of the direction k1 → k2 (indices into ApproxCoords); 0 when not available.
    double Cal_DirRi(int k1, int k2);
    /// Redundancy number of the distance k1 → k2; 0 when not available.
    double Cal_SidRi(int k1, int k2);
    /// Azimuth k1 → k2 (radians); direction coefficients (″/cm) and their unknown indices into A, Ain
    /// (at least 4 each, zero-filled by the caller).
    double Cal_ab(int k1, int k2, double* A, int* Ain);
    /// Distance k1 → k2 (metres); distance coefficients and indices into A, Ain.
    double Cal_cd(int k1, int k2, double* A, int* Ain);
    /// Position in DirObsList of the first direction from point k1 to point k2; −1 when none.
    int GetDirSeriNum(int k1, int k2) const;
    /// Position in SidObsList of the first distance from point k1 to point k2; −1 when none.
    int GetSidSeriNum(int k1, int k2) const;
    /// One record per measured angle of AngObsList (residual, adjusted angle, UnitWeight/√p, Ri).
    void CalAngleAcy(std::vector<AngleAccuracy*>& AAList);
    /// One record per observed azimuth of AziObsList.
    void CalAzimuthAcy(std::vector<AzimuthAccuracy*>& ZAList);
    /// Redundancy number of angle i (index into AngObsList) from the adjusted coordinates; 0 when not
    /// available.
    double Cal_AngleRi(int i);
    /// Redundancy number of azimuth i (index into AziObsList); 0 when not available.
    double Cal_AzimuthRi(int i);
    /// Redundancy number of row g of DirObsList (see the header comment on several sets); 0 when not
    /// available.
    double Cal_DirRowRi(int g);

    // --- relative accuracy ---

    /// CRAList emptied, then one record per observed line.
    void CalRelAcyByObs(std::vector<RelativeAccuracy*>& CRAList);
    /// CRAList emptied, then one record per pair of targets of one station closer than raDist (metres).
    void CalRelAcyBySrchDist(double raDist, std::vector<RelativeAccuracy*>& CRAList);
    /// CRAList emptied, then one record per pair of SENList, in order.
    void CalRelAcy(const std::vector<SPEPName*>& SENList, std::vector<RelativeAccuracy*>& CRAList);
    /// The observed lines, each once, in the orientation of its first occurrence (new records).
    std::vector<SPEPName*> SrchRelAcyPName();
    /// The pairs of targets of one station (directions with directions, distances with distances), neither
    /// a known point, closer than raDist (new records).
    std::vector<SPEPName*> SrchRelAcyStaObs(double raDist);
    /// Some element names the same two points as SEN, in either order.
    static bool Contains(const std::vector<SPEPName*>& SENListArray, const SPEPName* SEN);
    /// Some point is named pName.
    static bool Contains(const std::vector<Point2D*>& PointList, const std::string& pName);
    static bool Contains(const std::vector<std::unique_ptr<Point2D>>& PointList, const std::string& pName);

    // --- data, in order ---

    SideMSEType sideMSEType;
    /// The input bundle (borrowed).
    AdjustInitDataInfo* initAdjData;
    /// Every direction of every direction station, station by station (borrowed records).
    std::vector<SurveyDirectData*> DirObsList;
    /// Every distance of every station (borrowed records).
    std::vector<SurveySideData*> SidObsList;
    /// The stations with at least one direction, in bundle order: one orientation unknown each.
    std::vector<SurveyStationDataInfo*> DirStaList;
    /// Direction weights (the diagonal of the DirNum×DirNum weight matrix).
    std::vector<double> PDir;
    /// Distance weights (the diagonal), ″²/cm².
    std::vector<double> PSid;
    /// The last failure message (GBK); empty until a failure.
    std::string ErrorMsg;
    /// A-priori unit-weight error, arc seconds.
    double MSError = 0.0;
    /// Unit-weight error used for accuracy, arc seconds.
    double UnitWeight = 0.0;
    /// After success: the entries of ApproxCoords (the same points).
    std::vector<Point2D*> AdjCoords;
    double FixedError = 0.0;
    double ScaledError = 0.0;
    /// [pvv] of the directions and of the distances, ″².
    double PvvDir = 0.0;
    double PvvSid = 0.0;
    /// Direction residuals, ″.
    std::vector<double> VDir;
    /// Cofactor matrix of the unknowns, packed; empty until CalQxx.
    std::vector<double> Qxx;
    /// Distance residuals, cm.
    std::vector<double> VSid;
    /// Direction design rows (DirNum × n).
    DesignRows BDir;
    /// BDirᵀ·PDir, held as PDir·BDir rows.
    DesignRows BTPDir;
    /// Direction misclosures, ″.
    std::vector<double> LDir;
    /// Distance design rows (SidNum × n).
    DesignRows BSid;
    /// BSidᵀ·PSid, held as PSid·BSid rows.
    DesignRows BTPSid;
    int DirNum = 0;
    int SidNum = 0;
    int UknPNum = 0;
    int DirStaNum = 0;
    int iterLimitTimes = 0;
    /// Distance misclosures, cm.
    std::vector<double> LSid;
    /// Packed normal matrix of the directions, order n.
    std::vector<double> BTPBDir;
    std::vector<double> BTPLDir;
    /// Packed normal matrix of all observations.
    std::vector<double> BTPB;
    std::vector<double> BTPL;
    /// Packed N⁻¹ of the latest solution.
    std::vector<double> InvBTPB;
    /// Packed normal matrix of the distances.
    std::vector<double> BTPBSid;
    std::vector<double> BTPLSid;
    /// The normal matrices on the sparse path (the directions', the distances', their sum); empty on the
    /// dense path.
    SparseSymmetric BTPBDirS, BTPBSidS, BTPBS;
    /// Number of known points at the head of ApproxCoords.
    int KnPNum = 0;
    /// Solution of the latest iteration.
    std::vector<double> DX;
    /// The approximate coordinates (borrowed points, moved by the adjustment).
    std::vector<Point2D*> ApproxCoords;
    UnitWeightType unitWeightType;
    /// The bundle's measured angles and observed azimuths, in bundle order (borrowed records); their rows
    /// follow the directions' in the direction group.
    std::vector<SurveyAngleData*> AngObsList;
    std::vector<SurveyAzimuthData*> AziObsList;
    int AngNum = 0;
    int AziObsNum = 0;
    /// Rows of the direction group: DirNum + AngNum + AziObsNum.
    int DirGroupNum() const { return DirNum + AngNum + AziObsNum; }
    /// Row of angle i, of azimuth i in BDir, LDir, VDir, PDir.
    int AngleRow(int i) const { return DirNum + i; }
    int AzimuthRow(int i) const { return DirNum + AngNum + i; }
    /// Number of observations of both groups (directions, distances, angles, azimuths).
    int ObservationCount() const { return DirGroupNum() + SidNum; }

protected:
    /// Angle at j from b to f (indices into ApproxCoords, current coordinates): the coefficients of
    /// δα(j→f) − δα(j→b) (″/cm) and their unknown indices into A, Ain (6 each, zero-filled by the caller;
    /// a known point's stay 0 at index 0). NaN for an index outside ApproxCoords.
    double Cal_AngleCoefficients(int j, int b, int f, double* A, int* Ain);
    // The two coefficients of a point's unknowns (δx, δy) in the current row of B; none for a known point.
    void SetPointTerms(DesignRows& B, int point, double cx, double cy) const;
    /// Redundancy number of a row of the direction group with the coefficients A (count of them) at Ain
    /// and weight p.
    double RowRi(const double* A, const int* Ain, int count, double p) const;
    /// n = 2·UknPNum + DirStaNum.
    int UnknownCount() const { return 2 * UknPNum + DirStaNum; }
    /// The input checks listed above; false with ErrorMsg set.
    bool CheckInput(double iterLim);
    /// A·InvBTPB·Aᵀ over `count` coefficients A at unknown indices Ain, in the stated order of sums.
    double QuadraticForm(const double* A, const int* Ain, int count) const;
    /// The cofactors of the coordinate pairs of these point pairs (indices into ApproxCoords) made cheap
    /// to read at once (sparse path: into the factor's pattern). False with ErrorMsg when the
    /// re-factorisation fails.
    bool EnsurePointPairs(const std::vector<std::pair<int, int>>& points);
    /// Qxx made for the latest solution (CalQxx once).
    void EnsureQxx();
    /// The normal equations for the steps: the latest system, or a dense one of this order.
    NormalSystem& Equations();
    /// The normal matrices as held here: the directions', the distances', their sum.
    NormalMatrix DirNormal() { return NormalMatrix{&BTPBDir, &BTPBDirS}; }
    NormalMatrix SidNormal() { return NormalMatrix{&BTPBSid, &BTPBSidS}; }
    NormalMatrix Normal() { return NormalMatrix{&BTPB, &BTPBS}; }
    /// The free networks' datum term: N += G·Gᵀ of the datum's rows (kept as rows on the sparse path).
    void AddDatum(const PlaneDatum& datum);
    /// The coordinate unknowns of every two new targets of one station (directions with directions,
    /// distances with distances), the candidates of the relative accuracy by search distance; none for a
    /// station of more than 32 new targets (their close pairs go in when they are read).
    std::vector<std::pair<int, int>> StationTargetPairs() const;
    /// CalQxx of the free networks. `buildDatum` rebuilds the datum G from the final coordinates and
    /// returns it (null when it cannot be built): Qxx(i, j) = Q(i, j) − Σᵣ (Q·gᵣ)ᵢ·(Q·gᵣ)ⱼ (dense path: the
    /// packed Qxx as QusiStablePlaneBaseAdjust::Cal_QxxLowRank forms it; empty without a solution, and
    /// then no datum is built). A datum that cannot be built gives its message and NaN cofactors.
    void CalFreeNetQxx(const std::function<const PlaneDatum*()>& buildDatum);
    /// Bytes the sparse path needs for the normal equations (the estimate of the header comment).
    double SparseMemoryEstimate() const;
    /// The iteration, without the exception guard.
    bool RunAdjustment(double iterLim);
    /// Builds m_pointIndex, m_dirIndex, m_sidIndex.
    void BuildIndexes();

    /// The dense path's inversion (SetSolver), given to each dense system.
    std::shared_ptr<NormalSolver> m_solver;
    SolverChoice m_choice = SolverChoice::Auto;
    std::unique_ptr<NormalSystem> m_system;
    /// CalQxx has run for the latest solution.
    bool m_qxxReady = false;
    bool m_weightsFormed = false;
    bool m_adjusted = false;
    std::unordered_map<std::string, int> m_pointIndex;
    /// (k1, k2) → first position in DirObsList / SidObsList.
    std::unordered_map<std::uint64_t, int> m_dirIndex;
    std::unordered_map<std::uint64_t, int> m_sidIndex;
    /// Station name → first position in DirStaList.
    std::unordered_map<std::string, int> m_dirStaIndex;
    /// Row of DirObsList → its record's position in DirStaList; (record, target) → first row of that
    /// record to that target.
    std::vector<int> m_dirRowStation;
    std::unordered_map<std::uint64_t, int> m_dirSetIndex;
    /// Point numbers (station, target) of each row of DirObsList and SidObsList, taken by IndexRows when an
    /// adjustment begins (after its input checks) so that the loops over the rows look up no names.
    std::vector<std::pair<int, int>> m_dirRowPoints, m_sidRowPoints;
    void IndexRows();
    /// The point numbers of direction row g and distance row g: from IndexRows, or looked up by name
    /// when the rows have not been indexed for the current lists.
    std::pair<int, int> DirRowPoints(std::size_t g) const;
    std::pair<int, int> SidRowPoints(std::size_t g) const;
};

}  // namespace Quenor_Engine
