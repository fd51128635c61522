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

/// A length in millimetres with as many decimals as its first significant digit needs ("2 mm", "0.005 mm").
std::string Millimetres(double mm) {
    const int decimals = mm >= 1 ? 0 : std::min(9, static_cast<int>(std::ceil(-std::log10(mm) - 1e-9)));
    return Num(mm, decimals) + " mm";
}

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

std::string RenderPlaneSvg(const std::vector<PlotPoint>& points, const std::vector<PlotLine>& lines,
                           const std::string& title, PlotInfo& info, const PlotOptions& options) {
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
    const double span = std::max({spanX, spanY, 1.0});
    if (spanX < span * 0.05) minX -= (span * 0.05 - spanX) / 2, maxX = minX + span * 0.05, spanX = span * 0.05;
    if (spanY < span * 0.05) minY -= (span * 0.05 - spanY) / 2, maxY = minY + span * 0.05, spanY = span * 0.05;

    // Plot size from the number of points: about 60 px a point along the longer side of a square grid.
    const double n = static_cast<double>(std::max<std::size_t>(points.size(), 1));
    const double longSide = std::clamp(std::sqrt(n) * 60.0, 900.0, 3600.0);
    const double scale = longSide / std::max(spanX, spanY);  // px per metre
    const double plotW = spanY * scale, plotH = spanX * scale;
    // Title, legend, grid labels and north arrow grow with the plot, so that they stay readable when the
    // whole plot is viewed at once.
    const double u = std::clamp(longSide / 1100.0, 1.0, 4.0);
    // The network is drawn in a frame whose origin is the north-west corner of the points' extent; the
    // frame is moved into place once the extent of everything drawn (ellipses, names) is known.
    const auto px = [&](double y) { return (y - minY) * scale; };
    const auto py = [&](double x) { return (maxX - x) * scale; };
    Box extent{0, 0, plotW, plotH};
    const auto grow = [&](double x0, double y0, double x1, double y1) {
        if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
        extent.x0 = std::min(extent.x0, x0), extent.y0 = std::min(extent.y0, y0);
        extent.x1 = std::max(extent.x1, x1), extent.y1 = std::max(extent.y1, y1);
    };

    // Typical line length on paper sets the symbol, text and ellipse sizes.
    std::vector<double> lengths;
    for (const auto& l : lines)
        lengths.push_back(std::hypot(points[l.from].x - points[l.to].x, points[l.from].y - points[l.to].y) * scale);
    double typical = longSide / std::sqrt(n);
    if (!lengths.empty()) {
        std::nth_element(lengths.begin(), lengths.begin() + static_cast<long>(lengths.size() / 2), lengths.end());
        typical = lengths[lengths.size() / 2];
    }
    if (!(typical > 0)) typical = longSide / std::sqrt(n);
    const double r = std::clamp(typical * 0.05, 1.5, 6.0);
    const double font = std::clamp(typical * 0.2, 8.0, 15.0);
    const double stroke = std::clamp(typical * 0.012, 0.5, 1.2);

    // Relative ellipses: drawn unless turned off, or by default when there are more pairs than the
    // sheet can show apart.
    std::size_t pairs = 0;
    for (const auto& l : lines) pairs += l.hasEllipse;
    const bool drawRelative = options.relative == PlotOptions::Relative::On ||
                              (options.relative == PlotOptions::Relative::Auto && pairs <= kMaxRelativeEllipses);
    info.relativeOmitted = !drawRelative && pairs > 0;

    // Each kind of ellipse on its own scale: the largest semi-major axis of the point ellipses is drawn
    // about 0.3 of a typical line long, that of the relative ones about 0.12 (0.67 to 1.5 times that after
    // rounding the factor to 1, 2 or 5 times a power of ten): large enough to read the shape, small enough
    // that neighbouring ellipses do not run into each other.
    const auto good = [](double e) { return e > 0 && std::isfinite(e); };
    double maxE = 0, maxRel = 0;
    for (const auto& p : points)
        if (good(p.e)) maxE = std::max(maxE, p.e);
    if (drawRelative)
        for (const auto& l : lines)
            if (l.hasEllipse && good(l.e)) maxRel = std::max(maxRel, l.e);
    double factor = 0, pxPerMm = 0, relFactor = 0, relPxPerMm = 0;
    if (maxE > 0) {
        factor = NiceNear(typical * 0.3 / (maxE / 1000.0 * scale));
        pxPerMm = factor * scale / 1000.0;
    }
    if (maxRel > 0) {
        relFactor = NiceNear(typical * 0.12 / (maxRel / 1000.0 * scale));
        relPxPerMm = relFactor * scale / 1000.0;
    }
    info.ellipseFactor = factor;
    info.relativeFactor = relFactor;

    const auto tip = [](const std::string& t) { return t.empty() ? std::string() : "<title>" + Escape(t) + "</title>"; };
    std::string body;
    // Observed lines.
    body += "<g id=\"lines\" stroke=\"#8c8c8c\" stroke-width=\"" + Num(stroke) + "\">\n";
    const auto line = [&](const char* cls, const PlotLine& l) {
        const std::string t = tip(l.tip);
        return "<line class=\"" + std::string(cls) + "\" x1=\"" + Num(px(points[l.from].y)) + "\" y1=\"" +
               Num(py(points[l.from].x)) + "\" x2=\"" + Num(px(points[l.to].y)) + "\" y2=\"" + Num(py(points[l.to].x)) +
               (t.empty() ? "\"/>\n" : "\">" + t + "</line>\n");
    };
    bool anyRejected = false;
    for (const auto& l : lines) {
        anyRejected = anyRejected || l.rejected;
        if (!l.rejected) body += line("obs", l);
    }
    body += "</g>\n";
    if (anyRejected) {
        body += "<g id=\"rejected-lines\" stroke=\"#e07000\" stroke-width=\"" + Num(stroke * 2) +
                "\" stroke-dasharray=\"" + Num(stroke * 6) + " " + Num(stroke * 3) + "\">\n";
        for (const auto& l : lines)
            if (l.rejected) body += line("rejected", l);
        body += "</g>\n";
    }

    // An ellipse of semi-axes e, f (mm) whose major axis has azimuth t (from north towards east): in the
    // SVG frame (x east, y down) the major axis is turned t − 90° from the x axis.
    const auto ellipse = [&](const char* cls, double cx, double cy, double e, double f, double t, double k) {
        grow(cx - e * k, cy - e * k, cx + e * k, cy + e * k);
        return "<ellipse class=\"" + std::string(cls) + "\" cx=\"0\" cy=\"0\" rx=\"" + Num(e * k, 3) + "\" ry=\"" +
               Num(std::max(f, 0.0) * k, 3) + "\" transform=\"translate(" + Num(cx) + " " + Num(cy) + ") rotate(" +
               Num(DmsToDegrees(t) - 90.0, 3) + ")\"/>\n";
    };
    if (relFactor > 0) {
        body += "<g id=\"relative-ellipses\" fill=\"none\" stroke=\"#1f5fbf\" stroke-opacity=\"0.75\" stroke-width=\"" +
                Num(stroke * 0.8) + "\" stroke-dasharray=\"" + Num(stroke * 4) + " " + Num(stroke * 2) + "\">\n";
        for (const auto& l : lines) {
            if (!l.hasEllipse || !good(l.e) || !std::isfinite(l.f) || !std::isfinite(l.t)) continue;
            const double cx = (px(points[l.from].y) + px(points[l.to].y)) / 2;
            const double cy = (py(points[l.from].x) + py(points[l.to].x)) / 2;
            body += ellipse("relative-ellipse", cx, cy, l.e, l.f, l.t, relPxPerMm);
            ++info.relativeEllipses;
        }
        body += "</g>\n";
    }
    if (factor > 0) {
        body += "<g id=\"point-ellipses\" fill=\"none\" stroke=\"#d0201a\" stroke-width=\"" + Num(stroke * 1.3) + "\">\n";
        for (const auto& p : points) {
            if (!good(p.e) || !std::isfinite(p.f) || !std::isfinite(p.t)) continue;
            body += ellipse("point-ellipse", px(p.y), py(p.x), p.e, p.f, p.t, pxPerMm);
            ++info.pointEllipses;
        }
        body += "</g>\n";
    }

    // Points: known ones as filled triangles, new ones as open circles.
    const double k = std::max(r * 1.6, 5.0);  // known points stand out even in a dense plot
    body += "<g id=\"points\" stroke=\"black\" stroke-width=\"" + Num(stroke) + "\">\n";
    for (const auto& p : points) {
        const double cx = px(p.y), cy = py(p.x);
        const std::string t = tip(p.tip);
        const std::string end = t.empty() ? "/>\n" : ">" + t + (p.known ? "</path>\n" : "</circle>\n");
        if (p.known) {
            grow(cx - k, cy - k, cx + k, cy + k);
            body += "<path class=\"known-point\" fill=\"black\" d=\"M" + Num(cx) + " " + Num(cy - k) + " L" +
                    Num(cx + k * 0.866) + " " + Num(cy + k * 0.5) + " L" + Num(cx - k * 0.866) + " " + Num(cy + k * 0.5) +
                    " Z\"" + end;
        } else {
            grow(cx - r, cy - r, cx + r, cy + r);
            body += "<circle class=\"new-point\" fill=\"white\" cx=\"" + Num(cx) + "\" cy=\"" + Num(cy) + "\" r=\"" +
                    Num(r) + "\"" + end;
        }
    }
    body += "</g>\n";

    // Names: known points first, each up and right of its symbol, or at the next free corner (up left,
    // down right, down left). A new point's name that would cover a name or symbol already there is left
    // out; a known point is always named (at the first corner when none is free).
    Taken taken(font * 4);
    for (const auto& p : points) {
        const double cx = px(p.y), cy = py(p.x), s = p.known ? k : r;
        taken.Add({cx - s, cy - s, cx + s, cy + s});
    }
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].known) order.push_back(i);
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!points[i].known) order.push_back(i);
    body += "<g id=\"labels\" font-family=\"sans-serif\" font-size=\"" + Num(font, 1) + "\" fill=\"black\">\n";
    for (const std::size_t i : order) {
        const auto& p = points[i];
        const double cx = px(p.y), cy = py(p.x), s = (p.known ? k : r) * 1.1;
        const double w = TextWidth(p.name) * font * (p.known ? 1.1 : 1.0);  // known names are bold
        const Box corners[4] = {{cx + s, cy - s - font * 0.8, cx + s + w, cy - s + font * 0.2},
                                {cx - s - w, cy - s - font * 0.8, cx - s, cy - s + font * 0.2},
                                {cx + s, cy + s, cx + s + w, cy + s + font},
                                {cx - s - w, cy + s, cx - s, cy + s + font}};
        const Box* box = nullptr;
        for (const Box& b : corners)
            if (taken.Free(b)) {
                box = &b;
                break;
            }
        if (!box && !p.known) continue;
        if (!box) box = &corners[0];
        taken.Add(*box);
        grow(box->x0, box->y0, box->x1, box->y1);
        body += "<text class=\"label\" x=\"" + Num(box->x0) + "\" y=\"" + Num(box->y1 - font * 0.2) + "\"" +
                (p.known ? " font-weight=\"bold\"" : "") + ">" + Escape(p.name) + "</text>\n";
        ++info.labels;
    }
    body += "</g>\n";

    // The sheet: a frame around everything drawn, the coordinate grid inside it with its tick labels
    // outside (northings X on the left, eastings Y below), title above, legend below.
    const double pad = font;
    const Box frame{extent.x0 - pad, extent.y0 - pad, extent.x1 + pad, extent.y1 + pad};
    const double gridStep = NiceBelow(std::max(frame.x1 - frame.x0, frame.y1 - frame.y0) / scale / 5.0);
    const int gridDecimals = gridStep >= 1 ? 0 : gridStep >= 0.1 ? 1 : 2;
    const double tick = 11.0 * u;
    const double fx0 = frame.x0, fy0 = frame.y0;
    // Grid values inside the frame: eastings along x, northings along y.
    const double yFirst = std::ceil((minY + fx0 / scale) / gridStep) * gridStep;
    const double xFirst = std::floor((maxX - fy0 / scale) / gridStep) * gridStep;
    double tickW = 0;
    for (double x = xFirst; py(x) <= frame.y1; x -= gridStep) tickW = std::max(tickW, TextWidth(Num(x, gridDecimals)) * tick);
    const double margin = 30.0 * u, titleH = 40.0 * u, legendH = 160.0 * u;
    const double leftW = tickW + 8 * u, bottomH = tick * 1.6;
    const double ly = margin + titleH + (frame.y1 - frame.y0) + bottomH + margin * 0.5;
    // Legend and scale bars below the sheet; each bar's end label sits clear of its "0" and of the next bar.
    const double lf = 13.0;  // legend font, legend units
    std::string lg;
    lg += "<g id=\"legend\" font-family=\"sans-serif\" font-size=\"13\" transform=\"translate(" + Num(margin) + " " + Num(ly) +
         ") scale(" + Num(u, 3) + ")\">\n";
    double bx = 0;
    // A bar of `value` drawn barPx long at bx with its two labels and caption; returns the room it takes.
    const auto bar = [&](const char* id, const char* fill, bool halves, double barPx, const std::string& label,
                         const std::string& caption) {
        std::string g = "<g id=\"" + std::string(id) + "\">";
        if (halves)
            g += "<rect x=\"" + Num(bx) + "\" y=\"0.00\" width=\"" + Num(barPx / 2) + "\" height=\"6\" fill=\"black\"/><rect x=\"" +
                 Num(bx + barPx / 2) + "\" y=\"0.00\" width=\"" + Num(barPx / 2) + "\" height=\"6\" fill=\"white\" stroke=\"black\"/>";
        else
            g += "<rect x=\"" + Num(bx) + "\" y=\"0.00\" width=\"" + Num(barPx) + "\" height=\"6\" fill=\"" + fill + "\"/>";
        g += "<text class=\"bar-label\" x=\"" + Num(bx) + "\" y=\"22.00\">0</text><text class=\"bar-label\" x=\"" +
             Num(bx + barPx) + "\" y=\"22.00\" text-anchor=\"middle\">" + label + "</text>";
        g += "<text class=\"bar-caption\" x=\"" + Num(bx) + "\" y=\"40.00\">" + caption + "</text></g>\n";
        const double room = std::max(barPx + TextWidth(label) * lf / 2, TextWidth(caption) * lf);
        bx += room + 40;
        return g;
    };
    // The shortest 1-2-5 length whose bar leaves room between "0" and its end label.
    const auto barLength = [&](double start, double pxPerUnit, std::string (*text)(double)) {
        double v = start;
        for (int i = 0; i < 40 && v * pxPerUnit < TextWidth(text(v)) * lf / 2 + TextWidth("0") * lf + 12; ++i)
            v = NiceNear(v * 2.2);
        return v;
    };
    {
        const double v = barLength(NiceBelow(plotW * 0.25 / scale), scale / u, Metres);
        lg += bar("scale-bar", "black", true, v * scale / u, Metres(v),
                 "coordinates 1:" + Num(NiceBelow(1.0 / (scale * 0.000264583)), 0) + " at 96 dpi");
    }
    if (factor > 0) {
        const double v = barLength(NiceBelow(100.0 * u / pxPerMm), pxPerMm / u, Millimetres);
        lg += bar("ellipse-scale-bar", "#d0201a", false, v * pxPerMm / u, Millimetres(v),
                 "error ellipses enlarged " + Num(factor, 0) + " times");
    }
    if (relFactor > 0) {
        const double v = barLength(NiceBelow(100.0 * u / relPxPerMm), relPxPerMm / u, Millimetres);
        lg += bar("relative-scale-bar", "#1f5fbf", false, v * relPxPerMm / u, Millimetres(v),
                 "relative ellipses enlarged " + Num(relFactor, 0) + " times");
    }
    {
        const double ky = 64;
        lg += "<path fill=\"black\" stroke=\"black\" d=\"M" + Num(6) + " " + Num(ky - 7) + " L" + Num(12) + " " +
             Num(ky + 4) + " L" + Num(0.0) + " " + Num(ky + 4) + " Z\"/><text x=\"" + Num(18) + "\" y=\"" +
             Num(ky + 4) + "\">known point</text>\n";
        lg += "<circle cx=\"" + Num(136) + "\" cy=\"" + Num(ky) + "\" r=\"5\" fill=\"white\" stroke=\"black\"/>" +
             "<text x=\"" + Num(146) + "\" y=\"" + Num(ky + 4) + "\">new point</text>\n";
        lg += "<line x1=\"" + Num(240) + "\" y1=\"" + Num(ky) + "\" x2=\"" + Num(270) + "\" y2=\"" + Num(ky) +
             "\" stroke=\"#8c8c8c\" stroke-width=\"1.5\"/><text x=\"" + Num(276) + "\" y=\"" + Num(ky + 4) +
             "\">observed line</text>\n";
        lg += "<ellipse cx=\"" + Num(400) + "\" cy=\"" + Num(ky) + "\" rx=\"10\" ry=\"5\" fill=\"none\" "
             "stroke=\"#d0201a\" stroke-width=\"1.5\"/><text x=\"" + Num(414) + "\" y=\"" + Num(ky + 4) +
             "\">point error ellipse</text>\n";
        if (relFactor > 0)
            lg += "<ellipse cx=\"" + Num(560) + "\" cy=\"" + Num(ky) + "\" rx=\"10\" ry=\"5\" fill=\"none\" "
                 "stroke=\"#1f5fbf\" stroke-width=\"1.2\" stroke-dasharray=\"4 2\"/><text x=\"" + Num(574) + "\" y=\"" + Num(ky + 4) +
                 "\">relative error ellipse</text>\n";
        double row = ky + 26;
        if (anyRejected) {
            lg += "<line x1=\"" + Num(0.0) + "\" y1=\"" + Num(row - 4) + "\" x2=\"" + Num(30) + "\" y2=\"" + Num(row - 4) +
                 "\" stroke=\"#e07000\" stroke-width=\"2.5\" stroke-dasharray=\"6 3\"/><text x=\"" + Num(36) +
                 "\" y=\"" + Num(row) + "\">line of an observation rejected by data snooping</text>\n";
            row += 20;
        }
        if (info.labels < points.size()) {
            lg += "<text x=\"" + Num(0.0) + "\" y=\"" + Num(row) + "\">names shown for " + std::to_string(info.labels) +
                 " of " + std::to_string(points.size()) + " points (the others would overlap)</text>\n";
            row += 20;
        }
        if (info.relativeOmitted)
            lg += "<text x=\"" + Num(0.0) + "\" y=\"" + Num(row) + "\">relative ellipses of " + std::to_string(pairs) +
                 " pairs not drawn (more than " + std::to_string(kMaxRelativeEllipses) + "; --relative-ellipses on draws them)</text>\n";
    }
    lg += "</g>\n";
    const double legendW = std::max(bx, 720.0) + 60.0;  // legend units: the widest row and the north arrow
    const double sheetW = leftW + (frame.x1 - frame.x0);
    const double width = std::max(sheetW + 2 * margin, legendW * u + 2 * margin);
    const double height = titleH + (frame.y1 - frame.y0) + bottomH + legendH + 2 * margin;
    const double ox = (width - sheetW) / 2 + leftW - fx0, oy = margin + titleH - fy0;

    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + Num(width, 0) + "\" height=\"" +
         Num(height, 0) + "\" viewBox=\"0 0 " + Num(width, 0) + " " + Num(height, 0) + "\">\n";
    s += "<title>" + Escape(title) + "</title>\n";
    s += "<rect x=\"0\" y=\"0\" width=\"" + Num(width, 0) + "\" height=\"" + Num(height, 0) + "\" fill=\"white\"/>\n";
    s += "<text id=\"title\" x=\"" + Num(width / 2) + "\" y=\"" + Num(margin + 22 * u) + "\" font-family=\"sans-serif\" font-size=\"" +
         Num(18 * u, 1) + "\" text-anchor=\"middle\">" + Escape(title) + "</text>\n";
    s += "<g id=\"network\" transform=\"translate(" + Num(ox) + " " + Num(oy) + ")\">\n";
    s += "<g id=\"grid\" stroke=\"#d8d8d8\" stroke-width=\"" + Num(0.8 * u) + "\">\n";
    s += "<rect class=\"frame\" x=\"" + Num(frame.x0) + "\" y=\"" + Num(frame.y0) + "\" width=\"" + Num(frame.x1 - frame.x0) +
         "\" height=\"" + Num(frame.y1 - frame.y0) + "\" fill=\"none\" stroke=\"#808080\"/>\n";
    std::string ticks;
    for (double y = yFirst; px(y) <= frame.x1 + 1e-9; y += gridStep) {
        const double gx = px(y);
        s += "<line x1=\"" + Num(gx) + "\" y1=\"" + Num(frame.y0) + "\" x2=\"" + Num(gx) + "\" y2=\"" + Num(frame.y1) + "\"/>\n";
        ticks += "<text class=\"tick-y\" x=\"" + Num(gx) + "\" y=\"" + Num(frame.y1 + tick * 1.2) +
                 "\" text-anchor=\"middle\">" + Num(y, gridDecimals) + "</text>\n";
    }
    for (double x = xFirst; py(x) <= frame.y1 + 1e-9; x -= gridStep) {
        const double gy = py(x);
        s += "<line x1=\"" + Num(frame.x0) + "\" y1=\"" + Num(gy) + "\" x2=\"" + Num(frame.x1) + "\" y2=\"" + Num(gy) + "\"/>\n";
        ticks += "<text class=\"tick-x\" x=\"" + Num(frame.x0 - 4 * u) + "\" y=\"" + Num(gy + tick * 0.35) +
                 "\" text-anchor=\"end\">" + Num(x, gridDecimals) + "</text>\n";
    }
    s += "</g>\n<g id=\"grid-labels\" font-family=\"sans-serif\" font-size=\"" + Num(tick, 1) + "\" fill=\"#505050\">\n" +
         ticks + "</g>\n";
    s += body;
    s += "</g>\n";

    s += lg;
    // North arrow, at the right end of the legend (outside the sheet, where no name can lie under it).
    {
        const double ax = 0, ay = 12, len = 44;
        s += "<g id=\"north-arrow\" stroke=\"black\" stroke-width=\"1.5\" transform=\"translate(" + Num(width - margin - 10 * u) + " " +
             Num(ly) + ") scale(" + Num(u, 3) + ")\">\n";
        s += "<line x1=\"" + Num(ax) + "\" y1=\"" + Num(ay + len) + "\" x2=\"" + Num(ax) + "\" y2=\"" + Num(ay) + "\"/>\n";
        s += "<path fill=\"black\" d=\"M" + Num(ax) + " " + Num(ay - 4) + " L" + Num(ax + 7) + " " + Num(ay + 14) + " L" +
             Num(ax - 7) + " " + Num(ay + 14) + " Z\"/>\n";
        s += "<text x=\"" + Num(ax) + "\" y=\"" + Num(ay - 9) +
             "\" stroke=\"none\" font-family=\"sans-serif\" font-size=\"16\" font-weight=\"bold\" "
             "text-anchor=\"middle\">N</text>\n";
        s += "<text x=\"" + Num(ax) + "\" y=\"" + Num(ay + len + 14) +
             "\" stroke=\"none\" font-family=\"sans-serif\" font-size=\"10\" text-anchor=\"middle\">X</text>\n";
        s += "</g>\n";
    }

    s += "</svg>\n";
    return s;
}

}  // namespace QuenorCli
