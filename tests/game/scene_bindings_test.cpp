// Every handler a controller offers to buttons is bound to a button of the
// game scene: a handler that no button names is a step no player can take.

#include "engine/scene_file.h"
#include "tests/game/game_fixture.h"

#include <map>
#include <set>
#include <string>
#include <variant>

namespace quorvane::testing {
namespace {

// Handlers that stay without a button on purpose ("controller.handler"), with
// the reason. Each share controller serves one place: the menu's shares the
// screen, the clear screens' share their clear picture.
const std::map<std::string, std::string> kUnboundByDesign = {
    {"shareMenu.ShareClear", "the menu's share button shares the screen, not a clear picture"},
    {"shareClear.Share", "the first clear screen's share button shares its clear picture"},
    {"shareClearA.Share", "the last clear screen's share button shares its clear picture"},
};

TEST_F(GameTest, SceneBindingsEveryHandlerHasAButton) {
    startGame();
    const auto loaded =
        engine::loadSceneFile(std::filesystem::path(QUORVANE_CONTENT_DIR) / "QuorvaneGameScene.json");
    ASSERT_TRUE(std::holds_alternative<engine::SceneDefinition>(loaded))
        << std::get<engine::LoadError>(loaded).message;
    const auto& scene = std::get<engine::SceneDefinition>(loaded);
    ASSERT_EQ(scene.controllers.size(), engine->controllerCount())
        << "the engine made one controller for each of the scene's controllers";

    std::set<std::pair<std::string, std::string>> bound;  // (controller id, handler)
    for (const auto& object : scene.objects) {
        if (!object.onTap) continue;
        const std::string id =
            object.onTap->controller.empty() ? scene.controllers.front().id : object.onTap->controller;
        bound.emplace(id, object.onTap->handler);
    }

    for (std::size_t c = 0; c < engine->controllerCount(); ++c) {
        const auto& controller = engine->controller(c);
        const std::string& id = scene.controllers[c].id;
        for (std::size_t m = 0; m < controller.methodCount(); ++m) {
            const auto info = controller.method(m);
            if (info.access != Access::Handler) continue;
            const std::string name(info.name);
            if (bound.contains({id, name})) continue;
            EXPECT_TRUE(kUnboundByDesign.contains(id + "." + name))
                << "no button of the scene calls handler " << name << " of controller " << id
                << ", so a player can never take that step";
        }
    }
}

}  // namespace
}  // namespace quorvane::testing
