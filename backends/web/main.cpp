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
#include "engine/render/gpu_raster.h"
#include "engine/sound/mixer.h"
#include "engine/sound/sound_system.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The page's side, in web_platform.js: a frame drawn with WebGL is on the canvas.
extern "C" void quorvane_shown();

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
        startGpu();
    }

    ~WebGame() {
        gpu_.reset();
        if (context_ > 0) emscripten_webgl_destroy_context(context_);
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
        if (drawFrame(now)) {
            const double end = emscripten_get_now();
            frameCosts_.add(end - now);
            if (tappedAt_ > 0) tapLatencies_.add(end - tappedAt_);
            tappedAt_ = 0;
        }
    }

    // What a benchmark reads, and empties: the main thread's milliseconds of
    // each frame that drew, of sending its sound commands to the audio
    // thread, and of its drawing once the
    // engine had built the draw list (the GPU's calls, or the software
    // frame put on the canvas); and from each tap to the end of the next
    // frame drawn after it.
    std::string measures() {
        nlohmann::json answer{{"frames", frameCosts_.take()}, {"sound", soundCosts_.take()},
                              {"present", presentCosts_.take()}, {"taps", tapLatencies_.take()},
                              {"gpu", gpu_ != nullptr}};
        return answer.dump();
    }

    // True when it drew.
    bool drawFrame(double now) {
        const double seconds = std::clamp((now - last_) / 1000.0, 0.0, kMaxFrameSeconds);
        last_ = now;
        engine_.frame(seconds);
        const double soundFrom = emscripten_get_now();
        sendSound(false);
        const double sounded = emscripten_get_now() - soundFrom;
        const auto capture = host_.takeCapture();
        // A frame not drawn leaves the canvas as it is; a screenshot needs
        // its picture drawn in this task, so it is drawn again.
        // While the browser has taken the GPU away (a phone's page in the
        // background) nothing can be drawn; the frame is drawn when it is back.
        if (gpuLost_) return false;
        if (engine_.framesDrawn() == presented_ && !capture && !redraw_) return false;
        presented_ = engine_.framesDrawn();
        redraw_ = false;
        soundCosts_.add(sounded);
        const double drawFrom = emscripten_get_now();
        if (!gpu_) {
            web::present(engine_.framebuffer());
            presentCosts_.add(emscripten_get_now() - drawFrom);
            return true;
        }
        const engine::render::DrawList& list = engine_.drawList();
        if (list.width() != canvasWidth_ || list.height() != canvasHeight_) {
            canvasWidth_ = list.width();
            canvasHeight_ = list.height();
            emscripten_set_canvas_element_size("#game", canvasWidth_, canvasHeight_);
        }
        gpu_->draw(list);
        gpu_->present();
        presentCosts_.add(emscripten_get_now() - drawFrom);
        quorvane_shown();
        if (capture) web::captureCanvas(*capture);
        return true;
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
            if (auto point = taps_.up(id, at)) {
                tappedAt_ = emscripten_get_now();
                tap(*point);
            }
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
        answer["button"] = node->isButton();
        answer["reachable"] = hit.kind == engine::HitResult::Kind::Button && hit.node == node->index();
        answer["x"] = pixel.x;
        answer["y"] = pixel.y;
        answer["text"] = node->text();
        return answer.dump();
    }

    // The last frame drawn through both rasterisers, for the browser test:
    // the share of pixels a channel of which is more than `tolerance` levels
    // apart, and the most levels apart.
    std::string compareRasterisers(int tolerance) {
        nlohmann::json answer{{"gpu", gpu_ != nullptr}};
        if (!gpu_) return answer.dump();
        const engine::render::DrawList& list = engine_.drawList();
        engine::render::Image software, drawn;
        engine_.renderer().rasterise(list, software);
        gpu_->draw(list);
        gpu_->readPixels(drawn);
        gpu_->present();
        std::size_t differing = 0;
        int worst = 0;
        for (std::size_t i = 0; i + 3 < software.pixels.size() && i + 3 < drawn.pixels.size(); i += 4) {
            int most = 0;
            for (std::size_t channel = 0; channel < 3; ++channel)
                most = std::max(most, std::abs(static_cast<int>(software.pixels[i + channel]) -
                                               static_cast<int>(drawn.pixels[i + channel])));
            worst = std::max(worst, most);
            if (most > tolerance) ++differing;
        }
        answer["width"] = drawn.width;
        answer["height"] = drawn.height;
        answer["share"] = static_cast<double>(differing) / static_cast<double>(std::max<std::size_t>(1, software.pixels.size() / 4));
        answer["worst"] = worst;
        return answer.dump();
    }

private:
    // WebGL 2 where the browser has it; else the software rasteriser draws
    // and the page puts its pixels on a 2D canvas, said once.
    void startGpu() {
        EmscriptenWebGLContextAttributes attributes;
        emscripten_webgl_init_context_attributes(&attributes);
        attributes.majorVersion = 2;
        attributes.minorVersion = 0;
        attributes.alpha = false;
        attributes.depth = false;
        attributes.stencil = false;
        attributes.antialias = false;
        attributes.preserveDrawingBuffer = false;
        attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_DEFAULT;
        std::string why;
        context_ = emscripten_webgl_create_context("#game", &attributes);
        if (context_ <= 0) {
            why = "no WebGL 2 context";
        } else if (emscripten_webgl_make_context_current(context_) != EMSCRIPTEN_RESULT_SUCCESS) {
            why = "the WebGL 2 context cannot be used";
        } else {
            auto created = engine::render::GpuRasteriser::create();
            if (auto* error = std::get_if<std::string>(&created)) why = *error;
            else gpu_ = std::move(std::get<std::unique_ptr<engine::render::GpuRasteriser>>(created));
        }
        if (!gpu_) engine::reportToStderr("drawing in software: " + why);
        engine_.setSoftwareDrawing(!gpu_);
        host_.setCapturesScreen(gpu_ != nullptr);
        if (gpu_) {
            emscripten_set_webglcontextlost_callback("#game", this, EM_FALSE, &WebGame::contextLost);
            emscripten_set_webglcontextrestored_callback("#game", this, EM_FALSE, &WebGame::contextRestored);
        }
    }

    // Asks the browser to give the context back (the event's default is prevented).
    static EM_BOOL contextLost(int, const void*, void* self) {
        static_cast<WebGame*>(self)->gpuLost_ = true;
        return EM_TRUE;
    }

    // Everything the rasteriser made went with the old context: made again.
    static EM_BOOL contextRestored(int, const void*, void* self) {
        auto& game = *static_cast<WebGame*>(self);
        if (game.gpu_) game.gpu_->forgetLostContext();
        game.gpu_.reset();
        emscripten_webgl_make_context_current(game.context_);
        auto created = engine::render::GpuRasteriser::create();
        if (auto* error = std::get_if<std::string>(&created)) {
            engine::reportToStderr("the WebGL 2 context came back unusable: " + *error);
            return EM_TRUE;
        }
        game.gpu_ = std::move(std::get<std::unique_ptr<engine::render::GpuRasteriser>>(created));
        game.gpuLost_ = false;
        game.redraw_ = true;
        return EM_TRUE;
    }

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
    // Milliseconds kept for a benchmark to read; the oldest give way.
    class Measures {
    public:
        void add(double milliseconds) {
            values_[next_ % values_.size()] = milliseconds;
            ++next_;
        }
        std::vector<double> take() {
            const std::size_t kept = std::min(next_, values_.size());
            std::vector<double> taken;
            for (std::size_t i = next_ - kept; i < next_; ++i) taken.push_back(values_[i % values_.size()]);
            next_ = 0;
            return taken;
        }

    private:
        std::array<double, 4096> values_{};
        std::size_t next_ = 0;
    };
    Measures frameCosts_, soundCosts_, presentCosts_, tapLatencies_;
    double tappedAt_ = 0;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    bool gpuLost_ = false;
    bool redraw_ = false;  // the canvas lost its picture: draw the frame again
    std::unique_ptr<engine::render::GpuRasteriser> gpu_;
    int canvasWidth_ = 0, canvasHeight_ = 0;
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

EMSCRIPTEN_KEEPALIVE const char* quorvane_measures() {
    static std::string answer;
    answer = game ? game->measures() : "{}";
    return answer.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* quorvane_compare_rasterisers(int tolerance) {
    static std::string answer;
    answer = game ? game->compareRasterisers(tolerance) : "{}";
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
