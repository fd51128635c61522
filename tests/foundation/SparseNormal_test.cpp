// The sparse normal equations against the packed ones: N element for element to the last bit, and the
// sparse LDLᵀ solver's corrections and cofactors against the dense packed inversion on small networks
// shaped like leveling lines and plane networks, fixed and free (datum term G·Gᵀ), and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "foundation/NormalEquations.h"
#include "foundation/ParallelThresholds.h"
#include "foundation/SparseNormal.h"

using namespace Quenor_Engine;

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

/// Observation equations and weights of a small network.
struct Network {
    int n = 0;
    DesignRows B;
    std::vector<double> P;
    LowRankTerm G;

    SparseSymmetric Sparse() const {
        DesignRows PB;
        NormalEquations::WeightRows(B, P, PB);
        SparseSymmetric N;
        SparseSymmetric::Normal(PB, B, n, N);
        return N;
    }
    /// Packed N + G·Gᵀ.
    std::vector<double> Packed() const {
        DesignRows PB;
        NormalEquations::WeightRows(B, P, PB);
        std::vector<double> N;
        NormalEquations::Normal(PB, B, n, N);
        for (const auto& g : G.Rows)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j <= i; ++j) N[static_cast<std::size_t>(CMatrix::GetIndex(i, j))] += g[i] * g[j];
        return N;
    }
};

/// A leveling network: `points` benchmarks, the first `fixed` of them known, joined along a line and by
/// `extra` further random lines; `untouched` unknowns that no line reaches are appended.
Network Leveling(int points, int fixed, int extra, int untouched, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> len(0.3, 4.0);
    std::uniform_int_distribution<int> pick(0, points - 1);
    Network net;
    net.n = points - fixed + untouched;
    net.B.Reset(net.n);
    auto line = [&](int from, int to) {
        net.B.BeginRow();
        if (from >= fixed) net.B.Set(from - fixed, -1.0);
        if (to >= fixed) net.B.Set(to - fixed, 1.0);
        net.B.EndRow();
        net.P.push_back(1.0 / len(rng));
    };
    for (int i = 1; i < points; ++i) line(i - 1, i);
    for (int e = 0; e < extra; ++e) {
        const int a = pick(rng), b = pick(rng);
        if (a != b) line(a, b);
    }
    return net;
}

/// Datum row of a free leveling network over the first q unknowns (all when q = 0).
void LevelingDatum(Network& net, int q) {
    const int t = q == 0 ? net.n : q;
    std::vector<double> g(static_cast<std::size_t>(net.n), 0.0);
    for (int i = 0; i < t; ++i) g[static_cast<std::size_t>(i)] = 1.0 / std::sqrt(static_cast<double>(t));
    net.G.Rows.push_back(g);
}

/// A plane network on a perturbed grid (cols × rows points, about 1 km apart): directions at every
/// station (one orientation unknown each) to its grid neighbours and diagonals, distances along the grid
/// lines when `distances`. The first `fixed` points are known (their coordinates are not unknowns).
struct Plane {
    Network net;
    std::vector<double> X, Y;
    int points = 0, fixed = 0, stations = 0;
};

Plane PlaneGrid(int cols, int rows, int fixed, bool distances, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-150.0, 150.0);
    Plane p;
    p.points = cols * rows;
    p.fixed = fixed;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            p.X.push_back(1000.0 * r + jitter(rng));
            p.Y.push_back(1000.0 * c + jitter(rng));
        }
    p.stations = p.points;
    const int coordUnknowns = 2 * (p.points - fixed);
    Network& net = p.net;
    net.n = coordUnknowns + p.stations;
    net.B.Reset(net.n);
    const double rho = 206264.806;
    auto col = [&](int point) { return 2 * (point - fixed); };
    auto neighbours = [&](int i, std::vector<int>& out) {
        out.clear();
        const int r = i / cols, c = i % cols;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const int rr = r + dr, cc = c + dc;
                if ((dr || dc) && rr >= 0 && rr < rows && cc >= 0 && cc < cols) out.push_back(rr * cols + cc);
            }
    };
    std::vector<int> nb;
    for (int i = 0; i < p.points; ++i) {
        neighbours(i, nb);
        for (int j : nb) {
            const double dx = p.X[j] - p.X[i], dy = p.Y[j] - p.Y[i], s2 = dx * dx + dy * dy;
            // Direction i → j (seconds): a·dxᵢ + b·dyᵢ − a·dxⱼ − b·dyⱼ − z_i.
            const double a = rho * dy / s2 / 1000.0, b = -rho * dx / s2 / 1000.0;
            net.B.BeginRow();
            if (i >= fixed) {
                net.B.Set(col(i), a);
                net.B.Set(col(i) + 1, b);
            }
            if (j >= fixed) {
                net.B.Set(col(j), -a);
                net.B.Set(col(j) + 1, -b);
            }
            net.B.Set(coordUnknowns + i, -1.0);
            net.B.EndRow();
            net.P.push_back(1.0);
            if (distances && j > i && (j - i == 1 || j - i == cols)) {
                const double s = std::sqrt(s2);
                net.B.BeginRow();
                if (i >= fixed) {
                    net.B.Set(col(i), -dx / s);
                    net.B.Set(col(i) + 1, -dy / s);
                }
                if (j >= fixed) {
                    net.B.Set(col(j), dx / s);
                    net.B.Set(col(j) + 1, dy / s);
                }
                net.B.EndRow();
                net.P.push_back(1.0 / (4.0 + 1e-6 * s * 1e3));
            }
        }
    }
    return p;
}

/// The datum rows of a plane network (the first `rows` of translation x, y, rotation, scale) over the
/// first q unknown points (all when q = 0), as the quasi-stable datum builds them.
void PlaneDatum(Plane& p, int rows, int q) {
    const int unknownPoints = p.points - p.fixed;
    const int t = q == 0 ? unknownPoints : q;
    auto X = [&](int i) { return p.X[static_cast<std::size_t>(p.fixed + i)]; };
    auto Y = [&](int i) { return p.Y[static_cast<std::size_t>(p.fixed + i)]; };
    double xm = 0, ym = 0;
    for (int i = 0; i < t; ++i) {
        xm += X(i);
        ym += Y(i);
    }
    xm /= t;
    ym /= t;
    double ss = 0;
    for (int i = 0; i < t; ++i) ss += (X(i) - xm) * (X(i) - xm) + (Y(i) - ym) * (Y(i) - ym);
    const double s = ss > 0 ? std::sqrt(2.0 * ss) : 1.0, c = 1.0 / std::sqrt(static_cast<double>(t));
    const double w = 1.0 / std::sqrt(2.0 * p.stations);
    std::vector<std::vector<double>> g(4, std::vector<double>(static_cast<std::size_t>(p.net.n), 0.0));
    for (int i = 0; i < t; ++i) {
        const double dx = X(i) - xm, dy = Y(i) - ym;
        g[0][2 * i] = c;
        g[1][2 * i + 1] = c;
        g[2][2 * i] = -dy / s;
        g[2][2 * i + 1] = dx / s;
        g[3][2 * i] = dx / s;
        g[3][2 * i + 1] = dy / s;
    }
    for (int j = 0; j < p.stations; ++j) g[2][2 * unknownPoints + j] = w;
    g.resize(static_cast<std::size_t>(rows));
    p.net.G.Rows = g;
}

/// Agreement to rounding: within 1e-9 relative, or 1e-12 of the largest element for near-zero ones.
::testing::AssertionResult Close(double got, double want, double largest) {
    if (std::fabs(got - want) <= 1e-9 * std::fabs(want) + 1e-12 * largest) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " vs " << want << " (largest " << largest << ")";
}

double Largest(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

/// The packed reference: N⁻¹ and x = N⁻¹·W, or empty when the packed solver finds N singular.
struct Reference {
    std::vector<double> inverse, x;
    bool ok = false;
};

Reference Dense(const Network& net, const std::vector<double>& W) {
    Reference ref;
    PackedInverseSolver solver;
    std::string message;
    ref.ok = solver.Solve(net.Packed(), net.n, W, ref.inverse, ref.x, message);
    return ref;
}

std::vector<double> RandomRhs(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> v(-5.0, 5.0);
    std::vector<double> w(static_cast<std::size_t>(n));
    for (double& x : w) x = v(rng);
    return w;
}

/// Every answer of the sparse solver against the packed inverse.
void ExpectAgreesWithDense(const Network& net, const std::string& name) {
    SCOPED_TRACE(name);
    const SparseSymmetric N = net.Sparse();
    const std::vector<double> W = RandomRhs(net.n, 3);
    const Reference ref = Dense(net, W);
    ASSERT_TRUE(ref.ok);
    SparseLdlSolver solver;
    std::string message;
    ASSERT_TRUE(solver.Factorize(N, net.G, message)) << GbkToUtf8(message);
    EXPECT_EQ(solver.Order(), net.n);
    EXPECT_EQ(solver.SingularUnknown(), -1);
    const double largest = Largest(ref.inverse);

    std::vector<double> x;
    solver.Solve(W, x);
    ASSERT_EQ(x.size(), static_cast<std::size_t>(net.n));
    const double xl = Largest(ref.x);
    for (int i = 0; i < net.n; ++i) ASSERT_TRUE(Close(x[i], ref.x[i], xl)) << "x " << i;

    int onPattern = 0, offPattern = 0;
    for (int i = 0; i < net.n; ++i)
        for (int j = 0; j <= i; ++j) {
            const double want = ref.inverse[static_cast<std::size_t>(CMatrix::GetIndex(i, j))];
            const bool in = solver.InPattern(i, j);
            // Every pair the matrix holds lies on the factor's pattern.
            if (N.Get(i, j) != 0.0) {
                ASSERT_TRUE(in) << i << "," << j;
            }
            // Off the pattern only a sample (each is one solve).
            if (!in && ((i * 7 + j) % 13 != 0 || offPattern >= 300)) continue;
            (in ? onPattern : offPattern)++;
            const double got = solver.Cofactor(i, j);
            ASSERT_TRUE(Close(got, want, largest)) << "Q(" << i << "," << j << ")" << (in ? " on" : " off") << " pattern";
            ASSERT_TRUE(SameBits(got, solver.Cofactor(j, i)));
        }
    EXPECT_GT(onPattern, net.n);
    EXPECT_GT(offPattern, 0);

    std::vector<double> q;
    for (int j : {0, net.n / 2, net.n - 1}) {
        solver.Column(j, q);
        for (int i = 0; i < net.n; ++i)
            ASSERT_TRUE(Close(q[i], ref.inverse[static_cast<std::size_t>(CMatrix::GetIndex(i, j))], largest)) << "column " << j;
    }
    const std::vector<double> full = solver.FullInverse(1e9, message);
    ASSERT_EQ(full.size(), ref.inverse.size());
    for (std::size_t e = 0; e < full.size(); ++e) ASSERT_TRUE(Close(full[e], ref.inverse[e], largest)) << "packed " << e;
    EXPECT_GE(solver.FactorNonZeros(), N.NonZeros());
    EXPECT_GT(solver.BytesHeld(), 0.0);
}

}  // namespace

// --- the sparse normal matrix ----------------------------------------------------------------------------

TEST(SparseNormalMatrix, EveryElementHasTheBitsOfThePackedOne) {
    std::mt19937 rng(17);
    // Coefficients and weights around the small-term limit: stored, but some of them must not count.
    const double tiny[] = {0.0, 1e-12, 9.9e-12, 1e-11, 1.0000001e-11, 2e-11, -1e-11, -3e-12};
    std::uniform_real_distribution<double> val(-3.0, 3.0);
    std::uniform_int_distribution<int> coin(0, 5);
    for (int trial = 0; trial < 8; ++trial) {
        const int n = 5 + 9 * trial, m = 3 * n;
        std::uniform_int_distribution<int> col(0, n - 1), width(1, 6);
        DesignRows B;
        B.Reset(n);
        std::vector<double> P;
        for (int k = 0; k < m; ++k) {
            B.BeginRow();
            for (int e = width(rng); e > 0; --e)
                B.Set(col(rng), coin(rng) == 0 ? tiny[static_cast<std::size_t>(col(rng)) % 8] : val(rng) * std::pow(10.0, coin(rng) - 2));
            B.EndRow();
            P.push_back(coin(rng) == 0 ? tiny[static_cast<std::size_t>(k) % 8] : 0.5 + val(rng) * val(rng));
        }
        DesignRows PB;
        NormalEquations::WeightRows(B, P, PB);
        std::vector<double> packed;
        NormalEquations::Normal(PB, B, n, packed);
        SparseSymmetric N;
        SparseSymmetric::Normal(PB, B, n, N);
        ASSERT_EQ(N.Order(), n);
        const std::vector<double> back = N.ToPacked();
        ASSERT_EQ(back.size(), packed.size());
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const double want = packed[static_cast<std::size_t>(CMatrix::GetIndex(i, j))];
                ASSERT_TRUE(SameBits(N.Get(i, j), want)) << "trial " << trial << " (" << i << "," << j << ")";
                if (i >= j) {
                    ASSERT_TRUE(SameBits(back[static_cast<std::size_t>(CMatrix::GetIndex(i, j))], want));
                }
            }
        // Columns strictly increasing from the diagonal, which is always stored.
        for (int j = 0; j < n; ++j) {
            ASSERT_LT(N.Start[j], N.Start[j + 1]);
            EXPECT_EQ(N.Row[static_cast<std::size_t>(N.Start[j])], j);
            for (std::int64_t p = N.Start[j] + 1; p < N.Start[j + 1]; ++p) EXPECT_LT(N.Row[p - 1], N.Row[p]);
        }
        EXPECT_EQ(N.Get(-1, 0), 0.0);
        EXPECT_EQ(N.Get(0, n), 0.0);
    }
}

TEST(SparseNormalMatrix, TheSumOfTwoPatternsIsThePackedSum) {
    Network a = Leveling(30, 1, 10, 0, 1), b = Leveling(30, 1, 25, 0, 2);
    const SparseSymmetric na = a.Sparse(), nb = b.Sparse();
    SparseSymmetric sum;
    SparseSymmetric::Add(na, nb, sum);
    std::vector<double> packed;
    NormalEquations::Add(na.ToPacked(), nb.ToPacked(), packed);
    const std::vector<double> back = sum.ToPacked();
    for (std::size_t e = 0; e < packed.size(); ++e) ASSERT_TRUE(SameBits(back[e], packed[e])) << e;
    EXPECT_GE(sum.NonZeros(), std::max(na.NonZeros(), nb.NonZeros()));
    // −0.0 held by one side only becomes +0.0, as −0.0 + 0.0 does.
    SparseSymmetric z, e;
    z.N = e.N = 1;
    z.Start = {0, 1};
    z.Row = {0};
    z.Val = {-0.0};
    e.Start = {0, 0};
    SparseSymmetric::Add(z, e, sum);
    EXPECT_TRUE(SameBits(sum.Get(0, 0), 0.0));
}

// --- the solver against the packed inversion -------------------------------------------------------------

TEST(SparseLdlSolver, AgreesWithThePackedInversionOnFixedNetworks) {
    struct Case {
        const char* name;
        Network net;
    };
    const Case cases[] = {
        {"leveling line, one benchmark", Leveling(60, 1, 0, 0, 1)},
        {"leveling net, three benchmarks", Leveling(80, 3, 60, 0, 2)},
        {"plane grid, two known points, directions and distances", PlaneGrid(6, 5, 2, true, 3).net},
        {"plane grid, two known points, directions only", PlaneGrid(5, 5, 2, false, 4).net},
    };
    for (const auto& c : cases) ExpectAgreesWithDense(c.net, c.name);
}

TEST(SparseLdlSolver, AgreesWithThePackedInversionOnFreeNetworks) {
    struct Case {
        const char* name;
        Network net;
    };
    std::vector<Case> cases;
    {
        Network free = Leveling(70, 0, 40, 0, 5);  // defect 1
        LevelingDatum(free, 0);
        cases.push_back({"free leveling net (defect 1)", free});
        Network quasi = Leveling(70, 0, 40, 0, 6);
        LevelingDatum(quasi, 12);
        cases.push_back({"leveling net, quasi-stable datum of 12 benchmarks", quasi});
    }
    {
        Plane p = PlaneGrid(6, 5, 0, true, 7);  // defect 3: translations and rotation
        PlaneDatum(p, 3, 0);
        cases.push_back({"free plane net with distances (defect 3)", p.net});
        Plane q = PlaneGrid(6, 5, 0, true, 8);
        PlaneDatum(q, 3, 5);
        cases.push_back({"plane net, quasi-stable datum of 5 points (defect 3)", q.net});
        Plane d = PlaneGrid(5, 5, 0, false, 9);  // defect 4: directions only, scale free too
        PlaneDatum(d, 4, 0);
        cases.push_back({"free plane net of directions (defect 4)", d.net});
        Plane e = PlaneGrid(6, 4, 0, true, 10);  // defect 3 with a fourth (scale) datum row
        PlaneDatum(e, 4, 0);
        cases.push_back({"plane net with distances, four datum rows (defect 3)", e.net});
        // Large enough that rounding leaves the free motions' pivots of N above 1e-12 of their diagonal.
        Plane big = PlaneGrid(18, 18, 0, true, 2);
        PlaneDatum(big, 3, 0);
        cases.push_back({"free plane net of 324 points (defect 3)", big.net});
        Plane r = PlaneGrid(6, 4, 2, true, 11);  // regular N, datum rows added anyway
        PlaneDatum(r, 2, 0);
        cases.push_back({"fixed plane net with a datum term", r.net});
    }
    for (const auto& c : cases) ExpectAgreesWithDense(c.net, c.name);
}

TEST(SparseLdlSolver, RefusesWhatTheObservationsDoNotDetermine) {
    const std::string expected = Gbk("法方程奇异，网中有未被观测值确定的未知数，请检查观测值与已知点");
    struct Case {
        const char* name;
        Network net;
        int unknown;  // the unknown reported, −1: any
    };
    std::vector<Case> cases;
    cases.push_back({"an unknown no line reaches", Leveling(20, 1, 5, 1, 1), 19});
    cases.push_back({"a free leveling net without a datum", Leveling(20, 0, 5, 0, 2), -1});
    {
        Network free = Leveling(20, 0, 5, 1, 3);  // defect 2, one datum row
        LevelingDatum(free, 0);
        cases.push_back({"a free leveling net and an unknown no line reaches", free, -1});
    }
    {
        Plane p = PlaneGrid(4, 4, 0, false, 4);  // defect 4, three datum rows
        PlaneDatum(p, 3, 0);
        cases.push_back({"a free net of directions with no scale in the datum", p.net, -1});
        Plane q = PlaneGrid(4, 4, 0, true, 5);  // defect 3, two datum rows
        PlaneDatum(q, 2, 0);
        cases.push_back({"a free plane net with no rotation in the datum", q.net, -1});
        Plane r = PlaneGrid(4, 4, 0, true, 6);  // defect 3, the datum on one point only fixes no rotation
        PlaneDatum(r, 2, 1);
        r.net.G.Rows.push_back(std::vector<double>(static_cast<std::size_t>(r.net.n), 0.0));
        r.net.G.Rows.back()[0] = 1.0;  // a third row that repeats the first point's x
        cases.push_back({"a datum whose rows miss the rotation", r.net, -1});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Dense(c.net, RandomRhs(c.net.n, 1)).ok);  // the packed solver's verdict too
        SparseLdlSolver solver;
        std::string message;
        EXPECT_FALSE(solver.Factorize(c.net.Sparse(), c.net.G, message));
        EXPECT_EQ(message, expected);
        if (c.unknown >= 0) {
            EXPECT_EQ(solver.SingularUnknown(), c.unknown);
        }
        EXPECT_GE(solver.SingularUnknown(), 0);
        EXPECT_LT(solver.SingularUnknown(), c.net.n);
        std::vector<double> x{1.0};
        solver.Solve(std::vector<double>(static_cast<std::size_t>(c.net.n), 1.0), x);  // nothing to solve with
        for (double v : x) EXPECT_EQ(v, 0.0);
        EXPECT_EQ(solver.Cofactor(0, 0), 0.0);
        EXPECT_FALSE(solver.EnsurePairs({{0, 1}}));
    }
}

TEST(SparseLdlSolver, TrivialAndInvalidInput) {
    std::string message;
    {
        SparseLdlSolver solver;  // n = 0
        SparseSymmetric empty;
        ASSERT_TRUE(solver.Factorize(empty, message));
        std::vector<double> x{1.0};
        solver.Solve({}, x);
        EXPECT_TRUE(x.empty());
        EXPECT_EQ(solver.Order(), 0);
        EXPECT_EQ(solver.FactorNonZeros(), 0);
        EXPECT_TRUE(solver.FullInverse(1e9, message).empty());
    }
    {
        SparseLdlSolver solver;  // n = 1
        SparseSymmetric one;
        one.N = 1;
        one.Start = {0, 1};
        one.Row = {0};
        one.Val = {4.0};
        ASSERT_TRUE(solver.Factorize(one, message));
        std::vector<double> x;
        solver.Solve({2.0}, x);
        EXPECT_EQ(x[0], 0.5);
        EXPECT_EQ(solver.Cofactor(0, 0), 0.25);
        EXPECT_EQ(solver.FullInverse(1e9, message), std::vector<double>{0.25});
    }
    {
        // NaN or infinity in N, and structures that are no lower triangle: refused, no crash.
        const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
        for (double v : bad) {
            SparseSymmetric N = Leveling(10, 1, 3, 0, 1).Sparse();
            N.Val[3] = v;
            SparseLdlSolver solver;
            message.clear();
            EXPECT_FALSE(solver.Factorize(N, message));
            EXPECT_FALSE(message.empty());
        }
        SparseSymmetric upper;
        upper.N = 2;
        upper.Start = {0, 1, 3};
        upper.Row = {0, 0, 1};  // column 1 holds row 0: above the diagonal
        upper.Val = {1, 1, 1};
        SparseLdlSolver solver;
        message.clear();
        EXPECT_FALSE(solver.Factorize(upper, message));
        EXPECT_FALSE(message.empty());
        SparseSymmetric sum;
        EXPECT_THROW(upper.ToPacked(), std::invalid_argument);
        EXPECT_THROW(SparseSymmetric::Add(upper, upper, sum), std::invalid_argument);
        Network net = Leveling(10, 0, 3, 0, 2);
        LevelingDatum(net, 0);
        net.G.Rows[0].pop_back();  // a datum row of the wrong length
        message.clear();
        EXPECT_FALSE(solver.Factorize(net.Sparse(), net.G, message));
        EXPECT_FALSE(message.empty());
    }
}

TEST(SparseLdlSolver, FullAndSelectedInversesGiveTheSameBitsOnAnyThreadCount) {
    // The full inverse runs on several threads above 64 unknowns, the selected one on a network of some
    // thousands (work of about 1.5e7 multiply-adds).
    Plane p = PlaneGrid(10, 10, 0, true, 12);
    PlaneDatum(p, 3, 0);
    SparseLdlSolver solver;
    std::string message;
    ASSERT_TRUE(solver.Factorize(p.net.Sparse(), p.net.G, message));
    const double bytes = 8.0 * static_cast<double>(NormalEquations::PackedSize(p.net.n));
    EXPECT_TRUE(solver.FullInverse(bytes - 1.0, message).empty());
    EXPECT_EQ(message, Gbk("法方程的逆矩阵所需内存超出本机内存"));
    Plane large = PlaneGrid(30, 30, 2, true, 12);
    const SparseSymmetric N = large.net.Sparse();
    std::vector<double> full1, selected1;
    for (int threads : {1, 2, 5}) {
        CMatrix::SetThreadCount(threads);
        message.clear();
        const std::vector<double> full = solver.FullInverse(bytes, message);
        ASSERT_EQ(full.size(), static_cast<std::size_t>(NormalEquations::PackedSize(p.net.n)));
        SparseLdlSolver fresh;
        ASSERT_TRUE(fresh.Factorize(N, message));
        fresh.FormSelectedInverse();
        std::vector<double> selected;
        for (int i = 0; i < large.net.n; ++i)
            for (int j = 0; j <= i; ++j)
                if (fresh.InPattern(i, j)) selected.push_back(fresh.Cofactor(i, j));
        if (full1.empty()) {
            full1 = full;
            selected1 = selected;
        }
        for (std::size_t e = 0; e < full.size(); ++e) ASSERT_TRUE(SameBits(full[e], full1[e])) << threads << " threads, " << e;
        ASSERT_EQ(selected.size(), selected1.size());
        for (std::size_t e = 0; e < selected.size(); ++e) ASSERT_TRUE(SameBits(selected[e], selected1[e])) << threads << " threads, " << e;
    }
    CMatrix::SetThreadCount(0);
}

TEST(SparseLdlSolver, ExtraPairsComeIntoThePatternAndCofactorsMayBeReadInParallel) {
    Plane p = PlaneGrid(7, 6, 2, true, 13);
    const Network& net = p.net;
    Plane freeNet = PlaneGrid(7, 6, 0, true, 13);
    PlaneDatum(freeNet, 3, 0);
    std::string message;
    for (const Network* each : std::vector<const Network*>{&net, &freeNet.net}) {
        const Reference ref = Dense(*each, RandomRhs(each->n, 1));
        ASSERT_TRUE(ref.ok);
        const double largest = Largest(ref.inverse);
        // Point pairs far apart: no observation joins them.
        const std::vector<std::pair<int, int>> pairs{{0, 2 * 39}, {2, 60}, {61, 3}};
        SparseLdlSolver solver;
        ASSERT_TRUE(solver.Factorize(each->Sparse(), each->G, message));
        for (auto [i, j] : pairs) ASSERT_FALSE(solver.InPattern(i, j)) << i << "," << j;
        ASSERT_TRUE(solver.EnsurePairs(pairs));
        for (auto [i, j] : pairs) {
            EXPECT_TRUE(solver.InPattern(i, j));
            EXPECT_TRUE(Close(solver.Cofactor(i, j), ref.inverse[static_cast<std::size_t>(CMatrix::GetIndex(i, j))], largest));
        }
        EXPECT_FALSE(solver.EnsurePairs({{0, each->n}}));  // outside the matrix

        SparseLdlSolver second;
        second.SetExtraPairs(pairs);
        ASSERT_TRUE(second.Factorize(each->Sparse(), each->G, message));
        for (auto [i, j] : pairs) EXPECT_TRUE(second.InPattern(i, j));

        // The pairs as a caller may give them: repeated, either way round, a unknown with itself, negative
        // indices, one beyond the matrix (dropped for it), whether few over a wide range of columns or many
        // over a narrow one; the same pattern and the same bits as the clean list.
        for (int copies : {1, 400}) {
            std::vector<std::pair<int, int>> messy{{-1, 3}, {5, 5}, {0, 2'000'000'000}};
            if (copies == 1) messy.emplace_back(2'000'000'000, 1'999'999'999);  // the columns' range: sorted, not bucketed
            for (int c = 0; c < copies; ++c)
                for (auto [i, j] : pairs) {
                    messy.emplace_back(i, j);
                    messy.emplace_back(j, i);
                }
            SparseLdlSolver third;
            third.SetExtraPairs(messy);
            ASSERT_TRUE(third.Factorize(each->Sparse(), each->G, message)) << copies;
            EXPECT_EQ(third.FactorNonZeros(), second.FactorNonZeros()) << copies;
            for (auto [i, j] : pairs) EXPECT_TRUE(SameBits(third.Cofactor(i, j), second.Cofactor(i, j))) << copies;
        }
    }

    // The selected inverse formed lazily by whichever thread comes first: every thread reads the bits a
    // serial reader gets.
    SparseLdlSolver serial, parallel;
    ASSERT_TRUE(serial.Factorize(net.Sparse(), message));
    ASSERT_TRUE(parallel.Factorize(net.Sparse(), message));
    std::vector<double> want(static_cast<std::size_t>(net.n));
    for (int i = 0; i < net.n; ++i) want[static_cast<std::size_t>(i)] = serial.Cofactor(i, (i * 5) % net.n);
    std::vector<std::vector<double>> got(4, std::vector<double>(static_cast<std::size_t>(net.n)));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < net.n; ++i) got[t][static_cast<std::size_t>(i)] = parallel.Cofactor(i, (i * 5) % net.n);
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < net.n; ++i) ASSERT_TRUE(SameBits(got[t][i], want[i])) << t << "," << i;
}

namespace {

/// Every figure a solver gives: the selected inverse on the pattern of the factor (row by row), a solve
/// and a column of the inverse.
std::vector<double> Figures(SparseLdlSolver& solver, int n) {
    std::vector<double> out;
    solver.FormSelectedInverse();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            if (solver.InPattern(i, j)) out.push_back(solver.Cofactor(i, j));
    std::vector<double> b(static_cast<std::size_t>(n)), x, q;
    for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = std::sin(0.37 * i) + 0.1;
    solver.Solve(b, x);
    solver.Column(n / 3, q);
    out.insert(out.end(), x.begin(), x.end());
    out.insert(out.end(), q.begin(), q.end());
    return out;
}

void ExpectSameBits(const std::vector<double>& a, const std::vector<double>& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t e = 0; e < a.size(); ++e) ASSERT_TRUE(SameBits(a[e], b[e])) << what << ", figure " << e;
}

/// Lowers the sizes from which the solver's pieces take several threads, for one test.
struct LowThresholds {
    explicit LowThresholds(double scale) { ParallelThresholds::SetScale(scale); }
    ~LowThresholds() {
        ParallelThresholds::SetScale(1.0);
        CMatrix::SetThreadCount(0);
    }
};

}  // namespace

TEST(SparseLdlSolver, FactorAndSelectedInverseGiveTheSameBitsOnAnyThreadCountAlongTheParallelPaths) {
    // With the sizes lowered, the factorisation runs over subtrees as tasks and the selected inversion
    // splits the rows of its longer columns even on these small networks.
    Plane fixedPlane = PlaneGrid(24, 20, 2, true, 31);
    Plane freePlane = PlaneGrid(16, 14, 0, true, 32);
    PlaneDatum(freePlane, 3, 0);
    Network level = Leveling(900, 2, 1400, 0, 33);
    Network freeLevel = Leveling(700, 0, 900, 0, 34);
    LevelingDatum(freeLevel, 0);
    const struct {
        const char* name;
        const Network* net;
    } cases[] = {{"fixed plane grid", &fixedPlane.net},
                 {"free plane grid", &freePlane.net},
                 {"leveling", &level},
                 {"free leveling", &freeLevel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SparseSymmetric N = c.net->Sparse();
        std::string message;
        // The one-thread figures at the tuned sizes (the serial code throughout).
        CMatrix::SetThreadCount(1);
        SparseLdlSolver serial;
        ASSERT_TRUE(serial.Factorize(N, c.net->G, message)) << message;
        const std::vector<double> reference = Figures(serial, c.net->n);
        LowThresholds low(1e-9);
        for (int threads : {1, 2, 3, 8}) {
            CMatrix::SetThreadCount(threads);
            SparseLdlSolver solver;
            ASSERT_TRUE(solver.Factorize(N, c.net->G, message)) << message;
            ExpectSameBits(Figures(solver, c.net->n), reference, std::to_string(threads) + " threads");
        }
    }
}

TEST(SparseLdlSolver, AZeroPivotIsFoundAtTheSameUnknownOnAnyThreadCount) {
    // Two unknowns no observation reaches, in a network large enough for the tasks: the pivot test fails
    // at the same unknown, with the same message, whatever the schedule of the subtrees.
    const Network net = Leveling(800, 1, 1000, 2, 35);
    const SparseSymmetric N = net.Sparse();
    LowThresholds low(1e-9);
    int first = -2;
    for (int threads : {1, 2, 5}) {
        CMatrix::SetThreadCount(threads);
        SparseLdlSolver solver;
        std::string message;
        EXPECT_FALSE(solver.Factorize(N, message));
        EXPECT_EQ(message, Gbk("法方程奇异，网中有未被观测值确定的未知数，请检查观测值与已知点"));
        if (first == -2) first = solver.SingularUnknown();
        EXPECT_EQ(solver.SingularUnknown(), first) << threads << " threads";
        EXPECT_GE(first, net.n - 2);
    }
}

TEST(SparseLdlSolver, TheAnalysisIsKeptWhileThePatternRepeats) {
    // The iterations of an adjustment: the same pattern with new values. The ordering and the analysis
    // are made once, and every figure is that of a solver that starts afresh.
    Plane p = PlaneGrid(12, 10, 2, true, 36);
    const SparseSymmetric N1 = p.net.Sparse();
    for (double& w : p.net.P) w *= 1.5 + 0.25 * std::cos(w);
    const SparseSymmetric N2 = p.net.Sparse();
    ASSERT_EQ(N1.Row, N2.Row);
    SparseLdlSolver solver;
    std::string message;
    ASSERT_TRUE(solver.Factorize(N1, message));
    EXPECT_EQ(solver.Analyses(), 1);
    ASSERT_TRUE(solver.Factorize(N2, message));
    EXPECT_EQ(solver.Analyses(), 1);
    SparseLdlSolver fresh;
    ASSERT_TRUE(fresh.Factorize(N2, message));
    ExpectSameBits(Figures(solver, p.net.n), Figures(fresh, p.net.n), "second values, same pattern");
    // Pairs beyond the pattern change it: a new analysis, and again the figures of a fresh solver.
    const std::vector<std::pair<int, int>> pairs{{0, p.net.n - 1}, {5, p.net.n / 2}};
    ASSERT_TRUE(solver.EnsurePairs(pairs));
    EXPECT_EQ(solver.Analyses(), 2);
    SparseLdlSolver withPairs;
    withPairs.SetExtraPairs(pairs);
    ASSERT_TRUE(withPairs.Factorize(N2, message));
    ExpectSameBits(Figures(solver, p.net.n), Figures(withPairs, p.net.n), "extra pairs");
    // Another pattern: a network with one line more.
    Network other = p.net;
    other.B.BeginRow();
    other.B.Set(0, 1.0);
    other.B.Set(other.n - 1, -1.0);
    other.B.EndRow();
    other.P.push_back(0.5);
    const SparseSymmetric N3 = other.Sparse();
    SparseLdlSolver reused;
    ASSERT_TRUE(reused.Factorize(N1, message));
    ASSERT_TRUE(reused.Factorize(N3, message));
    EXPECT_EQ(reused.Analyses(), 2);
    SparseLdlSolver third;
    ASSERT_TRUE(third.Factorize(N3, message));
    ExpectSameBits(Figures(reused, other.n), Figures(third, other.n), "another pattern");
}
