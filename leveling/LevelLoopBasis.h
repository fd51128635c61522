// Every independent loop of a leveling network: a complete set of m − n + c loops (m lines, n points,
// c connected parts), shortest first, each with its misclosure and length.
//
// The stated loop search (ParamLevelAdjust::LoopClosure) closes each loop by one observation that no
// earlier loop has used, so with unequal line lengths it misses loops a surveyor has to check. This set
// is a cycle basis of the network's graph: every closed figure of the network is a sum (mod 2) of its
// loops, so a blunder in any line shows in at least one misclosure.
//
// How the set is chosen (a Horton-style greedy on a small candidate set):
// 1. Lines in no loop (the trees hanging off the network) are set aside.
// 2. Candidates: for every section (a run of lines through points with two lines only, or one line
//    between junctions), the shortest loop through it (Dijkstra from one end to the other without it).
// 3. Candidates are taken shortest first; one is kept when it is independent (mod 2) of those kept,
//    tested on its coordinates in the fundamental loops of a shortest-path spanning tree.
// 4. If the set is still short of m − n + c loops, the fundamental loops of that tree fill it, again
//    shortest first, so the count is always complete. The set is the minimum-weight basis whenever the
//    minimum basis is made of loops each of which is the shortest through one of its sections (true of
//    grid-like and map-like networks); otherwise it is close to it.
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

/// The independent loops of the network made by `obs` (normally the combined observations, one per pair
/// of points); empty for a network without loops.
std::vector<std::unique_ptr<LevelClosedInfo>> IndependentLoops(const std::vector<const ElevationDifference*>& obs);

/// The number of independent loops m − n + c of those observations (lines from a point to itself not
/// counted).
std::size_t CyclomaticNumber(const std::vector<const ElevationDifference*>& obs);

}  // namespace Quenor_Engine
