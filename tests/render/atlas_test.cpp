#include "engine/render/png.h"
#include "engine/scene_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

namespace quorvane::engine::render {
namespace {

namespace fs = std::filesystem;

const fs::path kContent = fs::path(QUORVANE_CONTENT_DIR);
const char* const kScenes[] = {"QuorvaneTitleScene.json", "QuorvaneGameScene.json"};

// A picture named like a sprite (a lower-case word in camel case, as every
// atlas name is) but missing from the atlas is a misspelt sprite: it would be
// drawn as its name. Texts meant as pictures are glyphs, numbers or codes.
bool looksLikeSpriteName(const std::string& name) {
    if (name.size() < 3 || !std::islower(static_cast<unsigned char>(name[0]))) return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Every sprite of the atlas lies inside its picture and paints something, so
// the index and the picture were written together by the atlas tool.
TEST(AtlasTest, AtlasSpritesLieInsideThePictureAndAreNotEmpty) {
    const fs::path indexFile = kContent / "art" / "atlas.json";
    std::ifstream in(indexFile);
    ASSERT_TRUE(in) << indexFile << " cannot be read";
    const nlohmann::json index = nlohmann::json::parse(in);
    auto decoded = readPng(indexFile.parent_path() / index.at("image").get<std::string>());
    ASSERT_TRUE(std::holds_alternative<Image>(decoded)) << std::get<ImageError>(decoded).message;
    const Image& image = std::get<Image>(decoded);
    ASSERT_FALSE(index.at("sprites").empty());
    for (const auto& [name, value] : index.at("sprites").items()) {
        const auto box = value.get<std::array<int, 4>>();
        const auto& [x, y, width, height] = box;
        ASSERT_TRUE(x >= 0 && y >= 0 && width > 0 && height > 0 && x + width <= image.width &&
                    y + height <= image.height)
            << "sprite " << name << " lies outside " << image.width << "x" << image.height
            << "; rerun tools/make_atlas.py";
        int painted = 0;
        for (int row = y; row < y + height; ++row)
            for (int column = x; column < x + width; ++column)
                painted += image.row(row)[static_cast<std::size_t>(column) * 4 + 3] > 0 ? 1 : 0;
        EXPECT_GT(painted, width * height / 20) << "sprite " << name << " is (nearly) empty in the atlas picture";
    }
}

// Both scenes use the atlas, their sprite looks exist (the loader refuses a
// missing one), and no picture falls back to text by a misspelling.
TEST(AtlasTest, AtlasHasEverySpriteTheScenesName) {
    for (const char* scene : kScenes) {
        auto loaded = loadSceneFile(kContent / scene);
        ASSERT_TRUE(std::holds_alternative<SceneDefinition>(loaded)) << std::get<LoadError>(loaded).message;
        const SceneDefinition& definition = std::get<SceneDefinition>(loaded);
        EXPECT_EQ(definition.atlas, kContent / "art" / "atlas.json") << scene << " should draw from the game's atlas";
        int sprites = 0;
        for (const ObjectDefinition& object : definition.objects) {
            if (object.look && !object.look->sprite.empty()) ++sprites;
            for (const Look& look : object.pictureLooks) {
                if (!look.sprite.empty()) ++sprites;
                EXPECT_FALSE(looksLikeSpriteName(look.label))
                    << scene << ": " << object.name << " shows picture \"" << look.label
                    << "\", which the atlas lacks; it would be drawn as text";
            }
        }
        EXPECT_GT(sprites, 0) << scene << " draws no sprite at all";
    }
}

}  // namespace
}  // namespace quorvane::engine::render
