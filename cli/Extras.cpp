#include "Extras.h"

#include <map>

#include "Export.h"
#include "HtmlReport.h"
#include "Options.h"
#include "foundation/MessageCatalog.h"

namespace QuenorCli {

std::string WithEnglish(const std::string& text) {
    const std::string english = Quenor_Engine::ExplainMessage(text);
    return english.empty() ? text : text + "\n  (in English: " + english + ")";
}

Json ExplainMessages(const Json& messages) {
    Json out = Json::array();
    for (const auto& m : messages) out.push_back(m.is_string() ? Quenor_Engine::ExplainMessage(m.get<std::string>()) : "");
    return out;
}

void OneStandardOutput(const ExtraOutputs& extra,
                       std::initializer_list<std::pair<const char*, const std::string*>> outputs) {
    const char* first = nullptr;
    const auto take = [&first](const char* name, bool toStdout) {
        if (!toStdout) return;
        if (first) throw InputError(std::string(first) + " and " + name + " both go to standard output ('-'): only one may");
        first = name;
    };
    for (const auto& [name, value] : outputs) take(name, *value == "-");
    const std::pair<const char*, const std::optional<std::filesystem::path>*> extras[] = {
        {"--html", &extra.html}, {"--geojson", &extra.geojson}, {"--dxf", &extra.dxf}, {"--csv", &extra.csv}};
    for (const auto& [name, value] : extras) take(name, *value && **value == "-");
}

void AddExtraOutputOptions(CLI::App& sub, ExtraOutputs& extra, bool plane) {
    sub.add_option("--html", extra.html,
                   plane ? "Write the HTML report to PATH: one self-contained page with the summary, the network plot "
                           "(zoom with the wheel, pan by dragging, figures on hover), the histogram of the normalized "
                           "residuals, the redundancy numbers, the blunders found by --snoop and sortable tables"
                         : "Write the HTML report to PATH: one self-contained page with the summary, the histogram of "
                           "the normalized residuals, the loop, line and forth-and-back misclosures against their "
                           "limits, the redundancy numbers, the blunders found by --snoop and sortable tables")
        ->type_name("PATH|-")
        ->check(OutputFile());
    sub.add_option("--csv", extra.csv, plane ? "Write the adjusted points (coordinates, errors, ellipses) as CSV to PATH"
                                             : "Write the adjusted points (heights and their errors) as CSV to PATH")
        ->type_name("PATH|-")
        ->check(OutputFile());
    if (!plane) return;
    sub.add_option("--geojson", extra.geojson,
                   "Write the adjusted network as GeoJSON to PATH: points with their figures, observed lines; "
                   "coordinates [Y easting, X northing] of the plane grid")
        ->type_name("PATH|-")
        ->check(OutputFile());
    sub.add_option("--dxf", extra.dxf,
                   "Write the adjusted network as a DXF drawing (R12 ASCII) to PATH: layers KNOWN_POINTS, NEW_POINTS, "
                   "NAMES, LINES, ELLIPSES, RELATIVE_ELLIPSES")
        ->type_name("PATH|-")
        ->check(OutputFile());
    static const std::map<std::string, PlotOptions::Relative> names{
        {"auto", PlotOptions::Relative::Auto}, {"on", PlotOptions::Relative::On}, {"off", PlotOptions::Relative::Off}};
    sub.add_option("--relative-ellipses", extra.plot.relative,
                   "Relative error ellipses in the plot and the DXF: 'on', 'off', or 'auto' (default: drawn up to " +
                       std::to_string(kMaxRelativeEllipses) + " pairs)")
        ->transform(CLI::CheckedTransformer(names, CLI::ignore_case).description(""))
        ->type_name("auto|on|off");
}

std::string WriteExtraOutputs(const Json& result, const std::string& svg, const PlotInfo& plot,
                              const ExtraOutputs& extra, OutputSet& files, std::vector<std::string>& written) {
    const bool plane = result.value("job", std::string()) == "plane";
    std::string toStdout;
    const auto write = [&](const std::filesystem::path& target, const std::string& text) {
        if (target == "-") {
            toStdout = text;
            return;
        }
        files.Write(files.Reserve(target), text);
        written.push_back(target.string());
    };
    if (extra.html) write(*extra.html, RenderHtmlReport(result, svg));
    if (extra.geojson && plane) write(*extra.geojson, PlaneGeoJson(result));
    if (extra.dxf && plane) write(*extra.dxf, PlaneDxf(result, plot.ellipseFactor, plot.relativeFactor));
    if (extra.csv) write(*extra.csv, plane ? PlaneCsv(result) : LevelCsv(result.at("points")));
    return toStdout;
}

}  // namespace QuenorCli
