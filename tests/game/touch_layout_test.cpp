// The room as a phone shows it: every button a finger can hit, panels that
// keep touches away from the room behind them, and the item bar that fills
// from its first well.

#include "engine/render/framebuffer.h"
#include "tests/game/game_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quorvane::testing {
namespace {

// The phone every measure here is taken on, in CSS pixels, and the least
// touch target a finger hits without care.
constexpr int kPhoneWidth = 360, kPhoneHeight = 800;
constexpr float kLeastTarget = 44;

class TouchLayoutTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        engine->setSurface(kPhoneWidth, kPhoneHeight, false);
    }

    const engine::Scene& scene() const { return *engine->scene(); }
    engine::render::Viewport view() const {
        return engine::render::fitLayout(scene().canvasSize(), kPhoneWidth, kPhoneHeight);
    }
    std::string nameOf(int node) const {
        return node < 0 ? std::string("nothing") : scene().nodes()[static_cast<std::size_t>(node)]->definition().name;
    }
    bool reachesItself(const engine::SceneNode& node, Vec2 point) const {
        const auto hit = scene().hitTest(point);
        return hit.kind == engine::HitResult::Kind::Button && hit.node == node.index();
    }
    bool inside(const engine::SceneNode& node, int ancestor) const {
        for (int index = node.index(); index >= 0; index = scene().definition().objects[static_cast<std::size_t>(index)].parent)
            if (index == ancestor) return true;
        return false;
    }

    // Every button a touch reaches at its centre takes touches over a whole
    // square of the least target about it (as much of it as lies on the
    // screen): no neighbour takes part of it away.
    void expectWholeTargets(const std::string& screen) const {
        const auto pixels = view();
        const float half = kLeastTarget / 2;
        for (const auto& node : scene().nodes()) {
            if (!node->isButton() || !node->visibleInHierarchy()) continue;
            const Vec2 centre = node->touchRect().centre;
            if (!scene().onCanvas(centre) || !reachesItself(*node, centre)) continue;
            const Vec2 at = pixels.toPixels(centre);
            for (int row = 0; row <= 4; ++row) {
                for (int column = 0; column <= 4; ++column) {
                    const Vec2 pixel{std::clamp(at.x - half + kLeastTarget * static_cast<float>(column) / 4, 0.5f,
                                                static_cast<float>(kPhoneWidth) - 0.5f),
                                     std::clamp(at.y - half + kLeastTarget * static_cast<float>(row) / 4, 0.5f,
                                                static_cast<float>(kPhoneHeight) - 0.5f)};
                    const auto hit = scene().hitTest(pixels.toLayout(pixel));
                    EXPECT_TRUE(hit.kind == engine::HitResult::Kind::Button && hit.node == node->index())
                        << screen << ": a touch " << pixel.x - at.x << ", " << pixel.y - at.y << " px from the centre of "
                        << node->definition().name << " reaches " << nameOf(hit.node);
                }
            }
        }
    }

    // Handlers of the buttons reachable now whose names begin with prefix.
    std::vector<std::string> reachableWith(const std::string& prefix, const std::string& except) const {
        std::vector<std::string> handlers;
        for (const auto& node : scene().nodes()) {
            if (!node->isButton() || !node->visibleInHierarchy()) continue;
            const std::string& handler = node->definition().onTap->handler;
            if (handler.rfind(prefix, 0) != 0 || handler.find(except) != std::string::npos) continue;
            const Vec2 centre = node->touchRect().centre;
            if (scene().onCanvas(centre) && reachesItself(*node, centre)) handlers.push_back(handler);
        }
        return handlers;
    }
};

TEST_F(TouchLayoutTest, EveryButtonIsAFingersWidthOnAPhone) {
    startGame();
    const auto pixels = view();
    for (const auto& node : scene().nodes()) {
        if (!node->isButton()) continue;
        const engine::Rect box = node->touchRect();
        const float width = box.size.x * pixels.scaleX, height = box.size.y * pixels.scaleY;
        EXPECT_GE(std::min(width, height), kLeastTarget)
            << node->definition().name << " takes touches over " << width << " x " << height << " px";
    }
}

TEST_F(TouchLayoutTest, NoNeighbourTakesPartOfATarget) {
    const std::vector<std::map<std::string, int>> records = {
        {},
        {{"P_ClearFirst", 1}},
        {{"P_ClearFirst", 1}, {"P_AfterStory", 1}, {"P_Storm", 1}},
    };
    for (const auto& record : records) {
        for (int wall = 1; wall <= 4; ++wall) {
            const std::string screen = "wall " + std::to_string(wall) + (record.empty() ? "" : " after the first escape");
            startGame(record);
            wait(5.5);
            press("PushButtonMove" + std::to_string(wall));
            wait(1);
            expectWholeTargets(screen);
            // Each close-up and room view that opens from this wall.
            for (const std::string& opener : reachableWith("PushButtonZoom", "Out")) {
                startGame(record);
                wait(5.5);
                press("PushButtonMove" + std::to_string(wall));
                press(opener);
                wait(1.5);
                expectWholeTargets(screen + ", " + opener);
            }
        }
    }
    startGame();
    wait(5.5);
    press("PushButtonMenu");
    expectWholeTargets("the menu");
    for (const std::string panel : {"PushButtonHowToPlay", "PushButtonHint", "PushButtonSound", "PushButtonAboutUs",
                                    "PushButtonTitle"}) {
        press(panel);
        expectWholeTargets(panel);
    }
}

// While a panel is open, a touch anywhere outside its own buttons reaches
// nothing: not the wall behind it, its arrows, its spots or the item bar.
// The clear screens and the rating prompt over the last one cover the room
// the same way, and the menu stays modal when it opens over a clear screen.
TEST_F(TouchLayoutTest, AnOpenPanelKeepsTouchesFromTheRoom) {
    // A step is a handler pressed, or seconds waited (a handler of nullptr).
    struct Step {
        const char* handler;
        double seconds = 0;
    };
    struct Panel {
        std::map<std::string, int> record;
        std::vector<Step> steps;
        std::vector<std::string> owners;  // the objects whose buttons may take touches
    };
    const std::map<std::string, int> firstEscape = {{"P_MoonPanelOn", 1}, {"P_Key2", 1}};
    const std::map<std::string, int> lastEscape = {{"P_ClearFirst", 1}, {"P_AfterStory", 1}, {"P_LastKey", 1}};
    const std::vector<Step> toFirstClear = {{"PushButtonItemIconUIKey2"}, {"PushButtonGoal"}, {nullptr, 19.5}};
    const std::vector<Step> toLastClear = {{"PushButtonItemIconUILastKey"}, {"PushButtonGoalA"}, {nullptr, 19}};
    auto then = [](std::vector<Step> steps, const std::vector<Step>& more) {
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    };
    const std::vector<Panel> panels = {
        {{{"P_Cockie", 1}}, {{"PushButtonMenu"}}, {"imageMenu"}},
        {{{"P_Cockie", 1}}, {{"PushButtonMenu"}, {"PushButtonHint"}}, {"imageHintOn"}},
        {{{"P_Cockie", 1}}, {{"PushButtonMenu"}, {"PushButtonSound"}}, {"imageSound"}},
        {{{"P_Cockie", 1}}, {{"PushButtonMenu"}, {"PushButtonAboutUs"}}, {"imageAboutUs"}},
        // The first clear screen keeps the menu button: its menu is the way to
        // the other panels from there.
        {firstEscape, toFirstClear, {"imageGoal", "buttonMenu"}},
        {firstEscape, then(toFirstClear, {{"PushButtonMenu"}}), {"imageMenu"}},
        {firstEscape, then(toFirstClear, {{"PushbuttonClearTitle"}, {nullptr, 20.5}}),
         {"imageGoal", "CbuttonCItemIconUIAMemo", "CbuttonItemIconUIAMemo", "buttonMenu"}},
        {lastEscape, {{"PushButtonItemIconUILastKey"}, {"PushButtonGoalA"}, {nullptr, 12}}, {"imageGoalWhiteOutLong"}},
        {lastEscape, toLastClear, {"imageReviewAndroid"}},
        {lastEscape, then(toLastClear, {{nullptr, 2}}), {"imageReviewAndroid"}},
        {lastEscape, then(toLastClear, {{nullptr, 2}, {"PushReviewNo"}}), {"imageGoalA"}},
    };
    for (const auto& [record, steps, owners] : panels) {
        startGame(record);
        wait(5.5);
        // The room's buttons as they stand before the panel opens.
        std::vector<Vec2> roomButtons;
        for (const auto& node : scene().nodes())
            if (node->isButton() && node->visibleInHierarchy() && scene().onCanvas(node->touchRect().centre))
                roomButtons.push_back(node->touchRect().centre);
        ASSERT_FALSE(roomButtons.empty());
        std::string screen;
        for (const Step& step : steps) {
            if (step.handler) {
                press(step.handler);
                screen += std::string(step.handler) + " ";
            } else {
                wait(step.seconds);
            }
        }
        std::vector<int> owned;
        for (const std::string& owner : owners) {
            const auto* node = scene().find(owner);
            ASSERT_NE(node, nullptr) << owner;
            ASSERT_TRUE(node->visibleInHierarchy()) << "after " << screen << owner << " is not up";
            owned.push_back(node->index());
        }
        const std::string& panelName = owners.front();
        std::vector<Vec2> points = roomButtons;
        const Vec2 canvas = scene().canvasSize();
        for (int row = 0; row <= 20; ++row)
            for (int column = 0; column <= 10; ++column)
                points.push_back({canvas.x * (static_cast<float>(column) / 10 - 0.5f) * 0.99f,
                                  canvas.y * (static_cast<float>(row) / 20 - 0.5f) * 0.99f});
        for (const Vec2 point : points) {
            const auto hit = scene().hitTest(point);
            if (hit.kind == engine::HitResult::Kind::Button)
                EXPECT_TRUE(std::any_of(owned.begin(), owned.end(),
                                        [&](int owner) {
                                            return inside(*scene().nodes()[static_cast<std::size_t>(hit.node)], owner);
                                        }))
                    << "with " << panelName << " open after " << screen << "a touch at " << point.x << ", "
                    << point.y << " reaches " << nameOf(hit.node);
            else
                EXPECT_EQ(hit.kind, engine::HitResult::Kind::Swallowed)
                    << "with " << panelName << " open after " << screen << "a touch at " << point.x << ", "
                    << point.y << " falls through to the room";
        }
    }
}

// The bar shows what the player holds from its first well on, in item
// order, whatever items came and went before.
TEST_F(TouchLayoutTest, TheItemBarFillsFromItsFirstWell) {
    startGame({{"P_Cockie", 1}, {"P_Donuts", 1}, {"P_ClearFirst", 1}});
    const std::vector<std::string> held = {"buttonItemIconUICockie", "buttonItemIconUIDonuts", "buttonItemIconUIAMemo"};
    std::vector<float> xs, ys;
    for (const std::string& name : held) {
        const auto* node = scene().find(name);
        ASSERT_TRUE(node->visibleInHierarchy()) << name;
        xs.push_back(node->worldRect().centre.x);
        ys.push_back(node->worldRect().centre.y);
    }
    EXPECT_LT(xs[0], xs[1]);
    EXPECT_LT(xs[1], xs[2]);
    EXPECT_EQ(ys[0], ys[2]);
    // The first well is where the first item stands; the wells are as wide
    // apart as the first two items.
    const auto* firstWell = scene().find("imageItemWell1");
    ASSERT_NE(firstWell, nullptr);
    EXPECT_EQ(firstWell->worldRect().centre.x, xs[0]);
    EXPECT_EQ(firstWell->worldRect().centre.y, ys[0]);
    // Using the first item moves the others up a well.
    engine->scene()->find("buttonItemIconUICockie")->hide();
    EXPECT_EQ(scene().find("buttonItemIconUIDonuts")->worldRect().centre.x, xs[0]);
    EXPECT_EQ(scene().find("buttonItemIconUIAMemo")->worldRect().centre.x, xs[1]);
    EXPECT_FALSE(scene().find("imageItemSlotCockie")->placed());
}

}  // namespace
}  // namespace quorvane::testing
