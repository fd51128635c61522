// The SVG plot of an adjusted plane network, in survey axes: X north (up), Y east (right). Known points
// are filled triangles, new points open circles; observed lines in grey; point error ellipses (red) and
// the relative error ellipses of the observed pairs (blue, at the middle of each line), lines with a
// rejected observation orange and dashed, enlarged by one
// stated factor; names, a scale bar for the coordinates and one for the ellipses, a north arrow.
// Sizes follow from the extent and the density of the network, and names that would overlap a name
// already placed are left out (known points are named first), so that a plot of a few thousand points
// stays readable.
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
};

struct PlotLine {
    std::size_t from = 0, to = 0;  // indexes into the points
    /// Relative error ellipse of the pair; drawn only when hasEllipse.
    bool hasEllipse = false;
    double e = 0, f = 0, t = 0;
    /// An observation on this line was rejected by data snooping: drawn orange and dashed.
    bool rejected = false;
};

struct PlotInfo {
    /// Enlargement of the ellipses against the coordinates (an ellipse of 1 mm is drawn as factor mm at
    /// the plot's scale); 0 when there is no ellipse.
    double ellipseFactor = 0;
    std::size_t labels = 0;
    std::size_t pointEllipses = 0, relativeEllipses = 0;
};

/// The plot as an SVG document (UTF-8).
std::string RenderPlaneSvg(const std::vector<PlotPoint>& points, const std::vector<PlotLine>& lines,
                           const std::string& title, PlotInfo& info);

/// Packed ddd.mmss -> decimal degrees.
double DmsToDegrees(double dms);

}  // namespace QuenorCli
