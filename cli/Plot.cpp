/*
 * Renders a plane network as an SVG text and converts packed angles to degrees for the ellipse
 * rotations. RenderPlaneSvg first derives one scale from the extent of the points, then takes
 * symbol, text and ellipse sizes from the median line length on paper, and only then writes the
 * drawing from back to front. PlotInfo is filled along the way, and the legend reads the label
 * count from it, so the names must be placed before the legend is written. Names are fitted
 * greedily against a grid of occupied boxes. The small helpers format numbers, escape text and
 * round scale bars and enlargement factors to 1, 2 or 5 times a power of ten.
 */
#include "Plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <utility>

namespace QuenorCli {

namespace {

/// A number for the SVG: fixed with the given decimals, locale-independent.
std::string Num(double v, int decimals = 2) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// Works in one pass, so the ampersand of an inserted entity is not escaped again. Bytes of
// multi-byte UTF-8 characters match no case and pass through unchanged. The title and the point
// names must go through here before they enter the SVG.
std::string Escape(const std::string& s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

/// The largest 1, 2 or 5 times a power of ten that is not above v (v > 0).
double NiceBelow(double v) {
    // For v = 730 the power p is 100, and 5 × 100 is the first candidate not above v, giving 500.
    // Zero or a negative v has no usable logarithm.
    const double p = std::pow(10.0, std::floor(std::log10(v)));
    // Tried from large to small so that the first hit is the largest. The tiny tolerance keeps a v
    // that is itself a round value, but came out a hair low, from dropping to the next step down.
    for (const double m : {5.0, 2.0, 1.0})
        if (m * p <= v * (1 + 1e-12)) return m * p;
    return p;
}

/// The 1, 2 or 5 times a power of ten nearest to v (v > 0), nearness taken on a logarithmic scale.
double NiceNear(double v) {
    const double p = std::pow(10.0, std::floor(std::log10(v)));
    double best = p, gap = 1e300;
    // 10 is among the candidates because the nearest value can lie in the next decade: 8 is nearer
    // to 10 (ratio 1.25) than to 5 (ratio 1.6).
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        const double g = std::fabs(std::log(m * p / v));
        if (g < gap) gap = g, best = m * p;
    }
    return best;
}

/// A length with its unit, "500 m", "2 km", "10 mm".
std::string Metres(double m) {
    // One decimal is kept only below 10 km and only for a broken kilometre count: 1500 gives "1.5
    // km", 2000 gives "2 km".
    if (m >= 1000.0) return Num(m / 1000.0, m >= 10000.0 || std::fmod(m, 1000.0) == 0 ? 0 : 1) + " km";
    if (m >= 1.0) return Num(m, 0) + " m";
    // Less than a metre is written in centimetres, so 0.5 gives "50 cm".
    return Num(m * 100.0, m * 100.0 >= 1 ? 0 : 1) + " cm";
}

// Decimals grow as the value shrinks, so that small bars do not round to zero: 20 gives "20 mm",
// 0.2 gives "0.2 mm", 0.05 gives "0.05 mm".
std::string Millimetres(double mm) { return Num(mm, mm >= 1 ? 0 : (mm >= 0.1 ? 1 : 2)) + " mm"; }

/// Display width of a UTF-8 text in units of the font size (CJK characters count as wide).
double TextWidth(const std::string& s) {
    double w = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the character. Every branch advances by at least one
        // byte, so the loop ends even on malformed text.
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // Characters of three or more bytes count as a full font size, shorter ones as 0.62; "A1"
        // is therefore 1.24 wide. It is an estimate, as no font metrics are available here.
        w += n >= 3 ? 1.0 : 0.62;
        i += n;
    }
    return w;
}

// An axis-parallel rectangle in SVG pixels, with x0 ≤ x1 and y0 ≤ y1. The comparisons are strict,
// so boxes that merely touch do not overlap.
struct Box {
    double x0, y0, x1, y1;
    bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

/// Boxes already taken, found through a grid of cells.
class Taken {
public:
    explicit Taken(double cell) : m_cell(cell) {}
    // Looks one cell beyond the box on each side, because a stored box is filed only under the
    // cell of its centre. This relies on a stored box reaching no further than one cell from its
    // centre.
    bool Free(const Box& b) const {
        for (long i = Cell(b.x0) - 1; i <= Cell(b.x1) + 1; ++i)
            for (long j = Cell(b.y0) - 1; j <= Cell(b.y1) + 1; ++j) {
                const auto it = m_grid.find({i, j});
                if (it == m_grid.end()) continue;
                for (const std::size_t k : it->second)
                    if (m_boxes[k].Overlaps(b)) return false;
            }
        return true;
    }
    // Does not test for overlap; callers that care ask Free first. Symbols are added
    // unconditionally.
    void Add(const Box& b) {
        m_boxes.push_back(b);
        m_grid[{Cell((b.x0 + b.x1) / 2), Cell((b.y0 + b.y1) / 2)}].push_back(m_boxes.size() - 1);
    }

private:
    // Rounds down rather than towards zero, so that −0.5 and 0.5 cells fall into different cells.
    long Cell(double v) const { return static_cast<long>(std::floor(v / m_cell)); }
    double m_cell;
    std::vector<Box> m_boxes;
    // Maps a cell to indices into m_boxes. Indices stay valid when the vector grows.
    std::map<std::pair<long, long>, std::vector<std::size_t>> m_grid;
};

}  // namespace

double DmsToDegrees(double dms) {
    const double sign = dms < 0 ? -1.0 : 1.0;
    const double a = std::fabs(dms);
    double d = std::floor(a);
    double rest = (a - d) * 100.0;
    // The small addition guards against binary rounding: the minutes of 30.15 can come out just
    // under 15 and would otherwise be read as 14 minutes and 100 seconds.
    double m = std::floor(rest + 1e-9);
    double s = (rest - m) * 100.0;
    // When the addition above has lifted the minutes, the remainder is slightly negative and is
    // set to zero.
    if (s < 0) s = 0;
    return sign * (d + m / 60.0 + s / 3600.0);
}

// Coordinates are geodetic: x points north and y east, in metres, while ellipse axes are in
// millimetres. The from and to of each line are used as indices into points without a check, so
// they must be valid. An empty point list still gives a complete drawing.
std::string RenderPlaneSvg(const std::vector<PlotPoint>& points, const std::vector<PlotLine>& lines,
                           const std::string& title, PlotInfo& info) {
    // Cleared first because the counters below are only incremented; a reused object would
    // otherwise carry over old counts.
    info = PlotInfo{};
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& p = points[i];
        if (i == 0 || p.x < minX) minX = p.x;
        if (i == 0 || p.x > maxX) maxX = p.x;
        if (i == 0 || p.y < minY) minY = p.y;
        if (i == 0 || p.y > maxY) maxY = p.y;
    }
    double spanX = maxX - minX, spanY = maxY - minY;
    // At least 1 m, so that a single point, or points that coincide, do not lead to a division by
    // zero in the scale.
    const double span = std::max({spanX, spanY, 1.0});
    // A network lying along one axis would have no extent across it. Each side is raised to 5 % of
    // the longer one, which also keeps the width given to the scale bar above zero.
    if (spanX < span * 0.05) minX -= (span * 0.05 - spanX) / 2, spanX = span * 0.05;
    if (spanY < span * 0.05) minY -= (span * 0.05 - spanY) / 2, spanY = span * 0.05;

    // Plot size from the number of points: about 60 px a point along the longer side of a square grid.
    const double n = static_cast<double>(std::max<std::size_t>(points.size(), 1));
    // Up to 225 points give the lower limit of 900 px, 400 points give 1200 px, and 3600 points or
    // more give the upper limit.
    const double longSide = std::clamp(std::sqrt(n) * 60.0, 900.0, 3600.0);
    const double scale = longSide / std::max(spanX, spanY);  // px per metre
    const double plotW = spanY * scale, plotH = spanX * scale;
    // Title, legend and north arrow grow with the plot, so that they stay readable when the whole plot is
    // viewed at once.
    const double u = std::clamp(longSide / 1100.0, 1.0, 4.0);
    const double margin = 70.0, legendH = 120.0 * u, titleH = 40.0 * u;
    // The minimum width leaves room for the legend row when the plot is narrow, as for a network
    // running north to south. The plot is then centred by ox.
    const double width = std::max(plotW + 2 * margin, 760.0 * u), height = plotH + 2 * margin + legendH + titleH;
    const double ox = (width - plotW) / 2, oy = margin + titleH;
    // Axes swap here: the easting y runs to the right, and the northing x is measured down from
    // maxX because SVG y grows downwards. Passing a point's x to px would mirror the network.
    const auto px = [&](double y) { return ox + (y - minY) * scale; };
    const auto py = [&](double x) { return oy + (maxX - x) * scale; };

    // Typical line length on paper sets the symbol, text and ellipse sizes.
    std::vector<double> lengths;
    for (const auto& l : lines)
        lengths.push_back(std::hypot(points[l.from].x - points[l.to].x, points[l.from].y - points[l.to].y) * scale);
    // Without lines, the mean spacing of a square grid of n points stands in for the line length.
    double typical = longSide / std::sqrt(n);
    if (!lengths.empty()) {
        // The median, not the mean, so that a few very long sights do not inflate the symbols. For
        // an even count it is the upper of the two middle values.
        std::nth_element(lengths.begin(), lengths.begin() + static_cast<long>(lengths.size() / 2), lengths.end());
        typical = lengths[lengths.size() / 2];
    }
    // A typical line of 60 px gives a radius of 3, a font of 12 and a stroke of 0.72. The limits
    // keep symbols and names legible in dense networks and modest in sparse ones.
    const double r = std::clamp(typical * 0.05, 1.5, 6.0);
    const double font = std::clamp(typical * 0.2, 8.0, 15.0);
    const double stroke = std::clamp(typical * 0.012, 0.5, 1.2);

    double maxE = 0;
    // With this argument order a NaN axis leaves maxE as it was. An infinite one is kept and
    // switches off all ellipses through the test below.
    for (const auto& p : points) maxE = std::max(maxE, p.e);
    for (const auto& l : lines)
        if (l.hasEllipse) maxE = std::max(maxE, l.e);
    // The largest semi-major axis is drawn about 0.3 of a typical line long (0.2 to 0.45 after rounding
    // the factor to 1, 2 or 5 times a power of ten): large enough to read the shape, small enough that
    // neighbouring ellipses do not run into each other.
    double factor = 0, pxPerMm = 0;
    if (maxE > 0 && std::isfinite(maxE)) {
        // Example: a typical line of 60 px, a largest axis of 10 mm and 0.1 px per metre give 18 /
        // 0.001 = 18000, rounded to 20000. One millimetre is then 2 px, and the largest axis is
        // drawn 20 px long.
        factor = NiceNear(typical * 0.3 / (maxE / 1000.0 * scale));
        pxPerMm = factor * scale / 1000.0;
    }
    // Zero tells the caller that no ellipse was drawn.
    info.ellipseFactor = factor;

    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + Num(width, 0) + "\" height=\"" +
         Num(height, 0) + "\" viewBox=\"0 0 " + Num(width, 0) + " " + Num(height, 0) + "\">\n";
    s += "<title>" + Escape(title) + "</title>\n";
    s += "<rect x=\"0\" y=\"0\" width=\"" + Num(width, 0) + "\" height=\"" + Num(height, 0) + "\" fill=\"white\"/>\n";
    s += "<text x=\"" + Num(width / 2) + "\" y=\"" + Num(margin * 0.5 + 22 * u) + "\" font-family=\"sans-serif\" font-size=\"" +
         Num(18 * u, 1) + "\" text-anchor=\"middle\">" + Escape(title) + "</text>\n";

    // Observed lines.
    s += "<g id=\"lines\" stroke=\"#8c8c8c\" stroke-width=\"" + Num(stroke) + "\">\n";
    const auto line = [&](const char* cls, const PlotLine& l) {
        return "<line class=\"" + std::string(cls) + "\" x1=\"" + Num(px(points[l.from].y)) + "\" y1=\"" +
               Num(py(points[l.from].x)) + "\" x2=\"" + Num(px(points[l.to].y)) + "\" y2=\"" + Num(py(points[l.to].x)) +
               "\"/>\n";
    };
    // Collected while the accepted lines are written; it decides whether the rejected group and
    // its legend row appear at all.
    bool anyRejected = false;
    for (const auto& l : lines) {
        anyRejected = anyRejected || l.rejected;
        if (!l.rejected) s += line("obs", l);
    }
    s += "</g>\n";
    // Lines of rejected observations, over the others.
    if (anyRejected) {
        s += "<g id=\"rejected-lines\" stroke=\"#e07000\" stroke-width=\"" + Num(stroke * 2) +
             "\" stroke-dasharray=\"" + Num(stroke * 6) + " " + Num(stroke * 3) + "\">\n";
        for (const auto& l : lines)
            if (l.rejected) s += line("rejected", l);
        s += "</g>\n";
    }

    // An ellipse of semi-axes e, f (mm) whose major axis has azimuth t (from north towards east): in the
    // SVG frame (x east, y down) the major axis is turned t − 90° from the x axis.
    const auto ellipse = [&](const char* cls, double cx, double cy, double e, double f, double t) {
        // The ellipse is defined at the origin and then placed, since SVG applies the rightmost
        // transform first: it turns about its own centre and is moved afterwards. An azimuth of 0
        // gives −90°, a major axis pointing north. A slightly negative f is drawn as zero because
        // SVG does not allow a negative radius.
        return "<ellipse class=\"" + std::string(cls) + "\" cx=\"0\" cy=\"0\" rx=\"" + Num(e * pxPerMm, 3) +
               "\" ry=\"" + Num(std::max(f, 0.0) * pxPerMm, 3) + "\" transform=\"translate(" + Num(cx) + " " +
               Num(cy) + ") rotate(" + Num(DmsToDegrees(t) - 90.0, 3) + ")\"/>\n";
    };
    if (factor > 0) {
        s += "<g id=\"relative-ellipses\" fill=\"none\" stroke=\"#1f5fbf\" stroke-opacity=\"0.75\" stroke-width=\"" +
             Num(stroke * 0.8) + "\" stroke-dasharray=\"" + Num(stroke * 4) + " " + Num(stroke * 2) + "\">\n";
        for (const auto& l : lines) {
            // Written as a negated comparison so that a NaN axis is skipped too. NaN or infinity
            // must not reach the SVG as a number.
            if (!l.hasEllipse || !(l.e > 0) || !std::isfinite(l.e) || !std::isfinite(l.f) || !std::isfinite(l.t)) continue;
            // A relative ellipse belongs to a pair of points, so it sits at the middle of their
            // line.
            const double cx = (px(points[l.from].y) + px(points[l.to].y)) / 2;
            const double cy = (py(points[l.from].x) + py(points[l.to].x)) / 2;
            s += ellipse("relative-ellipse", cx, cy, l.e, l.f, l.t);
            ++info.relativeEllipses;
        }
        s += "</g>\n";
        s += "<g id=\"point-ellipses\" fill=\"none\" stroke=\"#d0201a\" stroke-width=\"" + Num(stroke * 1.3) + "\">\n";
        for (const auto& p : points) {
            if (!(p.e > 0) || !std::isfinite(p.e) || !std::isfinite(p.f) || !std::isfinite(p.t)) continue;
            s += ellipse("point-ellipse", px(p.y), py(p.x), p.e, p.f, p.t);
            ++info.pointEllipses;
        }
        s += "</g>\n";
    }

    // Points: known ones as filled triangles, new ones as open circles.
    s += "<g id=\"points\" stroke=\"black\" stroke-width=\"" + Num(stroke) + "\">\n";
    for (const auto& p : points) {
        const double cx = px(p.y), cy = py(p.x);
        if (p.known) {
            const double k = std::max(r * 1.6, 5.0);  // known points stand out even in a dense plot
            // An equilateral triangle with its centre on the point: k is the distance to the
            // corners, and 0.866 and 0.5 are the cosine and sine of 30°.
            s += "<path class=\"known-point\" fill=\"black\" d=\"M" + Num(cx) + " " + Num(cy - k) + " L" +
                 Num(cx + k * 0.866) + " " + Num(cy + k * 0.5) + " L" + Num(cx - k * 0.866) + " " + Num(cy + k * 0.5) +
                 " Z\"/>\n";
        } else {
            s += "<circle class=\"new-point\" fill=\"white\" cx=\"" + Num(cx) + "\" cy=\"" + Num(cy) + "\" r=\"" +
                 Num(r) + "\"/>\n";
        }
    }
    s += "</g>\n";

    // Names: known points first, each placed up and right of its symbol unless it would cover a name
    // or a symbol already there.
    Taken taken(font * 4);
    // All symbols are entered before the first name is tried; otherwise an early name could cover
    // the symbol of a later point.
    for (const auto& p : points) {
        const double cx = px(p.y), cy = py(p.x);
        taken.Add({cx - r, cy - r, cx + r, cy + r});
    }
    // Order decides who wins a contested place, so known points come first and keep their names in
    // a crowded plot.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].known) order.push_back(i);
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!points[i].known) order.push_back(i);
    s += "<g id=\"labels\" font-family=\"sans-serif\" font-size=\"" + Num(font, 1) + "\" fill=\"black\">\n";
    for (const std::size_t i : order) {
        const auto& p = points[i];
        const double cx = px(p.y), cy = py(p.x);
        const double w = TextWidth(p.name) * font;
        // The offset of 1.2 r clears the point's own box, which ends at r; a smaller one could
        // make a name collide with its own symbol.
        const double tx = cx + r * 1.2, ty = cy - r * 1.2;
        // SVG text is positioned by its baseline, so the box reaches 0.8 of the font size above ty
        // and 0.2 below it.
        const Box box{tx, ty - font * 0.8, tx + w, ty + font * 0.2};
        // A name that does not fit is left out, not moved. The legend reports how many are
        // missing.
        if (!taken.Free(box)) continue;
        taken.Add(box);
        s += "<text class=\"label\" x=\"" + Num(tx) + "\" y=\"" + Num(ty) + "\"" +
             (p.known ? " font-weight=\"bold\"" : "") + ">" + Escape(p.name) + "</text>\n";
        ++info.labels;
    }
    s += "</g>\n";

    // Legend and scale bars below the plot.
    const double ly = oy + plotH + margin * 0.6;
    const double lx = margin * 0.5;
    // Everything inside this group is in unscaled legend units, which the transform multiplies by
    // u. Lengths that must match the plot are therefore divided by u first.
    s += "<g id=\"legend\" font-family=\"sans-serif\" font-size=\"13\" transform=\"translate(" + Num(lx) + " " + Num(ly) +
         ") scale(" + Num(u, 3) + ")\">\n";
    {
        // At most a quarter of the plot width: 900 px at 0.1 px per metre allow 2250 m, which
        // gives a bar of 2000 m and 200 px.
        const double bar = NiceBelow(plotW * 0.25 / scale);
        const double barPx = bar * scale / u;
        s += "<g id=\"scale-bar\"><rect x=\"" + Num(0.0) + "\" y=\"" + Num(0.0) + "\" width=\"" + Num(barPx / 2) +
             "\" height=\"6\" fill=\"black\"/><rect x=\"" + Num(barPx / 2) + "\" y=\"" + Num(0.0) + "\" width=\"" +
             Num(barPx / 2) + "\" height=\"6\" fill=\"white\" stroke=\"black\"/>";
        s += "<text x=\"" + Num(0.0) + "\" y=\"" + Num(22) + "\">0</text><text x=\"" + Num(barPx) + "\" y=\"" +
             Num(22) + "\" text-anchor=\"middle\">" + Metres(bar) + "</text>";
        s += "<text x=\"" + Num(0.0) + "\" y=\"" + Num(40) + "\">coordinates 1:" +
             Num(NiceBelow(1.0 / (scale * 0.000264583)), 0) + " at 96 dpi</text></g>\n";
    }
    if (factor > 0) {
        // Starts 60 units beyond the longest possible coordinate bar, so that the two bars cannot
        // meet.
        const double ex = std::min(plotW * 0.25 / u, 400.0) + 60;
        // The longest round value within 100 legend units; at 2 px per millimetre and u = 1 that
        // is 50 mm.
        const double bar = NiceBelow(100.0 * u / pxPerMm);
        const double barPx = bar * pxPerMm / u;
        s += "<g id=\"ellipse-scale-bar\"><rect x=\"" + Num(ex) + "\" y=\"" + Num(0.0) + "\" width=\"" + Num(barPx) +
             "\" height=\"6\" fill=\"#d0201a\"/>";
        s += "<text x=\"" + Num(ex) + "\" y=\"" + Num(22) + "\">0</text><text x=\"" + Num(ex + barPx) + "\" y=\"" +
             Num(22) + "\" text-anchor=\"middle\">" + Millimetres(bar) + "</text>";
        s += "<text x=\"" + Num(ex) + "\" y=\"" + Num(40) + "\">error ellipses enlarged " + Num(factor, 0) +
             " times</text></g>\n";
    }
    {
        const double ky = 64;
        s += "<path fill=\"black\" stroke=\"black\" d=\"M" + Num(6) + " " + Num(ky - 7) + " L" + Num(12) + " " +
             Num(ky + 4) + " L" + Num(0.0) + " " + Num(ky + 4) + " Z\"/><text x=\"" + Num(18) + "\" y=\"" +
             Num(ky + 4) + "\">known point</text>\n";
        s += "<circle cx=\"" + Num(136) + "\" cy=\"" + Num(ky) + "\" r=\"5\" fill=\"white\" stroke=\"black\"/>" +
             "<text x=\"" + Num(146) + "\" y=\"" + Num(ky + 4) + "\">new point</text>\n";
        s += "<line x1=\"" + Num(240) + "\" y1=\"" + Num(ky) + "\" x2=\"" + Num(270) + "\" y2=\"" + Num(ky) +
             "\" stroke=\"#8c8c8c\" stroke-width=\"1.5\"/><text x=\"" + Num(276) + "\" y=\"" + Num(ky + 4) +
             "\">observed line</text>\n";
        s += "<ellipse cx=\"" + Num(400) + "\" cy=\"" + Num(ky) + "\" rx=\"10\" ry=\"5\" fill=\"none\" "
             "stroke=\"#d0201a\" stroke-width=\"1.5\"/><text x=\"" + Num(414) + "\" y=\"" + Num(ky + 4) +
             "\">point error ellipse</text>\n";
        s += "<ellipse cx=\"" + Num(560) + "\" cy=\"" + Num(ky) + "\" rx=\"10\" ry=\"5\" fill=\"none\" "
             "stroke=\"#1f5fbf\" stroke-width=\"1.2\" stroke-dasharray=\"4 2\"/><text x=\"" + Num(574) + "\" y=\"" + Num(ky + 4) +
             "\">relative error ellipse</text>\n";
        if (anyRejected)
            s += "<line x1=\"" + Num(0.0) + "\" y1=\"" + Num(ky + 22) + "\" x2=\"" + Num(30) + "\" y2=\"" + Num(ky + 22) +
                 "\" stroke=\"#e07000\" stroke-width=\"2.5\" stroke-dasharray=\"6 3\"/><text x=\"" + Num(36) +
                 "\" y=\"" + Num(ky + 26) + "\">line of an observation rejected by data snooping</text>\n";
        // The note moves down a row when the rejected-line entry already occupies the first one.
        if (info.labels < points.size())
            s += "<text x=\"" + Num(0.0) + "\" y=\"" + Num(ky + (anyRejected ? 48 : 26)) + "\">names shown for " +
                 std::to_string(info.labels) + " of " + std::to_string(points.size()) +
                 " points (the others would overlap)</text>\n";
    }
    s += "</g>\n";
    // North arrow, at the right end of the legend (outside the plot, where no name can lie under it).
    {
        const double ax = 0, ay = 12, len = 44;
        s += "<g id=\"north-arrow\" stroke=\"black\" stroke-width=\"1.5\" transform=\"translate(" + Num(width - 50 * u) + " " +
             Num(ly) + ") scale(" + Num(u, 3) + ")\">\n";
        s += "<line x1=\"" + Num(ax) + "\" y1=\"" + Num(ay + len) + "\" x2=\"" + Num(ax) + "\" y2=\"" + Num(ay) + "\"/>\n";
        s += "<path fill=\"black\" d=\"M" + Num(ax) + " " + Num(ay - 4) + " L" + Num(ax + 7) + " " + Num(ay + 14) + " L" +
             Num(ax - 7) + " " + Num(ay + 14) + " Z\"/>\n";
        s += "<text x=\"" + Num(ax) + "\" y=\"" + Num(ay - 9) +
             "\" stroke=\"none\" font-family=\"sans-serif\" font-size=\"16\" font-weight=\"bold\" "
             "text-anchor=\"middle\">N</text>\n";
        // Marks the arrow as the x axis of the coordinates, which points north here.
        s += "<text x=\"" + Num(ax) + "\" y=\"" + Num(ay + len + 14) +
             "\" stroke=\"none\" font-family=\"sans-serif\" font-size=\"10\" text-anchor=\"middle\">X</text>\n";
        s += "</g>\n";
    }

    s += "</svg>\n";
    return s;
}

}  // namespace QuenorCli
