// The outputs a surveyor hands on: the HTML report opened in headless Chromium (no console errors, the
// tables read back from the DOM equal to the JSON result, sorting, a screenshot), GeoJSON and DXF read
// back by a GIS and a CAD library, the CSV, and every independent leveling loop through the program.
// Tests that need a program Debian packages (chromium, python3-shapely, python3-ezdxf) skip without it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Run.h"

namespace {

namespace fs = std::filesystem;
using namespace CliTest;
using nlohmann::json;

// True only when the command exits with status zero. The string goes through the shell, so callers
// put single quotes around paths themselves.
bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }
// Relies on the shell's own lookup: command -v exits nonzero for a name it cannot find, and its
// output is discarded because the status alone is the answer.
bool Have(const std::string& program) { return Shell("command -v " + program + " > /dev/null 2>&1"); }
/// The distribution's Python, which has its packages (python3-shapely, python3-ezdxf), before any other.
std::string Python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }
// Really imports the module in a fresh interpreter, so a missing interpreter and a broken or
// missing package all give false, and the caller skips instead of failing.
bool PythonHas(const char* module) { return Shell(Python() + " -c 'import " + module + "' > /dev/null 2>&1"); }

// Tries two program names in order and returns the first that the shell finds. The empty string
// means no browser, which REQUIRE_CHROMIUM turns into a skip.
std::string Chromium() {
    for (const char* c : {"chromium", "chromium-browser"})
        if (Have(c)) return c;
    return "";
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, which must be the
// test itself, and the variable chromium must stay in the test's scope to be passed to Open. The
// calling line supplies the last semicolon.
#define REQUIRE_CHROMIUM()                                                                                  \
    const std::string chromium = Chromium();                                                               \
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (Debian package chromium): the HTML report is not opened"

/// Runs headless Chromium on the page: the DOM after its scripts ran, and its log.
struct Page {
    // dom is what the browser wrote to standard output and log what it wrote to standard error. A
    // screenshot run does not ask for the DOM, so there only log is worth checking.
    std::string dom, log;
};
// The fragment is appended to the page's address and so reaches its script, which is how the tests
// ask for sorting or zooming without clicking. Everything the run writes by default lies beside
// the HTML file, so two pages opened from one folder would overwrite each other's dom.html and
// chromium.log.
Page Open(const std::string& chromium, const fs::path& html, const std::string& fragment = "",
          const fs::path& screenshot = {}) {
    const fs::path dir = html.parent_path();
    // One run does one job: either it dumps the DOM or it takes the screenshot at a fixed window
    // size.
    const std::string what = screenshot.empty() ? "--dump-dom" : "--screenshot='" + screenshot.string() + "' --window-size=1400,1000";
    // The timeout ends a hanging browser after 90 seconds with a nonzero status, so the test fails
    // instead of blocking. The private profile folder keeps the run apart from any browser already
    // open. Logging to stderr is what brings console messages into chromium.log, where
    // ConsoleLines looks for them; without it an empty list would prove nothing.
    const std::string cmd = "cd '" + dir.string() + "' && timeout 90 " + chromium +
                            " --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir='" + (dir / "profile").string() +
                            "' --enable-logging=stderr --v=0 " + what + " 'file://" + fs::absolute(html).string() + fragment +
                            "' > '" + (dir / "dom.html").string() + "' 2> '" + (dir / "chromium.log").string() + "'";
    // An EXPECT, because the ASSERT macros return without a value and cannot stand in a function
    // that returns a Page. After a failure the run goes on with whatever files were written.
    EXPECT_TRUE(Shell(cmd)) << cmd;
    return {ReadFile(dir / "dom.html"), ReadFile(dir / "chromium.log")};
}

/// Lines of the browser's log that come from the page (console messages, script errors).
std::vector<std::string> ConsoleLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);)
        if (l.find("CONSOLE") != std::string::npos || l.find("Uncaught") != std::string::npos) lines.push_back(l);
    return lines;
}

// The order of the pairs matters: the ampersand must come last. "&amp;lt;" holds no "&lt;", so it
// ends as the text "&lt;"; with the ampersand first it would be decoded twice, into "<".
std::string Unescape(std::string s) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
        // The search goes on behind the inserted text, so a character just decoded is not read
        // again: "&amp;amp;" becomes "&amp;" and stays so.
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    }
    return s;
}

/// Values of attribute `attr` in order between from and to.
std::vector<std::string> Attributes(const std::string& text, std::size_t from, std::size_t to, const std::string& attr) {
    std::vector<std::string> v;
    // The leading blank and the closing equals sign and quote make the match exact: "data-v" finds
    // neither "data-value" nor the tail of a longer name.
    const std::string key = " " + attr + "=\"";
    // The bound applies to where an attribute starts. A caller that passes npos as the end
    // searches to the end of the text.
    for (std::size_t at = text.find(key, from); at != std::string::npos && at < to; at = text.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        // The value ends at the next raw quote. That holds because a quote inside a value is
        // written as an entity in the serialized DOM, and Unescape turns it back afterwards.
        v.push_back(Unescape(text.substr(start, text.find('"', start) - start)));
    }
    return v;
}

/// A table of the DOM: its column keys and the data-v of every cell, row by row.
struct DomTable {
    std::vector<std::string> keys;
    std::vector<std::vector<std::string>> rows;
};
// Works by text search on the dumped DOM, not with a parser, so it depends on the id standing
// before the table's header and on lower-case tags, as the browser writes them.
DomTable TableOf(const std::string& dom, const std::string& id) {
    DomTable t;
    const std::size_t at = dom.find("id=\"" + id + "\"");
    // A missing table comes back without keys, which ExpectSameAsJson reports as a failure.
    if (at == std::string::npos) return t;
    const std::size_t body = dom.find("<tbody>", at), end = dom.find("</tbody>", at);
    // The column keys are taken from the part between the id and the body, so a data-key inside a
    // row would not be counted as a column.
    t.keys = Attributes(dom, at, body, "data-key");
    // Starting at the body keeps the header row out. Each row's cells are read up to its own
    // closing tag, or to the end of the body if that comes first.
    for (std::size_t tr = dom.find("<tr", body); tr != std::string::npos && tr < end; tr = dom.find("<tr", tr + 1))
        t.rows.push_back(Attributes(dom, tr, std::min(dom.find("</tr>", tr), end), "data-v"));
    return t;
}

/// A JSON value as the page writes it in data-v.
std::string AsCell(const json& v) {
    // Null gives the same empty text that ExpectSameAsJson expects for a key the element lacks, so
    // the page may treat both alike.
    if (v.is_null()) return "";
    if (v.is_string()) return v.get<std::string>();
    // Arrays must hold strings, here the point names of a loop, joined by hyphens: ["A","B","A"]
    // becomes "A-B-A". Any other element type makes get throw.
    if (v.is_array()) {
        std::string s;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) s.push_back('-');
            s.append(v[i].get<std::string>());
        }
        return s;
    }
    // Numbers and booleans are compared as text, so the page has to carry the same digits that the
    // JSON library prints, not a rounded figure: 1.5 must be "1.5" and true must be "true".
    return v.dump();
}

/// Every cell of the DOM table equals the JSON array's value; the table holds every element.
void ExpectSameAsJson(const std::string& dom, const std::string& id, const json& array) {
    SCOPED_TRACE("table " + id);
    const DomTable t = TableOf(dom, id);
    // An ASSERT leaves this function but not the test that called it, so the remaining tables are
    // still compared.
    ASSERT_FALSE(t.keys.empty()) << "no table " << id;
    ASSERT_EQ(t.rows.size(), array.size());
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        // Guards the indexing below: a row with a cell too few would otherwise be read past its
        // end. The size check before the loop does the same for array[i].
        ASSERT_EQ(t.rows[i].size(), t.keys.size()) << "row " << i;
        for (std::size_t k = 0; k < t.keys.size(); ++k) {
            // Columns are matched by key and not by position, so the page may order them freely. A
            // key that this element lacks must show as an empty cell.
            const auto it = array[i].find(t.keys[k]);
            EXPECT_EQ(t.rows[i][k], it == array[i].end() ? "" : AsCell(*it)) << "row " << i << ", " << t.keys[k];
        }
    }
}

// One finished run of the program: its folder, the report, the JSON file and the parsed JSON. Both
// outputs come from the same run, which is what allows them to be compared figure by figure.
struct Job {
    fs::path dir, html, jsonPath;
    json result;
};

// Runs the plane adjustment on the sample network with HTML and JSON output. The name becomes the
// job's folder, so each test needs its own; extra options go after the fixed arguments.
Job RunPlane(const std::string& name, std::vector<std::string> extra = {}) {
    Job job;
    job.dir = FreshFolder(name);
    job.html = job.dir / "report.html";
    job.jsonPath = job.dir / "result.json";
    std::vector<std::string> args{"plane", (Samples() / "plane_network.txt").string(), "--html", job.html.string(),
                                  "--json", job.jsonPath.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = RunQuenor(args);
    // A failed run is recorded here with the program's error text. The parse that follows throws
    // if the file does not hold valid JSON, and that ends the test as well.
    EXPECT_EQ(r.status, 0) << r.err;
    job.result = json::parse(ReadFile(job.jsonPath));
    return job;
}

// The counterpart of RunPlane for leveling, with the input file chosen by the caller.
Job RunLevel(const std::string& name, const fs::path& file, std::vector<std::string> extra = {}) {
    Job job;
    job.dir = FreshFolder(name);
    job.html = job.dir / "report.html";
    job.jsonPath = job.dir / "result.json";
    std::vector<std::string> args{"level", file.string(), "--html", job.html.string(), "--json", job.jsonPath.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = RunQuenor(args);
    EXPECT_EQ(r.status, 0) << r.err;
    job.result = json::parse(ReadFile(job.jsonPath));
    return job;
}

// ---- the HTML report ----

TEST(HtmlReport, IsSelfContained) {
    for (const Job& job : {RunPlane("html_self_plane"), RunLevel("html_self_level", Samples() / "leveling_network.txt")}) {
        const std::string page = ReadFile(job.html);
        // rfind with start position 0 can match at the very beginning and nowhere else, so this
        // tests a prefix without scanning the page.
        EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
        // Each entry is a way in which a page would pull in something from outside. The secure
        // address scheme is caught here; the plain one needs the separate check below, as the SVG
        // namespace uses it.
        for (const char* external : {"<script src", "<link", "@import", "url(", "https:"})
            EXPECT_EQ(page.find(external), std::string::npos) << external;
        // The only address is the SVG namespace, which no browser fetches.
        std::string rest = page;
        // The search starts anew after each erase because the text has moved. The 26 erased
        // characters are the exact length of the namespace string; a different count would leave a
        // remnant or eat into the text behind it.
        for (std::size_t at = rest.find("http://www.w3.org/2000/svg"); at != std::string::npos; at = rest.find("http://www.w3.org/2000/svg"))
            rest.erase(at, 26);
        EXPECT_EQ(rest.find("http:"), std::string::npos);
        EXPECT_NE(page.find("id=\"histogram\""), std::string::npos);
    }
}

TEST(HtmlReport, PlaneTablesInTheBrowserHoldTheJsonFigures) {
    REQUIRE_CHROMIUM();
    const Job job = RunPlane("html_plane_dom");
    const Page page = Open(chromium, job.html);
    // Checked before the tables, so that a script error shows up with the browser's log and not
    // merely as a table that differs.
    EXPECT_TRUE(ConsoleLines(page.log).empty()) << page.log;
    // The marker shows that the dump was taken after the script had finished; without it, missing
    // rows could just mean that the page was caught half built.
    EXPECT_NE(page.dom.find("data-ready=\"1\""), std::string::npos) << "the page's script ran to its end";
    ExpectSameAsJson(page.dom, "table-points", job.result.at("points"));
    ExpectSameAsJson(page.dom, "table-directions", job.result.at("directions"));
    ExpectSameAsJson(page.dom, "table-distances", job.result.at("distances"));
    ExpectSameAsJson(page.dom, "table-relative", job.result.at("relative_observed"));
    ExpectSameAsJson(page.dom, "table-tests", job.result.at("residual_tests").at("tests"));
    // The summary holds the statistics.
    const std::size_t sum = page.dom.find("id=\"summary\"");
    ASSERT_NE(sum, std::string::npos);
    const std::size_t end = page.dom.find("</table>", sum);
    // Keys and values are collected separately and paired by index, which works only if every
    // summary entry has both attributes. The size check guards the pairing.
    const auto keys = Attributes(page.dom, sum, end, "data-key");
    const auto values = Attributes(page.dom, sum, end, "data-v");
    ASSERT_EQ(keys.size(), values.size());
    std::map<std::string, std::string> shown;
    for (std::size_t i = 0; i < keys.size(); ++i) shown[keys[i]] = values[i];
    // Looking up a key the summary lacks yields an empty string, so a missing statistic fails the
    // comparison unless its JSON value is null.
    for (const auto& [k, v] : job.result.at("statistics").items()) EXPECT_EQ(shown[k], AsCell(v)) << k;
    // The plot is inline, with figures on hover.
    EXPECT_NE(page.dom.find("id=\"plot\""), std::string::npos);
    EXPECT_NE(page.dom.find("<title>K01 (known)"), std::string::npos);
    // The histogram has one bar count per observation tested.
    int counted = 0;
    // Adds up the bars' counts inside the histogram's drawing. Bars of 3, 5 and 2 would have to
    // stand for 10 tests, so an observation outside the outermost bars may not be dropped.
    for (const auto& c : Attributes(page.dom, page.dom.find("id=\"histogram\""), page.dom.find("</svg>", page.dom.find("id=\"histogram\"")), "data-count"))
        counted += std::stoi(c);
    EXPECT_EQ(counted, static_cast<int>(job.result.at("residual_tests").at("tests").size()));
}

// The same comparison as for the plane network, with leveling's own tables. The tests table is
// held against the snooping result here, and against residual_tests there.
TEST(HtmlReport, LevelTablesInTheBrowserHoldTheJsonFigures) {
    REQUIRE_CHROMIUM();
    const Job job = RunLevel("html_level_dom", Samples() / "leveling_network.txt", {"--snoop", "--sigma", "1.5"});
    const Page page = Open(chromium, job.html);
    EXPECT_TRUE(ConsoleLines(page.log).empty()) << page.log;
    EXPECT_NE(page.dom.find("data-ready=\"1\""), std::string::npos);
    ExpectSameAsJson(page.dom, "table-points", job.result.at("points"));
    ExpectSameAsJson(page.dom, "table-observations", job.result.at("observations"));
    ExpectSameAsJson(page.dom, "table-independent-loops", job.result.at("independent_loops"));
    ExpectSameAsJson(page.dom, "table-loops", job.result.at("loops"));
    ExpectSameAsJson(page.dom, "table-lines", job.result.at("lines"));
    ExpectSameAsJson(page.dom, "table-forth-back", job.result.at("forth_back"));
    ExpectSameAsJson(page.dom, "table-tests", job.result.at("snooping").at("tests"));
    // A bar per independent loop.
    const std::size_t bars = page.dom.find("id=\"loop-bars\"");
    ASSERT_NE(bars, std::string::npos);
    // Collects all class attributes in the drawing, of bars and of anything else; the loop below
    // picks out the bars.
    const auto classes = Attributes(page.dom, bars, page.dom.find("</svg>", bars), "class");
    std::size_t n = 0;
    // Counts by prefix, so a bar with a further class behind the word, as in "bar over", is
    // counted too. The comparison adds 1 or 0.
    for (const auto& c : classes) n += c.rfind("bar", 0) == 0;
    EXPECT_EQ(n, job.result.at("independent_loops").size());
}

TEST(HtmlReport, SortsATableByAColumn) {
    REQUIRE_CHROMIUM();
    const Job job = RunPlane("html_sort");
    // The fragment names the table by its id and the column by its data-key, the same key that is
    // searched for in the header below.
    const Page page = Open(chromium, job.html, "#sort=table-points:mp_mm");
    EXPECT_TRUE(ConsoleLines(page.log).empty()) << page.log;
    const DomTable t = TableOf(page.dom, "table-points");
    std::size_t col = 0;
    while (col < t.keys.size() && t.keys[col] != "mp_mm") ++col;
    ASSERT_LT(col, t.keys.size());
    // Sorting must not lose or repeat rows; the order check alone would also pass on an empty
    // table.
    ASSERT_EQ(t.rows.size(), job.result.at("points").size());
    // This number is lower than any real figure and also stands for an empty cell, so empty cells
    // must come first: one that followed 0.8 would fail. Equal neighbours pass.
    double previous = -1e300;
    for (const auto& row : t.rows) {
        const double v = row[col].empty() ? -1e300 : std::stod(row[col]);
        EXPECT_GE(v, previous);
        previous = v;
    }
}

TEST(HtmlReport, PlotZoomsAboutItsMiddle) {
    REQUIRE_CHROMIUM();
    const Job job = RunPlane("html_zoom");
    const Page page = Open(chromium, job.html, "#zoom=4");
    EXPECT_TRUE(ConsoleLines(page.log).empty()) << page.log;
    // The file on disk still has the view box as the program wrote it, while the dumped DOM has
    // the one changed by the script; the test compares the two.
    const std::string svg = ReadFile(job.html);
    const std::size_t plot = svg.find("id=\"plot\""), dom = page.dom.find("id=\"plot\"");
    ASSERT_NE(plot, std::string::npos);
    ASSERT_NE(dom, std::string::npos);
    // Reads the four numbers of the first view box after the given position: left, top, width and
    // height, separated by blanks. The 9 skips the attribute name, the equals sign and the opening
    // quote.
    const auto box = [](const std::string& text, std::size_t from) {
        const std::size_t at = text.find("viewBox=\"", from) + 9;
        std::istringstream in(text.substr(at, text.find('"', at) - at));
        std::vector<double> v(4);
        in >> v[0] >> v[1] >> v[2] >> v[3];
        return v;
    };
    const auto before = box(svg, plot), after = box(page.dom, dom);
    // Zooming by 4 must shrink width and height to a quarter while the middle stays. A box of 0 0
    // 800 600 would become 300 225 200 150, whose middle is still at 300 + 100 = 400. The
    // tolerance scales with the size of the box, as plane coordinates may be large.
    EXPECT_NEAR(after[2], before[2] / 4, 1e-6 * before[2]);
    EXPECT_NEAR(after[3], before[3] / 4, 1e-6 * before[3]);
    EXPECT_NEAR(after[0] + after[2] / 2, before[0] + before[2] / 2, 1e-6 * before[2]) << "about the middle";
}

TEST(HtmlReport, ScreenshotOfTheFirstScreen) {
    REQUIRE_CHROMIUM();
    const Job job = RunPlane("html_screenshot");
    const fs::path png = job.dir / "first_screen.png";
    const Page page = Open(chromium, job.html, "", png);
    EXPECT_TRUE(ConsoleLines(page.log).empty()) << page.log;
    ASSERT_TRUE(fs::exists(png));
    // The size in bytes is a rough test that something was drawn: an empty area compresses to very
    // little in a PNG, while a plot and text do not.
    EXPECT_GT(fs::file_size(png), 20000u) << "a screen with the plot and the histogram";
}

// ---- exports ----

TEST(Export, GeoJsonHasThePointsAndLinesOfTheResult) {
    const fs::path dir = FreshFolder("export_geojson");
    const Result r = RunQuenor({"plane", (Samples() / "plane_network.txt").string(), "--geojson", (dir / "n.geojson").string(),
                                "--json", (dir / "n.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const json result = json::parse(ReadFile(dir / "n.json"));
    const json g = json::parse(ReadFile(dir / "n.geojson"));
    EXPECT_EQ(g.at("type"), "FeatureCollection");
    EXPECT_EQ(g.at("crs").at("type"), "name");
    EXPECT_NE(g.at("crs").at("properties").at("name").get<std::string>().find("plane grid"), std::string::npos);
    const json& f = g.at("features");
    const json& points = result.at("points");
    const json& rel = result.at("relative_observed");
    // The features come in a fixed order, first the points and then one line per observed relative
    // pair. The indexing below, points.size() + i for the lines, rests on this.
    ASSERT_EQ(f.size(), points.size() + rel.size());
    std::map<std::string, std::pair<double, double>> at;
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(f[i].at("type"), "Feature");
        EXPECT_EQ(f[i].at("geometry").at("type"), "Point");
        const json& c = f[i].at("geometry").at("coordinates");
        ASSERT_EQ(c.size(), 2u);
        // In the result x_m is the northing and y_m the easting, whereas GeoJSON puts the easting
        // first, so the two change places. Exact equality is meant: both files must carry the same
        // double without rounding.
        EXPECT_EQ(c[0].get<double>(), points[i].at("y_m").get<double>()) << "easting first";
        EXPECT_EQ(c[1].get<double>(), points[i].at("x_m").get<double>());
        EXPECT_EQ(f[i].at("properties"), points[i]);
        // Keeps the coordinates by point name, so that the lines can be checked against the points
        // they join.
        at[points[i].at("name")] = {c[0].get<double>(), c[1].get<double>()};
    }
    for (std::size_t i = 0; i < rel.size(); ++i) {
        const json& l = f[points.size() + i];
        EXPECT_EQ(l.at("geometry").at("type"), "LineString");
        const json& c = l.at("geometry").at("coordinates");
        ASSERT_EQ(c.size(), 2u);
        EXPECT_EQ(c[0][0].get<double>(), at[rel[i].at("from")].first);
        EXPECT_EQ(c[1][1].get<double>(), at[rel[i].at("to")].second);
        EXPECT_EQ(l.at("properties").at("from"), rel[i].at("from"));
    }
    // Read back by a GIS library.
    if (PythonHas("shapely")) {
        // Prints the number of points and of lines longer than zero, so a line collapsed to one
        // place lowers the second figure. An invalid geometry trips the assert, which ends Python
        // with a nonzero status and fails the test.
        const std::string script = "import json,sys\nfrom shapely.geometry import shape\n"
                                   "d=json.load(open(sys.argv[1]))\ng=[shape(f['geometry']) for f in d['features']]\n"
                                   "assert all(x.is_valid for x in g)\n"
                                   "print(sum(x.geom_type=='Point' for x in g), sum(x.geom_type=='LineString' and x.length>0 for x in g))\n";
        WriteFile(dir / "read.py", script);
        ASSERT_TRUE(Shell(Python() + " '" + (dir / "read.py").string() + "' '" + (dir / "n.geojson").string() + "' > '" +
                          (dir / "shapely.txt").string() + "'"));
        EXPECT_EQ(ReadFile(dir / "shapely.txt"), std::to_string(points.size()) + " " + std::to_string(rel.size()) + "\n");
    } else {
        // A printed note instead of GTEST_SKIP, which would mark the whole test as skipped
        // although the checks above have already run.
        std::cout << "[ SKIPPED  ] shapely is not installed (Debian package python3-shapely): the GeoJSON is not read back\n";
    }
    // A further, optional reading by GDAL's command-line tool, whose feature count must cover
    // points and lines together.
    if (Have("ogrinfo")) {
        ASSERT_TRUE(Shell("ogrinfo -ro -al -so '" + (dir / "n.geojson").string() + "' > '" + (dir / "ogr.txt").string() + "'"));
        EXPECT_NE(ReadFile(dir / "ogr.txt").find("Feature Count: " + std::to_string(f.size())), std::string::npos);
    }
}

TEST(Export, DxfReadBackHasTheLayersAndEntities) {
    if (!PythonHas("ezdxf")) GTEST_SKIP() << "ezdxf is not installed (Debian package python3-ezdxf): the DXF is not read back";
    const fs::path dir = FreshFolder("export_dxf");
    const Result r = RunQuenor({"plane", (Samples() / "plane_network.txt").string(), "--dxf", (dir / "n.dxf").string(),
                                "--json", (dir / "n.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const json result = json::parse(ReadFile(dir / "n.json"));
    // Prints a fixed summary: the version, the sorted layer names without the two that are always
    // there, one line per layer and entity type with its count, and a line on the polylines.
    // Sorting makes the output independent of the order in the drawing, so it can be compared as
    // one text.
    const std::string script =
        "import ezdxf,sys,collections\n"
        "doc=ezdxf.readfile(sys.argv[1])\n"
        "print(doc.dxfversion)\n"
        "print(' '.join(sorted(l.dxf.name for l in doc.layers if l.dxf.name not in ('0', 'Defpoints'))))\n"
        "c=collections.Counter((e.dxf.layer,e.dxftype()) for e in doc.modelspace())\n"
        "for k in sorted(c): print(k[0],k[1],c[k])\n"
        "p=[e for e in doc.modelspace() if e.dxftype()=='POLYLINE']\n"
        "print('closed', all(e.is_closed for e in p), 'vertices', sorted(set(len(e) for e in p)))\n";
    WriteFile(dir / "read.py", script);
    // Standard error goes into the same file, so that a Python traceback appears in the failure
    // message.
    ASSERT_TRUE(Shell(Python() + " '" + (dir / "read.py").string() + "' '" + (dir / "n.dxf").string() + "' > '" +
                      (dir / "ezdxf.txt").string() + "' 2>&1"))
        << ReadFile(dir / "ezdxf.txt");
    std::size_t known = 0, fresh = 0, ellipses = 0, relative = 0;
    for (const auto& p : result.at("points")) {
        (p.at("known").get<bool>() ? known : fresh)++;
        // An ellipse is expected for a point that is not fixed and whose major axis is greater
        // than zero. A fixed point has no error ellipse to draw.
        ellipses += !p.at("fixed").get<bool>() && p.at("major_mm").get<double>() > 0;
    }
    // The names of the fixed points are gathered first, since the count of relative ellipses must
    // know the state of both ends of a pair.
    std::set<std::string> fixed;
    for (const auto& p : result.at("points"))
        if (p.at("fixed").get<bool>()) fixed.insert(p.at("name").get<std::string>());
    for (const auto& l : result.at("relative_observed"))  // no relative ellipse between two fixed points
        relative += l.at("major_mm").is_number() && l.at("major_mm").get<double>() > 0 &&
                    !(fixed.count(l.at("from").get<std::string>()) && fixed.count(l.at("to").get<std::string>()));
    // Every observed pair gets its line, even between two fixed points, so this is a plain count
    // while the relative ellipses are filtered.
    const std::size_t lines = result.at("relative_observed").size();
    // Must follow the script's output line by line, in its sorted order. The last line says that
    // all polylines are closed and that 72 is the one vertex count among them.
    const std::string expected = "AC1009\nELLIPSES KNOWN_POINTS LINES NAMES NEW_POINTS RELATIVE_ELLIPSES\n"
                                 "ELLIPSES POLYLINE " + std::to_string(ellipses) + "\nELLIPSES TEXT 1\n"
                                 "KNOWN_POINTS POINT " + std::to_string(known) + "\nLINES LINE " + std::to_string(lines) +
                                 "\nNAMES TEXT " + std::to_string(known + fresh) + "\nNEW_POINTS POINT " + std::to_string(fresh) +
                                 "\nRELATIVE_ELLIPSES POLYLINE " + std::to_string(relative) + "\nRELATIVE_ELLIPSES TEXT 1\n"
                                 "closed True vertices [72]\n";
    EXPECT_EQ(ReadFile(dir / "ezdxf.txt"), expected);
    // The text above takes its counts from the JSON, so both could be wrong together. These two
    // figures tie them to the sample network, 3 known and 19 new points, and must be changed with
    // that file.
    EXPECT_EQ(known, 3u);
    EXPECT_EQ(fresh, 19u);
}

TEST(Export, CsvListsEveryPointWithItsJsonFigures) {
    const fs::path dir = FreshFolder("export_csv");
    ASSERT_EQ(RunQuenor({"plane", (Samples() / "plane_network.txt").string(), "--csv", (dir / "p.csv").string(), "--json",
                         (dir / "p.json").string()})
                  .status,
              0);
    ASSERT_EQ(RunQuenor({"level", (Samples() / "leveling_network.txt").string(), "--csv", (dir / "l.csv").string(), "--json",
                         (dir / "l.json").string()})
                  .status,
              0);
    for (const char* stem : {"p", "l"}) {
        SCOPED_TRACE(stem);
        const json result = json::parse(ReadFile(dir / (std::string(stem) + ".json")));
        std::istringstream in(ReadFile(dir / (std::string(stem) + ".csv")));
        std::string header;
        std::getline(in, header);
        std::vector<std::string> keys;
        std::stringstream hs(header);
        // The header names are the JSON keys themselves, which lets each field be looked up by its
        // column; a name that is no key makes at() throw below.
        for (std::string k; std::getline(hs, k, ',');) keys.push_back(k);
        std::size_t row = 0;
        // Rows must stand in the order of the JSON's points, since they are matched by position.
        // The fields are split at plain commas, so the samples' names may not contain one.
        for (std::string line; std::getline(in, line); ++row) {
            ASSERT_LT(row, result.at("points").size());
            const json& p = result.at("points")[row];
            std::stringstream ls(line);
            std::size_t k = 0;
            for (std::string field; std::getline(ls, field, ','); ++k) {
                const json& v = p.at(keys[k]);
                // Booleans are 1 and 0 in the CSV, unlike the true and false of the HTML tables;
                // everything else follows AsCell, with null as an empty field.
                EXPECT_EQ(field, v.is_boolean() ? (v.get<bool>() ? "1" : "0") : AsCell(v)) << keys[k];
            }
        }
        // Catches points missing at the end of the file, which the loop over existing lines would
        // not notice.
        EXPECT_EQ(row, result.at("points").size());
    }
}

TEST(Export, AllOrNoneWithTheOtherOutputs) {
    const fs::path dir = FreshFolder("export_all_or_none");
    // The DXF is sent to a folder that does not exist, while the other two outputs could be
    // written. The folder must nevertheless stay empty, so no output may be put in place before
    // all are known to succeed.
    const Result r = RunQuenor({"plane", (Samples() / "plane_network.txt").string(), "--html", (dir / "r.html").string(),
                                "--geojson", (dir / "r.geojson").string(), "--dxf", (dir / "missing" / "r.dxf").string()});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(FilesIn(dir).empty()) << "nothing written when one output cannot be";
}

// ---- every independent loop through the program ----

/// m − n + c of the JSON's combined observations.
std::size_t Cyclomatic(const json& observations) {
    // Groups the points into connected parts by union-find: each point refers to a parent, and a
    // point that is its own parent represents its part.
    std::map<std::string, std::string> parent;
    const auto root = [&](std::string v) {
        while (parent[v] != v) v = parent[v];
        return v;
    };
    for (const auto& o : observations)
        for (const char* k : {"from", "to"})
            if (!parent.count(o.at(k))) parent[o.at(k)] = o.at(k);
    // Starts with every point as a part of its own; each line that joins two different parts
    // lowers the count by one, and a line within a part closes a loop.
    std::size_t parts = parent.size();
    for (const auto& o : observations) {
        const std::string a = root(o.at("from")), b = root(o.at("to"));
        if (a != b) parent[a] = b, --parts;
    }
    // For A-B, B-C and C-A the parts go from 3 to 2 to 1 and the last line joins nothing: 3 - 3 +
    // 1 = 1 loop. For two lines over three points the unsigned difference wraps below zero, but
    // adding the one part brings it back to 0.
    return observations.size() - parent.size() + parts;
}

/// Every loop's misclosure is the sum of its lines' height differences, its length the sum of theirs.
void ExpectLoopsAreSumsOfTheirLines(const json& result) {
    // The lines are keyed by from and to as observed. The map holds pointers into result, so
    // result must outlive it and stay unchanged.
    std::map<std::pair<std::string, std::string>, const json*> line;
    for (const auto& o : result.at("observations")) line[{o.at("from"), o.at("to")}] = &o;
    double previous = 0;
    for (const auto& l : result.at("independent_loops")) {
        const auto& pts = l.at("points");
        // A loop repeats its first point at the end, so a triangle has four names, and consecutive
        // names are the lines walked.
        ASSERT_GE(pts.size(), 3u);
        EXPECT_EQ(pts.front(), pts.back());
        double sum = 0, length = 0;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const auto fwd = line.find({pts[i], pts[i + 1]});
            const auto bwd = line.find({pts[i + 1], pts[i]});
            ASSERT_TRUE(fwd != line.end() || bwd != line.end()) << pts[i] << " " << pts[i + 1];
            const json& o = fwd != line.end() ? *fwd->second : *bwd->second;
            // A line walked against its observed direction counts with the opposite sign: with A
            // to B observed as 0.950, going from B to A adds -0.950. Its length is added either
            // way.
            sum += (fwd != line.end() ? 1.0 : -1.0) * o.at("dh_m").get<double>();
            length += o.at("length_km").get<double>();
        }
        // Compared exactly, not within a tolerance. This holds only if the program also adds
        // metres in the order of the listed points and multiplies by 1000 at the end; another
        // order or summing in millimetres may change the last bits.
        EXPECT_EQ(l.at("closure_mm").get<double>(), sum * 1000.0);
        EXPECT_EQ(l.at("length_km").get<double>(), length);
        EXPECT_GE(length, previous) << "shortest first";
        previous = length;
        // The limit is 12 mm times the root of the length in kilometres: a loop of 4 km may miss
        // by 24 mm.
        EXPECT_EQ(l.at("limit_mm").get<double>(), std::sqrt(length) * 12.0);
    }
}

TEST(LevelLoops, SampleAndGridGiveEveryIndependentLoop) {
    const fs::path dir = FreshFolder("level_loops");
    // A 6 × 6 grid of lines of unequal lengths, where the closure report's search misses loops.
    std::ostringstream f;
    f << "BM G0_0 100.0\n";
    // A fixed seed and a hand-written generator give the same grid on every run and platform,
    // which the standard library's distributions do not promise.
    unsigned long long s = 99;
    const auto next = [&] {
        // The multiplication is meant to wrap at 64 bits, which is well defined for unsigned
        // numbers. The next line keeps the upper 53 bits and divides by 2 to the 53rd, giving a
        // value from 0 up to but not including 1.
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    };
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            // This name must be spelled just like the far ends written out below and like the
            // benchmark G0_0, or the grid would fall apart into unconnected points.
            const std::string p = Numbered("G", r) + Numbered("_", c);
            // Each point is joined to its right and its lower neighbour if there is one, which
            // makes 30 + 30 = 60 lines. Heights lie within half a metre either way and do not
            // close; lengths run from 0.5 to 3 km in steps of a metre. The random numbers are
            // drawn from left to right, the height before the length.
            if (c + 1 < 6)
                f << "OBS " << p << " G" << r << "_" << c + 1 << " " << std::to_string(next() - 0.5) << " "
                  << std::to_string(0.5 + std::round(next() * 2500) / 1000.0) << " 5\n";
            if (r + 1 < 6)
                f << "OBS " << p << " G" << r + 1 << "_" << c << " " << std::to_string(next() - 0.5) << " "
                  << std::to_string(0.5 + std::round(next() * 2500) / 1000.0) << " 5\n";
        }
    WriteFile(dir / "grid.txt", f.str());
    // The grid has 60 lines and 36 points in one part, hence 60 - 36 + 1 = 25 loops.
    for (const auto& [file, expected] : {std::pair(Samples() / "leveling_network.txt", std::size_t{5}), std::pair(dir / "grid.txt", std::size_t{25})}) {
        SCOPED_TRACE(file.string());
        const fs::path js = dir / (file.stem().string() + ".json");
        const Result r = RunQuenor({"level", file.string(), "--json", js.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const json result = json::parse(ReadFile(js));
        // First confirms the expected number from the observations themselves, then holds the
        // program's list against it, so that a wrong expectation is told apart from a wrong list.
        EXPECT_EQ(Cyclomatic(result.at("observations")), expected);
        EXPECT_EQ(result.at("independent_loops").size(), expected);
        ExpectLoopsAreSumsOfTheirLines(result);
        EXPECT_NE(r.out.find("independent loops " + std::to_string(expected) + " (m - n + c)"), std::string::npos) << r.out;
        // Shows that the grid does its job: the loops array, from the other search, must come out
        // shorter here, or this case would not set the two apart.
        if (expected == 25) {
            EXPECT_LT(result.at("loops").size(), 25u) << "the closure report's own search";
        }
    }
}

TEST(LevelLoops, OverLimitLoopsAndForthAndBackInTheSummary) {
    const fs::path dir = FreshFolder("level_over_limit");
    // The two runs between A and B differ by 1.000 - 0.900 = 0.100 m and are combined into one
    // line, so three lines over three points leave one loop. It closes with 0.950 + 1.000 - 2.000
    // = -0.050 m over 2 + 1 + 1 = 4 km.
    WriteFile(dir / "n.txt",
              "BM A 100.0\n"
              "OBS A B 1.000 2.0 10\n"
              "OBS B A -0.900 2.0 10\n"   // forth and back: 100 mm against 12·√2 = 16.97 mm
              "OBS B C 1.000 1.0 5\n"
              "OBS C A -2.000 1.0 5\n");  // the loop A-B-C: −50 mm (A-B the mean 0.950) against 12·√4 = 24 mm
    const Result r = RunQuenor({"level", (dir / "n.txt").string()});
    // Exceeded limits are findings in the report and not errors: the program must still end with
    // status 0.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("forth and back over the limit: A -> B 100.00 mm, limit 16.97 mm"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("independent loops 1 (m - n + c), over the limit 1"), std::string::npos) << r.out;
    // Only the start of the line is compared, so the test does not depend on the point or
    // direction with which the loop is listed.
    EXPECT_NE(r.out.find("loop over the limit: "), std::string::npos) << r.out;
}

}  // namespace

// ---- after data snooping ----

namespace {

TEST(SnoopApply, AdjustmentWithoutTheRejectedBesideAndApplied) {
    // What differs between leveling and plane jobs, so that one loop can check both with the same
    // steps.
    struct Case {
        const char* job;
        fs::path file;
        std::vector<std::string> args;
        const char* sigma;  // the σ0 key of the statistics and of the adjustment without the rejected
        const char* obs;    // an array of observations that loses the rejected ones
    };
    const std::vector<Case> cases{
        {"level", Samples() / "leveling_network.txt", {"--snoop", "--sigma", "1.0", "--alpha", "0.05"}, "sigma0_mm", "observations"},
        {"plane", Samples() / "plane_network.txt", {"--snoop", "--alpha", "0.05", "--max-reject", "3"}, "sigma0_arcsec", "directions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        const fs::path dir = FreshFolder(std::string("snoop_apply_") + c.job);
        // The first run rejects observations but still reports the adjustment of all of them, with
        // the other one beside it. Its JSON is the yardstick for the second run.
        std::vector<std::string> all{c.job, c.file.string(), "--json", (dir / "all.json").string()};
        all.insert(all.end(), c.args.begin(), c.args.end());
        const Result r1 = RunQuenor(all);
        ASSERT_EQ(r1.status, 0) << r1.err;
        const json first = json::parse(ReadFile(dir / "all.json"));
        const json& beside = first.at("snooping").at("without_rejected");
        const std::size_t rejected = first.at("snooping").at("rejected").size();
        // Without a rejected observation the comparisons below would say nothing, so the options
        // must be sharp enough to reject at least one in each sample.
        ASSERT_GT(rejected, 0u);
        EXPECT_LT(beside.at(c.sigma).get<double>(), first.at("statistics").at(c.sigma).get<double>());
        EXPECT_GT(beside.at("largest_change_mm").get<double>(), 0.0);
        // The text stops at the singular, which matches both one rejected observation and several.
        EXPECT_NE(r1.out.find("without the " + std::to_string(rejected) + " rejected observation"), std::string::npos) << r1.out;

        // The same job with the same options plus --snoop-apply, so that any difference from the
        // first run comes from that option.
        std::vector<std::string> applied{c.job, c.file.string(), "--json", (dir / "applied.json").string(), "--html",
                                         (dir / "applied.html").string(), "--snoop-apply"};
        applied.insert(applied.end(), c.args.begin(), c.args.end());
        const Result r2 = RunQuenor(applied);
        ASSERT_EQ(r2.status, 0) << r2.err;
        const json second = json::parse(ReadFile(dir / "applied.json"));
        EXPECT_TRUE(second.at("snoop_applied").get<bool>());
        // The snooping of the full data must survive whole under another key, so the reader can
        // still see what was rejected and why.
        EXPECT_EQ(second.at("snooping_of_all_observations"), first.at("snooping"));
        // The reported adjustment is the snooping's final one.
        EXPECT_NEAR(second.at("statistics").at(c.sigma).get<double>(), beside.at(c.sigma).get<double>(), 1e-9);
        // The redundancy is compared exactly, while the sigma above gets a small tolerance, as it
        // may be reached by a different course of computation.
        EXPECT_EQ(second.at("statistics").at("redundancy"), beside.at("redundancy"));
        EXPECT_LT(second.at(c.obs).size(), first.at(c.obs).size());
        EXPECT_NE(r2.out.find("reported: the adjustment without the observations rejected by data snooping"), std::string::npos);
        EXPECT_NE(ReadFile(dir / "applied.html").find("Reported: the adjustment without the observations rejected"),
                  std::string::npos);
    }
}

}  // namespace

// ---- messages and tables ----

namespace {

/// Terminal columns of a UTF-8 text: a CJK character (three bytes from E3 to E9) two, others one.
std::size_t Columns(const std::string& s) {
    // The first byte of a character tells its length in bytes, and the loop jumps from one first
    // byte to the next. "G1 点" has 6 bytes but fills 3 + 2 = 5 columns. The text must be valid
    // UTF-8.
    std::size_t w = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        w += n == 3 && b >= 0xE3 && b <= 0xE9 ? 2 : 1;
        i += n;
    }
    return w;
}

/// The column where the index-th field of a line of blank-separated fields starts.
std::size_t FieldColumn(const std::string& line, std::size_t index) {
    // Fields are counted at the change from blank to non-blank, so runs of blanks do not matter,
    // and col counts terminal columns instead of bytes. In "1 点 7" the field with index 2 starts
    // at column 5, though at byte 6. A line with too few fields gives npos.
    std::size_t field = 0, col = 0;
    bool in = false;
    for (std::size_t i = 0; i < line.size();) {
        const bool blank = line[i] == ' ';
        if (!blank && !in) {
            if (field == index) return col;
            ++field;
        }
        in = !blank;
        const auto b = static_cast<unsigned char>(line[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // A whole character is handed to Columns, since its width is read from the first byte;
        // single bytes would be counted wrongly.
        col += Columns(line.substr(i, n));
        i += n;
    }
    return std::string::npos;
}

TEST(Messages, LibraryMessagesWithEnglishAndJsonInUtf8) {
    const fs::path dir = FreshFolder("messages_english");
    // The second line hangs on the benchmark, but the third joins two points with no link to it,
    // so their heights cannot be worked out and the run must fail.
    WriteFile(dir / "n.txt", "BM 水准点甲 100\nOBS 水准点甲 一号点 1 1 1\nOBS 二号点 三号点 1 1 1\n");
    const Result r = RunQuenor({"level", (dir / "n.txt").string(), "--json", (dir / "r.json").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("下列点无法计算出概略高程:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(in English: These points cannot be given approximate heights"), std::string::npos) << r.err;
    // The JSON is written even though the run ended with status 1, and it carries the messages.
    // The raw text is searched before parsing, because the parser would turn escapes into
    // characters and hide them.
    const std::string text = ReadFile(dir / "r.json");
    EXPECT_EQ(text.find("\\u"), std::string::npos) << "names and messages as raw UTF-8";
    const json j = json::parse(text);
    // The two arrays run in parallel, the English text at the same index as the original, so they
    // must be equally long.
    ASSERT_EQ(j.at("messages_en").size(), j.at("messages").size());
    EXPECT_NE(j.at("messages_en").at(0).get<std::string>().find("approximate heights"), std::string::npos);
    EXPECT_NE(j.at("messages").at(0).get<std::string>().find("二号点"), std::string::npos);
}

TEST(Messages, BlunderTableAlignedByDisplayWidth) {
    const fs::path dir = FreshFolder("messages_table");
    std::string data = ReadFile(TestData() / "leveling_chinese.txt");
    const std::string line = "OBS 一号点 二号点 -0.5432";
    // Makes sure the line to be altered is still in the test data; otherwise no blunder would be
    // planted and the cause would be hard to see.
    ASSERT_NE(data.find(line), std::string::npos);
    data.replace(data.find(line), line.size(), "OBS 一号点 二号点 -0.5132");  // a 30 mm blunder
    WriteFile(dir / "n.txt", data);
    const Result r = RunQuenor({"level", (dir / "n.txt").string(), "--snoop", "--sigma", "1", "--alpha", "0.05"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<std::string> table;
    bool inTable = false;
    // Cuts the table out of the output: it starts at the header and goes on while lines begin with
    // a digit, the round number. A blank line or other text ends it.
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("round ", 0) == 0) inTable = true;
        else if (inTable && (l.empty() || !std::isdigit(static_cast<unsigned char>(l[0])))) break;
        if (inTable) table.push_back(l);
    }
    ASSERT_GE(table.size(), 2u) << r.out;
    // Header: round, from, to, "v mm" (two words), w, "MDB mm"; rows: round, from, to, v, w, MDB.
    const std::size_t headerField[] = {0, 1, 2, 3, 5, 6}, rowField[] = {0, 1, 2, 3, 4, 5};
    bool chinese = false;
    for (std::size_t k = 1; k < table.size(); ++k) {
        // Bytes and columns differ only if a row holds characters of more than one byte. This
        // makes sure that wide names were really tested, since a table aligned by bytes would pass
        // with plain ASCII names.
        chinese = chinese || Columns(table[k]) != table[k].size();
        for (std::size_t c = 0; c < 6; ++c)
            EXPECT_EQ(FieldColumn(table[k], rowField[c]), FieldColumn(table[0], headerField[c]))
                << "column " << c << "\n" << table[0] << "\n" << table[k];
    }
    EXPECT_TRUE(chinese) << "the rejected line has Chinese names";
}

}  // namespace
