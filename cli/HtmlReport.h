// The HTML report of a leveling or plane job: one self-contained page (no network access, no external
// scripts, styles or fonts) made from the job's JSON result, so that its tables hold the JSON's figures.
// - the summary (statistics of the adjustment);
// - plane: the network plot (the SVG inline; the wheel zooms, dragging pans, a point's or line's figures
//   show on hover from the SVG titles);
// - the histogram of the normalized residuals w against the standard normal curve, with the critical
//   values ±z(1 − α/2);
// - leveling: a bar per independent loop, per line between benchmarks and per forth-and-back pair, of
//   |misclosure| / limit (a bar above 1 is over its limit and drawn red);
// - the blunder table after data snooping;
// - sortable tables (click a heading) of points, observations with their redundancy numbers, loops,
//   lines and forth-and-back pairs, and of the w-tests.
// Tables have the ids table-points, table-observations, ... A link to the page ending in #sort=ID:KEY
// opens it with that table sorted by that column (ascending); #zoom=F opens the plot enlarged F times
// about its middle (the two joined by &).
// Every number of a table cell is also in its data-v attribute in the JSON's own form (the shortest text
// that reads back to the same double), which the sorting uses; the cell shows it rounded.
// Plots are drawn here as SVG (no plotting library: the few charts need a few dozen lines each).
// A table shows at most kHtmlRows rows (a national network's would make a page no browser opens); the
// page says when rows are left out, and the JSON result holds them all.
#pragma once

#include <cstddef>
#include <string>

#include "Json.h"

namespace QuenorCli {

constexpr std::size_t kHtmlRows = 2000;

/// The page (UTF-8). `result` is the JSON result with its arrays in place (at most kHtmlRows elements
/// each are shown); `svg` the network plot (empty for none). The w-tests come from result["snooping"]
/// ["tests"] (and its "angle_tests", "azimuth_tests") or, without data snooping, result["residual_tests"].
std::string RenderHtmlReport(const Json& result, const std::string& svg);

}  // namespace QuenorCli
