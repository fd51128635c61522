// Seeded leveling networks for the benchmarks and the leveling tests (no benchmark library needed): a
// deterministic generator, numbered point names, and the pieces the generated networks are made of (a
// jittered grid and its neighbour lines, a random spanning tree with further lines, a spanning tree picked
// from candidate lines). The same seed gives the same network on every platform and standard library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "leveling/ElevationDifference.h"
#include "leveling/KnownHeightPoint.h"

namespace LevelBench {

/// A small deterministic generator (64-bit LCG): the same numbers with every standard library, which
/// the std distributions do not promise.
class Lcg {
public:
    explicit Lcg(std::uint64_t seed) : m_state(seed) {}
    /// Uniform in [0, 1).
    double Uniform() {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(m_state >> 11) * (1.0 / 9007199254740992.0);
    }
    /// Uniform index in [0, n).
    int Below(int n) { return static_cast<int>(Uniform() * n); }
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Uniform() * static_cast<double>(n)); }
    /// Roughly normal with unit spread (sum of 12 uniforms).
    double Normal() {
        double s = 0.0;
        for (int i = 0; i < 12; ++i) s += Uniform();
        return s - 6.0;
    }

private:
    std::uint64_t m_state;
};

/// prefix followed by the number (appended, which GCC 12's -Wrestrict does not misread as "G" + … does).
inline std::string Numbered(const char* prefix, int number) {
    std::string s(prefix);
    s += std::to_string(number);
    return s;
}

/// A combined observation sp→ep.
inline Quenor_Engine::ElevationDifference Line(std::string sp, std::string ep, double diff, double dist, int sta) {
    Quenor_Engine::ElevationDifference o;
    o.SP = std::move(sp);
    o.EP = std::move(ep);
    o.DiffValue = diff;
    o.Dist = dist;
    o.StaNum = sta;
    return o;
}

inline Quenor_Engine::KnownHeightPoint Benchmark(std::string name, double h) {
    Quenor_Engine::KnownHeightPoint k;
    k.PName = std::move(name);
    k.H = h;
    return k;
}

/// rows × cols points on a grid of 1 km, each moved by up to ±0.15 km across and down; heights
/// height(x, y, u) with u uniform in [0, 1). Point r·cols + c is in row r, column c.
struct JitteredGrid {
    int rows = 0, cols = 0;
    std::vector<double> x, y, h;

    template <class Height>
    JitteredGrid(Lcg& rng, int rowCount, int colCount, Height height) : rows(rowCount), cols(colCount) {
        const int points = rows * cols;
        x.resize(static_cast<std::size_t>(points));
        y = h = x;
        for (int p = 0; p < points; ++p) {
            const std::size_t pp = static_cast<std::size_t>(p);
            x[pp] = (p % cols) + 0.3 * (rng.Uniform() - 0.5);
            y[pp] = (p / cols) + 0.3 * (rng.Uniform() - 0.5);
            h[pp] = height(x[pp], y[pp], rng.Uniform());
        }
    }

    /// Length of the line a–b, km: the distance, at least 0.2.
    double Length(int a, int b) const {
        const std::size_t ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
        return std::max(0.2, std::hypot(x[ia] - x[ib], y[ia] - y[ib]));
    }

    /// Station count of a line of `dist` km: one per 110 m or so.
    static int Stations(double dist) { return 1 + static_cast<int>(dist * 9.0); }

    /// Row by row, each point to its right and its lower neighbour, and with probability `diagonal` each
    /// to its lower-right one and from its lower-left one: line(a, b) for each, in this order.
    template <class LineFn>
    void Lines(Lcg& rng, double diagonal, LineFn line) const {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const int p = r * cols + c;
                if (c + 1 < cols) line(p, p + 1);
                if (r + 1 < rows) line(p, p + cols);
                if (r + 1 < rows && c + 1 < cols && rng.Uniform() < diagonal) line(p, p + cols + 1);
                if (r + 1 < rows && c > 0 && rng.Uniform() < diagonal) line(p + cols - 1, p);
            }
    }
};

/// A random spanning tree of `points` points (each point joined to an earlier one), then random further
/// lines until there are `extra` more, no pair of points twice: line(a, b) for each new pair. `extra` is
/// capped at the pairs left free, so the draw always ends.
template <class LineFn>
void RandomTreeLines(Lcg& rng, int points, int extra, LineFn line) {
    std::set<std::pair<int, int>> used;
    auto add = [&](int a, int b) {
        if (a == b || !used.insert({std::min(a, b), std::max(a, b)}).second) return;
        line(a, b);
    };
    for (int p = 1; p < points; ++p) add(rng.Below(p), p);
    const long long pairs = static_cast<long long>(points) * (points - 1) / 2;
    const long long wanted = std::min<long long>(pairs, static_cast<long long>(points) - 1 + std::max(extra, 0));
    while (static_cast<long long>(used.size()) < wanted) add(rng.Below(points), rng.Below(points));
}

struct Network {
    std::vector<Quenor_Engine::ElevationDifference> obs;
    std::vector<Quenor_Engine::KnownHeightPoint> known;
};

/// `points` points with true heights 50…150 m, of which the first `benchmarks` are known, joined by
/// RandomTreeLines; lengths 0.3…3 km, one station each, 1 mm/√km noise. name(p) names point p.
template <class NameFn>
Network RandomTreeNetwork(std::uint64_t seed, int points, int benchmarks, int extra, NameFn name) {
    Lcg rng(seed);
    Network net;
    std::vector<double> truth(static_cast<std::size_t>(points));
    for (double& h : truth) h = 50.0 + 100.0 * rng.Uniform();
    for (int b = 0; b < benchmarks; ++b) net.known.push_back(Benchmark(name(b), truth[static_cast<std::size_t>(b)]));
    RandomTreeLines(rng, points, extra, [&](int a, int b) {
        const double dist = 0.3 + 2.7 * rng.Uniform();
        const double diff = truth[static_cast<std::size_t>(b)] - truth[static_cast<std::size_t>(a)] +
                            0.001 * std::sqrt(dist) * rng.Normal();
        net.obs.push_back(Line(name(a), name(b), diff, dist, 1));
    });
    return net;
}

/// The root of x's set, halving the path on the way.
inline int FindRoot(std::vector<int>& parent, int x) {
    while (parent[static_cast<std::size_t>(x)] != x)
        x = parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
    return x;
}

/// From the candidate lines between `points` points, shuffled: a spanning tree first (a connected network
/// where the candidates allow one), then further candidates up to `wanted` lines, shuffled again.
inline std::vector<std::pair<int, int>> SpanningLines(std::vector<std::pair<int, int>> cand, int points,
                                                      std::size_t wanted, Lcg& rng) {
    for (std::size_t i = cand.size(); i > 1; --i) std::swap(cand[i - 1], cand[rng.Below(i)]);
    std::vector<int> parent(static_cast<std::size_t>(points));
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<bool> taken(cand.size(), false);
    std::vector<std::pair<int, int>> lines;
    for (std::size_t i = 0; i < cand.size(); ++i) {
        const int a = FindRoot(parent, cand[i].first), b = FindRoot(parent, cand[i].second);
        if (a != b) {
            parent[static_cast<std::size_t>(a)] = b;
            taken[i] = true;
            lines.push_back(cand[i]);
        }
    }
    for (std::size_t i = 0; i < cand.size() && lines.size() < wanted; ++i)
        if (!taken[i]) lines.push_back(cand[i]);
    for (std::size_t i = lines.size(); i > 1; --i) std::swap(lines[i - 1], lines[rng.Below(i)]);
    return lines;
}

}  // namespace LevelBench
