// The demo program is a sequence of sections, one source file each; a section registers itself with
// a static DemoSection object, and main() runs them in the order of their keys.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace Demo {

/// One demo section: key (sort order, e.g. "10-geometry"), title, and the work; outputDir is the folder
/// for report files. Returns false when the section failed.
using SectionFn = std::function<bool(const std::filesystem::path& outputDir)>;

struct DemoSection {
    DemoSection(std::string key, std::string title, SectionFn run);
};

/// Folder with the demo's input data.
std::filesystem::path DataDir();

/// UTF-16 -> UTF-8 for printing host strings on the terminal.
std::string Utf8(const std::u16string& text);

}  // namespace Demo
