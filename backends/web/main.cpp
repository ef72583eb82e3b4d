// quorvane.wasm: the game in the browser. The page (site/main.js) passes on
// the canvas size and pointer events; the browser's frame callback runs one
// engine frame at a time. One thread, nothing blocks. The mix runs on the
// browser's audio thread (quorvane-sound.wasm in site/sound_worklet.js): the
// sound commands are handed to the page as soon as a tap or a frame has
// posted them.

#include "backends/controllers.h"
#include "backends/web/pointer_taps.h"
#include "backends/web/web_host.h"
#include "backends/web/web_store.h"
#include "engine/engine.h"
#include "engine/render/framebuffer.h"
#include "engine/sound/mixer.h"
#include "engine/sound/sound_system.h"

#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using quorvane::Vec2;
namespace engine = quorvane::engine;
namespace web = quorvane::web;

// Where the page puts the content (preloaded) and the persistent folder
// (IndexedDB, loaded before main runs).
constexpr const char* kContentFolder = "/content";
constexpr const char* kDataFolder = "/persistent";

// A frame that took longer (a stall, a tab in the background) counts as this
// long, so the game never races to catch up.
constexpr double kMaxFrameSeconds = 0.1;
// How far a finger may slide and still tap, in CSS pixels.
constexpr float kTapSlopCssPixels = 12;

// Sound commands handed to the page at once, at most.
constexpr std::size_t kMaxSoundCommands = 256;

}  // namespace

// The page's side, in web_platform.js: commands as [kind, index, value]
// triples; probe asks to be told when they are first heard.
extern "C" void quorvane_sound_send(const float* commands, int count, int probe);

namespace {

class WebGame final : public engine::sound::CommandForward {
public:
    WebGame()
        : store_(storage_, engine::reportToStderr),
          host_(language_),
          engine_(makeConfig()),
          taps_(kTapSlopCssPixels) {
        // Until the audio thread plays, commands only move the standing
        // state, which it starts from.
        engine_.sound().forwardTo(*this);
    }

    void forward(const engine::sound::Command& command) override {
        if (!audioRunning_) return;
        if (pending_ == kMaxSoundCommands) sendSound(false);
        float* triple = commands_.data() + 3 * pending_++;
        triple[0] = static_cast<float>(command.kind);
        triple[1] = static_cast<float>(command.index);
        triple[2] = command.value;
    }

    bool start() {
        if (auto failure = engine_.loadScene("QuorvaneTitleScene")) {
            engine::reportToStderr(failure->message);
            return false;
        }
        last_ = emscripten_get_now();
        return true;
    }

    void frame() {
        const double now = emscripten_get_now();
        const double seconds = std::clamp((now - last_) / 1000.0, 0.0, kMaxFrameSeconds);
        last_ = now;
        engine_.frame(seconds);
        sendSound(false);
        if (engine_.framesDrawn() != presented_) {
            presented_ = engine_.framesDrawn();
            web::present(engine_.framebuffer());
        }
    }

    void resize(int width, int height, double pixelRatio) {
        engine_.setSurface(width, height, true, static_cast<float>(pixelRatio));
        taps_.setSlop(kTapSlopCssPixels * static_cast<float>(pixelRatio));
    }

    // The phases as site/main.js numbers them.
    enum class Phase { Down = 0, Move = 1, Up = 2, Cancel = 3 };

    void pointer(Phase phase, int id, Vec2 at) {
        switch (phase) {
        case Phase::Down: taps_.down(id, at); break;
        case Phase::Move: taps_.move(id, at); break;
        case Phase::Up:
            if (auto point = taps_.up(id, at)) tap(*point);
            break;
        case Phase::Cancel: taps_.cancel(id); break;
        }
        // What the tap posted is heard now, not a frame later.
        sendSound(false);
    }

    // The audio thread plays (again): it starts from where the game stands.
    void startAudio() {
        audioRunning_ = true;
        for (const engine::sound::Command& command : engine_.sound().standingCommands()) forward(command);
        sendSound(false);
    }

    // It no longer plays (a hidden tab): one-shots until it plays again are
    // of their moment and are dropped.
    void stopAudio() {
        audioRunning_ = false;
        pending_ = 0;
    }

    // A click posted as a controller posts it, which the page times until the
    // audio thread first plays it.
    bool probeSound() {
        if (!audioRunning_) return false;
        sendSound(false);
        engine_.sound().postEvent("Play_Click", "latency probe");
        sendSound(true);
        return true;
    }

    std::string inspect(const std::string& name) const {
        const engine::Scene* scene = engine_.scene();
        nlohmann::json answer{{"scene", scene ? scene->name() : ""}, {"savesFailing", engine_.savesFailing()}};
        const engine::SceneNode* node = scene ? scene->find(name) : nullptr;
        if (!node) return answer.dump();
        const Vec2 centre = node->worldRect().centre;
        const auto& frame = engine_.framebuffer();
        const auto view = engine::render::fitLayout(scene->canvasSize(), frame.width, frame.height);
        const Vec2 pixel = view.toPixels(centre);
        const engine::HitResult hit = scene->hitTest(centre);
        answer["shown"] = node->isShown();
        answer["visible"] = node->visibleInHierarchy();
        answer["reachable"] = hit.kind == engine::HitResult::Kind::Button && hit.node == node->index();
        answer["x"] = pixel.x;
        answer["y"] = pixel.y;
        answer["text"] = node->text();
        return answer.dump();
    }

private:
    engine::EngineConfig makeConfig() {
        registry_ = std::make_unique<engine::ControllerRegistry>();
        quorvane::registerControllers(*registry_);
        return {kContentFolder, kDataFolder, store_, language_, *registry_, host_, tracer_, engine::reportToStderr};
    }

    void tap(Vec2 pixel) {
        const engine::Scene* scene = engine_.scene();
        if (!scene) return;
        const auto& frame = engine_.framebuffer();
        const auto view = engine::render::fitLayout(scene->canvasSize(), frame.width, frame.height);
        engine_.tap(view.toLayout(pixel));
    }

    void sendSound(bool probe) {
        if (pending_ == 0 && !probe) return;
        quorvane_sound_send(commands_.data(), static_cast<int>(pending_), probe ? 1 : 0);
        pending_ = 0;
    }

    web::LocalStorage storage_;
    web::WebStore store_;
    web::BrowserLanguage language_;
    std::unique_ptr<engine::ControllerRegistry> registry_;
    web::WebHost host_;
    engine::Tracer tracer_;
    engine::Engine engine_;
    web::PointerTaps taps_;
    std::array<float, 3 * kMaxSoundCommands> commands_{};
    std::size_t pending_ = 0;
    bool audioRunning_ = false;
    double last_ = 0;
    std::uint64_t presented_ = 0;
};

WebGame* game = nullptr;

void runFrame() { game->frame(); }

}  // namespace

// Called by the page.
extern "C" {

EMSCRIPTEN_KEEPALIVE void quorvane_resize(int width, int height, double pixelRatio) {
    if (game) game->resize(width, height, pixelRatio);
}

// phase: 0 down, 1 move, 2 up, 3 cancel; the point in canvas pixels.
EMSCRIPTEN_KEEPALIVE void quorvane_pointer(int phase, int id, double x, double y) {
    if (!game || phase < 0 || phase > 3) return;
    game->pointer(static_cast<WebGame::Phase>(phase), id, {static_cast<float>(x), static_cast<float>(y)});
}

// The page's audio thread plays, or no longer does.
EMSCRIPTEN_KEEPALIVE void quorvane_audio_start() {
    if (game) game->startAudio();
}

EMSCRIPTEN_KEEPALIVE void quorvane_audio_stop() {
    if (game) game->stopAudio();
}

// 1 when a click went to the audio thread to be timed; 0 when it does not play.
EMSCRIPTEN_KEEPALIVE int quorvane_audio_probe() { return game && game->probeSound() ? 1 : 0; }

// What a test or a benchmark sees of an object: JSON with the scene's name
// and, when the object exists, its state and its centre in canvas pixels.
EMSCRIPTEN_KEEPALIVE const char* quorvane_inspect(const char* name) {
    static std::string answer;
    answer = game ? game->inspect(name) : "{}";
    return answer.c_str();
}

}  // extern "C"

// The page's side, in web_platform.js.
extern "C" void quorvane_screen_size(int* width, int* height, double* pixelRatio);

int main() {
    game = new WebGame;
    // The first frame is drawn at the screen's size, not redrawn after.
    int width = 0, height = 0;
    double pixelRatio = 1;
    quorvane_screen_size(&width, &height, &pixelRatio);
    game->resize(width, height, pixelRatio);
    if (!game->start()) return 1;
    emscripten_set_main_loop(runFrame, 0, false);
    return 0;
}
