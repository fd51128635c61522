// The network plot as a sheet for a report: every known point named, nothing outside the view box, the
// scale bars' labels apart at every size, a coordinate grid with its values, the relative ellipses on a
// scale of their own and left out by default on a large network. The SVG is parsed with Expat and every
// element's box worked out in the sheet's coordinates (text widths estimated from the font size).
#include <gtest/gtest.h>

#ifdef QUENOR_CLI_HAVE_EXPAT
#include <expat.h>
#endif

#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Run.h"

namespace {

namespace fs = std::filesystem;
using namespace CliTest;
using nlohmann::json;

// Edges are in the sheet's own coordinates, after every group transform. SVG's y grows downwards,
// so y0 is the top edge and y1 the bottom one. Overlaps relies on x0 <= x1 and y0 <= y1.
struct Box {
    double x0, y0, x1, y1;
    /// Overlap by more than the 0.01 px the SVG's two decimals can move an edge.
    bool Overlaps(const Box& o) const {
        // Boxes must share more than 0.02 on both axes to count. Spans 0 to 10 and 9.99 to 20 do
        // not overlap, since 9.99 + 0.02 is not below 10.
        constexpr double e = 0.02;
        return x0 + e < o.x1 && o.x0 + e < x1 && y0 + e < o.y1 && o.y0 + e < y1;
    }
};

/// One drawn element: its class, id of the nearest group with an id, its box, and its text.
struct Item {
    std::string name, cls, group, text;
    Box box{};
    bool bold = false;
};

struct Sheet {
    double width = 0, height = 0;
    std::vector<Item> items;
    bool wellFormed = false;
    // The pointers returned here and by In point into items, so the Sheet must outlive them and
    // items must not grow meanwhile.
    std::vector<const Item*> Of(const std::string& cls) const {
        std::vector<const Item*> v;
        for (const auto& i : items)
            if (i.cls == cls) v.push_back(&i);
        return v;
    }
    // An item carries only the id of its nearest enclosing group with one, so elements of a nested
    // group with its own id are not found under the outer id.
    std::vector<const Item*> In(const std::string& group, const std::string& element) const {
        std::vector<const Item*> v;
        for (const auto& i : items)
            if (i.group == group && i.name == element) v.push_back(&i);
        return v;
    }
};

/// Width of a text in units of its font size: CJK characters full, others 0.62 (as wide as a sans-serif
/// digit or lower-case letter on average, a little more than most).
double TextWidth(const std::string& s) {
    double w = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the UTF-8 sequence, so continuation bytes are never
        // counted as characters. "G000" measures 4 × 0.62 = 2.48, and a two-byte sign such as "²"
        // adds 0.62 once.
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        w += n >= 3 ? 1.0 : 0.62;
        i += n;
    }
    return w;
}

std::vector<double> Numbers(const std::string& s) {
    std::vector<double> v;
    // Reads plain decimals only: "translate(10.5,-3) scale(2)" gives 10.5, -3, 2. A number with an
    // exponent would come out as two numbers and shift everything after it.
    static const std::regex number(R"(-?[0-9]+(\.[0-9]+)?)");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), number); it != std::sregex_iterator(); ++it)
        v.push_back(std::stod(it->str()));
    return v;
}

#ifdef QUENOR_CLI_HAVE_EXPAT
// The drawing state an element passes to its children. Each start tag copies the parent's frame,
// changes the copy and pushes it, so a sibling never sees the change.
struct Frame {
    double tx = 0, ty = 0, s = 1;  // absolute = t + s * local
    double font = 16;
    std::string anchor = "start", group;
    bool bold = false;
};

struct Parser {
    Sheet sheet;
    // The default frame at the bottom lets the root element read a parent like any other. Each
    // start tag pushes one frame and each end tag pops one, so this one stays.
    std::vector<Frame> stack{Frame{}};
    Item* open = nullptr;
    // An index rather than a pointer, because push_back on the items may move them in memory.
    std::size_t openIndex = 0;
    bool inText = false;
};

// Expat calls plain C functions, so the handlers capture nothing and share their state through the
// user data pointer. The start tag places an element, the character handler gathers text, and the
// end tag finishes a text's box. After a syntax error the items read so far are returned with
// wellFormed false.
Sheet ParseSheet(const std::string& text) {
    Parser p;
    XML_Parser x = XML_ParserCreate("UTF-8");
    XML_SetUserData(x, &p);
    XML_SetElementHandler(
        x,
        [](void* data, const XML_Char* name, const XML_Char** attrs) {
            auto& P = *static_cast<Parser*>(data);
            std::map<std::string, std::string> a;
            // Expat passes names and values alternately in one array that ends with a null
            // pointer, hence the step of 2.
            for (int i = 0; attrs[i]; i += 2) a[attrs[i]] = attrs[i + 1];
            const std::string el = name;
            Frame f = P.stack.back();
            // The font size is kept in sheet units: 10 inside a group scaled by 2 is stored as 20.
            // Text boxes can then use it without a further scale.
            if (a.count("font-size")) f.font = std::stod(a["font-size"]) * f.s;
            if (a.count("text-anchor")) f.anchor = a["text-anchor"];
            if (a.count("font-weight")) f.bold = a["font-weight"] == "bold";
            if (el == "svg") {
                P.sheet.width = std::stod(a["width"]);
                P.sheet.height = std::stod(a["height"]);
            }
            // X and Y hold the frame by reference, so they follow f.tx, f.ty and f.s as the group
            // branch changes them.
            const auto X = [&](double v) { return f.tx + f.s * v; };
            const auto Y = [&](double v) { return f.ty + f.s * v; };
            if (el == "g") {
                if (a.count("id")) f.group = a["id"];
                if (a.count("transform")) {
                    const auto n = Numbers(a["transform"]);
                    // The transform is read by position: two numbers of translation, then an
                    // optional uniform scale. A group with a rotation or two different scales
                    // would be misplaced.
                    const double s = n.size() >= 3 ? n[2] : 1.0;
                    // The translation is in the parent's units, so it must be applied before f.s
                    // changes. With a parent at 10 scaled by 2, translate(5,0) scale(3) gives tx =
                    // 10 + 2 × 5 = 20, then s = 6, and local x = 1 lands at 26.
                    f.tx = X(n.at(0));
                    f.ty = Y(n.at(1));
                    f.s *= s;
                    f.font *= s;
                }
                P.stack.push_back(f);
                return;
            }
            Item it;
            it.name = el;
            it.cls = a.count("class") ? a["class"] : "";
            it.group = f.group;
            it.bold = f.bold;
            bool box = true;
            if (el == "circle") {
                const double cx = X(std::stod(a["cx"])), cy = Y(std::stod(a["cy"])), r = f.s * std::stod(a["r"]);
                it.box = {cx - r, cy - r, cx + r, cy + r};
            } else if (el == "ellipse") {
                double cx = std::stod(a["cx"]), cy = std::stod(a["cy"]);
                if (a.count("transform")) {
                    // Only the first two numbers, the translation, are used. A rotation after them
                    // is covered by the square box below.
                    const auto n = Numbers(a["transform"]);
                    cx += n.at(0), cy += n.at(1);
                }
                // The larger half-axis in both directions encloses the ellipse at any rotation.
                // The box is therefore a square whose side is the drawn major axis, which the
                // sample test uses to compare sizes.
                const double r = f.s * std::max(std::stod(a["rx"]), std::stod(a["ry"]));
                it.box = {X(cx) - r, Y(cy) - r, X(cx) + r, Y(cy) + r};
            } else if (el == "line") {
                const double x1 = X(std::stod(a["x1"])), x2 = X(std::stod(a["x2"])), y1 = Y(std::stod(a["y1"])), y2 = Y(std::stod(a["y2"]));
                it.box = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
            } else if (el == "rect") {
                const double x0 = X(std::stod(a["x"])), y0 = Y(std::stod(a["y"]));
                it.box = {x0, y0, x0 + f.s * std::stod(a["width"]), y0 + f.s * std::stod(a["height"])};
            } else if (el == "path") {
                const auto n = Numbers(a["d"]);
                // Starts inside out, so that the first point sets all four edges.
                it.box = {1e300, 1e300, -1e300, -1e300};
                // Takes the numbers as absolute x, y pairs. Relative commands, or commands with
                // single values such as H and V, would break the pairing.
                for (std::size_t i = 0; i + 1 < n.size(); i += 2)
                    it.box = {std::min(it.box.x0, X(n[i])), std::min(it.box.y0, Y(n[i + 1])), std::max(it.box.x1, X(n[i])),
                              std::max(it.box.y1, Y(n[i + 1]))};
            } else if (el == "text") {
                // Until the end tag the box only stores the anchor point in x0 and y0 and the font
                // size in x1, because the width depends on text not yet read.
                it.box = {X(std::stod(a["x"])), Y(std::stod(a["y"])), f.font, 0};  // finished at the end tag
                P.inText = true;
            } else {
                box = false;
            }
            // Pushed even for elements that give no item, because the end handler pops for every
            // element.
            P.stack.push_back(f);
            if (box) {
                P.sheet.items.push_back(it);
                if (el == "text") P.openIndex = P.sheet.items.size() - 1;
            }
        },
        [](void* data, const XML_Char* name) {
            auto& P = *static_cast<Parser*>(data);
            const Frame f = P.stack.back();
            P.stack.pop_back();
            // The end tag of an element nested in a text returns here and leaves the text open.
            if (std::string(name) != "text" || !P.inText) return;
            P.inText = false;
            Item& it = P.sheet.items[P.openIndex];
            // Copied out first, since the same fields are overwritten with the real edges below.
            const double x = it.box.x0, y = it.box.y0, size = it.box.x1;
            const double w = TextWidth(it.text) * size * (it.bold ? 1.1 : 1.0);
            // For a text 40 wide at x = 100, "start" spans 100 to 140, "middle" 80 to 120 and
            // "end" 60 to 100.
            const double x0 = f.anchor == "middle" ? x - w / 2 : f.anchor == "end" ? x - w : x;
            // y is the baseline: 0.8 of the size is reckoned above it and 0.2 below, so size 10 at
            // y = 50 spans 42 to 52.
            it.box = {x0, y - size * 0.8, x0 + w, y + size * 0.2};
        });
    XML_SetCharacterDataHandler(x, [](void* data, const XML_Char* s, int len) {
        auto& P = *static_cast<Parser*>(data);
        // Expat may deliver one text in several pieces, so they are appended.
        if (P.inText) P.sheet.items[P.openIndex].text.append(s, static_cast<std::size_t>(len));
    });
    p.sheet.wellFormed = XML_Parse(x, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(x);
    return p.sheet;
}
#define REQUIRE_XML_PARSER()
#else
Sheet ParseSheet(const std::string&) { return {}; }
// GTEST_SKIP returns from the function it stands in, so the macro belongs in the test body itself,
// ahead of Draw.
#define REQUIRE_XML_PARSER() GTEST_SKIP() << "Expat is not installed (Debian package libexpat1-dev): the SVG is not parsed"
#endif

/// A rows × cols grid of stations `spacing` metres apart, each sighting its grid neighbours and one
/// diagonal; the four corners known. Names G<row>_<col> with three digits each.
std::string GridFile(int rows, int cols, double spacing) {
    std::ostringstream f;
    f << "APRIORI 1.0 1.0 1.0\n";
    const auto name = [](int r, int c) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "G%03d_%03d", r, c);
        return std::string(buf);
    };
    // The sine and cosine terms shift each station by up to 11 % of the spacing, so the grid is
    // not perfectly regular, yet the file is the same on every run.
    const auto x = [&](int r, int c) { return 3000000.0 + spacing * r + spacing * 0.11 * std::sin(r * 1.7 + c * 0.9); };
    const auto y = [&](int r, int c) { return 500000.0 + spacing * c + spacing * 0.11 * std::cos(r * 0.8 + c * 1.3); };
    for (const auto& [r, c] : {std::pair(0, 0), std::pair(0, cols - 1), std::pair(rows - 1, 0), std::pair(rows - 1, cols - 1)})
        f << "KNOWN " << name(r, c) << " " << std::to_string(x(r, c)) << " " << std::to_string(y(r, c)) << "\n";
    // Each offset has its opposite in the list, so every line is observed from both ends.
    const int nb[6][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}, {1, 1}, {-1, -1}};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            f << "STATION " << name(r, c) << "\n";
            // Distances are held back so that a station's DIR lines all come before its DIST
            // lines.
            std::ostringstream dists;
            for (const auto& d : nb) {
                const int rr = r + d[0], cc = c + d[1];
                if (rr < 0 || cc < 0 || rr >= rows || cc >= cols) continue;
                const double dx = x(rr, cc) - x(r, c), dy = y(rr, cc) - y(r, c);
                double az = std::atan2(dy, dx) * 180.0 / 3.14159265358979323846;
                if (az < 0) az += 360.0;
                const int deg = static_cast<int>(az);
                const int min = static_cast<int>((az - deg) * 60.0);
                const double sec = ((az - deg) * 60.0 - min) * 60.0;
                char reading[32];
                // Written as degrees, a point, two digits of minutes and four of seconds in
                // hundredths: 45.53125° gives 31 minutes and 52.5 seconds, "45.315250". Rounding
                // down keeps 59.996 seconds at 5999 instead of 6000.
                std::snprintf(reading, sizeof reading, "%d.%02d%04d", deg, min, static_cast<int>(std::floor(sec * 100)));
                f << "DIR " << name(rr, cc) << " " << reading << "\n";
                dists << "DIST " << name(rr, cc) << " " << std::to_string(std::hypot(dx, dy)) << "\n";
            }
            f << dists.str();
        }
    return f.str();
}

struct Plot {
    Sheet sheet;
    json result;
    std::string out;
};

Plot Draw(const fs::path& dir, const fs::path& file, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"plane", file.string(), "--svg", (dir / "plot.svg").string(), "--json", (dir / "r.json").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = RunQuenor(args);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_EQ(r.status, 0) << r.err;
    Plot p;
    p.sheet = ParseSheet(ReadFile(dir / "plot.svg"));
    p.result = json::parse(ReadFile(dir / "r.json"));
    p.out = r.out;
    return p;
}

/// Every element lies inside the view box.
void ExpectInside(const Sheet& s) {
    for (const auto& i : s.items) {
        if (i.cls == "frame") continue;
        EXPECT_TRUE(i.box.x0 >= -0.01 && i.box.y0 >= -0.01 && i.box.x1 <= s.width + 0.01 && i.box.y1 <= s.height + 0.01)
            << "<" << i.name << " class=" << i.cls << "> \"" << i.text << "\" in " << i.group << " at " << i.box.x0 << ","
            << i.box.y0 << " - " << i.box.x1 << "," << i.box.y1 << " outside 0,0 - " << s.width << "," << s.height;
    }
}

/// The labels of the scale bars stand apart from one another, and so do the grid's values on each axis.
void ExpectLabelsApart(const Sheet& s) {
    const auto apart = [](const std::vector<const Item*>& v, const char* what) {
        for (std::size_t a = 0; a < v.size(); ++a)
            for (std::size_t b = a + 1; b < v.size(); ++b)
                EXPECT_FALSE(v[a]->box.Overlaps(v[b]->box)) << what << ": \"" << v[a]->text << "\" and \"" << v[b]->text << "\"";
    };
    std::vector<const Item*> legend;
    for (const auto& i : s.items)
        if (i.group == "legend" || i.group == "scale-bar" || i.group == "ellipse-scale-bar" || i.group == "relative-scale-bar")
            if (i.name == "text") legend.push_back(&i);
    // Keeps the comparison below from passing merely because no labels were found.
    EXPECT_GE(legend.size(), 6u);
    apart(legend, "legend");
    apart(s.Of("tick-x"), "grid values X");
    apart(s.Of("tick-y"), "grid values Y");
    apart(s.Of("bar-label"), "scale bar labels");
    // Every bar's end label gives a length greater than zero.
    for (const auto* l : s.Of("bar-label")) {
        if (l->text != "0") {
            EXPECT_GT(std::stod(l->text), 0.0) << l->text;
        }
    }
}

/// A coordinate grid with evenly stepped values on both axes.
void ExpectGrid(const Sheet& s) {
    for (const char* axis : {"tick-x", "tick-y"}) {
        const auto ticks = s.Of(axis);
        // This ends only the helper, not the calling test. Two ticks would only define the step,
        // so a third is needed to check it.
        ASSERT_GE(ticks.size(), 3u) << axis;
        // The sign is kept, so values may rise or fall in drawing order as long as they do so
        // evenly.
        const double step = std::stod(ticks[1]->text) - std::stod(ticks[0]->text);
        EXPECT_NE(step, 0.0);
        for (std::size_t i = 1; i < ticks.size(); ++i)
            EXPECT_NEAR(std::stod(ticks[i]->text) - std::stod(ticks[i - 1]->text), step, std::fabs(step) * 1e-6) << axis;
    }
    EXPECT_EQ(s.Of("frame").size(), 1u);
}

TEST(PlotSheet, SampleNetworkFitsItsSheet) {
    REQUIRE_XML_PARSER();
    const fs::path dir = FreshFolder("plot_sheet_sample");
    const Plot p = Draw(dir, Samples() / "plane_network.txt");
    ASSERT_TRUE(p.sheet.wellFormed);
    ExpectInside(p.sheet);
    ExpectLabelsApart(p.sheet);
    ExpectGrid(p.sheet);
    EXPECT_EQ(p.sheet.Of("label").size(), 22u);
    // Point and relative ellipses each on a scale of their own, each with its bar.
    const double point = p.result.at("plot").at("ellipse_factor"), relative = p.result.at("plot").at("relative_factor");
    EXPECT_GT(point, 0);
    EXPECT_GT(relative, 0);
    EXPECT_EQ(p.sheet.In("ellipse-scale-bar", "rect").size(), 1u);
    EXPECT_EQ(p.sheet.In("relative-scale-bar", "rect").size(), 1u);
    // The largest relative ellipse is drawn smaller than the largest point ellipse.
    double bigPoint = 0, bigRelative = 0;
    for (const auto* e : p.sheet.Of("point-ellipse")) bigPoint = std::max(bigPoint, e->box.x1 - e->box.x0);
    for (const auto* e : p.sheet.Of("relative-ellipse")) bigRelative = std::max(bigRelative, e->box.x1 - e->box.x0);
    EXPECT_LT(bigRelative, bigPoint);
}

TEST(PlotSheet, RelativeEllipsesOnAndOff) {
    REQUIRE_XML_PARSER();
    const fs::path dir = FreshFolder("plot_sheet_relative");
    const Plot off = Draw(dir, Samples() / "plane_network.txt", {"--relative-ellipses", "off"});
    EXPECT_TRUE(off.sheet.Of("relative-ellipse").empty());
    EXPECT_TRUE(off.sheet.In("relative-scale-bar", "rect").empty());
    EXPECT_EQ(off.result.at("plot").at("relative_factor"), 0.0);
    EXPECT_FALSE(off.sheet.Of("point-ellipse").empty());
    ExpectInside(off.sheet);
}

TEST(PlotSheet, LargeGridNamesEveryKnownPointAndLeavesRelativeEllipsesOut) {
    REQUIRE_XML_PARSER();
    const fs::path dir = FreshFolder("plot_sheet_grid");
    // 900 stations with 870 + 870 + 841 = 2581 distinct lines between them, well above the
    // thousand pairs expected below.
    WriteFile(dir / "grid.txt", GridFile(30, 30, 150.0));
    const Plot p = Draw(dir, dir / "grid.txt");
    ASSERT_TRUE(p.sheet.wellFormed);
    std::vector<std::string> known;
    for (const auto& pt : p.result.at("points"))
        if (pt.at("known").get<bool>()) known.push_back(pt.at("name"));
    ASSERT_EQ(known.size(), 4u);
    for (const auto& name : known) {
        bool named = false;
        for (const auto* l : p.sheet.Of("label")) named = named || l->text == name;
        EXPECT_TRUE(named) << name << " has no name on the plot";
    }
    ExpectInside(p.sheet);
    ExpectLabelsApart(p.sheet);
    ExpectGrid(p.sheet);
    // Over a thousand pairs: the relative ellipses are left out by default, and the legend says so.
    EXPECT_GT(p.result.at("relative_observed").size(), 1000u);
    EXPECT_TRUE(p.sheet.Of("relative-ellipse").empty());
    bool noted = false;
    for (const auto& i : p.sheet.items) noted = noted || i.text.find("relative ellipses of") != std::string::npos;
    EXPECT_TRUE(noted);
    // Names of new points never cover one another.
    const auto labels = p.sheet.Of("label");
    // Only pairs of two bold names may overlap; a name that is not bold must stay clear of every
    // other.
    for (std::size_t a = 0; a < labels.size(); ++a)
        for (std::size_t b = a + 1; b < labels.size(); ++b)
            if (!labels[a]->bold || !labels[b]->bold) {
                EXPECT_FALSE(labels[a]->box.Overlaps(labels[b]->box)) << labels[a]->text << " " << labels[b]->text;
            }
}

TEST(PlotSheet, ScaleBarLabelsApartAtEverySize) {
    REQUIRE_XML_PARSER();
    // Grids 2 m, 150 m and 20 km apart: sheets of very different scales and ellipse factors.
    for (const double spacing : {2.0, 150.0, 20000.0}) {
        SCOPED_TRACE(spacing);
        const fs::path dir = FreshFolder("plot_sheet_size_" + std::to_string(static_cast<int>(spacing)));
        WriteFile(dir / "grid.txt", GridFile(4, 5, spacing));
        const Plot p = Draw(dir, dir / "grid.txt");
        ASSERT_TRUE(p.sheet.wellFormed);
        ExpectInside(p.sheet);
        ExpectLabelsApart(p.sheet);
        ExpectGrid(p.sheet);
        // Every one of the 4 × 5 stations must be named, whatever the spacing.
        EXPECT_EQ(p.sheet.Of("label").size(), 20u);
    }
}

}  // namespace
