#include "backends/desktop/keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quorvane::desktop {
namespace {

// The game scene as the file defines it, without controllers.
struct KeysTest : ::testing::Test {
    void SetUp() override {
        auto loaded = engine::loadSceneFile(std::filesystem::path(QUORVANE_CONTENT_DIR) / "QuorvaneGameScene.json");
        ASSERT_TRUE(std::holds_alternative<engine::SceneDefinition>(loaded))
            << std::get<engine::LoadError>(loaded).message;
        scene = std::make_unique<engine::Scene>(std::move(std::get<engine::SceneDefinition>(loaded)), tracer,
                                                engine::Report{});
    }

    // The button a key presses, by name; empty when it presses none.
    std::string pressed(Key key) const {
        const auto target = keyTarget(*scene, key);
        if (!target) return "";
        const engine::HitResult hit = scene->hitTest(*target);
        return hit.kind == engine::HitResult::Kind::Button
                   ? std::string(scene->nodes()[static_cast<std::size_t>(hit.node)]->name())
                   : "(not a button)";
    }
    void show(const char* name, bool shown) {
        engine::SceneNode* node = scene->find(name);
        ASSERT_NE(node, nullptr) << name << " is not in the game scene";
        node->setShown(shown);
    }

    engine::Tracer tracer;
    std::unique_ptr<engine::Scene> scene;
};

TEST_F(KeysTest, DesktopKeysPressTheShownArrowsAndTheMenuButtons) {
    EXPECT_EQ(pressed(Key::Left), "buttonLeft1") << "the room opens on wall 1";
    EXPECT_EQ(pressed(Key::Right), "buttonRight1");
    EXPECT_EQ(pressed(Key::Escape), "buttonMenu") << "Escape opens the menu";
    show("imageMenu", true);
    EXPECT_EQ(pressed(Key::Escape), "buttonMenuOut") << "with the menu open, Escape closes it";
}

TEST_F(KeysTest, DesktopKeysAreBlockedLikeTouches) {
    show("imageBlockTouch", true);
    for (const Key key : {Key::Left, Key::Right, Key::Escape})
        EXPECT_EQ(pressed(key), "") << "the input block swallows keys as it swallows touches";
}

TEST_F(KeysTest, DesktopArrowsOfHiddenOrOffscreenWallsAreNotPressed) {
    show("buttonRight1", false);
    EXPECT_EQ(pressed(Key::Right), "") << "the arrows of the walls off screen must not be found";
    EXPECT_EQ(pressed(Key::Left), "buttonLeft1");
}

}  // namespace
}  // namespace quorvane::desktop
