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

/// Columns a UTF-8 text takes on a terminal: East Asian wide and fullwidth characters (CJK ideographs,
/// kana, hangul, fullwidth forms) two, every other character one.
inline std::size_t DisplayWidth(const std::string& utf8) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                          (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        w += wide ? 2 : 1;
        i += n;
    }
    return w;
}

/// One row of the blunder table, fields padded to the given display widths.
inline std::string SnoopCell(const std::string& text, std::size_t width) {
    const std::size_t w = DisplayWidth(text);
    return w >= width ? text + " " : text + std::string(width - w + 1, ' ');
}

inline std::string SnoopNumber(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

}  // namespace QuenorCli
