// The demo program is a sequence of sections, one source file each; a section registers itself with
// a static DemoSection object, and main() runs them in the order of their keys.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "facade/Quenor_Adjust.h"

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
/// UTF-8 (the data files) -> UTF-16 (host strings).
std::u16string Utf16(const std::string& text);

/// The demo's plane network: the bundle, the true coordinates the observations were made from, counts.
struct PlaneNetwork {
    Host::Ref<Quenor_Adjust::MAdjInitDataInfo> bundle = std::make_shared<Quenor_Adjust::MAdjInitDataInfo>();
    std::map<std::string, std::pair<double, double>> truth;
    int stations = 0, directions = 0, distances = 0;
};
/// Reads a network file into net; false (with the bad line printed) when it cannot be read.
bool ReadPlaneNetwork(const std::filesystem::path& file, PlaneNetwork& net);

}  // namespace Demo
