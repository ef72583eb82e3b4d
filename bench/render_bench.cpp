// The renderer at a phone's resolution (1080 × 2340): a full redraw of the
// game scene as it opens, and an idle frame, which must draw nothing.

#include "backends/controllers.h"
#include "engine/engine.h"
#include "engine/file_store.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace quorvane;

constexpr int kWidth = 1080;
constexpr int kHeight = 2340;

class English final : public SystemLanguage {
public:
    Language current() const override { return Language::Other; }
};

// The game scene after its opening blackout, on a live phone-sized surface.
struct Game {
    fs::path folder = fs::temp_directory_path() / ("quorvane-render-bench-" + std::to_string(::getpid()));
    engine::FileStore store{folder, [](const std::string&) {}};
    English language;
    engine::ControllerRegistry registry;
    engine::Host host;
    engine::Tracer tracer;
    std::unique_ptr<engine::Engine> engine;

    explicit Game(const char* scene) {
        registerControllers(registry);
        engine = std::make_unique<engine::Engine>(engine::EngineConfig{
            QUORVANE_CONTENT_DIR, folder, store, language, registry, host, tracer, [](const std::string&) {}});
        if (auto error = engine->loadScene(scene)) throw std::runtime_error(error->message);
        engine->setSurface(kWidth, kHeight, true);
        for (int i = 0; i < 6 * 60; ++i) engine->frame(1.0 / 60);
    }
    ~Game() {
        engine.reset();
        std::error_code error;
        fs::remove_all(folder, error);
    }
};

void fullRedraw(benchmark::State& state, const char* scene) {
    Game game(scene);
    engine::render::Renderer renderer(fs::path(QUORVANE_CONTENT_DIR) / "fonts" / "QuorvaneSans.otf", {});
    engine::render::Framebuffer frame;
    frame.resize(kWidth, kHeight);
    renderer.draw(*game.engine->scene(), frame);  // the font and atlas are read once
    for (auto _ : state) {
        renderer.draw(*game.engine->scene(), frame);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.counters["objects"] = static_cast<double>(game.engine->scene()->nodes().size());
    state.SetItemsProcessed(state.iterations());
}

void BM_FullRedrawTitle(benchmark::State& state) { fullRedraw(state, "QuorvaneTitleScene"); }
void BM_FullRedrawGame(benchmark::State& state) { fullRedraw(state, "QuorvaneGameScene"); }

// An engine frame in which nothing changes: ticks run, nothing is drawn.
void BM_IdleFrameGame(benchmark::State& state) {
    Game game("QuorvaneGameScene");
    const std::uint64_t drawn = game.engine->framesDrawn();
    for (auto _ : state) game.engine->frame(1.0 / 60);
    if (game.engine->framesDrawn() != drawn) state.SkipWithError("an idle frame drew the screen");
}

// The floor of a full redraw: every pixel of the screen written once.
void BM_FillFrame(benchmark::State& state) {
    engine::render::Framebuffer frame;
    frame.resize(kWidth, kHeight);
    for (auto _ : state) {
        std::fill(frame.pixels.begin(), frame.pixels.end(), std::uint8_t{0x40});
        benchmark::DoNotOptimize(frame.pixels.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_FillFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedrawTitle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedrawGame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleFrameGame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
