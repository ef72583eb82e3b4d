// quorvane.wasm: the game in the browser. The page (site/main.js) passes on
// the canvas size, pointer events and the audio callback; the browser's frame
// callback runs one engine frame at a time. One thread, nothing blocks.

#include "backends/controllers.h"
#include "backends/web/audio_ring.h"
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

// The mix runs this far ahead of the audio callback: one callback's worth
// plus the frames of a late browser frame or two.
constexpr std::size_t kLeadFrames = 2400;
constexpr std::size_t kRingFrames = 16384;
constexpr std::size_t kMaxCallbackFrames = 4096;
constexpr std::size_t kDiscardFrames = 512;

class WebGame {
public:
    WebGame()
        : store_(storage_, engine::reportToStderr),
          host_(language_),
          engine_(makeConfig()),
          taps_(kTapSlopCssPixels) {
        // Until the first touch lets the page play sound the mix still runs,
        // into nothing, so the music is where it should be when it is heard.
        mixer_ = engine_.sound().startLiveOutput();
    }

    // What tops the ring up: the mixer, on this thread.
    auto render() {
        return [this](float* interleaved, std::size_t frames) { mixer_->render(interleaved, frames); };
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
        feedAudio(seconds);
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
    }

    bool startAudio(int callbackFrames, int sampleRate) {
        if (!mixer_) return false;
        if (sampleRate != engine::sound::kSampleRate) {
            engine::reportToStderr("sound: the browser plays at " + std::to_string(sampleRate) +
                                   " Hz, the mix is made at " + std::to_string(engine::sound::kSampleRate) +
                                   " Hz; no sound");
            return false;
        }
        callbackFrames_ = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(1, callbackFrames)), 1,
                                                  kMaxCallbackFrames);
        audioRunning_ = true;
        return true;
    }

    void stopAudio() { audioRunning_ = false; }

    // Left then right, `frames` samples each.
    const float* pullAudio(int frames) {
        const std::size_t count = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0, frames)), 0,
                                                          kMaxCallbackFrames);
        // A browser frame came late: mix what the callback needs now.
        if (mixer_ && ring_.buffered() < count) ring_.fillTo(count, render());
        ring_.take(pulled_.data(), pulled_.data() + count, count);
        return pulled_.data();
    }

    std::string inspect(const std::string& name) const {
        const engine::Scene* scene = engine_.scene();
        nlohmann::json answer{{"scene", scene ? scene->name() : ""}};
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

    void feedAudio(double seconds) {
        if (!mixer_) return;
        if (audioRunning_) {
            ring_.fillTo(callbackFrames_ + kLeadFrames, render());
            return;
        }
        discardOwed_ += seconds * engine::sound::kSampleRate;
        while (discardOwed_ >= 1) {
            const auto frames = std::min<std::size_t>(kDiscardFrames, static_cast<std::size_t>(discardOwed_));
            mixer_->render(discard_.data(), frames);
            discardOwed_ -= static_cast<double>(frames);
        }
    }

    web::LocalStorage storage_;
    web::WebStore store_;
    web::BrowserLanguage language_;
    std::unique_ptr<engine::ControllerRegistry> registry_;
    web::WebHost host_;
    engine::Tracer tracer_;
    engine::Engine engine_;
    web::PointerTaps taps_;
    engine::sound::Mixer* mixer_ = nullptr;
    web::AudioRing ring_{kRingFrames};
    std::array<float, 2 * kMaxCallbackFrames> pulled_{};
    std::array<float, 2 * kDiscardFrames> discard_{};
    std::size_t callbackFrames_ = 2048;
    bool audioRunning_ = false;
    double discardOwed_ = 0;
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

EMSCRIPTEN_KEEPALIVE int quorvane_audio_start(int callbackFrames, int sampleRate) {
    return game && game->startAudio(callbackFrames, sampleRate) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void quorvane_audio_stop() {
    if (game) game->stopAudio();
}

EMSCRIPTEN_KEEPALIVE const float* quorvane_audio_pull(int frames) { return game ? game->pullAudio(frames) : nullptr; }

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
