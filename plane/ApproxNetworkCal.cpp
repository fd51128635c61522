#include "plane/ApproxNetworkCal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <queue>
#include <tuple>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "foundation/Angle.h"
#include "foundation/CodePage.h"
#include "foundation/ReportWriter.h"
#include "plane/ApproxCoordinateCal.h"
#include "plane/FreeNetPlaneAdjust.h"
#include "plane/ParamPlaneAdjust.h"

namespace Quenor_Engine {

namespace {

/// A distance below this value (metres) marks "not measured"; such a distance is not used.
constexpr double kNoDistance = -100.0;
/// Smallest a-priori errors taken for the weights of the point solutions: 1″ and 1 mm.
constexpr double kFloorAngle = 1.0 / RHO_SECONDS;
constexpr double kFloorDistance = 0.001;
/// Gauss-Newton steps of one point solution.
constexpr int kMaxSteps = 30;
/// A point whose coordinates are determined worse than this share of the mean length of its lines waits.
constexpr double kWeakRatio = 1e-3;
/// Beyond this share the point is taken as not determined by the points placed so far.
constexpr double kUndetermined = 0.1;
/// Starting values within this weighted cost of the best one count as equally good (3σ).
constexpr double kTieCost = 9.0;
/// Scale of a frame built from distances accepted when it is carried into the fixed frame.
constexpr double kMinScale = ApproxCoordinateCal::MinKnownScale;
constexpr double kMaxScale = ApproxCoordinateCal::MaxKnownScale;
/// After the first intermediate adjustment (ApproxNetworkCal::AdjustFirstAt), the next one comes when the
/// frame has grown by this factor.
constexpr std::size_t kAdjustFactor = 4;
/// Solutions and convergence limit (cm) of such an intermediate adjustment: one solution.
constexpr int kAdjustIterations = 0;
constexpr double kAdjustLimitCm = 1.0;
/// Length of the first line of a local frame without any measured distance, metres.
constexpr double kDefaultLength = 1000.0;

double Wrap(double a) {
    a = std::fmod(a, TWO_PI);
    if (a > PI) a -= TWO_PI;
    if (a <= -PI) a += TWO_PI;
    return a;
}

double Azimuth(double x0, double y0, double x1, double y1) { return std::atan2(y1 - y0, x1 - x0); }

// ---- the network as indexes ----

struct DirObs {
    int set;
    int to;
    double r;      // reading, radians
    double sigma;  // radians
};
struct SetObs {
    int station;
    std::vector<int> dirs;
};
struct DistObs {
    int a, b;
    double s, sigma;
};
struct AziObs {
    int a, b;
    double az, sigma;
};
enum AdjKind : int { kAsStation, kAsTarget, kDistance, kAzimuth };
struct Adj {
    int kind;
    int idx;
};

struct Net {
    std::vector<std::string> names;
    std::unordered_map<std::string, int> index;
    std::vector<SetObs> sets;
    std::vector<DirObs> dirs;
    std::vector<DistObs> dists;
    std::vector<AziObs> azis;
    std::vector<std::size_t> adjStart;
    std::vector<Adj> adj;
    double typical = kDefaultLength;

    int Add(const std::string& name) {
        const auto [it, fresh] = index.try_emplace(name, static_cast<int>(names.size()));
        if (fresh) names.push_back(name);
        return it->second;
    }
    int Size() const { return static_cast<int>(names.size()); }
    const Adj* Begin(int p) const { return adj.data() + adjStart[static_cast<std::size_t>(p)]; }
    const Adj* End(int p) const { return adj.data() + adjStart[static_cast<std::size_t>(p) + 1]; }
    /// The point at the other end of an adjacency entry of p.
    int Other(int p, const Adj& e) const {
        switch (e.kind) {
        case kAsStation: return dirs[static_cast<std::size_t>(e.idx)].to;
        case kAsTarget: return sets[static_cast<std::size_t>(dirs[static_cast<std::size_t>(e.idx)].set)].station;
        case kDistance: {
            const auto& d = dists[static_cast<std::size_t>(e.idx)];
            return d.a == p ? d.b : d.a;
        }
        default: {
            const auto& a = azis[static_cast<std::size_t>(e.idx)];
            return a.a == p ? a.b : a.a;
        }
        }
    }
    void BuildAdjacency() {
        const std::size_t n = names.size();
        std::vector<std::size_t> count(n + 1, 0);
        for (const auto& d : dirs) {
            ++count[static_cast<std::size_t>(sets[static_cast<std::size_t>(d.set)].station)];
            ++count[static_cast<std::size_t>(d.to)];
        }
        for (const auto& d : dists) ++count[static_cast<std::size_t>(d.a)], ++count[static_cast<std::size_t>(d.b)];
        for (const auto& a : azis) ++count[static_cast<std::size_t>(a.a)], ++count[static_cast<std::size_t>(a.b)];
        adjStart.assign(n + 1, 0);
        for (std::size_t i = 0; i < n; ++i) adjStart[i + 1] = adjStart[i] + count[i];
        adj.resize(adjStart[n]);
        std::vector<std::size_t> fill(adjStart.begin(), adjStart.end() - 1);
        auto put = [&](int p, Adj e) { adj[fill[static_cast<std::size_t>(p)]++] = e; };
        // Directions set by set, so that the entries of one set are contiguous at its station.
        for (std::size_t s = 0; s < sets.size(); ++s)
            for (int d : sets[s].dirs) {
                put(sets[s].station, {kAsStation, d});
                put(dirs[static_cast<std::size_t>(d)].to, {kAsTarget, d});
            }
        for (std::size_t i = 0; i < dists.size(); ++i) {
            put(dists[i].a, {kDistance, static_cast<int>(i)});
            put(dists[i].b, {kDistance, static_cast<int>(i)});
        }
        for (std::size_t i = 0; i < azis.size(); ++i) {
            put(azis[i].a, {kAzimuth, static_cast<int>(i)});
            put(azis[i].b, {kAzimuth, static_cast<int>(i)});
        }
    }
};

// ---- a frame: positions of the points placed in it and the orientations of its sets ----

struct Frame {
    std::vector<double> x, y;
    std::vector<std::uint8_t> placed;
    std::vector<double> sc, ss;
    std::vector<int> sn;
    std::vector<int> order;
    std::vector<int> touchedSets;
    /// The frame of the known points: observed azimuths orient directions in it.
    bool known = false;
    /// Built from angular conditions (so it cannot be a mirror image) / from measured distances.
    bool angular = false, scaled = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    /// Size at which the placed points are adjusted next, and the first such size.
    std::size_t nextAdjust = 0, firstAdjust = 0;

    void Init(const Net& net) {
        const std::size_t n = net.names.size();
        x.assign(n, 0.0);
        y.assign(n, 0.0);
        placed.assign(n, 0);
        sc.assign(net.sets.size(), 0.0);
        ss.assign(net.sets.size(), 0.0);
        sn.assign(net.sets.size(), 0);
    }
    void Clear() {
        for (int p : order) placed[static_cast<std::size_t>(p)] = 0;
        for (int s : touchedSets) {
            sc[static_cast<std::size_t>(s)] = ss[static_cast<std::size_t>(s)] = 0.0;
            sn[static_cast<std::size_t>(s)] = 0;
        }
        order.clear();
        touchedSets.clear();
        known = angular = scaled = false;
        nextAdjust = firstAdjust;
    }
    bool Has(int p) const { return placed[static_cast<std::size_t>(p)] != 0; }
    bool Oriented(int s) const { return sn[static_cast<std::size_t>(s)] > 0; }
    double Orientation(int s) const { return std::atan2(ss[static_cast<std::size_t>(s)], sc[static_cast<std::size_t>(s)]); }
    double Extent() const { return order.empty() ? 0.0 : std::hypot(maxX - minX, maxY - minY); }

    void Accumulate(int s, double a) {
        const auto i = static_cast<std::size_t>(s);
        if (sn[i] == 0) touchedSets.push_back(s);
        sc[i] += std::cos(a);
        ss[i] += std::sin(a);
        ++sn[i];
    }
    /// The orientations of every set again, from the positions as they now stand.
    void Reorient(const Net& net) {
        for (int s : touchedSets) {
            sc[static_cast<std::size_t>(s)] = ss[static_cast<std::size_t>(s)] = 0.0;
            sn[static_cast<std::size_t>(s)] = 0;
        }
        touchedSets.clear();
        for (int p : order)
            for (const Adj* e = net.Begin(p); e != net.End(p); ++e) {
                if (e->kind != kAsStation) continue;
                const auto& d = net.dirs[static_cast<std::size_t>(e->idx)];
                if (d.to != p && Has(d.to))
                    Accumulate(d.set, Azimuth(x[static_cast<std::size_t>(p)], y[static_cast<std::size_t>(p)],
                                              x[static_cast<std::size_t>(d.to)], y[static_cast<std::size_t>(d.to)]) - d.r);
            }
    }
    void Place(const Net& net, int p, double px, double py) {
        const auto i = static_cast<std::size_t>(p);
        x[i] = px;
        y[i] = py;
        placed[i] = 1;
        if (order.empty()) {
            minX = maxX = px;
            minY = maxY = py;
        } else {
            minX = std::min(minX, px), maxX = std::max(maxX, px);
            minY = std::min(minY, py), maxY = std::max(maxY, py);
        }
        order.push_back(p);
        for (const Adj* e = net.Begin(p); e != net.End(p); ++e) {
            if (e->kind == kAsStation) {
                const auto& d = net.dirs[static_cast<std::size_t>(e->idx)];
                if (Has(d.to) && d.to != p)
                    Accumulate(d.set, Azimuth(px, py, x[static_cast<std::size_t>(d.to)], y[static_cast<std::size_t>(d.to)]) - d.r);
            } else if (e->kind == kAsTarget) {
                const auto& d = net.dirs[static_cast<std::size_t>(e->idx)];
                const int st = net.sets[static_cast<std::size_t>(d.set)].station;
                if (Has(st) && st != p)
                    Accumulate(d.set, Azimuth(x[static_cast<std::size_t>(st)], y[static_cast<std::size_t>(st)], px, py) - d.r);
            }
        }
    }
};

// ---- the conditions that the placed points give one point ----

struct Ray {
    double x0, y0, az, sigma;
    int from;
};
struct Arc {
    double x0, y0, s, sigma;
    int from;
};
struct OwnDir {
    double x, y, r, sigma;
    int to;
};
struct OwnSet {
    std::size_t begin, end;  // range in Conditions::own
};

struct Conditions {
    std::vector<Ray> rays;
    std::vector<Arc> arcs;
    std::vector<OwnDir> own;
    std::vector<OwnSet> sets;
    int equations = 0;
    bool polar = false;
    double priority = 0;

    void Clear() {
        rays.clear();
        arcs.clear();
        own.clear();
        sets.clear();
        equations = 0;
        polar = false;
        priority = 0;
    }
};

void Collect(const Net& net, const Frame& f, int p, Conditions& c) {
    c.Clear();
    int lastSet = -1;
    std::size_t setBegin = 0;
    const auto closeSet = [&] {
        if (lastSet >= 0 && c.own.size() - setBegin >= 2) c.sets.push_back({setBegin, c.own.size()});
        else c.own.resize(setBegin);
    };
    for (const Adj* e = net.Begin(p); e != net.End(p); ++e) {
        switch (e->kind) {
        case kAsStation: {
            const auto& d = net.dirs[static_cast<std::size_t>(e->idx)];
            if (d.set != lastSet) {
                closeSet();
                lastSet = d.set;
                setBegin = c.own.size();
            }
            if (d.to != p && f.Has(d.to))
                c.own.push_back({f.x[static_cast<std::size_t>(d.to)], f.y[static_cast<std::size_t>(d.to)], d.r, d.sigma, d.to});
            break;
        }
        case kAsTarget: {
            const auto& d = net.dirs[static_cast<std::size_t>(e->idx)];
            const int st = net.sets[static_cast<std::size_t>(d.set)].station;
            if (st != p && f.Has(st) && f.Oriented(d.set)) {
                const double n = static_cast<double>(f.sn[static_cast<std::size_t>(d.set)]);
                c.rays.push_back({f.x[static_cast<std::size_t>(st)], f.y[static_cast<std::size_t>(st)],
                                  f.Orientation(d.set) + d.r, d.sigma * std::sqrt(1.0 + 1.0 / n), st});
            }
            break;
        }
        case kDistance: {
            const auto& d = net.dists[static_cast<std::size_t>(e->idx)];
            const int q = d.a == p ? d.b : d.a;
            if (q != p && f.Has(q)) c.arcs.push_back({f.x[static_cast<std::size_t>(q)], f.y[static_cast<std::size_t>(q)], d.s, d.sigma, q});
            break;
        }
        default: {
            if (!f.known) break;
            const auto& a = net.azis[static_cast<std::size_t>(e->idx)];
            if (a.a == p && a.b != p && f.Has(a.b))
                c.rays.push_back({f.x[static_cast<std::size_t>(a.b)], f.y[static_cast<std::size_t>(a.b)], a.az + PI, a.sigma, a.b});
            else if (a.b == p && a.a != p && f.Has(a.a))
                c.rays.push_back({f.x[static_cast<std::size_t>(a.a)], f.y[static_cast<std::size_t>(a.a)], a.az, a.sigma, a.a});
            break;
        }
        }
    }
    closeSet();
    // Independent conditions: repeated observations of one line (a distance measured from both ends, two
    // sets at one station sighting the point, a target sighted twice in a set) count once.
    const auto distinctFrom = [](const auto& list, std::size_t begin, std::size_t end, auto key) {
        int count = 0;
        for (std::size_t i = begin; i < end; ++i) {
            bool repeated = false;
            for (std::size_t j = begin; j < i && !repeated; ++j) repeated = key(list[j]) == key(list[i]);
            if (!repeated) ++count;
        }
        return count;
    };
    const int rayCount = distinctFrom(c.rays, 0, c.rays.size(), [](const Ray& r) { return r.from; });
    const int arcCount = distinctFrom(c.arcs, 0, c.arcs.size(), [](const Arc& a) { return a.from; });
    c.equations = rayCount + arcCount;
    for (const auto& r : c.rays)
        for (const auto& a : c.arcs)
            if (a.from == r.from) c.polar = true;
    bool unique = c.polar || rayCount >= 2;
    bool localUnique = false;
    int local = arcCount;
    for (const auto& s : c.sets) {
        const int targets = distinctFrom(c.own, s.begin, s.end, [](const OwnDir& o) { return o.to; });
        c.equations += targets - 1;
        // A free station (two targets with their distances), or a resection from three.
        int withDistance = 0;
        for (std::size_t k = s.begin; k < s.end; ++k)
            for (const auto& a : c.arcs)
                if (a.from == c.own[k].to) {
                    ++withDistance;
                    break;
                }
        if (withDistance >= 2 || targets >= 3) unique = localUnique = true;
        local += targets - 1;
    }
    // Three classes: over-determined; determined once (polar point, intersection, free station,
    // resection); two solutions (arcs, or a direction and an arc from different points).
    c.priority = c.equations >= 3 ? 3 : c.equations < 2 ? 0 : unique ? 2 : 1;
    // A point that its own observations to placed points determine (free station, resection, arcs) is
    // solved from those alone: its error is then a mean of its neighbours' errors. A direction from another
    // station carries that station's orientation error out over the length of the sight, and growth
    // through such directions lets the errors grow from point to point.
    if (arcCount > 0 && (local >= 3 || (local == 2 && localUnique))) c.rays.clear();
}

// ---- the point solution ----

struct Solution {
    double x = 0, y = 0, cost = 0, sigma = 0, meanLength = 0;
    bool ok = false;
};

/// Weighted cost and (optionally) the normal equations of the point at (x, y).
double Evaluate(const Conditions& c, double x, double y, double* N, double* g) {
    double cost = 0;
    double n00 = 0, n01 = 0, n11 = 0, g0 = 0, g1 = 0;
    const auto add = [&](double j0, double j1, double r, double w) {
        cost += w * r * r;
        n00 += w * j0 * j0, n01 += w * j0 * j1, n11 += w * j1 * j1;
        g0 += w * j0 * r, g1 += w * j1 * r;
    };
    for (const auto& r : c.rays) {
        const double dx = x - r.x0, dy = y - r.y0, d2 = dx * dx + dy * dy;
        if (!(d2 > 0)) return std::numeric_limits<double>::infinity();
        const double res = Wrap(std::atan2(dy, dx) - r.az);
        add(-dy / d2, dx / d2, res, 1.0 / (r.sigma * r.sigma));
    }
    for (const auto& a : c.arcs) {
        const double dx = x - a.x0, dy = y - a.y0, d = std::hypot(dx, dy);
        if (!(d > 0)) return std::numeric_limits<double>::infinity();
        add(dx / d, dy / d, d - a.s, 1.0 / (a.sigma * a.sigma));
    }
    for (const auto& s : c.sets) {
        // The set's orientation eliminated: residuals and coefficients less their weighted means.
        double sw = 0, se = 0, sj0 = 0, sj1 = 0, zref = 0;
        for (std::size_t k = s.begin; k < s.end; ++k) {
            const auto& o = c.own[k];
            const double dx = o.x - x, dy = o.y - y, d2 = dx * dx + dy * dy;
            if (!(d2 > 0)) return std::numeric_limits<double>::infinity();
            const double a = std::atan2(dy, dx) - o.r;
            if (k == s.begin) zref = a;
            const double w = 1.0 / (o.sigma * o.sigma);
            sw += w, se += w * Wrap(a - zref), sj0 += w * dy / d2, sj1 += w * -dx / d2;
        }
        const double me = se / sw, mj0 = sj0 / sw, mj1 = sj1 / sw;
        for (std::size_t k = s.begin; k < s.end; ++k) {
            const auto& o = c.own[k];
            const double dx = o.x - x, dy = o.y - y, d2 = dx * dx + dy * dy;
            const double e = Wrap(std::atan2(dy, dx) - o.r - zref) - me;
            add(dy / d2 - mj0, -dx / d2 - mj1, e, 1.0 / (o.sigma * o.sigma));
        }
    }
    if (N) N[0] = n00, N[1] = n01, N[2] = n11;
    if (g) g[0] = g0, g[1] = g1;
    return cost;
}

/// Gauss-Newton from (x, y), with step halving.
Solution Refine(const Conditions& c, double x, double y, double scale) {
    Solution s;
    double N[3], g[3];
    double cost = Evaluate(c, x, y, N, g);
    if (!std::isfinite(cost)) return s;
    for (int step = 0; step < kMaxSteps; ++step) {
        const double det = N[0] * N[2] - N[1] * N[1];
        if (!(det > 0) || !std::isfinite(det)) break;
        double dx = -(N[2] * g[0] - N[1] * g[1]) / det;
        double dy = -(N[0] * g[1] - N[1] * g[0]) / det;
        // Never jump farther than the lines are long: a start on the wrong side of a station.
        const double len = std::hypot(dx, dy);
        if (len > scale) dx *= scale / len, dy *= scale / len;
        double nc = Evaluate(c, x + dx, y + dy, nullptr, nullptr);
        int halvings = 0;
        while (!(nc <= cost) && halvings < 20) {
            dx *= 0.5, dy *= 0.5;
            nc = Evaluate(c, x + dx, y + dy, nullptr, nullptr);
            ++halvings;
        }
        if (!(nc <= cost)) break;
        x += dx, y += dy;
        cost = Evaluate(c, x, y, N, g);
        if (std::hypot(dx, dy) < 1e-9 * scale + 1e-9) break;
    }
    s.x = x, s.y = y, s.cost = cost;
    const double half = 0.5 * (N[0] + N[2]);
    const double lmin = half - std::sqrt(std::max(0.0, half * half - (N[0] * N[2] - N[1] * N[1])));
    s.sigma = lmin > 0 ? 1.0 / std::sqrt(lmin) : std::numeric_limits<double>::infinity();
    s.ok = std::isfinite(x) && std::isfinite(y) && std::isfinite(cost);
    return s;
}

/// The smallest eigenvector of a symmetric 4×4 matrix (cyclic Jacobi).
void SmallestEigenvector(double A[4][4], double v[4]) {
    double V[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = 0;
        for (int p = 0; p < 4; ++p)
            for (int q = p + 1; q < 4; ++q) off += A[p][q] * A[p][q];
        if (off < 1e-30) break;
        for (int p = 0; p < 4; ++p)
            for (int q = p + 1; q < 4; ++q) {
                if (std::fabs(A[p][q]) < 1e-300) continue;
                const double theta = (A[q][q] - A[p][p]) / (2 * A[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double cs = 1 / std::sqrt(t * t + 1), sn = t * cs;
                for (int k = 0; k < 4; ++k) {
                    const double akp = A[k][p], akq = A[k][q];
                    A[k][p] = cs * akp - sn * akq;
                    A[k][q] = sn * akp + cs * akq;
                }
                for (int k = 0; k < 4; ++k) {
                    const double apk = A[p][k], aqk = A[q][k];
                    A[p][k] = cs * apk - sn * aqk;
                    A[q][k] = sn * apk + cs * aqk;
                }
                for (int k = 0; k < 4; ++k) {
                    const double vkp = V[k][p], vkq = V[k][q];
                    V[k][p] = cs * vkp - sn * vkq;
                    V[k][q] = sn * vkp + cs * vkq;
                }
            }
    }
    int m = 0;
    for (int k = 1; k < 4; ++k)
        if (A[k][k] < A[m][m]) m = k;
    for (int k = 0; k < 4; ++k) v[k] = V[k][m];
}

/// Resection from the directions of one set to three or more placed points, linear in the position and
/// the orientation: each target T lies on the line from P along z + r, (T − P) × u(z + r) = 0, which is
/// linear in (cos z, sin z, cos z·Py − sin z·Px, −(cos z·Px + sin z·Py)).
bool Resection(const Conditions& c, const OwnSet& s, double& px, double& py) {
    double cx = 0, cy = 0;
    const double n = static_cast<double>(s.end - s.begin);
    for (std::size_t k = s.begin; k < s.end; ++k) cx += c.own[k].x, cy += c.own[k].y;
    cx /= n, cy /= n;
    double A[4][4] = {};
    for (std::size_t k = s.begin; k < s.end; ++k) {
        const double tx = c.own[k].x - cx, ty = c.own[k].y - cy;
        const double e1 = std::cos(c.own[k].r), e2 = std::sin(c.own[k].r);
        const double row[4] = {tx * e2 - ty * e1, tx * e1 + ty * e2, e1, e2};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) A[i][j] += row[i] * row[j];
    }
    double v[4];
    SmallestEigenvector(A, v);
    const double norm = std::hypot(v[0], v[1]);
    if (!(norm > 0)) return false;
    const double cz = v[0] / norm, sz = v[1] / norm, U = v[2] / norm, W = v[3] / norm;
    px = -sz * U - cz * W + cx;
    py = cz * U - sz * W + cy;
    return std::isfinite(px) && std::isfinite(py);
}

/// Free station: the polar points of a set's targets with distances fitted onto their placed positions.
bool FreeStationStart(const Conditions& c, const OwnSet& s, double& px, double& py) {
    std::vector<std::pair<std::size_t, double>> with;
    for (std::size_t k = s.begin; k < s.end; ++k)
        for (const auto& a : c.arcs)
            if (a.from == c.own[k].to) {
                with.emplace_back(k, a.s);
                break;
            }
    if (with.size() < 2) return false;
    double lx = 0, ly = 0, tx = 0, ty = 0;
    for (const auto& [k, d] : with) {
        lx += d * std::cos(c.own[k].r), ly += d * std::sin(c.own[k].r);
        tx += c.own[k].x, ty += c.own[k].y;
    }
    const double n = static_cast<double>(with.size());
    lx /= n, ly /= n, tx /= n, ty /= n;
    double sa = 0, sb = 0, sl = 0;
    for (const auto& [k, d] : with) {
        const double ax = d * std::cos(c.own[k].r) - lx, ay = d * std::sin(c.own[k].r) - ly;
        const double bx = c.own[k].x - tx, by = c.own[k].y - ty;
        sa += ax * bx + ay * by, sb += ax * by - ay * bx, sl += ax * ax + ay * ay;
    }
    if (!(sl > 0)) return false;
    const double a = sa / sl, b = sb / sl;
    // The station is the local origin: P = T̄ − R·l̄.
    px = tx - (a * lx - b * ly);
    py = ty - (b * lx + a * ly);
    return std::isfinite(px) && std::isfinite(py);
}

void CircleStarts(const Arc& a, const Arc& b, std::vector<std::pair<double, double>>& out) {
    const double dx = b.x0 - a.x0, dy = b.y0 - a.y0, d = std::hypot(dx, dy);
    if (!(d > 0)) return;
    const double l = (a.s * a.s - b.s * b.s + d * d) / (2 * d);
    const double h = std::sqrt(std::max(0.0, a.s * a.s - l * l));
    const double mx = a.x0 + l * dx / d, my = a.y0 + l * dy / d;
    out.emplace_back(mx - h * dy / d, my + h * dx / d);
    if (h > 0) out.emplace_back(mx + h * dy / d, my - h * dx / d);
}

void RayStarts(const Conditions& c, std::vector<std::pair<double, double>>& out) {
    // Two directions: the pair that crosses best among the first few.
    const std::size_t n = std::min<std::size_t>(c.rays.size(), 8);
    double best = 0;
    std::pair<double, double> at;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            const auto &r1 = c.rays[i], &r2 = c.rays[j];
            if (r1.from == r2.from) continue;
            const double u1x = std::cos(r1.az), u1y = std::sin(r1.az), u2x = std::cos(r2.az), u2y = std::sin(r2.az);
            const double cr = u1x * u2y - u1y * u2x;
            if (std::fabs(cr) <= best) continue;
            const double bx = r2.x0 - r1.x0, by = r2.y0 - r1.y0;
            const double t1 = (bx * u2y - by * u2x) / cr, t2 = (bx * u1y - by * u1x) / cr;
            if (!(t1 > 0 && t2 > 0)) continue;
            best = std::fabs(cr);
            at = {r1.x0 + t1 * u1x, r1.y0 + t1 * u1y};
        }
    if (best > 0) out.push_back(at);
}

void RayArcStarts(const Ray& r, const Arc& a, std::vector<std::pair<double, double>>& out) {
    const double ux = std::cos(r.az), uy = std::sin(r.az);
    const double wx = r.x0 - a.x0, wy = r.y0 - a.y0;
    const double b = ux * wx + uy * wy, cc = wx * wx + wy * wy - a.s * a.s;
    const double disc = b * b - cc;
    if (disc < 0) return;
    for (double t : {-b + std::sqrt(disc), -b - std::sqrt(disc)})
        if (t > 0) out.emplace_back(r.x0 + t * ux, r.y0 + t * uy);
}

/// How badly (x, y) sits among the placed points, for choosing between equally good solutions (the point
/// or its mirror image): first the number of placed points that share an observation with two anchors A, B
/// of the conditions and lie on the same side of the line AB as (x, y) (a new triangle on the edge AB lies
/// on the other side of it than the old ones), then the nearness of the closest placed neighbour of an
/// anchor. Smaller is better.
std::pair<int, double> Crowding(const Net& net, const Frame& f, const Conditions& c, int p, double x, double y) {
    std::vector<int> anchors;
    const auto add = [&](int a) {
        if (std::find(anchors.begin(), anchors.end(), a) == anchors.end() && anchors.size() < 6) anchors.push_back(a);
    };
    for (const auto& r : c.rays) add(r.from);
    for (const auto& a : c.arcs) add(a.from);
    for (const auto& o : c.own) add(o.to);
    const auto X = [&](int q) { return f.x[static_cast<std::size_t>(q)]; };
    const auto Y = [&](int q) { return f.y[static_cast<std::size_t>(q)]; };
    int same = 0;
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const int a = anchors[i];
        for (const Adj* e = net.Begin(a); e != net.End(a); ++e) {
            const int q = net.Other(a, *e);
            if (q == p || !f.Has(q)) continue;
            nearest = std::min(nearest, std::hypot(X(q) - x, Y(q) - y));
            for (std::size_t j = i + 1; j < anchors.size(); ++j) {
                const int b = anchors[j];
                if (q == b) continue;
                bool joined = false;
                for (const Adj* g = net.Begin(b); g != net.End(b) && !joined; ++g) joined = net.Other(b, *g) == q;
                if (!joined) continue;
                const double ux = X(b) - X(a), uy = Y(b) - Y(a);
                const double sideP = ux * (y - Y(a)) - uy * (x - X(a));
                const double sideQ = ux * (Y(q) - Y(a)) - uy * (X(q) - X(a));
                if (sideP * sideQ > 0) ++same;
            }
        }
    }
    return {same, -nearest};
}

Solution SolvePoint(const Net& net, const Frame& f, const Conditions& c, int p) {
    // The mean length of the lines the conditions run along, from the anchors' spread and the distances.
    double cx = 0, cy = 0, lengths = 0;
    int anchors = 0, measured = 0;
    const auto anchor = [&](double x, double y) { cx += x, cy += y, ++anchors; };
    for (const auto& r : c.rays) anchor(r.x0, r.y0);
    for (const auto& a : c.arcs) anchor(a.x0, a.y0), lengths += a.s, ++measured;
    for (const auto& o : c.own) anchor(o.x, o.y);
    if (anchors == 0) return {};
    cx /= anchors, cy /= anchors;
    double spread = 0;
    const auto far = [&](double x, double y) { spread = std::max(spread, std::hypot(x - cx, y - cy)); };
    for (const auto& r : c.rays) far(r.x0, r.y0);
    for (const auto& a : c.arcs) far(a.x0, a.y0);
    for (const auto& o : c.own) far(o.x, o.y);
    const double typical = measured > 0 ? lengths / measured : std::max(spread, net.typical * 1e-3);

    std::vector<std::pair<double, double>> starts;
    for (const auto& r : c.rays)
        for (const auto& a : c.arcs)
            if (a.from == r.from) starts.emplace_back(r.x0 + a.s * std::cos(r.az), r.y0 + a.s * std::sin(r.az));
    for (const auto& s : c.sets) {
        double x, y;
        if (FreeStationStart(c, s, x, y)) starts.emplace_back(x, y);
        if (s.end - s.begin >= 3 && Resection(c, s, x, y)) starts.emplace_back(x, y);
    }
    if (c.rays.size() >= 2) RayStarts(c, starts);
    if (starts.empty() && c.arcs.size() >= 2) {
        // The two arcs whose centres lie farthest apart among the first few.
        const std::size_t n = std::min<std::size_t>(c.arcs.size(), 8);
        std::size_t bi = 0, bj = 1;
        double bd = -1;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) {
                const double d = std::hypot(c.arcs[i].x0 - c.arcs[j].x0, c.arcs[i].y0 - c.arcs[j].y0);
                if (d > bd) bd = d, bi = i, bj = j;
            }
        CircleStarts(c.arcs[bi], c.arcs[bj], starts);
    }
    if (starts.empty() && !c.rays.empty() && !c.arcs.empty())
        for (const auto& a : c.arcs)
            if (a.from != c.rays[0].from) {
                RayArcStarts(c.rays[0], a, starts);
                break;
            }
    if (starts.empty()) {
        // No construction applies (angles at the point, sets of two targets): a ring of starts.
        const double r = std::max(spread, typical);
        for (int k = 0; k < 8; ++k) starts.emplace_back(cx + r * std::cos(k * PI / 4), cy + r * std::sin(k * PI / 4));
    }

    const double scale = std::max(typical, 1e-3);
    std::vector<Solution> found;
    for (const auto& [x, y] : starts) {
        bool seen = false;
        for (const auto& s : found) seen = seen || std::hypot(s.x - x, s.y - y) < 1e-6 * scale;
        if (seen) continue;
        Solution s = Refine(c, x, y, scale);
        if (!s.ok) continue;
        bool dup = false;
        for (const auto& o : found) dup = dup || std::hypot(o.x - s.x, o.y - s.y) < 1e-4 * scale;
        if (!dup) found.push_back(s);
    }
    if (found.empty()) return {};
    std::size_t best = 0;
    for (std::size_t i = 1; i < found.size(); ++i)
        if (found[i].cost < found[best].cost) best = i;
    // Equally good solutions (the point or its mirror image): the one clear of the placed points.
    if (found.size() > 1) {
        const double limit = found[best].cost + kTieCost;
        std::pair<int, double> least{std::numeric_limits<int>::max(), 0.0};
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (found[i].cost > limit) continue;
            const auto crowd = Crowding(net, f, c, p, found[i].x, found[i].y);
            if (crowd < least) least = crowd, best = i;
        }
    }
    Solution s = found[best];
    // The mean length of the lines from the anchors to the solution.
    double sum = 0;
    for (const auto& r : c.rays) sum += std::hypot(s.x - r.x0, s.y - r.y0);
    for (const auto& a : c.arcs) sum += a.s;
    for (const auto& o : c.own) sum += std::hypot(s.x - o.x, s.y - o.y);
    s.meanLength = sum / anchors;
    return s;
}

// ---- the intermediate adjustment of what a frame holds ----

/// Adjusts the placed points of f by their directions and distances among themselves (angles and azimuths
/// are left out) on the sparse solver: with the fixed points of `fixed` held when f is the known frame and
/// holds two of them apart, else as a free network about the current positions. The positions change only
/// when the adjustment converges to finite coordinates; true then.
bool AdjustPlaced(const Net& net, const AdjustInitDataInfo& data, Frame& f, const std::vector<std::uint8_t>& fixed) {
    AdjustInitDataInfo sub;
    sub.MSError = data.MSError > 0 && std::isfinite(data.MSError) ? data.MSError : 1.0;
    sub.FixedError = data.FixedError;
    sub.ScaledError = data.ScaledError;
    const auto placed = [&](const std::string& name) {
        const auto it = net.index.find(name);
        return it != net.index.end() && f.Has(it->second);
    };
    for (const auto& st : data.ObserverValues) {
        if (!placed(st->StationName)) continue;
        auto rec = std::make_unique<SurveyStationDataInfo>();
        rec->StationName = st->StationName;
        for (const auto& d : st->DirValues) {
            if (!placed(d->TargetName)) continue;
            auto o = std::make_unique<SurveyDirectData>(*d);
            o->StationName = st->StationName;
            o->MSErr = std::max(std::fabs(o->MSErr), 1.0);
            rec->DirValues.push_back(std::move(o));
        }
        for (const auto& d : st->SideValus) {
            if (!placed(d->TargetName) || d->SideValue < kNoDistance) continue;
            auto o = std::make_unique<SurveySideData>(*d);
            o->StationName = st->StationName;
            o->FixedErr = std::fabs(o->FixedErr);
            o->ScaledErr = std::fabs(o->ScaledErr);
            if (!(o->FixedErr > 0) && !(o->ScaledErr > 0)) o->FixedErr = 1.0;
            rec->SideValus.push_back(std::move(o));
        }
        if (!rec->DirValues.empty() || !rec->SideValus.empty()) sub.ObserverValues.push_back(std::move(rec));
    }
    std::vector<std::unique_ptr<Point2D>> points;
    std::vector<int> index;
    bool twoFixed = false;
    if (f.known) {
        for (int p : f.order)
            if (fixed[static_cast<std::size_t>(p)]) {
                auto k = std::make_unique<Point2D>();
                k->PointName = net.names[static_cast<std::size_t>(p)];
                k->X = f.x[static_cast<std::size_t>(p)];
                k->Y = f.y[static_cast<std::size_t>(p)];
                if (!sub.KnownPoints.empty())
                    twoFixed = twoFixed || std::hypot(k->X - sub.KnownPoints[0]->X, k->Y - sub.KnownPoints[0]->Y) > 1e-6;
                sub.KnownPoints.push_back(std::make_unique<Point2D>(*k));
                points.push_back(std::move(k));
                index.push_back(p);
            }
        if (!twoFixed) {
            sub.KnownPoints.clear();
            points.clear();
            index.clear();
        }
    }
    // Elsewhere the frame's first two points (its seed) are held: cheaper than the free network's datum,
    // and the frame stays where it is.
    std::vector<std::uint8_t> held(fixed.size(), 0);
    if (twoFixed) {
        for (int p : index) held[static_cast<std::size_t>(p)] = 1;
    } else if (f.order.size() >= 2 &&
               std::hypot(f.x[static_cast<std::size_t>(f.order[0])] - f.x[static_cast<std::size_t>(f.order[1])],
                          f.y[static_cast<std::size_t>(f.order[0])] - f.y[static_cast<std::size_t>(f.order[1])]) > 1e-6) {
        for (int k = 0; k < 2; ++k) {
            const int p = f.order[static_cast<std::size_t>(k)];
            auto q = std::make_unique<Point2D>();
            q->PointName = net.names[static_cast<std::size_t>(p)];
            q->X = f.x[static_cast<std::size_t>(p)];
            q->Y = f.y[static_cast<std::size_t>(p)];
            sub.KnownPoints.push_back(std::make_unique<Point2D>(*q));
            points.push_back(std::move(q));
            index.push_back(p);
            held[static_cast<std::size_t>(p)] = 1;
        }
        twoFixed = true;
    }
    for (int p : f.order) {
        if (held[static_cast<std::size_t>(p)]) continue;
        auto q = std::make_unique<Point2D>();
        q->PointName = net.names[static_cast<std::size_t>(p)];
        q->X = f.x[static_cast<std::size_t>(p)];
        q->Y = f.y[static_cast<std::size_t>(p)];
        points.push_back(std::move(q));
        index.push_back(p);
    }
    std::vector<Point2D*> approx;
    for (const auto& q : points) approx.push_back(q.get());
    std::unique_ptr<ParamPlaneAdjust> adj;
    if (twoFixed)
        adj = std::make_unique<ParamPlaneAdjust>(&sub, approx, SideMSEType::SMLinear, UnitWeightType::UWPriori, kAdjustIterations);
    else
        adj = std::make_unique<FreeNetPlaneAdjust>(&sub, approx, SideMSEType::SMLinear, UnitWeightType::UWPriori,
                                                   kAdjustIterations);
    adj->SetSolverChoice(SolverChoice::Sparse);
    // One Gauss-Newton step is enough (the errors it leaves are of the order of the square of the errors
    // over the length of a sight): the adjuster is asked for a single solution, which it then reports as
    // not converged, and its corrections (cm) are applied here.
    if (adj->LeastSquareAdjust(kAdjustLimitCm) || adj->GetErrorMsg() != Gbk("最小二乘平差迭代不收敛！")) return false;
    const std::size_t moving = points.size() - static_cast<std::size_t>(adj->KnPNum);
    if (adj->DX.size() < 2 * moving) return false;
    for (std::size_t u = 0; u < moving; ++u) {
        const double dx = adj->DX[2 * u] * 0.01, dy = adj->DX[2 * u + 1] * 0.01;
        if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    }
    for (std::size_t u = 0; u < moving; ++u) {
        Point2D* q = points[static_cast<std::size_t>(adj->KnPNum) + u].get();
        q->X += adj->DX[2 * u] * 0.01;
        q->Y += adj->DX[2 * u + 1] * 0.01;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (held[static_cast<std::size_t>(index[i])]) continue;
        f.x[static_cast<std::size_t>(index[i])] = points[i]->X;
        f.y[static_cast<std::size_t>(index[i])] = points[i]->Y;
    }
    f.Reorient(net);
    return true;
}

// ---- growth of one frame ----

class Grower {
public:
    Grower(const Net& net, const AdjustInitDataInfo& data, const std::vector<std::uint8_t>& fixed,
           ApproxNetworkCal::Statistics& stats)
        : m_net(net), m_data(data), m_fixed(fixed), m_stats(stats), m_best(net.names.size(), -1.0),
          m_age(net.names.size(), 0) {}

    /// Grows f from the points `fresh` (already placed). `stop` is asked after every placement.
    template <class Stop>
    void Grow(Frame& f, const std::vector<int>& fresh, Stop&& stop) {
        for (int p : m_touched) m_best[static_cast<std::size_t>(p)] = -1.0;
        m_touched.clear();
        m_queue = {};
        m_weak.clear();
        for (int p : fresh) Neighbours(f, p);
        const std::size_t bound = m_net.names.size() + 1;
        for (std::size_t round = 0; round < bound; ++round) {
            bool placedOne = false;
            while (!m_queue.empty()) {
                const auto [prio, age, p] = m_queue.top();
                m_queue.pop();
                if (f.Has(p) || prio != m_best[static_cast<std::size_t>(p)] || -age != m_age[static_cast<std::size_t>(p)]) continue;
                Collect(m_net, f, p, m_cond);
                if (m_cond.equations < 2) continue;
                const Solution s = SolvePoint(m_net, f, m_cond, p);
                if (!s.ok) continue;
                if (s.sigma > kWeakRatio * s.meanLength) {
                    m_weak.emplace_back(s.sigma / std::max(s.meanLength, 1e-300), p);
                    continue;
                }
                PlaceSolved(f, p, s);
                placedOne = true;
                if (stop()) return;
            }
            // Nothing strong is left: the best of the weak points, as it now stands.
            std::sort(m_weak.begin(), m_weak.end());
            bool took = false;
            for (const auto& [ratio, p] : m_weak) {
                if (f.Has(p)) continue;
                Collect(m_net, f, p, m_cond);
                if (m_cond.equations < 2) continue;
                const Solution s = SolvePoint(m_net, f, m_cond, p);
                // A point the conditions leave free (on one circle, on one line) is not placed at all.
                if (!s.ok || !(s.sigma <= kUndetermined * s.meanLength)) continue;
                PlaceSolved(f, p, s);
                ++m_stats.Weak;
                took = true;
                break;
            }
            m_weak.erase(std::remove_if(m_weak.begin(), m_weak.end(), [&](const auto& w) { return f.Has(w.second); }),
                         m_weak.end());
            if (!took && !placedOne) return;
            if (took && stop()) return;
        }
    }

private:
    void PlaceSolved(Frame& f, int p, const Solution& s) {
        if (!m_cond.rays.empty() || !m_cond.sets.empty()) f.angular = true;
        if (!m_cond.arcs.empty()) f.scaled = true;
        f.Place(m_net, p, s.x, s.y);
        if (f.order.size() >= f.nextAdjust) {
            if (AdjustPlaced(m_net, m_data, f, m_fixed)) ++m_stats.Adjustments;
            f.nextAdjust = f.order.size() * kAdjustFactor;
        }
        ++m_stats.Solved;
        Neighbours(f, p);
    }
    void Push(const Frame& f, int q) {
        if (f.Has(q)) return;
        Collect(m_net, f, q, m_cond);
        if (m_cond.equations < 1) return;
        // Within a class the points are taken in the order they reached it, so that the frame grows as
        // a compact front and not as a finger along which the errors add up.
        double& best = m_best[static_cast<std::size_t>(q)];
        if (m_cond.priority <= best) return;
        if (best < 0) m_touched.push_back(q);
        best = m_cond.priority;
        m_age[static_cast<std::size_t>(q)] = ++m_clock;
        m_queue.emplace(best, -m_clock, q);
    }
    /// Re-ranks every point whose conditions the placement of p changed.
    void Neighbours(const Frame& f, int p) {
        for (const Adj* e = m_net.Begin(p); e != m_net.End(p); ++e) {
            Push(f, m_net.Other(p, *e));
            if (e->kind == kAsTarget) {
                // The set at a placed station got a newly placed target: its orientation changed.
                const auto& d = m_net.dirs[static_cast<std::size_t>(e->idx)];
                const auto& set = m_net.sets[static_cast<std::size_t>(d.set)];
                if (!f.Has(set.station)) continue;
                for (int k : set.dirs) Push(f, m_net.dirs[static_cast<std::size_t>(k)].to);
            }
        }
    }

    const Net& m_net;
    const AdjustInitDataInfo& m_data;
    const std::vector<std::uint8_t>& m_fixed;
    ApproxNetworkCal::Statistics& m_stats;
    std::vector<double> m_best;
    std::vector<int> m_touched;
    std::vector<std::int64_t> m_age;
    std::int64_t m_clock = 0;
    std::priority_queue<std::tuple<double, std::int64_t, int>> m_queue;
    std::vector<std::pair<double, int>> m_weak;
    Conditions m_cond;
};

/// Similarity (optionally reflected) from the local points onto the fixed ones; residual sum of squares.
struct Similarity {
    double a = 1, b = 0, tx = 0, ty = 0;
    bool reflect = false;
    double pvv = std::numeric_limits<double>::infinity();
    void Apply(double x, double y, double& X, double& Y) const {
        if (reflect) y = -y;
        X = a * x - b * y + tx;
        Y = b * x + a * y + ty;
    }
    double Scale() const { return std::hypot(a, b); }
};

Similarity FitSimilarity(const std::vector<std::pair<double, double>>& from, const std::vector<std::pair<double, double>>& to,
                         bool reflect) {
    Similarity t;
    t.reflect = reflect;
    const double n = static_cast<double>(from.size());
    double lx = 0, ly = 0, gx = 0, gy = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        lx += from[i].first, ly += reflect ? -from[i].second : from[i].second;
        gx += to[i].first, gy += to[i].second;
    }
    lx /= n, ly /= n, gx /= n, gy /= n;
    double sa = 0, sb = 0, sl = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const double ax = from[i].first - lx, ay = (reflect ? -from[i].second : from[i].second) - ly;
        const double bx = to[i].first - gx, by = to[i].second - gy;
        sa += ax * bx + ay * by, sb += ax * by - ay * bx, sl += ax * ax + ay * ay;
    }
    if (!(sl > 0)) return t;
    t.a = sa / sl, t.b = sb / sl;
    t.tx = gx - (t.a * lx - t.b * ly);
    t.ty = gy - (t.b * lx + t.a * ly);
    t.pvv = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        double X, Y;
        t.Apply(from[i].first, from[i].second, X, Y);
        t.pvv += (X - to[i].first) * (X - to[i].first) + (Y - to[i].second) * (Y - to[i].second);
    }
    return t;
}

std::string ObsName(const std::string& a, const std::string& b) { return a + "->" + b + ","; }

}  // namespace

ApproxNetworkCal::ApproxNetworkCal() : InitAdjData(std::make_unique<AdjustInitDataInfo>()) {}

ApproxNetworkCal::ApproxNetworkCal(std::unique_ptr<AdjustInitDataInfo> initAdjData)
    : InitAdjData(std::move(initAdjData)) {}

ApproxNetworkCal::~ApproxNetworkCal() = default;

void ApproxNetworkCal::SetGivenApprox(const std::vector<Point2D>& points) { GivenApprox = points; }

std::vector<Point2D*> ApproxNetworkCal::GetApproxCoords() {
    std::vector<Point2D*> out;
    out.reserve(ApproxCoords.size());
    for (const auto& p : ApproxCoords) out.push_back(p.get());
    return out;
}

bool ApproxNetworkCal::CalApproxCoords() {
    try {
        return Compute();
    } catch (const CodePageError&) {
        throw;  // without the converter no message can be written: the host sees the error itself
    } catch (const std::exception& e) {
        const std::string what = e.what() ? e.what() : "";
        SetErrorMsg(Gbk("异常错误") + (what.empty() ? std::string("Unknown exception") : what));
        return false;
    }
}

bool ApproxNetworkCal::Compute() {
    m_stats = {};
    UndeterminedPoints.clear();
    if (!InitAdjData) {
        SetErrorMsg(Gbk("没有基础观测数据"));
        return false;
    }
    const AdjustInitDataInfo& data = *InitAdjData;
    const auto fail = [this](const std::string& msg) {
        SetErrorMsg(msg);
        return false;
    };

    // ---- checks of the records ----
    std::unordered_set<std::string_view> knownNames;
    std::string badPoints;
    for (const auto& k : data.KnownPoints) {
        if (!k) return fail(Gbk("已知点列表中有空记录"));
        if (!knownNames.insert(k->PointName).second)
            return fail(Gbk("已知点") + k->PointName + Gbk("重名，已知点名不能重复"));
        if (!std::isfinite(k->X) || !std::isfinite(k->Y)) badPoints += k->PointName + ",";
    }
    for (const auto& g : GivenApprox)
        if (!std::isfinite(g.X) || !std::isfinite(g.Y)) badPoints += g.PointName + ",";
    if (!badPoints.empty()) return fail(Gbk("下列点的坐标不是有限数:\r\n") + badPoints);
    std::string badObs;
    for (const auto& st : data.ObserverValues) {
        if (!st) return fail(Gbk("测站列表中有空记录"));
        const std::string& sn = st->StationName;
        for (const auto& d : st->DirValues) {
            if (!d) return fail(Gbk("测站") + sn + Gbk("的方向观测中有空记录"));
            if (d->TargetName == sn) return fail(Gbk("测站") + sn + Gbk("的方向观测目标与测站同名"));
            if (!std::isfinite(d->DirValue) || !std::isfinite(d->MSErr)) badObs += ObsName(sn, d->TargetName);
            else if (!Angle::IsValidDMS(d->DirValue))
                return fail(Gbk("测站") + sn + Gbk("至") + d->TargetName +
                            Gbk("的方向观测值不是有效的ddd.mmss角度值（度数绝对值不大于360，分、秒须小于60）"));
        }
        for (const auto& s : st->SideValus) {
            if (!s) return fail(Gbk("测站") + sn + Gbk("的距离观测中有空记录"));
            if (s->TargetName == sn) return fail(Gbk("测站") + sn + Gbk("的距离观测目标与测站同名"));
            if (!std::isfinite(s->SideValue) || !std::isfinite(s->FixedErr) || !std::isfinite(s->ScaledErr))
                badObs += ObsName(sn, s->TargetName);
            else if (!(s->SideValue < kNoDistance) && s->SideValue <= 0.0)
                return fail(Gbk("测站") + sn + Gbk("至") + s->TargetName + Gbk("的距离观测值必须大于零"));
        }
    }
    for (const auto& a : data.AngleValues) {
        if (!a) return fail(Gbk("角度观测列表中有空记录"));
        if (a->BackName == a->StationName || a->ForeName == a->StationName || a->BackName == a->ForeName)
            return fail(Gbk("角度观测") + a->StationName + Gbk("的照准点与测站同名或两照准点同名"));
        if (!std::isfinite(a->AngleValue) || !std::isfinite(a->MSErr)) badObs += ObsName(a->StationName, a->ForeName);
    }
    for (const auto& a : data.AzimuthValues) {
        if (!a) return fail(Gbk("方位角观测列表中有空记录"));
        if (a->TargetName == a->StationName) return fail(Gbk("方位角观测") + a->StationName + Gbk("的照准点与测站同名"));
        if (!std::isfinite(a->AzimuthValue) || !std::isfinite(a->MSErr)) badObs += ObsName(a->StationName, a->TargetName);
    }
    if (!badObs.empty()) return fail(Gbk("下列观测值不是有限数:\r\n") + badObs);

    // ---- the network as indexes; the inventory in first-seen order ----
    Net net;
    const auto dirSigma = [](double msErr) { return std::max(std::fabs(msErr) / RHO_SECONDS, kFloorAngle); };
    std::vector<double> measured;
    for (const auto& st : data.ObserverValues) {
        const int s = net.Add(st->StationName);
        if (!st->DirValues.empty()) {
            net.sets.push_back({s, {}});
            const int set = static_cast<int>(net.sets.size()) - 1;
            for (const auto& d : st->DirValues) {
                const int t = net.Add(d->TargetName);
                net.sets.back().dirs.push_back(static_cast<int>(net.dirs.size()));
                net.dirs.push_back({set, t, Angle::DMS2RAD(d->DirValue), dirSigma(d->MSErr)});
            }
        }
        for (const auto& d : st->SideValus) {
            const int t = net.Add(d->TargetName);
            if (d->SideValue < kNoDistance) continue;
            const double sigma = std::max((std::fabs(d->FixedErr) + std::fabs(d->ScaledErr) * d->SideValue * 1e-3) * 1e-3,
                                          kFloorDistance);
            net.dists.push_back({s, t, d->SideValue, sigma});
            measured.push_back(d->SideValue);
        }
    }
    for (const auto& a : data.AngleValues) {
        // A measured angle is a set of two directions with an orientation of its own.
        const int v = net.Add(a->StationName), b = net.Add(a->BackName), f = net.Add(a->ForeName);
        net.sets.push_back({v, {}});
        const int set = static_cast<int>(net.sets.size()) - 1;
        const double sigma = dirSigma(a->MSErr);
        net.sets.back().dirs = {static_cast<int>(net.dirs.size()), static_cast<int>(net.dirs.size()) + 1};
        net.dirs.push_back({set, b, 0.0, sigma});
        net.dirs.push_back({set, f, Angle::DMS2RAD(a->AngleValue), sigma});
    }
    for (const auto& a : data.AzimuthValues) {
        const int s = net.Add(a->StationName), t = net.Add(a->TargetName);
        net.azis.push_back({s, t, Angle::DMS2RAD(a->AzimuthValue), dirSigma(a->MSErr)});
    }
    if (net.names.empty()) return fail(Gbk("没有测站观测数据，无法计算近似坐标"));
    if (!measured.empty()) {
        std::nth_element(measured.begin(), measured.begin() + static_cast<std::ptrdiff_t>(measured.size() / 2), measured.end());
        net.typical = measured[measured.size() / 2];
    }
    net.BuildAdjacency();
    const int n = net.Size();

    // Known points no observation names (as the free-station chaining refuses them).
    {
        std::string msg;
        for (const auto& k : data.KnownPoints)
            if (!net.index.contains(k->PointName)) msg += k->PointName + ", ";
        if (!msg.empty()) return fail(Gbk("点") + msg + Gbk("未参平差计算，未找到该点的测量数据"));
    }
    // The fixed points: known ones, then given approximations of the others.
    std::vector<std::pair<int, std::pair<double, double>>> fixed;
    {
        std::string unknownGiven, twice;
        std::unordered_set<std::string_view> given;
        for (const auto& k : data.KnownPoints) fixed.push_back({net.index.at(k->PointName), {k->X, k->Y}});
        for (const auto& g : GivenApprox) {
            if (!given.insert(g.PointName).second) twice += g.PointName + ",";
            const auto it = net.index.find(g.PointName);
            if (it == net.index.end()) unknownGiven += g.PointName + ",";
            else if (!knownNames.contains(g.PointName)) fixed.push_back({it->second, {g.X, g.Y}});
        }
        if (!unknownGiven.empty()) return fail(Gbk("下列给定近似坐标的点不在观测值中:\r\n") + unknownGiven);
        if (!twice.empty()) return fail(Gbk("下列点的近似坐标给定了不止一次:\r\n") + twice);
    }
    // A distance measured between two known points tells whether their coordinates are at the scale of
    // the observations (another unit, or a wrong point, gives a ratio far from 1). Given approximations
    // are the host's own start and are not judged.
    {
        std::vector<std::pair<double, double>> at(static_cast<std::size_t>(n), {NAN, NAN});
        for (std::size_t i = 0; i < data.KnownPoints.size(); ++i) at[static_cast<std::size_t>(fixed[i].first)] = fixed[i].second;
        for (const auto& d : net.dists) {
            const auto &a = at[static_cast<std::size_t>(d.a)], &b = at[static_cast<std::size_t>(d.b)];
            if (std::isnan(a.first) || std::isnan(b.first)) continue;
            const double ratio = std::hypot(a.first - b.first, a.second - b.second) / d.s;
            if (!(ratio >= kMinScale && ratio <= kMaxScale))
                return fail(Gbk("已知点坐标与观测值不符：已知点间距离与观测推算距离之比为") +
                            ReportWriter::FormatFixed(ratio, 6) + Gbk("，无法转换到已知点坐标系"));
        }
    }
    bool anchored = false;
    for (std::size_t i = 1; i < fixed.size() && !anchored; ++i)
        anchored = std::hypot(fixed[i].second.first - fixed[0].second.first, fixed[i].second.second - fixed[0].second.second) > 1e-6;

    // ---- growth ----
    Frame main, local;
    main.Init(net);
    local.Init(net);
    main.firstAdjust = main.nextAdjust = local.firstAdjust = local.nextAdjust = AdjustFirstAt > 0 ? AdjustFirstAt : 1;
    std::vector<std::uint8_t> isFixed(static_cast<std::size_t>(n), 0);
    for (const auto& fp : fixed) isFixed[static_cast<std::size_t>(fp.first)] = 1;
    Grower grower(net, data, isFixed, m_stats);
    std::vector<std::uint8_t> dead(static_cast<std::size_t>(n), 0);
    if (anchored) {
        main.known = true;
        std::vector<int> fresh;
        for (const auto& [p, xy] : fixed) {
            if (main.Has(p)) continue;
            main.Place(net, p, xy.first, xy.second);
            fresh.push_back(p);
            ++m_stats.Given;
        }
        grower.Grow(main, fresh, [] { return false; });
    }
    const auto distanceBetween = [&](int a, int b, double& s) {
        for (const Adj* e = net.Begin(a); e != net.End(a); ++e)
            if (e->kind == kDistance && net.Other(a, *e) == b) {
                s = net.dists[static_cast<std::size_t>(e->idx)].s;
                return true;
            }
        return false;
    };
    const auto open = [&](int p) { return !main.Has(p) && !dead[static_cast<std::size_t>(p)]; };
    for (int frames = 0; frames <= n; ++frames) {
        if (static_cast<int>(main.order.size()) == n) break;
        // The seed of a local frame: a direction with its distance (the first in bundle order), else a set
        // of two directions, else a distance.
        local.Clear();
        bool seeded = false;
        for (std::size_t s = 0; s < net.sets.size() && !seeded; ++s) {
            const int st = net.sets[s].station;
            for (int d : net.sets[s].dirs) {
                const int t = net.dirs[static_cast<std::size_t>(d)].to;
                double len = 0;
                if (!(open(st) || open(t)) || !distanceBetween(st, t, len)) continue;
                local.Place(net, st, 0.0, 0.0);
                local.Place(net, t, len, 0.0);
                local.scaled = true;
                seeded = true;
                break;
            }
        }
        for (std::size_t s = 0; s < net.sets.size() && !seeded; ++s) {
            const int st = net.sets[s].station;
            if (net.sets[s].dirs.size() < 2 || !open(st)) continue;
            const int t = net.dirs[static_cast<std::size_t>(net.sets[s].dirs[0])].to;
            local.Place(net, st, 0.0, 0.0);
            local.Place(net, t, net.typical, 0.0);
            seeded = true;
        }
        for (std::size_t i = 0; i < net.dists.size() && !seeded; ++i) {
            const auto& d = net.dists[i];
            if (!(open(d.a) || open(d.b))) continue;
            local.Place(net, d.a, 0.0, 0.0);
            local.Place(net, d.b, d.s, 0.0);
            local.scaled = true;
            seeded = true;
        }
        if (!seeded) break;
        m_stats.Seeded += 2;
        const bool toMain = !main.order.empty();
        // The points shared with the fixed frame, and their extent in the local frame.
        std::vector<int> common;
        double cMinX = 0, cMaxX = 0, cMinY = 0, cMaxY = 0;
        std::size_t seen = 0;
        const auto stop = [&] {
            for (; seen < local.order.size(); ++seen) {
                const int p = local.order[seen];
                if (!main.Has(p)) continue;
                const double x = local.x[static_cast<std::size_t>(p)], y = local.y[static_cast<std::size_t>(p)];
                if (common.empty()) cMinX = cMaxX = x, cMinY = cMaxY = y;
                cMinX = std::min(cMinX, x), cMaxX = std::max(cMaxX, x), cMinY = std::min(cMinY, y), cMaxY = std::max(cMaxY, y);
                common.push_back(p);
            }
            return toMain && common.size() >= 3 && std::hypot(cMaxX - cMinX, cMaxY - cMinY) * 3.0 >= local.Extent();
        };
        stop();
        grower.Grow(local, local.order, stop);
        stop();
        if (!toMain) {
            // The first frame of a free network is the result frame.
            for (int p : local.order) main.Place(net, p, local.x[static_cast<std::size_t>(p)], local.y[static_cast<std::size_t>(p)]);
            main.angular = local.angular, main.scaled = local.scaled;
            main.nextAdjust = local.nextAdjust;
            continue;
        }
        if (common.size() < 2) {
            for (int p : local.order)
                if (!main.Has(p)) dead[static_cast<std::size_t>(p)] = 1;
            continue;
        }
        std::vector<std::pair<double, double>> from, to;
        for (int p : common) {
            from.emplace_back(local.x[static_cast<std::size_t>(p)], local.y[static_cast<std::size_t>(p)]);
            to.emplace_back(main.x[static_cast<std::size_t>(p)], main.y[static_cast<std::size_t>(p)]);
        }
        Similarity t = FitSimilarity(from, to, false);
        if (!local.angular && common.size() >= 3) {
            const Similarity m = FitSimilarity(from, to, true);
            if (m.pvv < t.pvv) t = m;
        }
        if (!std::isfinite(t.pvv)) {
            for (int p : local.order)
                if (!main.Has(p)) dead[static_cast<std::size_t>(p)] = 1;
            continue;
        }
        if (local.scaled && main.known && !(t.Scale() >= kMinScale && t.Scale() <= kMaxScale))
            return fail(Gbk("已知点坐标与观测值不符：已知点间距离与观测推算距离之比为") +
                        ReportWriter::FormatFixed(t.Scale(), 6) + Gbk("，无法转换到已知点坐标系"));
        ++m_stats.Frames;
        if (t.reflect) ++m_stats.Reflected;
        std::vector<int> fresh;
        for (int p : local.order) {
            if (main.Has(p)) continue;
            double X, Y;
            t.Apply(local.x[static_cast<std::size_t>(p)], local.y[static_cast<std::size_t>(p)], X, Y);
            main.Place(net, p, X, Y);
            fresh.push_back(p);
        }
        main.angular = main.angular || local.angular;
        main.scaled = main.scaled || local.scaled;
        // What was adjusted in the local frame counts as adjusted here.
        if (local.nextAdjust > local.firstAdjust)
            main.nextAdjust = std::max(main.nextAdjust, main.order.size() * kAdjustFactor);
        grower.Grow(main, fresh, [] { return false; });
    }

    // ---- a result frame of its own: onto the observed azimuths and the one fixed point ----
    if (!anchored && !main.order.empty()) {
        double sc = 0, ss = 0;
        for (const auto& a : net.azis)
            if (main.Has(a.a) && main.Has(a.b)) {
                const double d = a.az - Azimuth(main.x[static_cast<std::size_t>(a.a)], main.y[static_cast<std::size_t>(a.a)],
                                                main.x[static_cast<std::size_t>(a.b)], main.y[static_cast<std::size_t>(a.b)]);
                sc += std::cos(d), ss += std::sin(d);
            }
        if (sc != 0 || ss != 0) {
            const double th = std::atan2(ss, sc), c = std::cos(th), s = std::sin(th);
            for (int p : main.order) {
                const auto i = static_cast<std::size_t>(p);
                const double x = main.x[i], y = main.y[i];
                main.x[i] = c * x - s * y;
                main.y[i] = s * x + c * y;
            }
        }
        if (!fixed.empty() && main.Has(fixed[0].first)) {
            const auto i = static_cast<std::size_t>(fixed[0].first);
            const double dx = fixed[0].second.first - main.x[i], dy = fixed[0].second.second - main.y[i];
            for (int p : main.order) main.x[static_cast<std::size_t>(p)] += dx, main.y[static_cast<std::size_t>(p)] += dy;
            for (const auto& [p, xy] : fixed)
                if (main.Has(p)) main.x[static_cast<std::size_t>(p)] = xy.first, main.y[static_cast<std::size_t>(p)] = xy.second;
        }
    }

    // ---- the result list ----
    ApproxCoords.clear();
    std::vector<std::uint8_t> listed(static_cast<std::size_t>(n), 0);
    for (const auto& k : data.KnownPoints) {
        const int p = net.index.at(k->PointName);
        listed[static_cast<std::size_t>(p)] = 1;
        ApproxCoords.push_back(std::make_unique<Point2D>(*k));
    }
    std::vector<int> rest;
    for (int p = 0; p < n; ++p) {
        if (listed[static_cast<std::size_t>(p)]) continue;
        if (main.Has(p)) rest.push_back(p);
        else UndeterminedPoints.push_back(net.names[static_cast<std::size_t>(p)]);
    }
    std::sort(rest.begin(), rest.end(), [&](int a, int b) { return net.names[static_cast<std::size_t>(a)] < net.names[static_cast<std::size_t>(b)]; });
    for (int p : rest) {
        auto q = std::make_unique<Point2D>();
        q->PointName = net.names[static_cast<std::size_t>(p)];
        q->X = main.x[static_cast<std::size_t>(p)];
        q->Y = main.y[static_cast<std::size_t>(p)];
        ApproxCoords.push_back(std::move(q));
    }
    if (!UndeterminedPoints.empty()) {
        std::string msg = Gbk("下列点无法计算出近似坐标:\r\n");
        for (const auto& u : UndeterminedPoints) msg += u + ",";
        return fail(msg);
    }
    for (const auto& p : ApproxCoords)
        if (!std::isfinite(p->X) || !std::isfinite(p->Y)) return fail(Gbk("近似坐标计算结果不是有效数值"));
    return true;
}

}  // namespace Quenor_Engine
