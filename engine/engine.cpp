/*
 * Runs one scene at a time: it loads the scene file, creates its controllers, ties fields and
 * buttons to scene nodes, and moves everything forward frame by frame. Controllers reach the
 * outside through Services, which traces what they do and passes it to the store, the sound and
 * the host. Requests that would pull the scene from under its caller, such as a load, are only
 * noted and carried out once the controller has returned. Code that runs controller methods
 * therefore checks pendingScene_ or sceneGeneration_ before it touches the scene again.
 */
#include "engine/engine.h"
#include "engine/ads/ads_config.h"
#include "engine/ads/ads_controller.h"
#include "engine/ads/providers.h"
#include "engine/sound/sound_system.h"

#include "engine/render/png.h"

#include <nlohmann/json.hpp>

#include <array>
#include <fstream>
#include <sstream>

namespace quorvane::engine {

// A class name added twice keeps the later factory.
void ControllerRegistry::add(std::string className, Factory factory) {
    factories_[std::move(className)] = std::move(factory);
}

const ControllerRegistry::Factory* ControllerRegistry::find(std::string_view className) const {
    const auto it = factories_.find(className);
    return it == factories_.end() ? nullptr : &it->second;
}

namespace {

// The screen of a backend that has none of its own (headless): a phone's
// portrait screen.
constexpr int kDefaultSurfaceWidth = 1080;
constexpr int kDefaultSurfaceHeight = 1920;

// Keeps names taken from outside within one folder: "ads" passes, "../ads" and "a/b" do not. A
// zero character is refused because system calls would end the name there.
bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Gives the key used in the links table; a language without its own code falls back to English.
std::string languageCode(Language language) {
    switch (language) {
    case Language::Japanese: return "ja";
    case Language::Korean: return "ko";
    case Language::Other: break;
    }
    return "en";
}

}  // namespace

bool Host::writeScreenshot(const std::filesystem::path& path, const render::Framebuffer& frame) {
    return render::writePng(frame, path);
}

// The platform as the controllers of one engine see it; every call is traced.
class Engine::Services final : public SceneLoader,
                               public PreferenceStore,
                               public SoundEngine,
                               public FrameTime,
                               public Links,
                               public UrlOpener,
                               public Screenshot,
                               public ShareSheet {
public:
    // This one object stands behind the interfaces that Platform refers to, so platform is valid
    // only while Services lives. The engine's config_ must be filled before this runs.
    explicit Services(Engine& engine)
        : engine_(engine),
          platform{*this, *this, engine.config_.language, *this, *this, *this, *this, *this, *this} {}

    const Tracer& tracer() const { return engine_.config_.tracer; }

    void loadScene(std::string_view sceneName) override {
        if (tracer().enabled()) tracer().emit({{"call", "load"}, {"scene", std::string(sceneName)}});
        // Only noted, because loading now would destroy the controller that is calling. A second
        // request before the load replaces the first.
        engine_.pendingScene_ = std::string(sceneName);
    }

    std::int32_t getInt(std::string_view key, std::int32_t defaultValue) const override {
        return engine_.config_.store.getInt(key, defaultValue);
    }
    bool hasKey(std::string_view key) const override { return engine_.config_.store.hasKey(key); }
    void setInt(std::string_view key, std::int32_t value) override {
        if (tracer().enabled())
            tracer().emit({{"call", "store.set"}, {"key", std::string(key)}, {"value", value}});
        engine_.config_.store.setInt(key, value);
    }
    void deleteKey(std::string_view key) override {
        if (tracer().enabled()) tracer().emit({{"call", "store.delete"}, {"key", std::string(key)}});
        engine_.config_.store.deleteKey(key);
    }
    bool flush() override {
        const bool ok = engine_.config_.store.flush();
        // Traced after the call, unlike the other store changes, as the trace holds the result.
        if (tracer().enabled()) tracer().emit({{"call", "store.flush"}, {"ok", ok}});
        return ok;
    }

    void postEvent(std::string_view event, const SceneObject& on) override {
        if (tracer().enabled())
            tracer().emit({{"call", "sound"}, {"event", std::string(event)}, {"object", std::string(on.name())}});
        // Besides being a record, the length of this log tells tap whether a handler made a sound.
        engine_.soundLog_.emplace_back(event);
        engine_.config_.host.postSound(event);
        engine_.sound_->postEvent(event, on.name());
    }
    void setGlobalParameter(std::string_view parameter, float value) override {
        if (tracer().parametersEnabled())
            tracer().emit({{"call", "parameter"}, {"name", std::string(parameter)}, {"value", value}});
        // The per-frame mix sends the same few names every frame: after the
        // first frame this finds the entry and allocates nothing.
        auto& parameters = engine_.parameters_;
        auto it = std::find_if(parameters.begin(), parameters.end(),
                               [&](const auto& entry) { return entry.first == parameter; });
        if (it == parameters.end()) {
            parameters.emplace_back(std::string(parameter), value);
        } else {
            it->second = value;
        }
        engine_.config_.host.setSoundParameter(parameter, value);
        engine_.sound_->setParameter(parameter, value);
    }

    double deltaTime() const override { return engine_.deltaSeconds_; }
    void startRoutine(std::unique_ptr<Routine> routine) override {
        // The first step runs at once, within the caller's own call; a routine that ends there is
        // never queued.
        if (!routine || !routine->step()) return;
        // Kept apart from routines_, because a routine may start another while frame is looping
        // over that list. Frame joins the two after the loop, so the second step comes one frame
        // later at the earliest.
        engine_.startedRoutines_.push_back(std::move(routine));
    }

    // The view returned points into the links table, which is filled in the constructor and not
    // changed afterwards. A link without an address is reported and gives an empty view.
    std::string_view address(std::string_view linkId, Language language) const override {
        const auto link = engine_.links_.find(linkId);
        if (link != engine_.links_.end()) {
            // An address for the language itself wins over the one for "all".
            for (const std::string& variant : {languageCode(language), std::string("all")}) {
                const auto it = link->second.find(variant);
                if (it != link->second.end()) return it->second;
            }
        }
        engine_.report("links table: no address for link " + std::string(linkId) + " in language " +
                       languageCode(language));
        return {};
    }
    void openLink(std::string_view linkId, Language language) override {
        const std::string url(address(linkId, language));
        if (tracer().enabled())
            tracer().emit({{"call", "url"}, {"link", std::string(linkId)}, {"address", url}});
        // Only addresses of the shipped table ever reach the host.
        if (!url.empty()) engine_.config_.host.openUrl(url);
    }

    std::string persistentDataPath() const override {
        // Trailing slashes go so that callers can add their own: "/data//" becomes "/data", while
        // a lone "/" stays.
        std::string path = engine_.config_.dataDir.string();
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return path;
    }
    void captureScreenshot(std::string_view fileName) override {
        if (tracer().enabled()) tracer().emit({{"call", "capture"}, {"file", std::string(fileName)}});
        if (!isPlainFileName(fileName)) {
            engine_.report("screenshot: refused file name \"" + std::string(fileName) +
                           "\"; only a plain file name in the data folder is allowed");
            return;
        }
        // The picture is written near the end of a frame, after drawing, so it shows what this
        // frame changes. Of several requests before that, the last one counts.
        engine_.pendingScreenshot_ = std::string(fileName);
    }
    bool fileExists(const std::string& path) const override {
        std::error_code error;
        return std::filesystem::is_regular_file(path, error);
    }
    void deleteFile(const std::string& path) override {
        // The error_code form does not throw; a file that is missing or cannot be removed is
        // passed over.
        std::error_code error;
        std::filesystem::remove(path, error);
    }

    void share(std::string_view text, std::string_view linkText, std::string_view imagePath) override {
        if (tracer().enabled())
            tracer().emit({{"call", "share"},
                           {"text", std::string(text)},
                           {"links", std::string(linkText)},
                           {"image", std::string(imagePath)}});
        engine_.config_.host.share(std::string(text), std::string(linkText), std::string(imagePath));
    }

private:
    Engine& engine_;

public:
    const Platform platform;
};

// The delayed calls of one controller of the running scene.
class Engine::ControllerCalls final : public DelayedCalls {
public:
    ControllerCalls(Engine& engine, int owner) : engine_(engine), owner_(owner) {}

    void schedule(std::string_view methodName, double delaySeconds) override {
        // The slot is found by index at the time of the call. Bind adds it only after the factory
        // has returned, so a controller must not schedule or cancel from its constructor.
        const ControllerSlot& slot = engine_.controllers_[static_cast<std::size_t>(owner_)];
        const Tracer& tracer = engine_.config_.tracer;
        // Delayed calls may name any method of the table, not only those open to buttons as
        // handlers.
        const auto method = engine_.findMethod(*slot.controller, methodName, false);
        if (!method) {
            engine_.report("controller " + slot.className + ": delayed call of \"" + std::string(methodName) +
                           "\", which its method table lacks; not scheduled");
            return;
        }
        // Taken from the method table, since the caller's text may not last beyond this call.
        const std::string_view name = slot.controller->method(*method).name;
        if (tracer.enabled())
            tracer.emit({{"call", "schedule"},
                         {"controller", slot.className},
                         {"method", std::string(name)},
                         {"delay", delaySeconds}});
        // Times are in microseconds on the engine's clock: at 2000000, a delay of 0.5 seconds is
        // due at 2500000. A negative delay counts as none.
        engine_.scheduler_.schedule(owner_, *method, name,
                                    engine_.now_ + secondsToMicros(std::max(0.0, delaySeconds)));
    }

    void cancelAll() override {
        const std::size_t count = engine_.scheduler_.cancelAll(owner_);
        const Tracer& tracer = engine_.config_.tracer;
        if (tracer.enabled())
            tracer.emit({{"call", "cancel"},
                         {"controller", engine_.controllers_[static_cast<std::size_t>(owner_)].className},
                         {"count", count}});
    }

private:
    Engine& engine_;
    int owner_;
};

// Past the first initialiser the settings are read from config_, as config has been moved from.
// The reporting callbacks capture this, so the engine must not move.
Engine::Engine(EngineConfig config)
    : config_(std::move(config)),
      renderer_(config_.contentDir / "fonts" / "QuorvaneSans.otf",
                [this](const std::string& message) { report(message); }) {
    framebuffer_.resize(kDefaultSurfaceWidth, kDefaultSurfaceHeight);
    services_ = std::make_unique<Services>(*this);
    sound_ = std::make_unique<sound::SoundSystem>([this](const std::string& message) { report(message); });
    sound_->loadBank(config_.contentDir / "sound_bank.json");
    soundLog_.reserve(64);
    // Needs services_ first: consent is stored through the traced store of the platform, not
    // directly through config_.store.
    ads_ = std::make_unique<ads::AdsServices>(
        ads::loadAdsConfig(config_.contentDir / "ads.json", config_.report), services_->platform.store,
        config_.report);
    // The factory runs later, when bind meets a scene that names this class, and uses ads_ as it
    // is then.
    builtInControllers_.add("QuorvaneAds", [this](const ControllerContext& context) {
        return std::make_unique<ads::AdsController>(context, *ads_, *this, config_.tracer);
    });

    const std::filesystem::path file = config_.contentDir / "links.json";
    std::ifstream in(file);
    // The links table is read last because this return leaves the constructor early; whatever must
    // exist without links has to be set up above.
    if (!in) {
        report(file.string() + ": cannot be read; no external page can be opened");
        return;
    }
    try {
        const nlohmann::json root = nlohmann::json::parse(in);
        // The shape is link id, then language code or "all", then address. For example, a link
        // with "ja" and "all" gives Japanese its own page and the others the shared one.
        for (const auto& link : root.at("links").items()) {
            for (const auto& variant : link.value().items())
                links_[link.key()][variant.key()] = variant.value().get<std::string>();
        }
    } catch (const nlohmann::json::exception& error) {
        // Entries read before the fault are dropped too, so the table is either whole or empty.
        links_.clear();
        report(file.string() + ": not a links table: " + error.what());
    }
}

// The scene is ended while the members still exist: a controller's destructor may use the
// services, as that of the ads controller does.
Engine::~Engine() { endScene(); }

// Gives the value last sent for the name, or nothing when none was sent yet.
std::optional<float> Engine::parameter(std::string_view name) const {
    for (const auto& [key, value] : parameters_)
        if (key == name) return value;
    return std::nullopt;
}

// Also called when there is no scene. It leaves pendingScene_ alone, so a noted load survives it.
void Engine::endScene() {
    // Controllers go first: they hold pointers into the scene.
    routines_.clear();
    startedRoutines_.clear();
    if (!scheduler_.pending().empty() && config_.tracer.enabled())
        config_.tracer.emit({{"call", "cancel"}, {"scene", scene_ ? scene_->name() : ""},
                             {"count", scheduler_.pending().size()}});
    // Pending calls refer to controllers by index and would reach the next scene's controllers if
    // they stayed.
    scheduler_.clear();
    controllers_.clear();
    buttons_.clear();
    scene_.reset();
    // A capture asked for in this scene must not show the next one.
    pendingScreenshot_.reset();
    // Lets code that ran a controller method find out that the scene it started with has ended,
    // even when another has taken its place.
    ++sceneGeneration_;
}

// Gives the index within the controller's method table. With handlersOnly, a method of that name
// that is not a handler counts as not found, which keeps scene files from tying buttons to
// internal methods.
std::optional<std::size_t> Engine::findMethod(const Controller& controller, std::string_view name,
                                              bool handlersOnly) const {
    if (name.empty()) return std::nullopt;
    for (std::size_t index = 0; index < controller.methodCount(); ++index) {
        const MethodInfo info = controller.method(index);
        if (info.name == name) {
            if (handlersOnly && info.access != Access::Handler) return std::nullopt;
            return index;
        }
    }
    return std::nullopt;
}

std::optional<LoadError> Engine::loadScene(std::string_view sceneName) {
    pendingScene_.reset();
    // The old scene ends before the new name is checked, so a load that fails leaves the engine
    // without a scene.
    endScene();
    const std::string name(sceneName);
    const std::filesystem::path file = config_.contentDir / (name + ".json");
    std::error_code error;
    if (!isPlainFileName(name) || !std::filesystem::is_regular_file(file, error))
        return LoadError{"unknown scene \"" + name + "\": there is no " + file.string()};
    auto loaded = loadSceneFile(file);
    if (auto* failure = std::get_if<LoadError>(&loaded)) return *failure;
    auto& definition = std::get<SceneDefinition>(loaded);
    // The name inside the file must agree with the file's own name, so that a copied or renamed
    // file is noticed.
    if (definition.name != name)
        return LoadError{file.string() + ": the file holds scene \"" + definition.name + "\", not \"" +
                         name + "\""};

    if (config_.tracer.enabled()) config_.tracer.emit({{"call", "scene"}, {"scene", name}});
    // Asked at each load, as every other choice of a text is.
    scene_ = std::make_unique<Scene>(std::move(definition), config_.tracer, config_.report,
                                     config_.language.current());
    // Done before the controllers are bound and started, so they find the scene with its real
    // screen size.
    scene_->setScreen(framebuffer_.width, framebuffer_.height, pixelsPerPoint_);
    if (auto failure = bind(scene_->definition())) {
        // Bind may stop halfway; this removes the controllers and bindings it had already made.
        endScene();
        return failure;
    }
    const std::uint64_t generation = sceneGeneration_;
    for (ControllerSlot& slot : controllers_) {
        slot.controller->start();
        // The remaining controllers belong to a scene that is about to go, or has gone. In the
        // second case controllers_ has changed, and going on with the loop would use destroyed
        // slots.
        if (pendingScene_ || generation != sceneGeneration_) break;
    }
    // A start method may already have asked for another scene. If that load fails it is reported
    // there, and this call still returns success.
    applyPendingLoad();
    return std::nullopt;
}

// Works in two passes: first every controller is created and its fields are filled, then buttons
// are tied to handlers. A button may name a controller that stands anywhere in the list, so the
// second pass needs all of them. The first fault ends it with an error naming the file.
std::optional<LoadError> Engine::bind(const SceneDefinition& definition) {
    const std::string file = definition.file.string();
    for (const ControllerDefinition& controllerDefinition : definition.controllers) {
        // The game's own registry is asked first, so a class registered there takes the place of a
        // built-in one of the same name.
        const auto* factory = config_.controllers.find(controllerDefinition.className);
        if (!factory) factory = builtInControllers_.find(controllerDefinition.className);
        if (!factory)
            return LoadError{file + ": controller " + controllerDefinition.id + " has unknown class " +
                             controllerDefinition.className};
        // The slot is added at this position further down, so the number stays its index for
        // delayed calls and buttons.
        const int owner = static_cast<int>(controllers_.size());
        ControllerSlot slot;
        slot.className = controllerDefinition.className;
        slot.id = controllerDefinition.id;
        // Created before the controller, whose context refers to it. Being held by pointer, it
        // keeps its address when the slot moves into controllers_ and when that list grows.
        slot.calls = std::make_unique<ControllerCalls>(*this, owner);
        const ControllerContext context{services_->platform, *slot.calls,
                                        *scene_->find(controllerDefinition.object)};
        slot.controller = (*factory)(context);
        controllers_.push_back(std::move(slot));

        Controller& controller = *controllers_.back().controller;
        for (const FieldSlot& field : controller.fieldSlots()) {
            // A field takes the scene object of its own name unless the scene file's bind entry
            // gives another.
            const auto rebound = controllerDefinition.bind.find(std::string(field.name));
            const std::string objectName =
                rebound == controllerDefinition.bind.end() ? std::string(field.name) : rebound->second;
            const std::string where = file + ": field " + std::string(field.name) + " of " +
                                      controllerDefinition.className;
            switch (field.kind) {
            case FieldSlot::Kind::Object: {
                SceneNode* node = scene_->find(objectName);
                if (!node) return LoadError{where + " has no object " + objectName + " in the scene"};
                *field.objects = node;
                break;
            }
            case FieldSlot::Kind::Animator: {
                SceneAnimator* animator = scene_->findAnimator(objectName);
                if (!animator) return LoadError{where + " has no animator " + objectName + " in the scene"};
                *field.animator = animator;
                break;
            }
            case FieldSlot::Kind::ObjectArray: {
                const auto array = definition.arrays.find(objectName);
                if (array == definition.arrays.end())
                    return LoadError{where + " has no array " + objectName + " in the scene"};
                // The field is a fixed row of count pointers: a longer array would write past its
                // end, and a shorter one would leave some unset.
                if (array->second.size() != field.count)
                    return LoadError{where + ": array " + objectName + " has " +
                                     std::to_string(array->second.size()) + " objects, the field takes " +
                                     std::to_string(field.count)};
                for (std::size_t i = 0; i < field.count; ++i) field.objects[i] = scene_->find(array->second[i]);
                break;
            }
            }
        }
    }

    // One entry for each node, so a hit's node index leads straight to its binding; nodes without
    // a tap action stay empty.
    buttons_.assign(scene_->nodes().size(), std::nullopt);
    for (const auto& node : scene_->nodes()) {
        const auto& onTap = node->definition().onTap;
        if (!onTap) continue;
        const std::string where = file + ": button " + node->definition().name;
        // Stays -1 when no controller matches. An empty controller name means the first
        // controller; otherwise the id decides, not the class name.
        int owner = -1;
        for (std::size_t i = 0; i < controllers_.size(); ++i) {
            if (onTap->controller.empty() ? i == 0 : controllers_[i].id == onTap->controller)
                owner = static_cast<int>(i);
        }
        if (owner < 0)
            return LoadError{where + " names controller \"" +
                             (onTap->controller.empty() ? std::string("(the first)") : onTap->controller) +
                             "\", which the scene does not have"};
        const Controller& controller = *controllers_[static_cast<std::size_t>(owner)].controller;
        // Checked at load time, so a misspelt handler fails here and not at the player's first
        // touch.
        const auto method = findMethod(controller, onTap->handler, true);
        if (!method)
            return LoadError{where + " names handler " + onTap->handler + ", which " +
                             controllers_[static_cast<std::size_t>(owner)].className + " does not have"};
        buttons_[static_cast<std::size_t>(node->index())] = ButtonBinding{owner, *method};
    }
    return std::nullopt;
}

// The method may have asked for a new scene. The callers deal with that afterwards, before they
// use the scene's parts again.
void Engine::runMethod(int controller, std::size_t method) {
    controllers_[static_cast<std::size_t>(controller)].controller->callMethod(method);
}

// Must be called where nothing of the current scene is still in use, since it may destroy all of
// it. Does nothing when no load is waiting.
void Engine::applyPendingLoad() {
    if (!pendingScene_) return;
    // Moved out and cleared first, so the start of the new scene can note a request of its own.
    const std::string name = std::move(*pendingScene_);
    pendingScene_.reset();
    // The scene asked for stays when the name is unknown: the player keeps a
    // working game rather than an empty screen.
    const std::filesystem::path file = config_.contentDir / (name + ".json");
    std::error_code error;
    if (!isPlainFileName(name) || !std::filesystem::is_regular_file(file, error)) {
        report("load of unknown scene \"" + name + "\" ignored; there is no " + file.string());
        return;
    }
    // The file exists by now, but its content may still be refused; the caller has no way to
    // return that, so it is reported.
    if (auto failure = loadScene(name)) report(failure->message);
}

namespace {
// How long the ring of a touch that did nothing takes to fade.
constexpr double kTouchMarkSeconds = 0.45;
}  // namespace

// The order is clock and sound, delayed calls, controllers, routines, animations, drawing, then a
// capture. After each stage that runs controller code a waiting load ends the frame, because the
// lists used below would belong to the old scene.
void Engine::frame(double deltaSeconds) {
    // A negative step counts as zero, so the clock never runs backwards and delayed calls keep
    // their order.
    deltaSeconds_ = std::max(0.0, deltaSeconds);
    now_ += secondsToMicros(deltaSeconds_);
    config_.tracer.setTime(microsToSeconds(now_));
    // The mix of the time just passed, with the events posted before it.
    sound_->advanceTo(now_);
    // Clock and sound go on without a scene; everything below needs one.
    if (!scene_) return;

    const std::uint64_t generation = sceneGeneration_;
    // Handed to the scheduler as the test for whether to go on, so that due calls do not run on
    // after one of them has asked for a load.
    const auto sceneGoesOn = [&] { return generation == sceneGeneration_ && !pendingScene_; };
    scheduler_.runDue(
        now_,
        [&](const Scheduler::Call& call) {
            if (config_.tracer.enabled())
                config_.tracer.emit({{"call", "run"},
                                     {"controller", controllers_[static_cast<std::size_t>(call.owner)].className},
                                     {"method", std::string(call.name)}});
            runMethod(call.owner, call.method);
        },
        sceneGoesOn);
    if (pendingScene_) return applyPendingLoad();

    for (ControllerSlot& slot : controllers_) {
        slot.controller->tick();
        // Returns from within the loop, as loading destroys the very controllers it walks over.
        if (pendingScene_) return applyPendingLoad();
    }

    // A routine that has finished is only emptied here and removed after the loop, which leaves
    // the list's positions alone while routines run.
    for (auto& routine : routines_)
        if (routine && !routine->step()) routine.reset();
    std::erase(routines_, nullptr);
    // These had their first step when they were started, so they are added after the loop and not
    // stepped twice in one frame.
    for (auto& routine : startedRoutines_) routines_.push_back(std::move(routine));
    startedRoutines_.clear();
    if (pendingScene_) return applyPendingLoad();

    // Comes after the controllers, so an animation they start in this frame moves and is drawn in
    // it.
    scene_->advanceAnimations(deltaSeconds_);
    if (touchMark_) {
        // Redrawn while it fades, and once more when it has gone.
        touchMark_->age += deltaSeconds_;
        if (touchMark_->age >= kTouchMarkSeconds) touchMark_.reset();
        stale_ = true;
    }
    // The frame is drawn here; a capture asked for during it sees it.
    if (scene_->changed()) stale_ = true;
    // Without a live surface nothing is drawn here: stale_ stays set until a snapshot or a capture
    // asks for the picture.
    if (liveSurface_) drawIfStale();
    // Cleared only after the change has been carried into stale_, so a frame that was not drawn
    // does not lose it.
    scene_->clearChanged();
    if (pendingScreenshot_) {
        const std::filesystem::path path = config_.dataDir / *pendingScreenshot_;
        pendingScreenshot_.reset();
        std::error_code error;
        // The data folder may not exist yet. A failure here shows up when the file is written.
        std::filesystem::create_directories(config_.dataDir, error);
        // Needed without a live surface; with one the picture is already up to date and this does
        // nothing.
        drawIfStale();
        if (!config_.host.writeScreenshot(path, framebuffer_)) report("screenshot: could not write " + path.string());
    }
}

// Width and height are raised to at least 1, which keeps the layout from working with an empty
// surface, and a scale of zero or less becomes 1.
void Engine::setSurface(int width, int height, bool live, float pixelsPerPoint) {
    width = std::max(1, width);
    height = std::max(1, height);
    liveSurface_ = live;
    pixelsPerPoint_ = pixelsPerPoint > 0 ? pixelsPerPoint : 1;
    // Told even when the size is unchanged, because the pixels per point may differ. A scene
    // loaded later gets the same values from loadScene.
    if (scene_) scene_->setScreen(width, height, pixelsPerPoint_);
    if (width == framebuffer_.width && height == framebuffer_.height) return;
    // Resizing leaves no valid picture behind, so the next draw must not be skipped.
    framebuffer_.resize(width, height);
    stale_ = true;
}

// The one place where the scene is drawn, shared by frame, captures and snapshots. It also looks
// at changed() directly, since a snapshot can come between a change and the next frame.
void Engine::drawIfStale() {
    if (!scene_ || !(stale_ || scene_->changed())) return;
    renderer_.draw(*scene_, framebuffer_);
    // Drawn after the scene so that the ring lies on top.
    if (const auto mark = touchMark()) renderer_.drawTouchMark(*scene_, framebuffer_, mark->first, mark->second);
    stale_ = false;
    ++framesDrawn_;
}

bool Engine::writeSnapshot(const std::filesystem::path& path) {
    if (!scene_) return false;
    drawIfStale();
    return render::writePng(framebuffer_, path);
}

std::optional<std::pair<Vec2, float>> Engine::touchMark() const {
    if (!touchMark_) return std::nullopt;
    // The second value is the share of the fading time that has passed: 0.09 of 0.45 seconds gives
    // 0.2.
    return std::pair{touchMark_->point, static_cast<float>(touchMark_->age / kTouchMarkSeconds)};
}

// Finds what lies under the point and runs its handler. A touch without effect leaves a fading
// ring, so the player sees that it was noticed. The result is filled in before the handler runs,
// because the scene may be replaced at the end.
TapResult Engine::tap(Vec2 point) {
    TapResult result;
    if (!scene_) return result;
    result.hit = scene_->hitTest(point);
    const auto markTouch = [&] {
        touchMark_ = TouchMark{point, 0};
        stale_ = true;
    };
    if (result.hit.kind == HitResult::Kind::Nothing) {
        // Outside the canvas there is no ring, as the point belongs to no part of the scene.
        if (scene_->onCanvas(point)) markTouch();
        return result;
    }
    const SceneNode& node = *scene_->nodes()[static_cast<std::size_t>(result.hit.node)];
    result.button = node.definition().name;
    // The touch met something that takes touches without acting on them; neither a handler nor a
    // ring follows.
    if (result.hit.kind == HitResult::Kind::Swallowed) {
        if (config_.tracer.enabled())
            config_.tracer.emit({{"call", "tap"}, {"swallowedBy", result.button}});
        return result;
    }
    // What remains is a hit on a button, taken to have the binding that bind makes for nodes with
    // a tap action.
    const ButtonBinding binding = *buttons_[static_cast<std::size_t>(result.hit.node)];
    result.handler = controllers_[static_cast<std::size_t>(binding.controller)]
                         .controller->method(binding.method).name;
    if (config_.tracer.enabled())
        config_.tracer.emit({{"call", "tap"}, {"button", result.button}, {"handler", result.handler}});
    // Scene revision, sounds and pending calls are noted before the handler and compared after it.
    // If the sound log grows from 3 to 4, the touch counts as answered and gets no ring.
    const std::uint64_t revision = scene_->revision();
    const std::size_t sounds = soundLog_.size(), pending = scheduler_.pending().size();
    const std::uint64_t generation = sceneGeneration_;
    runMethod(binding.controller, binding.method);
    // The generation comes first in this test: if the scene was replaced or ended, scene_ must not
    // be asked for its revision.
    if (generation == sceneGeneration_ && !pendingScene_ && scene_->revision() == revision &&
        soundLog_.size() == sounds && scheduler_.pending().size() == pending)
        markTouch();
    // Left to the end, since it may destroy the scene whose node is referred to above.
    applyPendingLoad();
    return result;
}

// Runs a handler by name without a touch, so no hit test and no ring. Returns false when there is
// no scene or no such handler, and true once the handler has run, whatever it did.
bool Engine::callHandler(std::string_view handler) {
    if (!scene_ || controllers_.empty()) return false;
    std::optional<ButtonBinding> target;
    for (const auto& binding : buttons_) {
        if (binding && controllers_[static_cast<std::size_t>(binding->controller)]
                               .controller->method(binding->method).name == handler) {
            // When buttons of several controllers share the handler name, the first in node order
            // decides.
            target = binding;
            break;
        }
    }
    if (!target) {
        // A handler that no button uses is looked for in the first controller only.
        const auto method = findMethod(*controllers_.front().controller, handler, true);
        if (!method) return false;
        target = ButtonBinding{0, *method};
    }
    if (config_.tracer.enabled())
        config_.tracer.emit({{"call", "handler"}, {"handler", std::string(handler)},
                             {"controller", controllers_[static_cast<std::size_t>(target->controller)].className}});
    runMethod(target->controller, target->method);
    applyPendingLoad();
    return true;
}

}  // namespace quorvane::engine
