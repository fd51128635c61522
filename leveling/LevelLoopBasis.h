// Every independent loop of a leveling network: a complete set of m − n + c loops (m lines, n points,
// c connected parts), shortest first, each with its misclosure and length.
//
// The stated loop search (ParamLevelAdjust::LoopClosure) closes each loop by one observation that no
// earlier loop has used, so with unequal line lengths it misses loops a surveyor has to check. This set
// is a cycle basis of the network's graph: every closed figure of the network is a sum (mod 2) of its
// loops, so a blunder in any line shows in at least one misclosure.
//
// How the set is chosen:
// 1. Lines in no loop (the trees hanging off the network) are set aside.
// 2. Candidates: for every section (a run of lines through points with two lines only, or one line
//    between junctions), the shortest loop through it (Dijkstra from one end to the other without it).
// 3. Candidates are taken shortest first; one is kept when it is independent (mod 2) of those kept,
//    tested on its coordinates in the fundamental loops of a shortest-path spanning tree.
// 4. If the set is still short of m − n + c loops, the fundamental loops of that tree fill it, again
//    shortest first, so the count is always complete.
// 5. Improvement by exchange towards the minimum (Horton): every loop of a minimum basis is the two
//    shortest paths from any of its points (a junction point will do) to the ends of one of its lines,
//    each no longer than half the loop, and no loop of a minimum basis is longer than the longest loop of
//    any basis. Rounds collect the loops of that form up to a bound (first the longest loop of step 3,
//    then twice that, ...), add the set kept so far, and take them shortest first again; a round whose
//    set needs no loop above its bound has found a minimum-weight basis (LoopBasisInfo::minimum). The
//    searches run on the library's threads (the result is the same on any number) and stop at a work
//    bound of about 200 line visits per line and point; the last complete round's set stays, complete
//    and independent, at most as long as that of steps 2-4. (Where shortest paths tie, a minimum basis
//    can in rare cases be missed by a little.)
// Decisions left open:
// - Weights are the line lengths Dist in km; a length that is not finite or not positive weighs 0 in the
//   search (the loop's LineLength is still the plain sum of the lengths).
// - A line from a point to itself is no loop and is ignored; two lines between the same points form a loop
//   of two lines.
// - Each loop starts at its point that appears first among the observations, runs first along the
//   neighbour that appears first, and repeats its first point at the end. ClosedError (mm) is the sum of
//   the measured height differences along that order × 1000 (each line's DiffValue taken with the sign
//   of the direction it is run in).
// - Loops are returned by LineLength, ties in the order they were chosen.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "leveling/ElevationDifference.h"
#include "leveling/LevelClosedInfo.h"

namespace Quenor_Engine {

/// How a loop set was found.
struct LoopBasisInfo {
    /// True when step 5 ran to its end: the set is a minimum-weight basis (given unique shortest paths).
    bool minimum = false;
    /// Loops of Horton's form looked at in step 5.
    std::size_t hortonLoops = 0;
};

/// The independent loops of the network made by `obs` (normally the combined observations, one per pair
/// of points); empty for a network without loops. `info`, when given, says how they were found.
std::vector<std::unique_ptr<LevelClosedInfo>> IndependentLoops(const std::vector<const ElevationDifference*>& obs,
                                                               LoopBasisInfo* info = nullptr);

/// The number of independent loops m − n + c of those observations (lines from a point to itself not
/// counted).
std::size_t CyclomaticNumber(const std::vector<const ElevationDifference*>& obs);

}  // namespace Quenor_Engine
