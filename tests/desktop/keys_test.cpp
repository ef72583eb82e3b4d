/*
 * Checks which button of the real game scene a desktop key presses and which buttons Tab visits.
 * The scene is loaded from the shipped content without controllers, so a test switches objects on
 * and off by hand to reach the state it needs. Keys are judged by the point they lead to: that
 * point goes through the scene's ordinary hit test, which ties the keyboard to the same rules as
 * touches.
 */
#include "backends/desktop/keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>
#include <algorithm>
#include <string>

namespace quorvane::desktop {
namespace {

// The game scene as the file defines it, without controllers.
struct KeysTest : ::testing::Test {
    // Builds a fresh scene at each call and drops the previous one with its switched objects; a
    // test may call it again to start over.
    void SetUp() override {
        auto loaded = engine::loadSceneFile(std::filesystem::path(QUORVANE_CONTENT_DIR) / "QuorvaneGameScene.json");
        ASSERT_TRUE(std::holds_alternative<engine::SceneDefinition>(loaded))
            << std::get<engine::LoadError>(loaded).message;
        scene = std::make_unique<engine::Scene>(std::move(std::get<engine::SceneDefinition>(loaded)), tracer,
                                                engine::Report{});
    }

    // The button a key presses, by name; empty when it presses none.
    std::string pressed(Key key) const {
        // No target and a target that hits something other than a button give different results,
        // so a key aimed at a cover fails a test that expects it to press nothing.
        const auto target = keyTarget(*scene, key);
        if (!target) return "";
        const engine::HitResult hit = scene->hitTest(*target);
        return hit.kind == engine::HitResult::Kind::Button
                   ? std::string(scene->nodes()[static_cast<std::size_t>(hit.node)]->name())
                   : "(not a button)";
    }
    void show(const char* name, bool shown) {
        engine::SceneNode* node = scene->find(name);
        // A fatal assertion leaves only this helper: the test is marked as failed, but its body
        // goes on after the call.
        ASSERT_NE(node, nullptr) << name << " is not in the game scene";
        node->setShown(shown);
    }

    // Declared before the scene that is built with it, so it is destroyed after the scene.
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
    // With wall 1's right arrow hidden, the key must not fall back to the right arrow of another
    // wall.
    show("buttonRight1", false);
    EXPECT_EQ(pressed(Key::Right), "") << "the arrows of the walls off screen must not be found";
    EXPECT_EQ(pressed(Key::Left), "buttonLeft1");
}

TEST_F(KeysTest, EscapeGoesBackClosesAPanelAndOpensTheMenuOnlyFromTheRoom) {
    // Rows that show two objects test which one wins: the menu is closed before the close-up is
    // left, and the touch block beats the close-up's back button.
    const struct {
        std::vector<const char*> shown;
        const char* pressed;
        const char* why;
    } kCases[] = {
        {{}, "buttonMenu", "in the room Escape opens the menu"},
        {{"imageZoomHevenDoor"}, "imageZoomHevenDoorBack", "in a close-up Escape goes back, not to the menu"},
        {{"imageZoomHevenDoor", "imageMenu"}, "buttonMenuOut", "an open panel closes first"},
        {{"imageHowToPlay"}, "buttonHowToPlayOut", "the how-to panel closes"},
        {{"imageZoomHevenDoor", "imageBlockTouch"}, "", "a blocked close-up takes no key"},
    };
    for (const auto& test : kCases) {
        // Each row needs a scene without the objects the row before it has shown. The framework
        // has already run SetUp once before the test body.
        SetUp();
        for (const char* name : test.shown) show(name, true);
        EXPECT_EQ(pressed(Key::Escape), test.pressed) << test.why;
    }
}

TEST_F(KeysTest, TabVisitsEveryReachableButtonOnceInReadingOrder) {
    // Follows the focus from no focus until it comes back to the first button, and returns the
    // names in the order visited.
    const auto cycle = [&] {
        std::vector<std::string> names;
        std::optional<int> focus = nextFocus(*scene, std::nullopt, false);
        const std::optional<int> first = focus;
        while (focus) {
            names.emplace_back(scene->nodes()[static_cast<std::size_t>(*focus)]->name());
            const auto centre = reachableCentre(*scene, *focus);
            EXPECT_TRUE(centre.has_value()) << names.back() << " is focused but out of reach";
            if (centre) {
                // The focused button must itself be hit at its reachable centre; a cover or a
                // neighbour lying there would take the press.
                const engine::HitResult hit = scene->hitTest(*centre);
                EXPECT_EQ(hit.node, *focus) << "Enter on " << names.back() << " presses another button";
            }
            focus = nextFocus(*scene, focus, false);
            // The size limit ends a round that never returns to its first button, such as A, B, C,
            // B, C. Its repeated names then fail the check for duplicates.
            if (focus == first || names.size() > scene->nodes().size()) break;
        }
        return names;
    };
    const auto room = cycle();
    ASSERT_FALSE(room.empty());
    EXPECT_EQ(std::set<std::string>(room.begin(), room.end()).size(), room.size()) << "each button once a round";
    for (const char* name : {"buttonMenu", "buttonLeft1", "buttonRight1"})
        EXPECT_NE(std::find(room.begin(), room.end(), name), room.end()) << name << " is reached by Tab";
    EXPECT_EQ(std::find(room.begin(), room.end(), "buttonZoomHevenDoor"), room.end())
        << "a button of a wall off the screen is not";
    // Starts far above the scene, so the first button always passes. Buttons of one row may differ
    // by 60 units: after a button at y 100 one at 40 passes and one at 39 fails. Comparing with
    // the lowest row so far keeps small upward steps from adding up.
    float lastRow = -1e9f;
    for (const std::string& name : room) {
        const float y = scene->find(name)->worldRect().centre.y;
        EXPECT_GE(y, lastRow - 60) << name << " comes out of reading order";
        lastRow = std::max(lastRow, y);
    }
    const auto first = nextFocus(*scene, std::nullopt, false);
    // One step forward and one back must return to the start. Stepping back from the first button
    // must land where a backward start without focus lands.
    EXPECT_EQ(nextFocus(*scene, nextFocus(*scene, first, false), true), first) << "Shift+Tab steps back";
    EXPECT_EQ(nextFocus(*scene, first, true), nextFocus(*scene, std::nullopt, true)) << "and wraps round";

    show("imageMenu", true);
    const auto menu = cycle();
    EXPECT_NE(std::find(menu.begin(), menu.end(), "buttonMenuOut"), menu.end()) << "the open menu's buttons are reached";
}

}  // namespace
}  // namespace quorvane::desktop
