// The sparse normal-equation solver against the dense packed inversion on plane-network shaped normal
// equations: a jittered grid of points, a direction set at every station (one orientation unknown each)
// to its eight neighbours and distances along the grid lines, two points known. Sparse: N formed from the
// design rows, factorised, the selected inverse formed and the corrections solved; dense: the packed
// inversion and the corrections (what the adjusters do below SparseSolverThreshold). The crossover of the
// two sets SparseSolverThreshold. Arguments: the number of grid points per side; the dense runs take the
// thread count as a second argument.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "foundation/CMatrix.h"
#include "foundation/NormalEquations.h"
#include "foundation/SparseNormal.h"

using namespace Quenor_Engine;

namespace {

struct Grid {
    int n = 0, points = 0;
    DesignRows B, PB;
    std::vector<double> P, W;
    LowRankTerm G;
};

/// side × side points, the first `fixed` known; with fixed = 0 the datum rows of a free network.
Grid MakeGrid(int side, int fixed) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-150.0, 150.0);
    Grid g;
    g.points = side * side;
    std::vector<double> X, Y;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            X.push_back(1000.0 * r + jitter(rng));
            Y.push_back(1000.0 * c + jitter(rng));
        }
    const int coords = 2 * (g.points - fixed);
    g.n = coords + g.points;
    g.B.Reset(g.n);
    auto col = [&](int p) { return 2 * (p - fixed); };
    const double rho = 206.264806;
    for (int i = 0; i < g.points; ++i) {
        const int r = i / side, c = i % side;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const int rr = r + dr, cc = c + dc;
                if ((!dr && !dc) || rr < 0 || rr >= side || cc < 0 || cc >= side) continue;
                const int j = rr * side + cc;
                const double dx = X[j] - X[i], dy = Y[j] - Y[i], s2 = dx * dx + dy * dy;
                const double a = rho * dy / s2, b = -rho * dx / s2;
                g.B.BeginRow();
                if (i >= fixed) {
                    g.B.Set(col(i), a);
                    g.B.Set(col(i) + 1, b);
                }
                if (j >= fixed) {
                    g.B.Set(col(j), -a);
                    g.B.Set(col(j) + 1, -b);
                }
                g.B.Set(coords + i, -1.0);
                g.B.EndRow();
                g.P.push_back(1.0);
                if (j > i && (dr == 0 || dc == 0)) {
                    const double s = std::sqrt(s2);
                    g.B.BeginRow();
                    if (i >= fixed) {
                        g.B.Set(col(i), -dx / s);
                        g.B.Set(col(i) + 1, -dy / s);
                    }
                    if (j >= fixed) {
                        g.B.Set(col(j), dx / s);
                        g.B.Set(col(j) + 1, dy / s);
                    }
                    g.B.EndRow();
                    g.P.push_back(0.25);
                }
            }
    }
    NormalEquations::WeightRows(g.B, g.P, g.PB);
    std::vector<double> l(g.P.size());
    for (std::size_t k = 0; k < l.size(); ++k) l[k] = std::sin(0.37 * static_cast<double>(k));
    NormalEquations::RightHandSide(g.PB, l, g.n, g.W);
    if (fixed == 0) {
        double xm = 0, ym = 0;
        for (int i = 0; i < g.points; ++i) {
            xm += X[i];
            ym += Y[i];
        }
        xm /= g.points;
        ym /= g.points;
        double ss = 0;
        for (int i = 0; i < g.points; ++i) ss += (X[i] - xm) * (X[i] - xm) + (Y[i] - ym) * (Y[i] - ym);
        const double s = std::sqrt(2 * ss), c = 1 / std::sqrt(static_cast<double>(g.points)), w = 1 / std::sqrt(2.0 * g.points);
        g.G.Rows.assign(3, std::vector<double>(static_cast<std::size_t>(g.n), 0.0));
        for (int i = 0; i < g.points; ++i) {
            g.G.Rows[0][2 * i] = c;
            g.G.Rows[1][2 * i + 1] = c;
            g.G.Rows[2][2 * i] = -(Y[i] - ym) / s;
            g.G.Rows[2][2 * i + 1] = (X[i] - xm) / s;
        }
        for (int j = 0; j < g.points; ++j) g.G.Rows[2][coords + j] = w;
    }
    return g;
}

void BM_SparseNormal(benchmark::State& state) {
    const Grid g = MakeGrid(static_cast<int>(state.range(0)), 2);
    SparseSymmetric N;
    for (auto _ : state) {
        SparseSymmetric::Normal(g.PB, g.B, g.n, N);
        benchmark::DoNotOptimize(N.Val.data());
    }
    state.counters["unknowns"] = g.n;
    state.counters["nnz(N)"] = static_cast<double>(N.NonZeros());
}

/// Factorisation, selected inverse and corrections (fixed: two known points; free: datum term G·Gᵀ).
void SparseSolve(benchmark::State& state, bool free) {
    const Grid g = MakeGrid(static_cast<int>(state.range(0)), free ? 0 : 2);
    SparseSymmetric N;
    SparseSymmetric::Normal(g.PB, g.B, g.n, N);
    double bytes = 0, factor = 0;
    for (auto _ : state) {
        SparseLdlSolver solver;
        std::string message;
        if (!solver.Factorize(N, g.G, message)) {
            state.SkipWithError("singular");
            break;
        }
        solver.FormSelectedInverse();
        std::vector<double> x;
        solver.Solve(g.W, x);
        benchmark::DoNotOptimize(x.data());
        bytes = solver.BytesHeld();
        factor = static_cast<double>(solver.FactorNonZeros());
    }
    state.counters["unknowns"] = g.n;
    state.counters["nnz(L)"] = factor;
    state.counters["MB"] = bytes / 1e6;
}

void BM_SparseFixed(benchmark::State& state) { SparseSolve(state, false); }
void BM_SparseFree(benchmark::State& state) { SparseSolve(state, true); }

void BM_DensePacked(benchmark::State& state) {
    const Grid g = MakeGrid(static_cast<int>(state.range(0)), 2);
    std::vector<double> N;
    NormalEquations::Normal(g.PB, g.B, g.n, N);
    CMatrix::SetThreadCount(static_cast<int>(state.range(1)));
    PackedInverseSolver solver;
    std::vector<double> inverse, x;
    for (auto _ : state) {
        std::string message;
        if (!solver.Solve(N, g.n, g.W, inverse, x, message)) {
            state.SkipWithError("singular");
            break;
        }
        benchmark::DoNotOptimize(x.data());
    }
    CMatrix::SetThreadCount(0);
    state.counters["unknowns"] = g.n;
    state.counters["MB"] = static_cast<double>(inverse.size()) * 8.0 / 1e6;
}

// Unknowns 3·side² − 4: side 7 → 143, 8 → 188, 9 → 239, 10 → 296, 11 → 359, 13 → 503, 16 → 764, 18 → 968, 19 → 1079, 23 → 1583, 41 → 5039,
// 82 → 20168.
BENCHMARK(BM_SparseNormal)->Arg(18)->Arg(41)->Arg(82)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseFixed)->Arg(7)->Arg(8)->Arg(9)->Arg(10)->Arg(11)->Arg(13)->Arg(16)->Arg(19)->Arg(23)->Arg(41)->Arg(82)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseFree)->Arg(18)->Arg(41)->Arg(82)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DensePacked)
    ->ArgsProduct({{7, 8, 9, 10, 11, 13, 16, 19, 23}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
