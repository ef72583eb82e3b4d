// What a player's touch can reach in the real room: a pickup's button goes
// away with its spot, and while a scripted moment's follow-ups still run no
// lock can be pressed (a lock press cancels every pending step, which would
// leave the room half changed).

#include "game/item_uses.h"
#include "game/locks.h"
#include "game/progress_record.h"
#include "tests/game/game_fixture.h"

#include <set>
#include <string>
#include <vector>

namespace quorvane::testing {
namespace {

class ReachabilityTest : public GameTest {
protected:
    // The handlers of every button a touch at its centre reaches now.
    std::set<std::string> reachableHandlers() const {
        std::set<std::string> handlers;
        const auto& scene = *engine->scene();
        for (const auto& node : scene.nodes()) {
            if (!node->isButton() || !node->visibleInHierarchy()) continue;
            const auto hit = scene.hitTest(node->worldRect().centre);
            if (hit.kind == engine::HitResult::Kind::Button && hit.node == node->index())
                handlers.insert(node->definition().onTap->handler);
        }
        return handlers;
    }

    // A player's touch on a named object: it must reach that very button.
    void tap(const std::string& object) {
        const auto* node = engine->scene()->find(object);
        ASSERT_NE(node, nullptr) << object;
        ASSERT_TRUE(node->visibleInHierarchy()) << object << " is not visible";
        const auto hit = engine->scene()->hitTest(node->worldRect().centre);
        ASSERT_EQ(hit.node, node->index())
            << "the touch on " << object << " reached "
            << (hit.node < 0 ? std::string("nothing") : engine->scene()->nodes()[static_cast<std::size_t>(hit.node)]->definition().name);
        engine->tap(node->worldRect().centre);
    }

    // Shows an object with every ancestor, as when a player stands before it.
    void showPath(const engine::SceneNode& node) {
        const auto& objects = engine->scene()->definition().objects;
        for (int index = node.index(); index >= 0; index = objects[static_cast<std::size_t>(index)].parent)
            engine->scene()->nodes()[static_cast<std::size_t>(index)]->show();
    }
    // Whether the object or one of its ancestors is switched off.
    bool pathHidden(const engine::SceneNode& node) const {
        const auto& objects = engine->scene()->definition().objects;
        for (int index = node.index(); index >= 0; index = objects[static_cast<std::size_t>(index)].parent)
            if (!engine->scene()->nodes()[static_cast<std::size_t>(index)]->isShown()) return true;
        return false;
    }

    // The panel presses of the locks: each cancels every pending step.
    static bool isLockPress(const std::string& handler) {
        static const std::set<std::string> kLockPresses = {
#define QUORVANE_LOCK_PRESS_NAME(handler, step) #handler,
            QUORVANE_LOCK_PANEL_HANDLERS(QUORVANE_LOCK_PRESS_NAME)
#undef QUORVANE_LOCK_PRESS_NAME
        };
        return kLockPresses.contains(handler);
    }
};

TEST_F(ReachabilityTest, PickingUpHidesTheButtonWithItsSpot) {
    // Each half has its own pickups; the second half's spots exist only there.
    const std::vector<std::pair<std::map<std::string, int>, std::vector<std::string>>> halves = {
        {{},
         {
#define QUORVANE_PICKUP_NAME(handler) #handler,
             QUORVANE_PICKUPS(QUORVANE_PICKUP_NAME)
         }},
        {{{"P_AfterStory", 1}, {"P_ClearFirst", 1}},
         {QUORVANE_SECOND_HALF_PICKUPS(QUORVANE_PICKUP_NAME)
#undef QUORVANE_PICKUP_NAME
         }},
    };
    for (const auto& [keys, handlers] : halves) {
        TearDown();
        for (const auto& key : kProgressKeys) store.deleteKey(key);
        SetUp();
        startGame(keys);
        wait(5.5);
        for (const auto& handler : handlers) {
            std::vector<engine::SceneNode*> buttons;
            for (const auto& node : engine->scene()->nodes())
                if (node->isButton() && node->definition().onTap->handler == handler) buttons.push_back(node.get());
            ASSERT_FALSE(buttons.empty()) << "no button calls " << handler;
            for (auto* button : buttons) showPath(*button);
            press(handler);
            wait(2);
            for (const auto* button : buttons)
                EXPECT_TRUE(pathHidden(*button))
                    << button->definition().name << " still takes " << handler << " after its spot was picked up";
        }
    }
}

struct Gap {
    const char* what;
    std::map<std::string, int> keys;
    std::vector<std::string> taps;  // from wall 1, a second apart; the last starts the moment
    std::vector<double> checkAt;    // seconds after the last tap
};

class MomentGapTest : public ReachabilityTest {
protected:
    // The room `at` seconds into the moment, played by touch from a fresh start.
    void reach(const Gap& gap, double at) {
        TearDown();
        for (const auto& key : kProgressKeys) store.deleteKey(key);  // the last try's saves go
        SetUp();
        startGame(gap.keys);
        wait(5.5);
        for (const auto& object : gap.taps) {
            tap(object);
            if (&object != &gap.taps.back()) wait(1);  // a door's opening takes a moment
        }
        wait(at);
        ASSERT_FALSE(pending().empty()) << "the moment should still run at " << at << " s";
    }
    void tapHandler(const std::string& handler) {
        for (const auto& node : engine->scene()->nodes())
            if (node->isButton() && node->definition().onTap->handler == handler && node->visibleInHierarchy()) {
                const auto hit = engine->scene()->hitTest(node->worldRect().centre);
                if (hit.node == node->index()) return tap(std::string(node->name()));
            }
        FAIL() << "no reachable button calls " << handler;
    }
};

TEST_F(MomentGapTest, NoLockCanBePressedWhileAMomentRuns) {
    const std::vector<Gap> gaps = {
        // Input comes back at 7.5 s; the wall's change ends at 14 s.
        {"the donut for the dog", {{"P_Donuts", 1}},
         {"buttonLeft1", "buttonItemIconUIDonuts", "imageDog"}, {7.6, 13.8}},
        // Input comes back at 1.5 s; the back controls at 3 s.
        {"the cheese on the rat's table", {{"P_Cheese", 1}, {"P_RatHouseOpen", 1}},
         {"buttonZoomRatDoor", "buttonZoomTable", "buttonItemIconUICheese", "imageTableNothing"},
         {1.6, 2.8}},
    };
    // A lock must be out of reach at once and after any one touch (a touch
    // that opens a close-up would bring its panels within reach).
    for (const auto& gap : gaps) {
        for (const double at : gap.checkAt) {
            SCOPED_TRACE(std::string(gap.what) + " at " + std::to_string(at) + " s");
            reach(gap, at);
            const auto first = reachableHandlers();
            for (const auto& handler : first) EXPECT_FALSE(isLockPress(handler)) << "a touch reaches " << handler;
            for (const auto& handler : first) {
                if (isLockPress(handler)) continue;
                reach(gap, at);
                tapHandler(handler);
                wait(0.05);
                for (const auto& next : reachableHandlers())
                    EXPECT_FALSE(isLockPress(next)) << "a touch on " << handler << " brings " << next << " in reach";
            }
        }
    }
}

}  // namespace
}  // namespace quorvane::testing
