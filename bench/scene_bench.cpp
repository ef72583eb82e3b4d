// The game scene as a player meets it:
//   scene.start  the game scene started from the title: its file loaded, its
//                objects and buttons bound, a full record restored (every
//                progress flag 1)
//   scene.read   its file read and parsed alone, the peer of the start
//   tap.frames   frames from a tap on the menu button until the drawn screen
//                differs, on a live 1080 × 2340 surface
//
//   scene_bench FOLDER [ROUNDS]

#include "backends/controllers.h"
#include "bench/side_by_side.h"
#include "engine/engine.h"
#include "engine/file_store.h"
#include "game/progress_record.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifndef QUORVANE_CONTENT_DIR
#error "QUORVANE_CONTENT_DIR must name the content folder"
#endif

namespace {

namespace fs = std::filesystem;
using namespace quorvane;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "scene_bench: %s\n", what.c_str());
    std::exit(2);
}

class English final : public SystemLanguage {
public:
    Language current() const override { return Language::Other; }
};

struct Game {
    engine::FileStore store;
    English language;
    engine::ControllerRegistry registry;
    engine::Host host;
    engine::Tracer tracer;
    std::unique_ptr<engine::Engine> engine;

    explicit Game(const fs::path& folder) : store(folder, [](const std::string& message) { fail(message); }) {
        registerControllers(registry);
        engine = std::make_unique<engine::Engine>(engine::EngineConfig{
            QUORVANE_CONTENT_DIR, folder, store, language, registry, host, tracer,
            [](const std::string& message) { std::fprintf(stderr, "scene_bench: %s\n", message.c_str()); }});
    }
    void load(const char* scene) {
        if (auto error = engine->loadScene(scene)) fail(error->message);
    }
};

// Frames after a tap on the menu, which shows the menu at once, until the
// screen drawn differs from the one before the tap; 0 when it never does.
int framesToVisible(Game& game) {
    game.engine->setSurface(1080, 2340, true);
    game.load("QuorvaneGameScene");
    for (int i = 0; i < 6 * 60; ++i) game.engine->frame(1.0 / 60);  // past the opening blackout
    const std::vector<std::uint8_t> before = game.engine->framebuffer().pixels;
    const engine::SceneNode* menu = game.engine->scene()->find("buttonMenu");
    if (!menu) fail("the game scene has no buttonMenu");
    if (game.engine->tap(menu->worldRect().centre).handler != "PushButtonMenu") fail("buttonMenu did not take the tap");
    for (int frame = 1; frame <= 60; ++frame) {
        game.engine->frame(1.0 / 60);
        if (game.engine->framebuffer().pixels != before) return frame;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: scene_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    const fs::path folder = fs::path(argv[1]) / "scene-bench";
    const long rounds = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 50;
    if (rounds < 1) fail("ROUNDS must be a whole number above 0");
    std::error_code error;
    fs::remove_all(folder, error);

    {
        Game game(folder);
        for (const std::string_view key : kProgressKeys) game.store.setInt(key, 1);
        const fs::path file = fs::path(QUORVANE_CONTENT_DIR) / "QuorvaneGameScene.json";
        bench::printMedians(
            {
                {"scene.start", [&] { game.load("QuorvaneGameScene"); }, [&] { game.load("QuorvaneTitleScene"); }},
                {"scene.read",
                 [&] {
                     const auto loaded = engine::loadSceneFile(file);
                     if (const auto* failure = std::get_if<engine::LoadError>(&loaded)) fail(failure->message);
                 }},
            },
            static_cast<std::size_t>(rounds));
    }
    {
        Game game(folder);
        std::printf("tap.frames %d\n", framesToVisible(game));
    }
    fs::remove_all(folder, error);
    return 0;
}
