// Scene files built to break the loader: each gives an error naming the
// file, never a crash. Found by the scene file fuzz target.

#include "engine/scene_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

namespace quorvane::engine {
namespace {

namespace fs = std::filesystem;

std::string nested(const std::string& open, const std::string& close, int levels) {
    std::string out;
    for (int level = 0; level < levels; ++level) out += open;
    for (int level = 0; level < levels; ++level) out += close;
    return out;
}

std::string deepChildren(int levels) {
    std::string out = R"({"scene": "S", "objects": [)";
    for (int level = 0; level < levels; ++level)
        out += R"({"name": "o)" + std::to_string(level) + R"(", "children": [)";
    for (int level = 0; level < levels; ++level) out += "]}";
    return out + "]}";
}

class HostileSceneTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quorvane-hostile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a temp folder";
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    void writeFragment(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    std::string loadError(const std::string& text) {
        const auto result = parseSceneFile(text, folder_ / "S.json");
        if (!std::holds_alternative<LoadError>(result)) {
            ADD_FAILURE() << "the scene loaded";
            return {};
        }
        return std::get<LoadError>(result).message;
    }

    fs::path folder_;
};

TEST_F(HostileSceneTest, ANumberBeyondRangeIsAnErrorNotACrash) {
    EXPECT_NE(loadError(R"({"scene": "S", "size": [1e999, 10]})").find("S.json: not valid JSON"),
              std::string::npos);
    writeFragment("F.json", R"({"objects": [{"name": "a", "pos": [-1e400, 0]}]})");
    EXPECT_NE(loadError(R"({"scene": "S", "objects": [{"include": "F.json"}]})").find("include F.json: not valid JSON"),
              std::string::npos)
        << "the error must name the fragment";
}

TEST_F(HostileSceneTest, DeepNestingIsRefusedBeforeTheStackRunsOut) {
    // A shallow tree loads; the real scenes nest a few levels.
    const auto shallow = parseSceneFile(deepChildren(64), folder_ / "S.json");
    EXPECT_TRUE(std::holds_alternative<SceneDefinition>(shallow))
        << std::get<LoadError>(shallow).message;
    const std::string error = loadError(deepChildren(100000));
    EXPECT_NE(error.find("children nest deeper than 64"), std::string::npos) << error;

    // Deep lists where the loader keeps a fragment's arrays for later.
    writeFragment("F.json", R"({"arrays": {"x": )" + nested("[", "]", 200000) + "}}");
    EXPECT_NE(loadError(R"({"scene": "S", "objects": [{"include": "F.json"}]})").find("array x"),
              std::string::npos);
}

}  // namespace
}  // namespace quorvane::engine
