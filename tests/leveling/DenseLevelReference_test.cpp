// The leveling adjusters against a plain dense transcription of the textbook sequence: a dense design
// matrix B (n×t), an n×n weight matrix P with zeros off the diagonal, Bᵀ and BᵀP as full t×n matrices, the
// products written out element by element under the small-term rule (a term counts only when both factors
// exceed 1e-11 in magnitude, summed over the observations in increasing order from 0.0), the inversion one
// elimination step after the other, and the stated loops for DX, the heights, V, [pvv] and σ0. Slow and
// memory-hungry on purpose: the adjusters form their normal equations from sparse design rows and a
// diagonal of weights, and must give every array and every figure of this sequence bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LevelTestUtil.h"
#include "bench/LevelNetworks.h"
#include "foundation/RowMatrix.h"
#include "leveling/FreeNetLevelAdjust.h"
#include "leveling/ParamLevelAdjust.h"

namespace {

using namespace LevelTest;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

using LevelBench::Lcg;

std::string Name(int p) { return LevelBench::Numbered("L", 1000 + p); }

struct Network {
    std::vector<ElevationDifference> obs;
    std::vector<KnownHeightPoint> known;
};

/// `points` points with true heights 20…220 m, the first `benchmarks` of them known: a random spanning
/// tree (its first line joins the first two benchmarks: a row without unknowns), `extra` further lines,
/// and every 25th line measured back as well (combined with its forth measurement). Lengths 0.2…4 km, 1…40
/// stations, 1 mm/√km noise.
Network MakeNetwork(std::uint64_t seed, int points, int benchmarks, int extra) {
    Lcg rng(seed);
    Network net;
    std::vector<double> truth(static_cast<std::size_t>(points));
    for (double& h : truth) h = 20.0 + 200.0 * rng.Uniform();
    for (int b = 0; b < benchmarks; ++b) net.known.push_back(Kn(Name(b), truth[static_cast<std::size_t>(b)]));
    auto measure = [&](int a, int b, double dist, int sta) {
        const double diff = truth[static_cast<std::size_t>(b)] - truth[static_cast<std::size_t>(a)] +
                            0.001 * std::sqrt(dist) * rng.Normal();
        net.obs.push_back(Obs(Name(a), Name(b), diff, dist, sta));
    };
    LevelBench::RandomTreeLines(rng, points, extra, [&](int a, int b) {
        const double dist = 0.2 + 3.8 * rng.Uniform();
        measure(a, b, dist, 1 + rng.Below(40));
    });
    const std::size_t forth = net.obs.size();
    for (std::size_t k = 0; k < forth; k += 25) {
        const ElevationDifference o = net.obs[k];
        const int a = std::stoi(o.SP.substr(1)) - 1000;
        const int b = std::stoi(o.EP.substr(1)) - 1000;
        measure(b, a, o.Dist, o.StaNum);
    }
    return net;
}

/// The stated inversion of a packed array of order n, step by step.
std::size_t Ix(int i, int j) {
    const std::size_t r = static_cast<std::size_t>(i >= j ? i : j), c = static_cast<std::size_t>(i >= j ? j : i);
    return r * (r + 1) / 2 + c;
}

void StepByStepInverse(std::vector<double>& a, int n) {
    std::vector<double> b(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int k = 0; k < n; ++k) {
        double p = a[Ix(0, 0)];
        if (p + 1.0 == 1.0) p = 1e-11;
        for (int i = 1; i < n; ++i) {
            const double c = a[Ix(i, 0)];
            b[static_cast<std::size_t>(i)] = i <= n - 1 - k ? -c / p : c / p;
            for (int j = 1; j <= i; ++j) a[Ix(i - 1, j - 1)] = a[Ix(i, j)] + c * b[static_cast<std::size_t>(j)];
        }
        for (int i = 1; i < n; ++i) a[Ix(n - 1, i - 1)] = b[static_cast<std::size_t>(i)];
        a[Ix(n - 1, n - 1)] = 1 / p;
    }
}

bool Counts(double v) { return std::fabs(v) > 1e-11; }

/// The dense sequence on the adjuster's own point list and combined observations (which the normal
/// equations do not touch), every step as the textbook states it.
struct DenseLeveling {
    RowMatrix B, P, BT, BTP;
    std::vector<double> L, N, W, Inv, DX, H, V, Qxx;
    double PVV = 0.0, Sigma0 = 0.0;
    int n = 0, t = 0, known = 0;
    std::vector<int> sp, ep;

    DenseLeveling(const ParamLevelAdjust& adj, bool freeNet) {
        n = static_cast<int>(adj.LevelDiffObs.size());
        known = freeNet ? 0 : static_cast<int>(adj.KnHeights.size());
        const int points = static_cast<int>(adj.ApproxHeights.size());
        t = points - known;
        // point numbers: the last point of the name, found by scanning the list
        auto number = [&](const std::string& name) {
            int found = -1;
            for (int p = 0; p < points; ++p)
                if (adj.ApproxHeights[static_cast<std::size_t>(p)]->PName == name) found = p;
            return found;
        };
        for (const auto& o : adj.LevelDiffObs) {
            sp.push_back(number(o->SP));
            ep.push_back(number(o->EP));
        }
        auto h0 = [&](int p) { return adj.ApproxHeights[static_cast<std::size_t>(p)]->H; };
        // CalB, CalP, CalL
        B.Resize(n, t);
        P.Resize(n, n);
        L.assign(static_cast<std::size_t>(n), 0.0);
        for (int k = 0; k < n; ++k) {
            const ElevationDifference& o = *adj.LevelDiffObs[static_cast<std::size_t>(k)];
            const int a = sp[static_cast<std::size_t>(k)], b = ep[static_cast<std::size_t>(k)];
            if (a >= known) B[k][a - known] = -1.0;
            if (b >= known) B[k][b - known] = 1.0;
            P[k][k] = adj.WeightType == LWTStationNumber ? 1.0 / static_cast<double>(o.StaNum) : 1.0 / o.Dist;
            L[static_cast<std::size_t>(k)] = h0(a) + o.DiffValue - h0(b);
        }
        // CalBTPBAndBTPL: Bᵀ, BᵀP = Bᵀ·P, N = BᵀP·B (lower triangle, packed), W = BᵀP·L
        BT.Resize(t, n);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < t; ++j) BT[j][k] = B[k][j];
        BTP.Resize(t, n);
        for (int i = 0; i < t; ++i)
            for (int c = 0; c < n; ++c) {
                double s = 0.0;
                for (int k = 0; k < n; ++k)
                    if (Counts(BT[i][k]) && Counts(P[k][c])) s += BT[i][k] * P[k][c];
                BTP[i][c] = s;
            }
        N.assign(static_cast<std::size_t>(t) * static_cast<std::size_t>(t + 1) / 2, 0.0);
        for (int i = 0; i < t; ++i)
            for (int j = 0; j <= i; ++j) {
                double s = 0.0;
                for (int k = 0; k < n; ++k)
                    if (Counts(BTP[i][k]) && Counts(B[k][j])) s += BTP[i][k] * B[k][j];
                N[Ix(i, j)] = s;
            }
        W.assign(static_cast<std::size_t>(t), 0.0);
        for (int i = 0; i < t; ++i) {
            double s = 0.0;
            for (int k = 0; k < n; ++k)
                if (Counts(BTP[i][k]) && Counts(L[static_cast<std::size_t>(k)])) s += BTP[i][k] * L[static_cast<std::size_t>(k)];
            W[static_cast<std::size_t>(i)] = s;
        }
        // the free network's datum term G·Gᵀ, every element 1/t
        const double g = t > 0 ? 1.0 / t : 0.0;
        if (freeNet)
            for (double& e : N) e = e + g;
        // CalDX
        Inv = N;
        StepByStepInverse(Inv, t);
        DX.assign(static_cast<std::size_t>(t), 0.0);
        for (int i = 0; i < t; ++i) {
            double s = 0.0;
            for (int j = 0; j < t; ++j) {
                const double q = Inv[Ix(i, j)], w = W[static_cast<std::size_t>(j)];
                if (std::fabs(q) < 1e-14 || std::fabs(w) < 1e-14) continue;
                s += q * w;
            }
            DX[static_cast<std::size_t>(i)] = s;
        }
        // adjusted heights, CalVAndPVV, CalUnitWeight, CalQxx
        H.resize(static_cast<std::size_t>(points));
        for (int p = 0; p < points; ++p) H[static_cast<std::size_t>(p)] = p >= known ? h0(p) + DX[static_cast<std::size_t>(p - known)] : h0(p);
        V.assign(static_cast<std::size_t>(n), 0.0);
        PVV = 0.0;
        for (int k = 0; k < n; ++k) {
            const std::size_t kk = static_cast<std::size_t>(k);
            V[kk] = H[static_cast<std::size_t>(ep[kk])] - H[static_cast<std::size_t>(sp[kk])] -
                    adj.LevelDiffObs[kk]->DiffValue;
            PVV += P[k][k] * (V[kk] * V[kk]);
        }
        const int r = freeNet ? n - t + 1 : n - t;
        Sigma0 = (freeNet ? r > 1 : r >= 1) ? std::sqrt(PVV / r) : 0.0;
        Qxx = Inv;
        if (freeNet)
            for (double& q : Qxx) q = q - g;
    }
};

/// Element-wise bit equality of two arrays; reports the first difference.
void ExpectSameBits(const std::vector<double>& actual, const std::vector<double>& expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (!SameBits(actual[i], expected[i])) {
            ADD_FAILURE() << what << "[" << i << "]: " << actual[i] << " instead of " << expected[i];
            return;
        }
}

struct Case {
    const char* name;
    bool freeNet;
    LevelingWeightType weights;
};

class DenseLevelReference : public ::testing::TestWithParam<Case> {};

TEST_P(DenseLevelReference, EveryArrayAndFigureBitForBit) {
    const Case c = GetParam();
    const Network net = MakeNetwork(20261224, 300, 4, 330);
    std::unique_ptr<ParamLevelAdjust> adj;
    if (c.freeNet)
        adj = std::make_unique<FreeNetLevelAdjust>(net.obs, net.known, c.weights);
    else
        adj = std::make_unique<ParamLevelAdjust>(net.obs, net.known, c.weights);
    adj->SetSolverChoice(SolverChoice::Dense);  // the packed pipeline (Auto takes the sparse one from 300 unknowns)
    ASSERT_TRUE(adj->LeastSquareAdust()) << (adj->ErrorMsg ? GbkToUtf8(*adj->ErrorMsg) : "");
    ASSERT_EQ(adj->ParamNum, c.freeNet ? 300 : 296);
    ASSERT_LT(adj->LevelDiffObs.size(), net.obs.size()) << "some lines measured back were combined";

    const DenseLeveling ref(*adj, c.freeNet);
    ASSERT_EQ(ref.t, adj->ParamNum);
    ASSERT_EQ(ref.n, adj->ObsNum);

    // the design matrix, every element (a row between two benchmarks holds none), and the weights
    int emptyRows = 0;
    for (int k = 0; k < ref.n; ++k) {
        bool any = false;
        for (int j = 0; j < ref.t; ++j) {
            ASSERT_TRUE(SameBits(adj->B.Get(k, j), ref.B[k][j])) << "B[" << k << "][" << j << "]";
            any = any || ref.B[k][j] != 0.0;
        }
        if (!any) ++emptyRows;
        for (int j = 0; j < ref.n; ++j)
            ASSERT_TRUE(SameBits(adj->GetWeight(k, j), ref.P[k][j])) << "P[" << k << "][" << j << "]";
    }
    if (c.freeNet)
        EXPECT_EQ(emptyRows, 0);
    else
        EXPECT_GE(emptyRows, 1) << "the line between the first two benchmarks";
    ExpectSameBits(adj->L, ref.L, "L");
    ExpectSameBits(adj->BTPB, ref.N, "BTPB");
    ExpectSameBits(adj->BTPL, ref.W, "BTPL");
    ExpectSameBits(adj->InvBTPB, ref.Inv, "InvBTPB");
    ExpectSameBits(adj->DX, ref.DX, "DX");
    ExpectSameBits(adj->V, ref.V, "V");
    ExpectSameBits(adj->Qxx, ref.Qxx, "Qxx");
    EXPECT_TRUE(SameBits(adj->PVV, ref.PVV)) << adj->PVV << " instead of " << ref.PVV;
    EXPECT_TRUE(SameBits(adj->Sigma0, ref.Sigma0)) << adj->Sigma0 << " instead of " << ref.Sigma0;
    EXPECT_GT(ref.Sigma0, 0.0);
    ASSERT_EQ(adj->AdjustedHeights.size(), ref.H.size());
    for (std::size_t p = 0; p < ref.H.size(); ++p)
        ASSERT_TRUE(SameBits(adj->AdjustedHeights[p]->H, ref.H[p])) << adj->AdjustedHeights[p]->PName;

    // the reported figures that rest on them
    std::vector<std::unique_ptr<LevelPointAccuracy>> points;
    ASSERT_TRUE(adj->CalLevelPointAccuracy(points));
    ASSERT_EQ(points.size(), ref.H.size());
    for (int p = 0; p < static_cast<int>(points.size()); ++p) {
        const double mh = p < ref.known ? 0.0 : std::sqrt(ref.Qxx[Ix(p - ref.known, p - ref.known)]) * ref.Sigma0 * 1000.0;
        ASSERT_TRUE(SameBits(points[static_cast<std::size_t>(p)]->Mh, mh)) << points[static_cast<std::size_t>(p)]->PName;
    }
    std::vector<std::unique_ptr<LevelDiffAccuracy>> lines;
    ASSERT_TRUE(adj->CalLevelDiffAccuracy(lines));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(ref.n));
    for (int k = 0; k < ref.n; ++k) {
        const std::size_t kk = static_cast<std::size_t>(k);
        const int i = ref.sp[kk] - ref.known, j = ref.ep[kk] - ref.known;
        auto q = [&](int a, int b) { return ref.Qxx[Ix(a, b)]; };
        double qq = 0.0;
        if (i >= 0 && j >= 0)
            qq = q(i, i) - 2.0 * q(i, j) + q(j, j);
        else if (i >= 0)
            qq = q(i, i);
        else if (j >= 0)
            qq = q(j, j);
        if (qq < 0.0) qq = 0.0;
        ASSERT_TRUE(SameBits(lines[kk]->M, std::sqrt(qq) * ref.Sigma0 * 1000.0)) << k;
        ASSERT_TRUE(SameBits(lines[kk]->V, ref.V[kk] * 1000.0)) << k;
        ASSERT_TRUE(SameBits(lines[kk]->P, ref.P[k][k])) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(BothAdjusters, DenseLevelReference,
                         ::testing::Values(Case{"ParamDistance", false, LWTDistance},
                                           Case{"ParamStations", false, LWTStationNumber},
                                           Case{"FreeDistance", true, LWTDistance},
                                           Case{"FreeStations", true, LWTStationNumber}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
