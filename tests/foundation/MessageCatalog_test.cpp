// The English explanations of the library's messages: whole messages as the library composes them, a
// message carrying another, text that is no message, and every Chinese text of the engine and facade
// sources outside the report writers has its explanation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/MessageCatalog.h"

namespace {

using Quenor_Engine::ExplainMessage;

struct Case {
    std::string message;
    std::string english;
    const char* why;
};

TEST(MessageCatalog, ExplainsWholeMessages) {
    const std::vector<Case> cases{
        {"水准网中没有高差观测值", "The leveling network has no height-difference observation.", "a fixed message"},
        {"下列点无法计算出概略高程:\nQ1,Q2",
         "These points cannot be given approximate heights (they are not connected to a benchmark):", "a list of names"},
        {"测站D01的方向观测值不是有效数值", "has a direction that is not a valid number.", "a name inside the text"},
        {"剔除粗差观测值后重新平差失败:法方程奇异，网中有未被观测值确定的未知数，请检查观测值与已知点",
         "The adjustment without the rejected observations failed: The normal equations are singular: some unknowns are "
         "not determined by the observations; check the observations and the known points.",
         "a message carrying another, in order"},
        {"已知点坐标与观测值不符：已知点间距离与观测推算距离之比为1.500000，无法转换到已知点坐标系",
         "The known coordinates do not fit the observations: the ratio of the known to the observed distance between known "
         "points is , so the network cannot be transformed onto the known coordinates.",
         "two fixed parts around a figure"},
        {"的照准点与测站同名或两照准点同名", "has a target named as the station, or two targets with the same name.",
         "the longer of two texts that start alike wins"},
        {"the file cannot be read", "", "no library message"},
        {"", "", "empty"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExplainMessage(c.message), c.english) << c.why;
}

/// The Chinese string literals of a source file.
std::vector<std::string> ChineseLiterals(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<std::string> found;
    static const std::regex literal("\"((?:[^\"\\\\\\n]|\\\\.)*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it) {
        std::string s = (*it)[1].str();
        bool chinese = false;
        for (const char ch : s) chinese = chinese || static_cast<unsigned char>(ch) >= 0xE4;
        if (!chinese) continue;
        for (const char* esc : {"\\r\\n", "\\n"})
            for (std::size_t at = s.find(esc); at != std::string::npos; at = s.find(esc)) s.erase(at, std::string(esc).size());
        found.push_back(s);
    }
    return found;
}

TEST(MessageCatalog, EveryMessageOfTheSourcesIsExplained) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(QUENOR_TEST_DATA).parent_path().parent_path().parent_path();
    ASSERT_TRUE(fs::exists(root / "foundation" / "MessageCatalog.cpp")) << root;
    // Report writers and the catalog itself hold captions, not messages; the track joint's end prefixes
    // ("小", "大") and field names are parts of its messages, explained with the rest.
    const std::vector<std::string> captions{"FileIO.cpp", "ReportWriter.cpp", "MessageCatalog.cpp"};
    const std::vector<std::string> parts{"小", "大", "横向", "垂向", "轨距", "超高", "第", "个点(", "测站", "点", "已知点", "至",
                                         "计算", "角度观测", "方位角观测"};
    std::size_t checked = 0;
    for (const char* dir : {"foundation", "leveling", "plane", "transform", "track", "facade"})
        for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
            bool caption = false;
            for (const auto& c : captions) caption = caption || name.find(c) != std::string::npos;
            if (caption) continue;
            for (const std::string& s : ChineseLiterals(entry.path())) {
                if (std::find(parts.begin(), parts.end(), s) != parts.end()) continue;
                ++checked;
                EXPECT_NE(ExplainMessage(s), "") << entry.path().string() << ": \"" << s << "\" has no explanation";
            }
        }
    EXPECT_GT(checked, 100u);
}

}  // namespace
