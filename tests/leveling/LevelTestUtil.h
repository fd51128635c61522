// Small builders and comparisons shared by the leveling tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/CodePage.h"
#include "leveling/ElevationDifference.h"
#include "leveling/KnownHeightPoint.h"

namespace LevelTest {

using namespace Quenor_Engine;

inline ElevationDifference Obs(const std::string& sp, const std::string& ep, double h, double dist, int sta = 1) {
    ElevationDifference o;
    o.SP = sp;
    o.EP = ep;
    o.DiffValue = h;
    o.Dist = dist;
    o.StaNum = sta;
    return o;
}

inline KnownHeightPoint Kn(const std::string& name, double h) {
    KnownHeightPoint k;
    k.PName = name;
    k.H = h;
    return k;
}

/// The worked network: A known at 100.000 m; A→B 1.000 m (1 km), B→C 2.000 m (1 km), A→C 3.006 m (2 km).
inline std::vector<ElevationDifference> WorkedObs() {
    return {Obs("A", "B", 1.000, 1), Obs("B", "C", 2.000, 1), Obs("A", "C", 3.006, 2)};
}
inline std::vector<KnownHeightPoint> WorkedKn() { return {Kn("A", 100.0)}; }

/// The free-network example: the worked network plus C→D 0.500 m (1 km) and B→D 2.497 m (1 km).
inline std::vector<ElevationDifference> FreeObs() {
    return {Obs("A", "B", 1.000, 1), Obs("B", "C", 2.000, 1), Obs("A", "C", 3.006, 2), Obs("C", "D", 0.500, 1),
            Obs("B", "D", 2.497, 1)};
}

/// A rounded figure of the exact mathematical value: the computed one carries rounding of order 1e-14
/// relative, so it is compared within a relative 1e-9 (exactly when the expected value is 0).
inline void ExpectRel(double expected, double actual, double rel = 1e-9) {
    EXPECT_NEAR(actual, expected, std::fabs(expected) * rel) << "expected " << expected;
}

}  // namespace LevelTest
