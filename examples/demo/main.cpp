// The Quenor demo: runs every registered section in key order. Argument: the folder for report files
// (default: ./demo_output).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <utility>

#include "Demo.h"
#include "foundation/CodePage.h"

namespace Demo {
namespace {
// Keeps the registry of demo sections and runs them. Each DemoSection object adds its title and
// function during static initialisation, and main then walks the map, whose sorted keys set the
// order. The map is a function-local static, built on first use, so sections in other source files
// can register whatever order their objects are initialised in.
std::map<std::string, std::pair<std::string, SectionFn>>& Sections() {
    static std::map<std::string, std::pair<std::string, SectionFn>> sections;
    return sections;
}
}  // namespace

DemoSection::DemoSection(std::string key, std::string title, SectionFn run) {
    // emplace keeps the existing entry, so a second section with the same key is dropped silently.
    Sections().emplace(std::move(key), std::make_pair(std::move(title), std::move(run)));
}

std::filesystem::path DataDir() { return QUENOR_DEMO_DATA; }

std::string Utf8(const std::u16string& text) {
    return Quenor_Engine::GbkToUtf8(Quenor_Engine::Utf16ToGbk(text));
}
}  // namespace Demo

int main(int argc, char** argv) {
    const std::filesystem::path out = argc > 1 ? argv[1] : "demo_output";
    std::error_code ec;
    // With ec the call reports failure without throwing, and the sections still run.
    std::filesystem::create_directories(out, ec);
    std::printf("Quenor demo; report files go to %s\n", std::filesystem::absolute(out).string().c_str());
    int failed = 0;
    for (const auto& [key, section] : Demo::Sections()) {
        std::printf("\n=== %s ===\n", section.first.c_str());
        try {
            if (!section.second(out)) {
                std::printf("*** section failed\n");
                ++failed;
            }
        } catch (const std::exception& e) {
            // An exception counts as one failure and the next section still runs.
            std::printf("*** section raised: %s\n", e.what());
            ++failed;
        }
    }
    std::printf("\n%s\n", failed ? "Demo finished with failures." : "Demo finished.");
    return failed ? 1 : 0;
}
