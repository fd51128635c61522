#include "plane/PlaneObservationTest.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <unordered_map>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "foundation/ParallelErrors.h"
#include "plane/FreeNetPlaneAdjust.h"
#include "plane/HelmertFreeNetPlaneAdjust.h"
#include "plane/HelmertPlaneVarianceEstimation.h"

namespace Quenor_Engine {

namespace {

/// Centimetres (the adjustment's coordinate and distance unit) to millimetres.
constexpr double CM_TO_MM = 10.0;

/// The message of a test that ended in an exception: memory that could not be had, or the exception's text.
std::string FailureText(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return Gbk("内存不足，粗差检验未能完成");
    const char* what = e.what();
    return (what != nullptr && what[0] != '\0') ? std::string(what) : std::string("Unknown exception");
}

bool CheckSettings(double alpha, double power, double sigma, std::optional<std::string>& message) {
    if (!ObservationTest::ValidAlpha(alpha)) {
        message = Gbk("显著性水平必须在1e-10与0.5之间");
        return false;
    }
    if (!ObservationTest::ValidPower(power)) {
        message = Gbk("检验功效必须在0.5与0.9999999999之间");
        return false;
    }
    if (!ObservationTest::ValidSigma(sigma)) {
        message = Gbk("平面网先验单位权中误差必须是正的有限数");
        return false;
    }
    return true;
}

/// The four kinds of observation, in the order of the test list.
enum class Kind { Direction, Distance, Angle, Azimuth };

/// The rows of one kind in its group's arrays: the distances have their own; directions, angles and
/// azimuths share the direction group's, one after the other.
struct Rows {
    bool directionGroup;
    int first;
    int count;
};
Rows RowsOf(const ParamPlaneAdjust& a, Kind kind) {
    switch (kind) {
        case Kind::Direction: return {true, 0, a.DirNum};
        case Kind::Distance: return {false, 0, a.SidNum};
        case Kind::Angle: return {true, a.AngleRow(0), a.AngNum};
        case Kind::Azimuth: return {true, a.AzimuthRow(0), a.AziObsNum};
    }
    return {true, 0, 0};
}

/// A successful adjustment (and estimation, for Helmert) whose arrays fit its observations.
bool Usable(const ParamPlaneAdjust& a) {
    if (!a.IsAdjusted()) return false;
    if (const auto* h = dynamic_cast<const HelmertPlaneVarianceEstimation*>(&a); h && !h->IsEstimated()) return false;
    const std::size_t nd = static_cast<std::size_t>(a.DirGroupNum());
    const std::size_t ns = static_cast<std::size_t>(a.SidNum);
    if (a.DirObsList.size() != static_cast<std::size_t>(a.DirNum) || a.SidObsList.size() != ns) return false;
    if (a.AngObsList.size() != static_cast<std::size_t>(a.AngNum) ||
        a.AziObsList.size() != static_cast<std::size_t>(a.AziObsNum))
        return false;
    if (a.PDir.size() != nd || a.VDir.size() != nd || a.PSid.size() != ns || a.VSid.size() != ns) return false;
    if (a.BDir.Rows() != a.DirGroupNum() || a.BSid.Rows() != a.SidNum) return false;
    const int n = a.BDir.Cols();
    if (a.BSid.Cols() != n || n < 2 * a.UknPNum) return false;
    if (a.System() == nullptr || !a.System()->Factorised() || a.System()->Order() != n) return false;
    if (a.ApproxCoords.size() < static_cast<std::size_t>(a.KnPNum + a.UknPNum)) return false;
    return true;
}

/// The largest point shift of the unknowns' shifts `shift` (cm) over the adjusted points: the record's
/// external reliability (mm) and its point.
void LargestShift(const ParamPlaneAdjust& a, const std::vector<double>& shift, PlaneObservationTestInfo& rec) {
    double largest = -1.0;
    int where = -1;
    for (int pt = 0; pt < a.UknPNum; ++pt) {
        const double dx = shift[static_cast<std::size_t>(2 * pt)];
        const double dy = shift[static_cast<std::size_t>(2 * pt + 1)];
        const double d = dx * dx + dy * dy;  // squared: the root is taken once, of the largest
        if (d > largest) {
            largest = d;
            where = pt;
        }
    }
    if (where >= 0) {
        rec.ExtReliability = std::sqrt(largest) * CM_TO_MM;
        const Point2D* point = a.ApproxCoords[static_cast<std::size_t>(a.KnPNum + where)];
        if (point) rec.ExtPoint = point->PointName;
    }
}

/// The external reliability of the group's records from `first` on. Q·bᵀ = Σₓ bₓ·Q·e_cₓ over the row's
/// few unknowns cₓ, the columns Q·e_c (their coordinate part; packed reads on the dense path, one solve
/// each on the sparse one) kept in a cache: the observations come station by station, so the columns of a station's point and its
/// neighbours serve many of them, and about n solves take the place of m. The observations are taken in
/// blocks: the block's missing columns are solved in parallel, then its shifts; every column and every
/// shift is the same whichever thread makes it, so any thread count gives the same bits.
void ColumnReliability(const ParamPlaneAdjust& a, Kind kind, std::size_t first, const std::vector<double>& mdb,
                       std::vector<std::unique_ptr<PlaneObservationTestInfo>>& tests) {
    const NormalSystem& sys = *a.System();
    const Rows rows = RowsOf(a, kind);
    const DesignRows& B = rows.directionGroup ? a.BDir : a.BSid;
    const std::vector<double>& P = rows.directionGroup ? a.PDir : a.PSid;
    const int m = rows.count;
    const std::size_t r0 = static_cast<std::size_t>(rows.first);
    const int coords = 2 * a.UknPNum;
    if (coords <= 0 || m <= 0) return;
    const std::size_t uc = static_cast<std::size_t>(coords);
    int threads = CMatrix::GetThreadCount();
    if (threads < 1) threads = 1;
    constexpr int kBlock = 256;  // observations per block
    // The cache holds up to 256 MB of columns, at least those of one block.
    const std::size_t capacity = std::max<std::size_t>(static_cast<std::size_t>(5 * kBlock),
                                                       (std::size_t{256} << 20) / (uc * sizeof(double)));
    std::unordered_map<int, std::size_t> slotOf;  // unknown -> slot
    std::vector<std::vector<double>> slots;
    std::vector<int> slotColumn;
    std::vector<long long> lastUse;
    std::vector<int> missing;
    std::vector<std::size_t> missingSlot;
    for (int k0 = 0; k0 < m; k0 += kBlock) {
        const int k1 = std::min(m, k0 + kBlock);
        const long long stamp = k0;
        // The block's columns: mark those at hand as used, list the others.
        missing.clear();
        for (int k = k0; k < k1; ++k) {
            if (tests[first + static_cast<std::size_t>(k)]->Uncontrolled) continue;
            for (std::size_t c = B.Start[r0 + static_cast<std::size_t>(k)]; c < B.Start[r0 + static_cast<std::size_t>(k) + 1]; ++c) {
                const int col = B.Col[c];
                const auto it = slotOf.find(col);
                if (it != slotOf.end()) {
                    lastUse[it->second] = stamp;
                } else if (std::find(missing.begin(), missing.end(), col) == missing.end()) {
                    missing.push_back(col);
                }
            }
        }
        // Slots for them: new ones while the cache has room, then those least recently used.
        missingSlot.clear();
        for (int col : missing) {
            std::size_t slot;
            if (slots.size() < capacity) {
                slot = slots.size();
                slots.emplace_back(uc, 0.0);
                slotColumn.push_back(-1);
                lastUse.push_back(-1);
            } else {
                slot = 0;
                for (std::size_t t = 1; t < slots.size(); ++t)
                    if (lastUse[t] < lastUse[slot]) slot = t;
                slotOf.erase(slotColumn[slot]);
            }
            slotColumn[slot] = col;
            lastUse[slot] = stamp;
            slotOf[col] = slot;
            missingSlot.push_back(slot);
        }
        const int nm = static_cast<int>(missing.size());
        const int t1 = nm >= 2 * threads ? threads : 1;
        ParallelErrors errors;
#ifdef _OPENMP
#pragma omp parallel num_threads(t1)
#endif
        {
            std::vector<double> q;
#ifdef _OPENMP
#pragma omp for schedule(dynamic, 1)
#endif
            for (int i = 0; i < nm; ++i) {
                errors.Run([&] {
                    sys.InverseColumn(missing[static_cast<std::size_t>(i)], q);
                    std::copy(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(uc),
                              slots[missingSlot[static_cast<std::size_t>(i)]].begin());
                });
            }
        }
        errors.Rethrow();
        const int t2 = k1 - k0 >= 64 ? threads : 1;
#ifdef _OPENMP
#pragma omp parallel num_threads(t2)
#endif
        {
            std::vector<double> shift;
            std::vector<const double*> cols;
            errors.Run([&] { shift.resize(uc); });
#ifdef _OPENMP
#pragma omp for schedule(dynamic, 8)
#endif
            for (int k = k0; k < k1; ++k) {
                errors.Run([&] {
                    PlaneObservationTestInfo& rec = *tests[first + static_cast<std::size_t>(k)];
                    if (rec.Uncontrolled) return;
                    const std::size_t kk = static_cast<std::size_t>(k);
                    const std::size_t begin = B.Start[r0 + kk], end = B.Start[r0 + kk + 1];
                    cols.clear();
                    for (std::size_t c = begin; c < end; ++c) cols.push_back(slots[slotOf.at(B.Col[c])].data());
                    // The bias ∇ (the MDB in the adjustment's unit) moves the unknowns by Q·bᵀ·p·∇ (cm).
                    const double scale = P[r0 + kk] * mdb[kk];
                    for (std::size_t u = 0; u < uc; ++u) {
                        double sum = 0.0;
                        for (std::size_t x = 0; x < cols.size(); ++x) sum += cols[x][u] * B.Val[begin + x];
                        shift[u] = sum * scale;
                    }
                    LargestShift(a, shift, rec);
                });
            }
        }
        errors.Rethrow();
    }
}

/// Tests one kind of observation of an adjustment.
void TestGroup(const ParamPlaneAdjust& a, Kind kind, double sigma, double critical, double delta0,
               std::vector<std::unique_ptr<PlaneObservationTestInfo>>& tests) {
    const Rows rows = RowsOf(a, kind);
    const DesignRows& B = rows.directionGroup ? a.BDir : a.BSid;
    const std::vector<double>& P = rows.directionGroup ? a.PDir : a.PSid;
    const std::vector<double>& V = rows.directionGroup ? a.VDir : a.VSid;
    const std::size_t r0 = static_cast<std::size_t>(rows.first);
    // Values in the record's unit: ″ for the direction group; distances are held in cm, reported in mm.
    const double unit = rows.directionGroup ? 1.0 : CM_TO_MM;
    auto Q = [&a](int i, int j) { return a.InverseEntry(i, j); };
    const int m = rows.count;
    const std::size_t first = tests.size();
    std::vector<double> mdb(static_cast<std::size_t>(m), 0.0);  // each observation's bias in the adjustment's unit
    for (int k = 0; k < m; ++k) {
        auto rec = std::make_unique<PlaneObservationTestInfo>();
        const std::size_t ko = static_cast<std::size_t>(k);
        switch (kind) {
            case Kind::Direction: {
                const SurveyDirectData* d = a.DirObsList[ko];
                rec->Type.assign(1, 'L');
                rec->SP = d->StationName;
                rec->EP = d->TargetName;
                rec->L = d->DirValue;
                break;
            }
            case Kind::Distance: {
                const SurveySideData* s = a.SidObsList[ko];
                rec->Type.assign(1, 'S');
                rec->SP = s->StationName;
                rec->EP = s->TargetName;
                rec->L = s->SideValue;
                break;
            }
            case Kind::Angle: {
                const SurveyAngleData* g = a.AngObsList[ko];
                rec->Type.assign(1, 'A');
                rec->SP = g->StationName;
                rec->BP = g->BackName;
                rec->EP = g->ForeName;
                rec->L = g->AngleValue;
                break;
            }
            case Kind::Azimuth: {
                const SurveyAzimuthData* z = a.AziObsList[ko];
                rec->Type.assign(1, 'Z');
                rec->SP = z->StationName;
                rec->EP = z->TargetName;
                rec->L = z->AzimuthValue;
                break;
            }
        }
        rec->ObsIndex = k;
        const std::size_t kk = r0 + ko;  // the row in the group's arrays
        const std::size_t begin = B.Start[kk], end = B.Start[kk + 1];
        // b·Q·bᵀ over the row's few coefficients.
        double qhat = 0.0;
        for (std::size_t x = begin; x < end; ++x) {
            double t = 0.0;
            for (std::size_t y = begin; y < end; ++y) t += Q(B.Col[x], B.Col[y]) * B.Val[y];
            qhat += t * B.Val[x];
        }
        const double p = P[kk];
        const ObservationTest::Result r = ObservationTest::Evaluate(p, V[kk], qhat, sigma, critical, delta0);
        rec->V = V[kk] * unit;
        rec->Qvv = r.Qvv * unit * unit;
        rec->Ri = r.Ri;
        rec->W = r.W;
        rec->Flagged = r.Flagged;
        rec->Uncontrolled = r.Uncontrolled;
        rec->MDB = r.MDB * unit;
        mdb[ko] = r.MDB;
        tests.push_back(std::move(rec));
    }
    // Q·bᵀ from the columns of Q, for the whole group at once, in parallel (the same sums as one
    // observation at a time: Σₓ Q(u, cₓ)·bₓ from 0.0 in increasing x, times p·∇).
    ColumnReliability(a, kind, first, mdb, tests);
}

void TestAll(const ParamPlaneAdjust& a, double critical, double delta0,
             std::vector<std::unique_ptr<PlaneObservationTestInfo>>& tests) {
    tests.clear();
    tests.reserve(static_cast<std::size_t>(a.ObservationCount()));
    TestGroup(a, Kind::Direction, a.MSError, critical, delta0, tests);
    TestGroup(a, Kind::Distance, a.MSError, critical, delta0, tests);
    TestGroup(a, Kind::Angle, a.MSError, critical, delta0, tests);
    TestGroup(a, Kind::Azimuth, a.MSError, critical, delta0, tests);
}

/// A new adjuster of the kind of `like` over the given bundle and points, with its settings.
std::unique_ptr<ParamPlaneAdjust> MakeKind(const ParamPlaneAdjust& like, AdjustInitDataInfo* data,
                                           const std::vector<Point2D*>& points) {
    if (const auto* h = dynamic_cast<const HelmertFreeNetPlaneAdjust*>(&like))
        return std::make_unique<HelmertFreeNetPlaneAdjust>(data, points, like.sideMSEType, like.unitWeightType,
                                                           like.iterLimitTimes, h->isRigorous);
    if (const auto* h = dynamic_cast<const HelmertPlaneVarianceEstimation*>(&like))
        return std::make_unique<HelmertPlaneVarianceEstimation>(data, points, like.sideMSEType, like.unitWeightType,
                                                                like.iterLimitTimes, h->isRigorous);
    if (dynamic_cast<const FreeNetPlaneAdjust*>(&like) != nullptr)
        return std::make_unique<FreeNetPlaneAdjust>(data, points, like.sideMSEType, like.unitWeightType,
                                                    like.iterLimitTimes);
    return std::make_unique<ParamPlaneAdjust>(data, points, like.sideMSEType, like.unitWeightType,
                                              like.iterLimitTimes);
}

/// MakeKind with the solver choice of `like`.
std::unique_ptr<ParamPlaneAdjust> SameKind(const ParamPlaneAdjust& like, AdjustInitDataInfo* data,
                                           const std::vector<Point2D*>& points) {
    std::unique_ptr<ParamPlaneAdjust> a = MakeKind(like, data, points);
    a->SetSolverChoice(like.GetSolverChoice());
    return a;
}

bool Adjust(ParamPlaneAdjust& a, double iterLim) {
    if (auto* h = dynamic_cast<HelmertPlaneVarianceEstimation*>(&a)) return h->LSAdjust(iterLim);
    return a.LeastSquareAdjust(iterLim);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

PlaneObservationTest::PlaneObservationTest(double alpha, double power) : Alpha(alpha), Power(power) {}

bool PlaneObservationTest::CalObservationTest(const ParamPlaneAdjust& adjust,
                                              std::vector<std::unique_ptr<PlaneObservationTestInfo>>& tests) {
    tests.clear();
    if (!CheckSettings(Alpha, Power, adjust.MSError, ErrorMsg)) return false;
    if (!Usable(adjust)) {
        ErrorMsg = Gbk("平面网尚未成功平差，无法进行粗差检验");
        return false;
    }
    CriticalValue = ObservationTest::CriticalValue(Alpha);
    Delta0 = ObservationTest::NonCentrality(Alpha, Power);
    try {
        TestAll(adjust, CriticalValue, Delta0, tests);
    } catch (const CodePageError&) {
        tests.clear();
        throw;  // without the converter no message can be written: the host sees the error itself
    } catch (const std::exception& e) {
        tests.clear();
        ErrorMsg = FailureText(e);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------

PlaneDataSnooping::PlaneDataSnooping(double alpha, double power, int maxRejections)
    : Alpha(alpha), Power(power), MaxRejections(maxRejections) {}

bool PlaneDataSnooping::CalDataSnooping(const ParamPlaneAdjust& adjust, double iterLim) {
    Rejected.clear();
    FinalTests.clear();
    FinalAdjust.reset();  // before the records it borrows
    FinalPoints.clear();
    FinalData.reset();
    LimitReached = false;
    if (!CheckSettings(Alpha, Power, adjust.MSError, ErrorMsg)) return false;
    if (MaxRejections < 0) {
        ErrorMsg = Gbk("粗差剔除个数上限不能为负数");
        return false;
    }
    bool pointsOk = true;
    for (const Point2D* p : adjust.ApproxCoords) pointsOk = pointsOk && p != nullptr;
    if (!adjust.initAdjData || !pointsOk) {
        ErrorMsg = Gbk("平面网没有观测数据或近似坐标");
        return false;
    }
    const double critical = ObservationTest::CriticalValue(Alpha);
    const double delta0 = ObservationTest::NonCentrality(Alpha, Power);

    std::vector<std::unique_ptr<PlaneRejectedObservation>> rejected;
    std::vector<std::unique_ptr<PlaneObservationTestInfo>> tests;
    std::unique_ptr<ParamPlaneAdjust> current;
    std::vector<std::unique_ptr<Point2D>> points;
    bool limit = false;
    try {
        auto data = std::make_unique<AdjustInitDataInfo>(*adjust.initAdjData);
        // The original position of every direction and distance of the copy, in adjustment order
        // (stations in bundle order; directions of stations that have some; distances).
        std::vector<int> dirOrigin, sidOrigin;
        for (const auto& st : data->ObserverValues) {
            if (!st) continue;
            for (std::size_t d = 0; d < st->DirValues.size(); ++d) dirOrigin.push_back(static_cast<int>(dirOrigin.size()));
            for (std::size_t s = 0; s < st->SideValus.size(); ++s) sidOrigin.push_back(static_cast<int>(sidOrigin.size()));
        }
        std::vector<int> angOrigin, aziOrigin;
        for (const auto& g : data->AngleValues)
            if (g) angOrigin.push_back(static_cast<int>(angOrigin.size()));
        for (const auto& z : data->AzimuthValues)
            if (z) aziOrigin.push_back(static_cast<int>(aziOrigin.size()));
        // Each round removes one observation, so at most MaxRejections + 1 rounds run.
        for (int round = 0;; ++round) {
            current.reset();
            points.clear();
            std::vector<Point2D*> approx;
            for (const Point2D* p : adjust.ApproxCoords) {
                points.push_back(std::make_unique<Point2D>(*p));
                approx.push_back(points.back().get());
            }
            current = SameKind(adjust, data.get(), approx);
            if (!Adjust(*current, iterLim)) {
                const std::string why = current->ErrorMsg;
                ErrorMsg = round == 0 ? why : Gbk("剔除粗差观测值后重新平差失败:") + why;
                current.reset();  // before the bundle copy it borrows
                return false;
            }
            TestAll(*current, critical, delta0, tests);
            int worst = -1;
            for (std::size_t k = 0; k < tests.size(); ++k) {
                if (!tests[k]->Flagged) continue;
                if (worst < 0 || std::fabs(tests[k]->W) > std::fabs(tests[static_cast<std::size_t>(worst)]->W))
                    worst = static_cast<int>(k);
            }
            if (worst < 0) break;
            if (round >= MaxRejections) {
                limit = true;
                break;
            }
            const PlaneObservationTestInfo& bad = *tests[static_cast<std::size_t>(worst)];
            const bool isDir = bad.Type == "L";
            const bool isAng = bad.Type == "A";
            const bool isAzi = bad.Type == "Z";
            auto rec = std::make_unique<PlaneRejectedObservation>();
            rec->Type = bad.Type;
            rec->SP = bad.SP;
            rec->BP = bad.BP;
            rec->EP = bad.EP;
            rec->Round = round + 1;
            std::vector<int>& origin = isDir ? dirOrigin : isAng ? angOrigin : isAzi ? aziOrigin : sidOrigin;
            rec->ObsIndex = origin[static_cast<std::size_t>(bad.ObsIndex)];
            rec->V = bad.V;
            rec->W = bad.W;
            rec->Ri = bad.Ri;
            rec->MDB = bad.MDB;
            // Remove the record from the copy of the bundle (the adjuster that points at it goes first).
            const std::size_t at = static_cast<std::size_t>(bad.ObsIndex);
            const void* target = isDir   ? static_cast<const void*>(current->DirObsList[at])
                                 : isAng ? static_cast<const void*>(current->AngObsList[at])
                                 : isAzi ? static_cast<const void*>(current->AziObsList[at])
                                         : static_cast<const void*>(current->SidObsList[at]);
            current.reset();
            bool removed = false;
            auto removeFrom = [&](auto& list) {
                for (auto it = list.begin(); it != list.end(); ++it)
                    if (it->get() == target) {
                        list.erase(it);
                        removed = true;
                        return;
                    }
            };
            if (isAng) removeFrom(data->AngleValues);
            if (isAzi) removeFrom(data->AzimuthValues);
            for (auto& st : data->ObserverValues) {
                if (isAng || isAzi) break;
                if (!st || removed) continue;
                if (isDir) {
                    for (auto it = st->DirValues.begin(); it != st->DirValues.end(); ++it)
                        if (it->get() == target) {
                            st->DirValues.erase(it);
                            removed = true;
                            break;
                        }
                } else {
                    for (auto it = st->SideValus.begin(); it != st->SideValus.end(); ++it)
                        if (it->get() == target) {
                            st->SideValus.erase(it);
                            removed = true;
                            break;
                        }
                }
            }
            origin.erase(origin.begin() + bad.ObsIndex);
            rejected.push_back(std::move(rec));
        }
        FinalData = std::move(data);
    } catch (const CodePageError&) {
        current.reset();
        throw;  // without the converter no message can be written: the host sees the error itself
    } catch (const std::exception& e) {
        current.reset();
        ErrorMsg = FailureText(e);
        return false;
    }
    Rejected = std::move(rejected);
    FinalPoints = std::move(points);
    FinalAdjust = std::move(current);
    FinalTests = std::move(tests);
    LimitReached = limit;
    CriticalValue = critical;
    Delta0 = delta0;
    return true;
}

}  // namespace Quenor_Engine
