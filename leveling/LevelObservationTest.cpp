#include "leveling/LevelObservationTest.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "foundation/ParallelErrors.h"
#include "leveling/FreeNetLevelAdjust.h"

namespace Quenor_Engine {

namespace {

/// Metres to millimetres.
constexpr double MM = 1000.0;

/// The message of a test that ended in an exception: memory that could not be had, or the exception's text.
std::string FailureText(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return Gbk("内存不足，粗差检验未能完成");
    const char* what = e.what();
    return (what != nullptr && what[0] != '\0') ? std::string(what) : std::string("Unknown exception");
}

bool CheckTestSettings(double sigma, double alpha, double power, std::optional<std::string>& message) {
    if (!ObservationTest::ValidSigma(sigma)) {
        message = Gbk("先验单位权中误差必须是正的有限数");
        return false;
    }
    if (!ObservationTest::ValidAlpha(alpha)) {
        message = Gbk("显著性水平必须在1e-10与0.5之间");
        return false;
    }
    if (!ObservationTest::ValidPower(power)) {
        message = Gbk("检验功效必须在0.5与0.9999999999之间");
        return false;
    }
    return true;
}

/// The largest shift |col[u]·p·∇| of one observation's column and the point of it, into its record.
void LargestShift(const ParamLevelAdjust& adj, const double* cj, const double* ci, LevelObservationTestInfo& rec,
                  double p) {
    const int t = adj.ParamNum;
    const double m = rec.MDB;
    double largest = -1.0;
    int where = -1;
    for (int u = 0; u < t; ++u) {
        double c = 0.0;
        if (cj != nullptr) c += cj[u];
        if (ci != nullptr) c -= ci[u];
        const double s = std::fabs(c * p * m);
        if (s > largest) {
            largest = s;
            where = u;
        }
    }
    if (where >= 0) {
        rec.ExtReliability = largest;
        rec.ExtPoint = adj.ApproxHeights[static_cast<std::size_t>(where + adj.KnownNum)]->PName;
    }
}

/// The external reliability from the columns of Qxx itself, one column per unknown instead
/// of one per observation (a third of the solves with three lines a point): the unknowns are visited in
/// breadth-first order over the lines, so that the columns an observation needs (of its two ends) are held
/// together, only while some observation still needs them (the front of the search). False, with nothing
/// done, when that front would hold more than `budget` bytes. Each column is one solve and each
/// observation's shifts the same sums whatever thread forms them, so the figures do not depend on the
/// thread count.
bool ExternalReliabilityByColumns(const ParamLevelAdjust& adj,
                                  std::vector<std::unique_ptr<LevelObservationTestInfo>>& tests,
                                  const std::vector<int>& sp, const std::vector<int>& ep, double budget) {
    const int t = adj.ParamNum;
    const int count = static_cast<int>(tests.size());
    if (t <= 0) return true;
    const std::size_t tt = static_cast<std::size_t>(t);
    // The lines between unknowns of the controlled observations, per unknown.
    std::vector<std::size_t> start(tt + 1, 0);
    std::vector<char> needed(tt, 0);
    for (int k = 0; k < count; ++k) {
        if (tests[static_cast<std::size_t>(k)]->Uncontrolled) continue;
        const int i = sp[static_cast<std::size_t>(k)], j = ep[static_cast<std::size_t>(k)];
        if (i >= 0) needed[static_cast<std::size_t>(i)] = 1;
        if (j >= 0) needed[static_cast<std::size_t>(j)] = 1;
        if (i >= 0 && j >= 0) {
            ++start[static_cast<std::size_t>(i) + 1];
            ++start[static_cast<std::size_t>(j) + 1];
        }
    }
    for (std::size_t u = 0; u < tt; ++u) start[u + 1] += start[u];
    std::vector<int> adjacent(start[tt]);
    {
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (int k = 0; k < count; ++k) {
            if (tests[static_cast<std::size_t>(k)]->Uncontrolled) continue;
            const int i = sp[static_cast<std::size_t>(k)], j = ep[static_cast<std::size_t>(k)];
            if (i < 0 || j < 0) continue;
            adjacent[fill[static_cast<std::size_t>(i)]++] = j;
            adjacent[fill[static_cast<std::size_t>(j)]++] = i;
        }
    }
    // Breadth-first order of the needed unknowns, each part of the network from its unknown of least degree.
    std::vector<int> byDegree;
    for (int u = 0; u < t; ++u)
        if (needed[static_cast<std::size_t>(u)]) byDegree.push_back(u);
    std::stable_sort(byDegree.begin(), byDegree.end(), [&start](int a, int b) {
        return start[static_cast<std::size_t>(a) + 1] - start[static_cast<std::size_t>(a)] <
               start[static_cast<std::size_t>(b) + 1] - start[static_cast<std::size_t>(b)];
    });
    std::vector<int> order;
    order.reserve(byDegree.size());
    std::vector<int> pos(tt, -1);
    for (int seed : byDegree) {
        if (pos[static_cast<std::size_t>(seed)] >= 0) continue;
        std::size_t head = order.size();
        pos[static_cast<std::size_t>(seed)] = static_cast<int>(order.size());
        order.push_back(seed);
        while (head < order.size()) {
            const int u = order[head++];
            for (std::size_t e = start[static_cast<std::size_t>(u)]; e < start[static_cast<std::size_t>(u) + 1]; ++e) {
                const int v = adjacent[e];
                if (pos[static_cast<std::size_t>(v)] >= 0) continue;
                pos[static_cast<std::size_t>(v)] = static_cast<int>(order.size());
                order.push_back(v);
            }
        }
    }
    const int positions = static_cast<int>(order.size());
    // An observation is taken up when its later end's column is formed; a column is kept until the last
    // observation that needs it has been taken up.
    std::vector<int> ready(static_cast<std::size_t>(count), -1);
    std::vector<int> lastUse(tt, -1);
    std::vector<std::vector<int>> readyAt(static_cast<std::size_t>(positions));
    for (int k = 0; k < count; ++k) {
        if (tests[static_cast<std::size_t>(k)]->Uncontrolled) continue;
        const int i = sp[static_cast<std::size_t>(k)], j = ep[static_cast<std::size_t>(k)];
        if (i < 0 && j < 0) continue;
        const int r = std::max(i >= 0 ? pos[static_cast<std::size_t>(i)] : -1, j >= 0 ? pos[static_cast<std::size_t>(j)] : -1);
        ready[static_cast<std::size_t>(k)] = r;
        readyAt[static_cast<std::size_t>(r)].push_back(k);
        if (i >= 0) lastUse[static_cast<std::size_t>(i)] = std::max(lastUse[static_cast<std::size_t>(i)], r);
        if (j >= 0) lastUse[static_cast<std::size_t>(j)] = std::max(lastUse[static_cast<std::size_t>(j)], r);
    }
    const int threads = CMatrix::GetThreadCount();
    const int batch = std::max(8, 4 * threads);
    // The most columns held at once: those live at a position, plus one batch being formed.
    std::vector<int> delta(static_cast<std::size_t>(positions) + 1, 0);
    for (int q = 0; q < positions; ++q) {
        const int u = order[static_cast<std::size_t>(q)];
        ++delta[static_cast<std::size_t>(q)];
        --delta[static_cast<std::size_t>(std::max(q, lastUse[static_cast<std::size_t>(u)])) + 1];
    }
    int live = 0, most = 0;
    for (int q = 0; q < positions; ++q) {
        live += delta[static_cast<std::size_t>(q)];
        most = std::max(most, live);
    }
    if (static_cast<double>(most + batch) * static_cast<double>(t) * 8.0 > budget) return false;

    std::vector<std::vector<double>> column(tt);
    std::vector<int> work, held;
    ParallelErrors errors;
    for (int b0 = 0; b0 < positions; b0 += batch) {
        const int b1 = std::min(positions, b0 + batch);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1) if (threads > 1 && b1 - b0 > 1)
        for (int q = b0; q < b1; ++q) {
            errors.Run([&] {
                const int u = order[static_cast<std::size_t>(q)];
                adj.QxxColumn(u, column[static_cast<std::size_t>(u)]);
            });
        }
        errors.Rethrow();
        work.clear();
        for (int q = b0; q < b1; ++q)
            work.insert(work.end(), readyAt[static_cast<std::size_t>(q)].begin(), readyAt[static_cast<std::size_t>(q)].end());
        const int jobs = static_cast<int>(work.size());
#pragma omp parallel for num_threads(threads) schedule(dynamic, 4) if (threads > 1 && jobs > 1)
        for (int w = 0; w < jobs; ++w) {
            errors.Run([&] {
                const int k = work[static_cast<std::size_t>(w)];
                const int i = sp[static_cast<std::size_t>(k)], j = ep[static_cast<std::size_t>(k)];
                LargestShift(adj, j >= 0 ? column[static_cast<std::size_t>(j)].data() : nullptr,
                             i >= 0 ? column[static_cast<std::size_t>(i)].data() : nullptr,
                             *tests[static_cast<std::size_t>(k)], adj.P[static_cast<std::size_t>(k)]);
            });
        }
        errors.Rethrow();
        // Columns no observation needs any more are freed.
        for (int q = b0; q < b1; ++q) held.push_back(order[static_cast<std::size_t>(q)]);
        std::size_t kept = 0;
        for (int u : held) {
            if (lastUse[static_cast<std::size_t>(u)] < b1)
                std::vector<double>().swap(column[static_cast<std::size_t>(u)]);
            else
                held[kept++] = u;
        }
        held.resize(kept);
    }
    return true;
}

/// The external reliability of every controlled observation of `tests` (the records of TestAll for this
/// adjustment), from the columns of Qxx (ExternalReliabilityByColumns: packed reads on the dense path, one
/// solve each on the sparse one; the same sums 0.0 + Qxx(u, j) − Qxx(u, i) as one column per observation),
/// or where they would take too much memory from each observation's column Qxx·bᵀ. Each record is formed by itself, in parallel: the figures are the same
/// for any number of threads.
void ExternalReliability(const ParamLevelAdjust& adj, std::vector<std::unique_ptr<LevelObservationTestInfo>>& tests,
                         double budget = LevelObservationTest::DefaultColumnMemoryBytes) {
    const int known = adj.KnownNum;
    const int count = static_cast<int>(tests.size());
    std::vector<int> sp(tests.size()), ep(tests.size());
    for (std::size_t k = 0; k < tests.size(); ++k) {
        sp[k] = adj.GetPointNumber(tests[k]->SP) - known;  // unknown numbers; negative for a fixed point
        ep[k] = adj.GetPointNumber(tests[k]->EP) - known;
    }
    if (ExternalReliabilityByColumns(adj, tests, sp, ep, budget)) return;
    const int threads = count > 1 ? CMatrix::GetThreadCount() : 1;
    (void)threads;
    ParallelErrors errors;
#pragma omp parallel num_threads(threads) if (threads > 1)
    {
        std::vector<double> col;
#pragma omp for schedule(dynamic, 4)
        for (int k = 0; k < count; ++k) {
            errors.Run([&] {
                LevelObservationTestInfo& rec = *tests[static_cast<std::size_t>(k)];
                if (rec.Uncontrolled) return;
                // A bias ∇ in this observation shifts the unknowns by Qxx·bᵀ·p·∇.
                adj.QxxLineColumn(sp[static_cast<std::size_t>(k)], ep[static_cast<std::size_t>(k)], col);
                LargestShift(adj, col.data(), nullptr, rec, adj.P[static_cast<std::size_t>(k)]);
            });
        }
    }
    errors.Rethrow();
}

/// The tests of every combined observation of an adjusted network (settings checked by the caller), with
/// the external reliability when `external` (the snooping's intermediate rounds need only w).
void TestAll(const ParamLevelAdjust& adj, double sigma, double critical, double delta0,
             std::vector<std::unique_ptr<LevelObservationTestInfo>>& tests, bool external = true,
             double budget = LevelObservationTest::DefaultColumnMemoryBytes) {
    tests.clear();
    tests.reserve(static_cast<std::size_t>(adj.ObsNum));
    const int known = adj.KnownNum;
    auto Q = [&adj](int i, int j) { return adj.QxxEntry(i, j); };
    for (int k = 0; k < adj.ObsNum; ++k) {
        const ElevationDifference& o = *adj.LevelDiffObs[static_cast<std::size_t>(k)];
        auto rec = std::make_unique<LevelObservationTestInfo>();
        rec->SP = o.SP;
        rec->EP = o.EP;
        rec->L = o.DiffValue;
        rec->V = adj.V[static_cast<std::size_t>(k)] * MM;
        const int i = adj.GetPointNumber(o.SP) - known;  // unknown numbers; negative for a fixed point
        const int j = adj.GetPointNumber(o.EP) - known;
        // Cofactor of the adjusted height difference b·Qxx·bᵀ, b = (−1 at SP, +1 at EP).
        double qhat = 0.0;
        if (i >= 0 && j >= 0)
            qhat = Q(i, i) - 2.0 * Q(i, j) + Q(j, j);
        else if (i >= 0)
            qhat = Q(i, i);
        else if (j >= 0)
            qhat = Q(j, j);
        const double p = adj.P[k];
        const ObservationTest::Result r = ObservationTest::Evaluate(p, rec->V, qhat, sigma, critical, delta0);
        rec->Qvv = r.Qvv;
        rec->Ri = r.Ri;
        rec->W = r.W;
        rec->Flagged = r.Flagged;
        rec->Uncontrolled = r.Uncontrolled;
        rec->MDB = r.MDB;
        tests.push_back(std::move(rec));
    }
    if (external) ExternalReliability(adj, tests, budget);
}

/// A new adjuster of the same kind as `like` over the given measurements and benchmarks.
std::unique_ptr<ParamLevelAdjust> SameKind(const ParamLevelAdjust& like, const std::vector<ElevationDifference>& obs,
                                           const std::vector<KnownHeightPoint>& known) {
    std::unique_ptr<ParamLevelAdjust> adj;
    if (dynamic_cast<const FreeNetLevelAdjust*>(&like) != nullptr)
        adj = std::make_unique<FreeNetLevelAdjust>(obs, known, like.WeightType);
    else
        adj = std::make_unique<ParamLevelAdjust>(obs, known, like.WeightType);
    adj->SetSolverChoice(like.GetSolverChoice());
    return adj;
}

std::string MessageOf(const ParamLevelAdjust& a) { return a.ErrorMsg.value_or(std::string()); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------

LevelObservationTest::LevelObservationTest(double sigma, double alpha, double power)
    : Sigma(sigma), Alpha(alpha), Power(power) {}

bool LevelObservationTest::CheckSettings() { return CheckTestSettings(Sigma, Alpha, Power, ErrorMsg); }

bool LevelObservationTest::CalObservationTest(const ParamLevelAdjust& adjust,
                                              std::vector<std::unique_ptr<LevelObservationTestInfo>>& tests) {
    tests.clear();
    if (!CheckSettings()) return false;
    if (!adjust.IsAdjusted()) {
        ErrorMsg = Gbk("水准网尚未成功平差，无法进行粗差检验");
        return false;
    }
    CriticalValue = ObservationTest::CriticalValue(Alpha);
    Delta0 = ObservationTest::NonCentrality(Alpha, Power);
    try {
        TestAll(adjust, Sigma, CriticalValue, Delta0, tests, true, ColumnMemoryBytes);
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

LevelDataSnooping::LevelDataSnooping(double sigma, double alpha, double power, int maxRejections)
    : Sigma(sigma), Alpha(alpha), Power(power), MaxRejections(maxRejections) {}

bool LevelDataSnooping::CalDataSnooping(const ParamLevelAdjust& adjust) {
    Rejected.clear();
    FinalAdjust.reset();
    FinalTests.clear();
    LimitReached = false;
    if (!CheckTestSettings(Sigma, Alpha, Power, ErrorMsg)) return false;
    if (MaxRejections < 0) {
        ErrorMsg = Gbk("粗差剔除个数上限不能为负数");
        return false;
    }
    if (!adjust.NetworkInStep()) {
        ErrorMsg = Gbk("水准网的观测值、已知点或点列表在平差对象建立后被修改，与其点号索引不一致，请重新建立平差对象");
        return false;
    }
    const double critical = ObservationTest::CriticalValue(Alpha);
    const double delta0 = ObservationTest::NonCentrality(Alpha, Power);

    std::vector<ElevationDifference> measured;
    measured.reserve(adjust.OriLevelDiffObs.size());
    for (const auto& o : adjust.OriLevelDiffObs) measured.push_back(*o);
    std::vector<KnownHeightPoint> known;
    known.reserve(adjust.KnHeights.size());
    for (const auto& k : adjust.KnHeights) known.push_back(*k);

    std::vector<std::unique_ptr<LevelRejectedObservation>> rejected;
    std::vector<std::unique_ptr<LevelObservationTestInfo>> tests;
    std::unique_ptr<ParamLevelAdjust> current;
    bool limit = false;
    try {
        // Each round removes at least one measurement, so the rounds end after at most MaxRejections + 1.
        for (int round = 0;; ++round) {
            current = SameKind(adjust, measured, known);
            if (!current->LeastSquareAdust()) {
                ErrorMsg = round == 0 ? MessageOf(*current) : Gbk("剔除粗差观测值后重新平差失败:") + MessageOf(*current);
                return false;
            }
            // w decides; the external reliability is formed for the final round only (below).
            TestAll(*current, Sigma, critical, delta0, tests, false);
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
            const LevelObservationTestInfo& bad = *tests[static_cast<std::size_t>(worst)];
            auto rec = std::make_unique<LevelRejectedObservation>();
            rec->SP = bad.SP;
            rec->EP = bad.EP;
            rec->Round = round + 1;
            rec->ObsIndex = -1;
            for (std::size_t k = 0; k < adjust.LevelDiffObs.size(); ++k) {
                const ElevationDifference& o = *adjust.LevelDiffObs[k];
                if ((o.SP == bad.SP && o.EP == bad.EP) || (o.SP == bad.EP && o.EP == bad.SP)) {
                    rec->ObsIndex = static_cast<int>(k);
                    break;
                }
            }
            rec->V = bad.V;
            rec->W = bad.W;
            rec->Ri = bad.Ri;
            rec->MDB = bad.MDB;
            // Remove every measurement of that pair of points.
            std::vector<ElevationDifference> kept;
            kept.reserve(measured.size());
            for (const auto& o : measured)
                if (!((o.SP == bad.SP && o.EP == bad.EP) || (o.SP == bad.EP && o.EP == bad.SP))) kept.push_back(o);
            measured.swap(kept);
            rejected.push_back(std::move(rec));
        }
        ExternalReliability(*current, tests);
    } catch (const CodePageError&) {
        throw;  // without the converter no message can be written: the host sees the error itself
    } catch (const std::exception& e) {
        ErrorMsg = FailureText(e);
        return false;
    }
    Rejected = std::move(rejected);
    FinalAdjust = std::move(current);
    FinalTests = std::move(tests);
    LimitReached = limit;
    CriticalValue = critical;
    Delta0 = delta0;
    return true;
}

}  // namespace Quenor_Engine
