// The pairs of new points whose relative accuracy the plane job reports besides the observed lines, the
// "neighbouring pairs": targets sighted from one station (directions with directions, distances with
// distances), neither a known point, closer than the search distance, each pair once, in the order the
// library's own search gives them (station by station, by the targets' positions in the station's list).
//
// Which pairs:
// - Without --search-dist each target is paired with its kNearest = 6 nearest fellow targets of the
//   station that lie closer than the longest observed line. Every pair within that distance, the library's
//   search, is quadratic in a radial survey: one station sighting N targets gives N²/2 pairs (3,000
//   targets: 4.5 million pairs, minutes of work, gigabytes of memory and of JSON). The 6 nearest keep what
//   the figure is read for, the relative position of points next to each other, and stay linear: at most
//   6 pairs a sighting. Six is about the mean number of Delaunay neighbours of a point in the plane (just
//   under six in any triangulation), so among spread-out targets the pairs are close to the
//   triangulation's edges; unlike a triangulation the k nearest are defined for collinear and coincident
//   points and need no geometric predicates, and a station of at most 7 targets gets exactly the
//   library's pairs.
// - With --search-dist M every pair closer than M, as the library's search finds them.
// - More than the cap (--max-pairs, default kDefaultMaxPairs) is refused, counted on the approximate
//   coordinates before the network is adjusted, and again on the adjusted ones.
#pragma once

#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "PlaneJob.h"

namespace QuenorCli {

/// Nearest fellow targets paired with each target by default.
constexpr std::size_t kNearest = 6;
/// Every fellow target within the distance (the library's search).
constexpr std::size_t kAllWithin = std::numeric_limits<std::size_t>::max();
/// Largest number of neighbouring pairs computed unless --max-pairs says otherwise: about a second of work
/// and a few hundred megabytes of results.
constexpr std::size_t kDefaultMaxPairs = 1000000;

/// Point coordinates by name (metres).
using PointCoords = std::map<std::string, std::pair<double, double>>;

/// The neighbouring pairs of the network's stations (see the header): each target with its `nearest`
/// nearest fellow targets (kAllWithin: all of them) closer than raDist, known points left out, in the
/// library's order. False, with pairs holding more than cap, as soon as there are more than cap pairs.
bool NeighbourPairs(const PlaneNetwork& net, const PointCoords& coords, double raDist, std::size_t nearest,
                    std::size_t cap, std::vector<std::pair<std::string, std::string>>& pairs);

/// The longest line from a station to a target (metres), from the coordinates; 0 when there is none.
double LongestSight(const PlaneNetwork& net, const PointCoords& coords);

}  // namespace QuenorCli
