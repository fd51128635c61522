#include "leveling/LevelObservationTest.h"

#include <cmath>
#include <exception>

#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "leveling/FreeNetLevelAdjust.h"

namespace Quenor_Engine {

namespace {

/// Metres to millimetres.
constexpr double MM = 1000.0;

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

/// The external reliability of every controlled observation of `tests` (the records of TestAll for this
/// adjustment): it needs the column Qxx·bᵀ of each, formed in parallel, each record by itself, so the
/// figures are the same for any number of threads.
void ExternalReliability(const ParamLevelAdjust& adj, std::vector<std::unique_ptr<LevelObservationTestInfo>>& tests) {
    const int known = adj.KnownNum;
    const int t = adj.ParamNum;
    const int count = static_cast<int>(tests.size());
    std::vector<int> sp(tests.size()), ep(tests.size());
    for (std::size_t k = 0; k < tests.size(); ++k) {
        sp[k] = adj.GetPointNumber(tests[k]->SP) - known;  // unknown numbers; negative for a fixed point
        ep[k] = adj.GetPointNumber(tests[k]->EP) - known;
    }
    const int threads = count > 1 ? CMatrix::GetThreadCount() : 1;
    (void)threads;
#pragma omp parallel num_threads(threads) if (threads > 1)
    {
        std::vector<double> col;
#pragma omp for schedule(dynamic, 4)
        for (int k = 0; k < count; ++k) {
            LevelObservationTestInfo& rec = *tests[static_cast<std::size_t>(k)];
            if (rec.Uncontrolled) continue;
            // A bias ∇ in this observation shifts the unknowns by Qxx·bᵀ·p·∇.
            adj.QxxLineColumn(sp[static_cast<std::size_t>(k)], ep[static_cast<std::size_t>(k)], col);
            const double p = adj.P[static_cast<std::size_t>(k)];
            const double m = rec.MDB;
            double largest = -1.0;
            int where = -1;
            for (int u = 0; u < t; ++u) {
                const double s = std::fabs(col[static_cast<std::size_t>(u)] * p * m);
                if (s > largest) {
                    largest = s;
                    where = u;
                }
            }
            if (where >= 0) {
                rec.ExtReliability = largest;
                rec.ExtPoint = adj.ApproxHeights[static_cast<std::size_t>(where + known)]->PName;
            }
        }
    }
}

/// The tests of every combined observation of an adjusted network (settings checked by the caller), with
/// the external reliability when `external` (the snooping's intermediate rounds need only w).
void TestAll(const ParamLevelAdjust& adj, double sigma, double critical, double delta0,
             std::vector<std::unique_ptr<LevelObservationTestInfo>>& tests, bool external = true) {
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
    if (external) ExternalReliability(adj, tests);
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
    TestAll(adjust, Sigma, CriticalValue, Delta0, tests);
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
    } catch (const std::exception& e) {
        const char* what = e.what();
        ErrorMsg = (what != nullptr && what[0] != '\0') ? std::string(what) : std::string("Unknown exception");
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
