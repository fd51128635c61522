// The outputs a surveyor hands on, beside the fixed reports: the HTML report, GeoJSON, DXF and CSV, and
// the plot's choice of relative ellipses. They are written through the job's OutputSet, so that they
// appear with the job's other files or not at all.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Json.h"
#include "Output.h"
#include "Plot.h"

namespace QuenorCli {

struct ExtraOutputs {
    std::optional<std::filesystem::path> html, geojson, dxf, csv;
    PlotOptions plot;
    bool Any() const { return html || geojson || dxf || csv; }
    /// Whether one of them goes to standard output ('-').
    bool ToStdout() const {
        for (const auto* p : {&html, &geojson, &dxf, &csv})
            if (*p && **p == "-") return true;
        return false;
    }
};

/// Refuses more than one output to standard output ('-') among the job's own outputs (option name, value)
/// and the extra ones: their texts would run together.
void OneStandardOutput(const ExtraOutputs& extra,
                       std::initializer_list<std::pair<const char*, const std::string*>> outputs);

/// The text with the English explanation of the library messages it holds on a line of its own
/// ("  (in English: ...)"); the text alone when it holds none.
std::string WithEnglish(const std::string& text);

/// The English explanations of a JSON array of message texts ("" for a text with none).
Json ExplainMessages(const Json& messages);

/// --html, --csv and, for a plane job, --geojson, --dxf and --relative-ellipses.
void AddExtraOutputOptions(CLI::App& sub, ExtraOutputs& extra, bool plane);

/// Writes the extra outputs of a job from its JSON result (arrays in place) and its plot (plane; empty
/// for none), appending their paths to `written`. The one that goes to standard output ('-') is not
/// written but returned, for the caller to write once every file is in place ("" when none goes there).
std::string WriteExtraOutputs(const Json& result, const std::string& svg, const PlotInfo& plot,
                              const ExtraOutputs& extra, OutputSet& files, std::vector<std::string>& written);

}  // namespace QuenorCli
