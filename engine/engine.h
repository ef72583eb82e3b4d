#pragma once

#include "engine/render/framebuffer.h"
#include "engine/render/renderer.h"
#include "engine/report.h"
#include "engine/scene.h"
#include "engine/scheduler.h"
#include "engine/trace.h"
#include "platform/controller.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::engine {

namespace sound {
class SoundSystem;
}
namespace ads {
class AdsServices;
}

// Makes the controllers a scene file names by class.
class ControllerRegistry {
public:
    using Factory = std::function<std::unique_ptr<Controller>(const ControllerContext&)>;
    void add(std::string className, Factory factory);
    const Factory* find(std::string_view className) const;

private:
    std::map<std::string, Factory, std::less<>> factories_;
};

// What differs per backend once the engine has decided: where pages open,
// how the share sheet shows, where a screenshot goes, where sound goes. The
// defaults do nothing but the screenshot, which writes the PNG file.
class Host {
public:
    virtual ~Host() = default;
    virtual void openUrl(const std::string& /*address*/) {}
    virtual void share(const std::string& /*text*/, const std::string& /*linkText*/,
                       const std::string& /*imagePath*/) {}
    // Writes the frame just drawn as a PNG file; false when it could not.
    virtual bool writeScreenshot(const std::filesystem::path& path, const render::Framebuffer& frame);
    virtual void postSound(std::string_view /*event*/) {}
    virtual void setSoundParameter(std::string_view /*parameter*/, float /*value*/) {}
};

struct EngineConfig {
    std::filesystem::path contentDir;
    std::filesystem::path dataDir;  // the persistent data folder (screenshots)
    PreferenceStore& store;
    SystemLanguage& language;
    const ControllerRegistry& controllers;
    Host& host;
    Tracer& tracer;
    Report report = reportToStderr;
};

struct TapResult {
    HitResult hit;
    std::string button;   // the button that took the touch, if any
    std::string handler;  // the handler it ran
};

// The core the backends drive: start a scene, deliver input, run frames.
// One thread; nothing here blocks or sleeps.
class Engine {
public:
    explicit Engine(EngineConfig config);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Ends the running scene and starts the named one; when it returns, the
    // new scene's start-up has run. On an error the old scene has ended and
    // there is no scene.
    std::optional<LoadError> loadScene(std::string_view sceneName);

    // One frame: due delayed calls, per-frame ticks, routines, animation
    // clips, then drawing.
    void frame(double deltaSeconds);

    // The screen the engine draws into, in pixels. Live: every frame in which
    // something changed is drawn at its end (a window). Not live: drawn only
    // when a screenshot or snapshot needs it (headless).
    // pixelsPerPoint: the pixels of one point (CSS pixel) of the screen.
    void setSurface(int width, int height, bool live, float pixelsPerPoint = 1);
    const render::Framebuffer& framebuffer() const { return framebuffer_; }
    // Counts the frames drawn, so a backend presents only new ones.
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    // Draws the screen if it is out of date and writes it as a PNG file.
    bool writeSnapshot(const std::filesystem::path& path);
    render::Renderer& renderer() { return renderer_; }

    // A touch at a point of the layout. A touch that reaches no button, or
    // a button whose handler changes nothing (no object, no sound, no
    // delayed call, no scene), leaves a short fading ring where it landed:
    // drawn only, never traced, heard or stored.
    TapResult tap(Vec2 point);
    // The ring of such a touch while it fades: where, and how far it has faded (0 to 1).
    std::optional<std::pair<Vec2, float>> touchMark() const;
    // Runs a handler by name as its button would, on that button's
    // controller, ignoring covers; a handler that no button binds runs on
    // the scene's first controller. False when no controller has it.
    bool callHandler(std::string_view handler);

    Micros now() const { return now_; }
    Scene* scene() { return scene_.get(); }
    const Scene* scene() const { return scene_.get(); }
    std::size_t controllerCount() const { return controllers_.size(); }
    const Controller& controller(std::size_t index) const { return *controllers_[index].controller; }
    const std::string& controllerClass(std::size_t index) const { return controllers_[index].className; }
    const Scheduler& scheduler() const { return scheduler_; }

    // Sound events posted since the last clearSoundLog(), in order.
    const std::vector<std::string>& soundLog() const { return soundLog_; }
    // The sound engine the posted events and mix parameters drive; the
    // backend chooses where its mix goes.
    sound::SoundSystem& sound() { return *sound_; }
    void clearSoundLog() { soundLog_.clear(); }
    // The last value sent for a mix parameter.
    std::optional<float> parameter(std::string_view name) const;

    // The consent and advertising services the content chose.
    ads::AdsServices& ads() { return *ads_; }

    // Called with every problem the engine survives at run time.
    void report(const std::string& message) { config_.report(message); }

private:
    class Services;
    class ControllerCalls;
    struct ControllerSlot {
        std::string className;
        std::string id;
        std::unique_ptr<ControllerCalls> calls;
        std::unique_ptr<Controller> controller;
    };
    struct ButtonBinding {
        int controller = 0;
        std::size_t method = 0;
    };

    void endScene();
    std::optional<LoadError> bind(const SceneDefinition& definition);
    void runMethod(int controller, std::size_t method);
    void applyPendingLoad();
    void drawIfStale();
    std::optional<std::size_t> findMethod(const Controller& controller, std::string_view name,
                                          bool handlersOnly) const;

    EngineConfig config_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<sound::SoundSystem> sound_;
    std::unique_ptr<ads::AdsServices> ads_;
    // Controllers of the engine's own that a scene file may name.
    ControllerRegistry builtInControllers_;
    std::unique_ptr<Scene> scene_;
    std::vector<ControllerSlot> controllers_;
    std::vector<std::optional<ButtonBinding>> buttons_;  // by node index
    std::vector<std::unique_ptr<Routine>> routines_;
    std::vector<std::unique_ptr<Routine>> startedRoutines_;
    Scheduler scheduler_;
    Micros now_ = 0;
    double deltaSeconds_ = 0;
    std::optional<std::string> pendingScene_;
    std::optional<std::string> pendingScreenshot_;
    std::vector<std::string> soundLog_;
    std::vector<std::pair<std::string, float>> parameters_;
    std::map<std::string, std::map<std::string, std::string>, std::less<>> links_;
    std::uint64_t sceneGeneration_ = 0;
    render::Renderer renderer_;
    render::Framebuffer framebuffer_;
    bool liveSurface_ = false;
    float pixelsPerPoint_ = 1;
    bool stale_ = true;  // the framebuffer does not show the scene as it is
    struct TouchMark {
        Vec2 point;
        double age = 0;  // seconds
    };
    std::optional<TouchMark> touchMark_;
    std::uint64_t framesDrawn_ = 0;
};

}  // namespace quorvane::engine
