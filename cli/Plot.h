// The SVG plot of an adjusted plane network, in survey axes: X north (up), Y east (right). Known points
// are filled triangles, new points open circles; observed lines in grey, lines with a rejected
// observation orange and dashed; point error ellipses (red) and the relative error ellipses of the
// observed pairs (blue, dashed, at the middle of each line), each kind enlarged by a factor of its own
// with a scale bar of its own; names; a coordinate grid with its values in a frame around everything
// drawn; a scale bar for the coordinates and a north arrow.
// Sizes follow from the extent and the density of the network. Every known point is named; a new
// point's name that would overlap a name or symbol already placed (at any of the four corners of its
// symbol) is left out, so that a plot of a few thousand points stays readable. The sheet is sized from
// everything drawn (ellipses and names included), so nothing runs off its edges. A scale bar is made
// long enough that its end label stands clear of its "0".
// Relative ellipses are drawn by default for up to kMaxRelativeEllipses pairs; above that they would
// cover the lines, and they are left out unless asked for (PlotOptions), with a note in the legend.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace QuenorCli {

struct PlotPoint {
    std::string name;  // UTF-8
    double x = 0, y = 0;  // m
    bool known = false;
    /// Error ellipse: semi-axes (mm) and azimuth of the major axis (ddd.mmss); none when e is 0.
    double e = 0, f = 0, t = 0;
    /// Figures shown on hover (the SVG title of its symbol); none when empty.
    std::string tip;
};

struct PlotLine {
    std::size_t from = 0, to = 0;  // indexes into the points
    /// Relative error ellipse of the pair; drawn only when hasEllipse.
    bool hasEllipse = false;
    double e = 0, f = 0, t = 0;
    /// An observation on this line was rejected by data snooping: drawn orange and dashed.
    bool rejected = false;
    /// Figures shown on hover; none when empty.
    std::string tip;
};

/// Relative ellipses drawn by default up to this many pairs.
constexpr std::size_t kMaxRelativeEllipses = 1000;

struct PlotOptions {
    /// Relative ellipses: Auto draws them up to kMaxRelativeEllipses pairs.
    enum class Relative { Auto, On, Off } relative = Relative::Auto;
};

struct PlotInfo {
    /// Enlargement of the ellipses against the coordinates (an ellipse of 1 mm is drawn as factor mm at
    /// the plot's scale); 0 when there is no ellipse.
    double ellipseFactor = 0;
    /// The same for the relative ellipses (their own scale); 0 when none is drawn.
    double relativeFactor = 0;
    /// True when the pairs had relative ellipses that were left out (PlotOptions).
    bool relativeOmitted = false;
    std::size_t labels = 0;
    std::size_t pointEllipses = 0, relativeEllipses = 0;
};

/// The plot as an SVG document (UTF-8).
std::string RenderPlaneSvg(const std::vector<PlotPoint>& points, const std::vector<PlotLine>& lines,
                           const std::string& title, PlotInfo& info, const PlotOptions& options = {});

/// Packed ddd.mmss -> decimal degrees.
double DmsToDegrees(double dms);

}  // namespace QuenorCli
