// A seeded random leveling network of a few hundred unknowns solved twice: by the adjuster's packed
// pipeline (BᵀPB packed by TimesSsgj, in-place packed inversion), and here, independently, by the full
// normal equations of the heights formed observation by observation and inverted with the plain
// Gauss-Jordan elimination of CMatrix. The heights, residuals and cofactors must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "LevelTestUtil.h"
#include "bench/LevelNetworks.h"
#include "foundation/CMatrix.h"
#include "leveling/ParamLevelAdjust.h"

namespace {

using namespace LevelTest;

struct Network {
    std::vector<ElevationDifference> obs;
    std::vector<KnownHeightPoint> known;
    int points = 0;
};

std::string Name(int p) { return LevelBench::Numbered("N", 1000 + p); }

/// `points` points with true heights 50…150 m, of which the first `benchmarks` are fixed: a random
/// spanning tree plus `extra` further lines, no pair of points measured twice; lengths 0.3…3 km,
/// measured height differences with 1 mm/√km noise.
Network MakeNetwork(std::uint64_t seed, int points, int benchmarks, int extra) {
    LevelBench::Network made = LevelBench::RandomTreeNetwork(seed, points, benchmarks, extra, Name);
    Network net;
    net.obs = std::move(made.obs);
    net.known = std::move(made.known);
    net.points = points;
    return net;
}

TEST(RandomNetworkTwoSolvers, PackedPipelineAgreesWithFullGaussJordan) {
    const Network net = MakeNetwork(20240917, 303, 3, 420);
    ParamLevelAdjust adj(net.obs, net.known, LWTDistance);
    adj.SetSolverChoice(SolverChoice::Dense);  // the packed pipeline (Auto takes the sparse one from 300 unknowns)
    ASSERT_TRUE(adj.LeastSquareAdust()) << (adj.ErrorMsg ? GbkToUtf8(*adj.ErrorMsg) : "");
    ASSERT_EQ(adj.ParamNum, 300);

    // The unknowns in the adjuster's order, found by name.
    std::map<std::string, int> unknown;
    for (int p = adj.KnownNum; p < adj.TotalPointNum; ++p)
        unknown[adj.ApproxHeights[static_cast<std::size_t>(p)]->PName] = p - adj.KnownNum;
    std::map<std::string, double> fixed;
    for (const auto& k : net.known) fixed[k.PName] = k.H;

    // Normal equations of the heights themselves: for a line i→j with weight p = 1/length,
    // H_j − H_i = h, each unknown end enters with ±1 and a fixed end moves to the right-hand side.
    const int n = adj.ParamNum;
    Quenor_Engine::CMatrix N(n, n);
    std::vector<double> w(static_cast<std::size_t>(n), 0.0);
    auto at = [&N, n](int i, int j) -> double& { return N.Data[static_cast<std::size_t>(i) * n + j]; };
    for (const auto& o : net.obs) {
        const double p = 1.0 / o.Dist;
        int idx[2] = {-1, -1};
        const double sign[2] = {-1.0, 1.0};
        double rhs = o.DiffValue;
        const std::string* ends[2] = {&o.SP, &o.EP};
        for (int e = 0; e < 2; ++e) {
            const auto f = fixed.find(*ends[e]);
            if (f != fixed.end()) rhs -= sign[e] * f->second;
            else idx[e] = unknown.at(*ends[e]);
        }
        for (int a = 0; a < 2; ++a) {
            if (idx[a] < 0) continue;
            w[static_cast<std::size_t>(idx[a])] += p * sign[a] * rhs;
            for (int b = 0; b < 2; ++b)
                if (idx[b] >= 0) at(idx[a], idx[b]) += p * sign[a] * sign[b];
        }
    }
    ASSERT_TRUE(N.InvertGaussJordan());
    std::vector<double> heights(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            heights[static_cast<std::size_t>(i)] += at(i, j) * w[static_cast<std::size_t>(j)];

    // Heights, relative 1e-9.
    int compared = 0;
    for (const auto& h : adj.AdjustedHeights) {
        const auto u = unknown.find(h->PName);
        if (u == unknown.end()) continue;
        const double ref = heights[static_cast<std::size_t>(u->second)];
        EXPECT_NEAR(h->H, ref, std::fabs(ref) * 1e-9) << h->PName;
        ++compared;
    }
    EXPECT_EQ(compared, n);

    // Cofactors Qxx = N⁻¹ (km), relative 1e-9 of the diagonal scale √(q_ii·q_jj).
    ASSERT_EQ(adj.Qxx.size(), static_cast<std::size_t>(n) * (n + 1) / 2);
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            const double q = adj.Qxx[static_cast<std::size_t>(i) * (i + 1) / 2 + j];
            const double scale = std::sqrt(at(i, i) * at(j, j));
            worst = std::fmax(worst, std::fabs(q - at(i, j)) / scale);
        }
    EXPECT_LT(worst, 1e-9) << "largest cofactor difference relative to the diagonal scale";
    std::ostringstream figure;
    figure << std::scientific << worst;
    RecordProperty("worst_relative_cofactor_difference", figure.str());

    // Residuals from the independent heights, relative 1e-9 of the largest residual.
    ASSERT_EQ(adj.V.size(), net.obs.size()) << "no line is repeated, so none is combined";
    auto heightOf = [&](const std::string& name) {
        const auto f = fixed.find(name);
        return f != fixed.end() ? f->second : heights[static_cast<std::size_t>(unknown.at(name))];
    };
    double largest = 0.0;
    for (double v : adj.V) largest = std::fmax(largest, std::fabs(v));
    ASSERT_GT(largest, 0.0);
    for (std::size_t k = 0; k < adj.LevelDiffObs.size(); ++k) {
        const auto& o = *adj.LevelDiffObs[k];
        const double v = heightOf(o.EP) - heightOf(o.SP) - o.DiffValue;
        EXPECT_NEAR(adj.V[k], v, largest * 1e-9) << o.SP << "->" << o.EP;
    }
}

}  // namespace
