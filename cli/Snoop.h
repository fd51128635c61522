// Blunder detection settings shared by the leveling and plane jobs: Baarda's w-test of the adjusted
// observations and iterative data snooping, with the significance level, the power of the minimal
// detectable bias and the largest number of rejections.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace QuenorCli {

struct SnoopSettings {
    /// Run the w-test and the data snooping after the adjustment.
    bool on = false;
    /// Two-sided significance level of the w-test.
    double alpha = 0.001;
    /// Power of the minimal detectable bias.
    double power = 0.80;
    /// Largest number of observations rejected.
    int maxReject = 10;
    /// Leveling only: a-priori unit-weight error, mm per √km (distance weights) or per station.
    std::optional<double> sigma;
    /// Report the adjustment without the rejected observations instead of that of all (--snoop-apply).
    bool apply = false;
};

/// What a job that applied the data snooping carries into the adjustment of the reduced network: the
/// snooping's JSON section and summary lines of the adjustment of all observations.
struct AppliedSnooping {
    std::string json;  // the "snooping" section of the first adjustment, as JSON text
    std::string summary;
};

/// One row of the blunder table, fields padded to the given widths.
inline std::string SnoopCell(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size() + 1, ' ');
}

inline std::string SnoopNumber(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

}  // namespace QuenorCli
