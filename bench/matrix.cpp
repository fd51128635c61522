// Packed inversion of normal matrices, and the normal-equation products on a sparse design matrix like a
// plane network's (4,000 observations × 2,000 unknowns, at most 5 non-zeros per row, diagonal weights),
// against the plain triple loop over the same arrays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "foundation/CMatrix.h"
#include "foundation/RowMatrix.h"

using Quenor_Engine::CMatrix;
using Quenor_Engine::RowMatrix;

namespace {

constexpr int kObs = 4000;
constexpr int kUnknowns = 2000;

// The plain loops treat entries of magnitude 1e-11 or less as zero and skip their products.
bool Counts(double v) { return std::fabs(v) > 1e-11; }

struct Network {
    // The matrices are stored in full, zeros included: P alone takes 4,000 × 4,000 doubles, 128
    // MB.
    RowMatrix B{kObs, kUnknowns}, P{kObs, kObs}, Bt{kUnknowns, kObs}, BtP{kUnknowns, kObs};
    // Lower triangle of the symmetric normal matrix, packed row by row: 2,001,000 values.
    std::vector<double> N = std::vector<double>(static_cast<size_t>(kUnknowns) * (kUnknowns + 1) / 2);
    Network() {
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> col(0, kUnknowns - 1);
        std::uniform_real_distribution<double> val(-2, 2);
        for (int i = 0; i < kObs; ++i) {
            const int c = col(rng);
            // Five distinct columns three apart, wrapping at the end: c = 1998 fills columns 1998,
            // 1, 4, 7 and 10.
            for (int t = 0; t < 5; ++t) B[i][(c + t * 3) % kUnknowns] = val(rng);
            P[i][i] = 1.0 + (i % 5);
        }
        // Bt must be filled before BtP, which is computed here so that the TimesSsgj benchmarks
        // have their input even when run alone.
        CMatrix::Transpose(B.Get(), kObs, kUnknowns, Bt.Get());
        CMatrix::Times(Bt.Get(), kUnknowns, kObs, P.Get(), kObs, BtP.Get());
    }
};

Network& Net() {
    static Network net;
    return net;
}

void BM_Times_BtP_Sparse(benchmark::State& state) {
    auto& n = Net();
    for (auto _ : state) {
        CMatrix::Times(n.Bt.Get(), kUnknowns, kObs, n.P.Get(), kObs, n.BtP.Get());
        benchmark::DoNotOptimize(n.BtP[0][0]);
    }
}

void BM_Times_BtP_PlainLoop(benchmark::State& state) {
    auto& n = Net();
    // A separate result keeps the shared BtP untouched for the other benchmarks.
    RowMatrix out(kUnknowns, kObs);
    for (auto _ : state) {
        for (int i = 0; i < kUnknowns; ++i)
            for (int j = 0; j < kObs; ++j) {
                double s = 0.0;
                for (int k = 0; k < kObs; ++k)
                    if (Counts(n.Bt[i][k]) && Counts(n.P[k][j])) s += n.Bt[i][k] * n.P[k][j];
                out[i][j] = s;
            }
        benchmark::DoNotOptimize(out[0][0]);
    }
}

void BM_TimesSsgj_Sparse(benchmark::State& state) {
    auto& n = Net();
    for (auto _ : state) {
        CMatrix::TimesSsgj(n.BtP.Get(), kUnknowns, kObs, n.B.Get(), n.N.data());
        benchmark::DoNotOptimize(n.N[0]);
    }
}

void BM_TimesSsgj_PlainLoop(benchmark::State& state) {
    auto& n = Net();
    for (auto _ : state) {
        // Only j <= i is computed, matching the packed layout: element (2, 1) goes to index 2 * 3
        // / 2 + 1 = 4.
        for (int i = 0; i < kUnknowns; ++i)
            for (int j = 0; j <= i; ++j) {
                double s = 0.0;
                for (int k = 0; k < kObs; ++k)
                    if (Counts(n.BtP[i][k]) && Counts(n.B[k][j])) s += n.BtP[i][k] * n.B[k][j];
                n.N[static_cast<size_t>(i) * (i + 1) / 2 + j] = s;
            }
        benchmark::DoNotOptimize(n.N[0]);
    }
}

void BM_Inverse(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // A diagonally dominant normal matrix with a band of couplings.
    std::vector<double> base(static_cast<size_t>(n) * (n + 1) / 2, 0.0);
    // A row has at most eight couplings of -1 against a diagonal of 10, so the matrix is positive
    // definite at every size and can be inverted.
    for (int i = 0; i < n; ++i) {
        base[CMatrix::GetIndex(i, i)] = 10.0;
        for (int j = std::max(0, i - 4); j < i; ++j) base[CMatrix::GetIndex(i, j)] = -1.0;
    }
    std::vector<double> a;
    for (auto _ : state) {
        state.PauseTiming();
        // Inverse works in place, so the input is restored before each pass with the clock
        // stopped.
        a = base;
        state.ResumeTiming();
        CMatrix::Inverse(a.data(), n);
        benchmark::DoNotOptimize(a[0]);
    }
}

}  // namespace

BENCHMARK(BM_Times_BtP_Sparse)->Unit(benchmark::kMillisecond);
// Limited to one pass because the loop visits 2,000 × 4,000 × 4,000 = 32 billion index triples.
BENCHMARK(BM_Times_BtP_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TimesSsgj_Sparse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimesSsgj_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Inverse)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
