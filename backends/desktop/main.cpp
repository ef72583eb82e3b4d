// quorvane-desktop: the game in a resizable portrait window (SDL2).

#include "backends/controllers.h"
#include "backends/desktop/desktop_host.h"
#include "backends/desktop/keys.h"
#include "backends/desktop/sdl_audio.h"
#include "engine/engine.h"
#include "engine/file_store.h"
#include "engine/render/gpu_raster.h"
#include "engine/system_language_env.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#ifndef QUORVANE_CONTENT_DIR
#error "QUORVANE_CONTENT_DIR must name the content folder"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A frame that took longer than this (a stall, a suspended process) counts
// as this long, so the game never races to catch up.
constexpr double kMaxFrameSeconds = 0.1;
constexpr int kFrameMillis = 16;

constexpr const char* kUsage =
    "usage: quorvane-desktop [--store DIR] [--lang ja|ko|en] [--scene NAME] [--content DIR] [--window WxH]\n"
    "                        [--software]\n"
    "Plays the game in a window. Progress is kept in $XDG_DATA_HOME/quorvane (by default\n"
    "~/.local/share/quorvane) unless --store names another folder. Keys: Tab and Shift+Tab move\n"
    "the focus through the buttons on the screen, Enter or Space presses the focused one, the\n"
    "left and right arrows turn to the next wall, and Escape goes back from a close-up, closes an\n"
    "open panel, or opens the menu from the room. The window draws with OpenGL ES 3.0 where it\n"
    "can; --software draws without it.\n";

// The how-to panel's lines about the keys, shown in this window only.
constexpr const char* kKeysHelpObject = "imageHowToPlayKeys";

struct Options {
    std::optional<fs::path> store;
    std::optional<quorvane::Language> language;
    std::string scene = "QuorvaneTitleScene";
    fs::path content = QUORVANE_CONTENT_DIR;
    int width = 540, height = 960;
    bool software = false;  // draw without the GPU
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (arg == "--software") {
            options.software = true;
            continue;
        }
        if (arg != "--store" && arg != "--lang" && arg != "--scene" && arg != "--content" && arg != "--window") {
            std::cerr << "quorvane-desktop: unknown option " << arg << "\n" << kUsage;
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            std::cerr << "quorvane-desktop: " << arg << " needs a value\n";
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (arg == "--store") options.store = value;
        if (arg == "--scene") options.scene = value;
        if (arg == "--content") options.content = value;
        if (arg == "--lang") {
            options.language = quorvane::engine::parseLanguageCode(value);
            if (!options.language) {
                std::cerr << "quorvane-desktop: --lang takes ja, ko or en\n";
                return std::nullopt;
            }
        }
        if (arg == "--window") {
            char end = 0;
            if (std::sscanf(value.c_str(), "%dx%d%c", &options.width, &options.height, &end) != 2 ||
                options.width < 64 || options.height < 64 || options.width > 8192 || options.height > 8192) {
                std::cerr << "quorvane-desktop: --window takes WIDTHxHEIGHT, each from 64 to 8192\n";
                return std::nullopt;
            }
        }
    }
    return options;
}

// $XDG_DATA_HOME/quorvane, or ~/.local/share/quorvane.
std::optional<fs::path> dataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return fs::path(xdg) / "quorvane";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return fs::path(home) / ".local" / "share" / "quorvane";
    return std::nullopt;
}

// The window, what draws into it and what maps a pointer to the layout. The
// GPU draws the engine's draw list (OpenGL ES 3.0); without a GL context the
// window shows the software rasteriser's framebuffer through SDL's renderer.
class Screen {
public:
    bool open(const Options& options) {
        if (!options.software) {
            std::string why = openGpu(options);
            if (why.empty()) return true;
            // Said once; the game plays on.
            std::cerr << "quorvane-desktop: no GPU drawing (" << why << "); drawing in software\n";
            closeGpu();
        } else {
            std::cerr << "quorvane-desktop: drawing in software, as asked\n";
        }
        window_ = makeWindow(options, 0);
        if (!window_) return fail("cannot open a window");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) return fail("cannot draw into the window");
        return true;
    }
    ~Screen() {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        closeGpu();
        if (window_) SDL_DestroyWindow(window_);
    }

    bool onGpu() const { return gpu_ != nullptr; }

    // The window's size in real pixels (more than its size in points on HiDPI).
    void pixelSize(int& width, int& height) const {
        if (gpu_) SDL_GL_GetDrawableSize(window_, &width, &height);
        else if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) SDL_GetWindowSize(window_, &width, &height);
    }

    // The framebuffer's pixels of one window point (more than 1 on a dense screen).
    float pixelsPerPoint() const {
        int points = 1, pointsHigh = 1, pixels = 1, pixelsHigh = 1;
        SDL_GetWindowSize(window_, &points, &pointsHigh);
        pixelSize(pixels, pixelsHigh);
        return static_cast<float>(pixels) / static_cast<float>(std::max(1, points));
    }

    // A pointer position in window points, as pixels of the framebuffer.
    quorvane::Vec2 toPixels(int x, int y) const {
        int points = 1, pointsHigh = 1, pixels = 1, pixelsHigh = 1;
        SDL_GetWindowSize(window_, &points, &pointsHigh);
        pixelSize(pixels, pixelsHigh);
        return {(static_cast<float>(x) + 0.5f) * static_cast<float>(pixels) / static_cast<float>(std::max(1, points)),
                (static_cast<float>(y) + 0.5f) * static_cast<float>(pixelsHigh) / static_cast<float>(std::max(1, pointsHigh))};
    }

    // The engine's last frame, with the keyboard's focus ring and the notice
    // (if any) over it.
    void present(quorvane::engine::Engine& engine, const std::string& notice,
                 const std::optional<quorvane::engine::Rect>& focus) {
        const bool over = engine.scene() && (!notice.empty() || focus);
        const quorvane::Vec2 layoutSize = engine.scene() ? engine.scene()->canvasSize() : quorvane::Vec2{};
        if (gpu_) {
            gpu_->draw(engine.drawList());
            if (over) {
                overList_.begin(engine.drawList().width(), engine.drawList().height(), 1);
                if (focus) engine.renderer().addFocusRing(overList_, layoutSize, *focus);
                if (!notice.empty()) engine.renderer().addNotice(overList_, layoutSize, notice);
                gpu_->draw(overList_);
            }
            gpu_->present();
            SDL_GL_SwapWindow(window_);
            return;
        }
        if (!over) {
            presentPixels(engine.framebuffer());
            return;
        }
        withOver_ = engine.framebuffer();
        if (focus) engine.renderer().drawFocusRing(withOver_, layoutSize, *focus);
        if (!notice.empty()) engine.renderer().drawNotice(withOver_, layoutSize, notice);
        presentPixels(withOver_);
    }

private:
    static SDL_Window* makeWindow(const Options& options, Uint32 flags) {
        SDL_Window* window = SDL_CreateWindow("QuorvaneRoom", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                              options.width, options.height,
                                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | flags);
        if (window) SDL_SetWindowMinimumSize(window, 180, 320);
        return window;
    }

    // Empty when the GPU draws; else why it cannot.
    std::string openGpu(const Options& options) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        window_ = makeWindow(options, SDL_WINDOW_OPENGL);
        if (!window_) return std::string("no OpenGL window: ") + SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) return std::string("no OpenGL ES 3.0 context: ") + SDL_GetError();
        SDL_GL_SetSwapInterval(1);
        auto created = quorvane::engine::render::GpuRasteriser::create();
        if (auto* why = std::get_if<std::string>(&created)) return *why;
        gpu_ = std::move(std::get<std::unique_ptr<quorvane::engine::render::GpuRasteriser>>(created));
        std::cerr << "quorvane-desktop: drawing with " << gpu_->description() << "\n";
        return {};
    }

    void closeGpu() {
        gpu_.reset();  // while its context is current
        if (context_) SDL_GL_DeleteContext(context_);
        context_ = nullptr;
        if (window_ && !renderer_) {
            SDL_DestroyWindow(window_);
            window_ = nullptr;
        }
    }

    void presentPixels(const quorvane::engine::render::Framebuffer& frame) {
        if (!texture_ || textureWidth_ != frame.width || textureHeight_ != frame.height) {
            if (texture_) SDL_DestroyTexture(texture_);
            // ABGR8888 is red, green, blue, alpha in memory on little-endian machines.
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                         frame.height);
            textureWidth_ = frame.width;
            textureHeight_ = frame.height;
            if (!texture_) {
                fail("cannot make the window's picture");
                return;
            }
        }
        SDL_UpdateTexture(texture_, nullptr, frame.pixels.data(), frame.width * 4);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    bool fail(const char* what) const {
        std::cerr << "quorvane-desktop: " << what << ": " << SDL_GetError() << "\n";
        return false;
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<quorvane::engine::render::GpuRasteriser> gpu_;
    quorvane::engine::render::DrawList overList_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    quorvane::engine::render::Framebuffer withOver_;  // the frame with what goes over it
};

int run(const Options& options) {
    const std::optional<fs::path> folder = options.store ? options.store : dataFolder();
    if (!folder) {
        std::cerr << "quorvane-desktop: neither XDG_DATA_HOME nor HOME names a folder for the saves; use --store\n";
        return 2;
    }
    std::error_code error;
    fs::create_directories(*folder, error);

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::cerr << "quorvane-desktop: no display to open a window on (" << SDL_GetError()
                  << "); the headless program plays in a terminal: quorvane-headless --store " << folder->string()
                  << "\n";
        return 3;
    }
    // A touch arrives once, as a touch, not again as a mouse click.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");

    {
        Screen screen;
        if (!screen.open(options)) {
            SDL_Quit();
            return 3;
        }
        quorvane::engine::FileStore store(*folder, quorvane::engine::reportToStderr);
        quorvane::engine::EnvLanguage language;
        language.setOverride(options.language);
        quorvane::engine::ControllerRegistry registry;
        quorvane::registerControllers(registry);
        quorvane::desktop::DesktopHost host(language);
        quorvane::engine::Tracer tracer;
        quorvane::engine::Engine engine(
            {options.content, *folder, store, language, registry, host, tracer, quorvane::engine::reportToStderr});
        engine.setSoftwareDrawing(!screen.onGpu());
        if (auto failure = engine.loadScene(options.scene)) {
            std::cerr << "quorvane-desktop: " << failure->message << "\n";
            SDL_Quit();
            return 2;
        }
        // A second window on the same saves plays on, told from the start
        // that its progress is not kept.
        if (!store.ownsFolder()) engine.showSavesFailing();
        // Sound is welcome but not needed: without a device the game plays on.
        std::unique_ptr<quorvane::desktop::SdlAudio> audio;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::cerr << "quorvane-desktop: no sound (" << SDL_GetError() << ")\n";
        } else {
            auto opened = quorvane::desktop::SdlAudio::open(engine.sound());
            if (auto* why = std::get_if<std::string>(&opened))
                std::cerr << "quorvane-desktop: no sound: " << *why << "\n";
            else
                audio = std::move(std::get<std::unique_ptr<quorvane::desktop::SdlAudio>>(opened));
        }

        std::uint64_t presented = 0;
        std::string shownNotice;
        std::string sceneName;
        auto last = Clock::now();
        bool running = true;

        const auto tapAtPixel = [&](quorvane::Vec2 pixel) {
            if (!engine.scene()) return;
            const auto& frame = engine.framebuffer();
            const auto view = quorvane::engine::render::fitLayout(engine.scene()->canvasSize(), frame.width,
                                                                   frame.height);
            engine.tap(view.toLayout(pixel));
        };
        // The keyboard's focus: a button of the scene, by node index. Keys are
        // taps on the screen, so a key reaches only what a finger could.
        std::optional<int> focus;
        std::optional<int> shownFocus;
        const auto nameOf = [&](int node) {
            return std::string(engine.scene()->nodes()[static_cast<std::size_t>(node)]->name());
        };
        const auto tapByKey = [&](const char* key, quorvane::Vec2 target) {
            const quorvane::engine::HitResult hit = engine.scene()->hitTest(target);
            std::cout << "key " << key << ": "
                      << (hit.kind == quorvane::engine::HitResult::Kind::Button ? nameOf(hit.node) : "(nothing)")
                      << std::endl;
            engine.tap(target);
        };
        const auto pressKey = [&](const SDL_Keysym& keysym) {
            if (!engine.scene()) return;
            const quorvane::engine::Scene& scene = *engine.scene();
            using quorvane::desktop::Key;
            switch (keysym.sym) {
            case SDLK_LEFT:
                if (auto target = quorvane::desktop::keyTarget(scene, Key::Left)) tapByKey("Left", *target);
                break;
            case SDLK_RIGHT:
                if (auto target = quorvane::desktop::keyTarget(scene, Key::Right)) tapByKey("Right", *target);
                break;
            case SDLK_ESCAPE:
                if (auto target = quorvane::desktop::keyTarget(scene, Key::Escape)) tapByKey("Escape", *target);
                break;
            case SDLK_TAB:
                focus = quorvane::desktop::nextFocus(scene, focus, (keysym.mod & KMOD_SHIFT) != 0);
                if (focus) std::cout << "focus " << nameOf(*focus) << std::endl;
                break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
            case SDLK_SPACE:
                if (!focus) break;
                if (auto target = quorvane::desktop::reachableCentre(scene, *focus))
                    tapByKey(keysym.sym == SDLK_SPACE ? "Space" : "Enter", *target);
                break;
            default: break;
            }
        };

        while (running) {
            int width = 0, height = 0;
            screen.pixelSize(width, height);
            engine.setSurface(width, height, true, screen.pixelsPerPoint());

            SDL_Event event;
            bool have = SDL_WaitEventTimeout(&event, kFrameMillis) != 0;
            while (have) {
                switch (event.type) {
                case SDL_QUIT: running = false; break;
                case SDL_WINDOWEVENT:
                    if (audio && event.window.event == SDL_WINDOWEVENT_MINIMIZED) audio->pause(true);
                    if (audio && event.window.event == SDL_WINDOWEVENT_RESTORED) audio->pause(false);
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
                        focus.reset();  // the pointer leads now
                        tapAtPixel(screen.toPixels(event.button.x, event.button.y));
                    }
                    break;
                case SDL_FINGERDOWN:
                    tapAtPixel({event.tfinger.x * static_cast<float>(width), event.tfinger.y * static_cast<float>(height)});
                    break;
                case SDL_KEYDOWN:
                    // Tab repeats as a held key does; a press does not.
                    if (event.key.repeat && event.key.keysym.sym != SDLK_TAB) break;
                    pressKey(event.key.keysym);
                    break;
                default: break;
                }
                have = SDL_PollEvent(&event) != 0;
            }

            const auto now = Clock::now();
            const double elapsed = std::chrono::duration<double>(now - last).count();
            last = now;
            engine.frame(std::min(elapsed, kMaxFrameSeconds));

            if (engine.scene() && engine.scene()->name() != sceneName) {
                sceneName = engine.scene()->name();
                std::cout << "scene " << sceneName << std::endl;
                focus.reset();
                // The how-to panel's keyboard lines are for this window only.
                if (auto* keysHelp = engine.scene()->find(kKeysHelpObject)) keysHelp->setShown(true);
            }
            // The ring shows while its button can be pressed.
            const std::optional<int> ring =
                focus && engine.scene() && quorvane::desktop::reachableCentre(*engine.scene(), *focus) ? focus
                                                                                                       : std::nullopt;
            const std::string& notice = host.notice(now);
            if (engine.framesDrawn() == presented && notice == shownNotice && ring == shownFocus) continue;
            presented = engine.framesDrawn();
            shownNotice = notice;
            shownFocus = ring;
            std::optional<quorvane::engine::Rect> focusBox;
            if (ring && engine.scene()) focusBox = engine.scene()->nodes()[static_cast<std::size_t>(*ring)]->worldRect();
            screen.present(engine, notice, focusBox);
        }
    }
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) return 2;
    return run(*options);
}
