// quorvane-desktop: the game in a resizable portrait window (SDL2).

#include "backends/controllers.h"
#include "backends/desktop/desktop_host.h"
#include "backends/desktop/keys.h"
#include "backends/desktop/sdl_audio.h"
#include "engine/engine.h"
#include "engine/file_store.h"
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
// Longest wait for an event in one turn of the loop: an idle game still makes about 60 turns a
// second (1000 / 16 = 62.5).
constexpr int kFrameMillis = 16;

constexpr const char* kUsage =
    "usage: quorvane-desktop [--store DIR] [--lang ja|ko|en] [--scene NAME] [--content DIR] [--window WxH]\n"
    "Plays the game in a window. Progress is kept in $XDG_DATA_HOME/quorvane (by default\n"
    "~/.local/share/quorvane) unless --store names another folder. Left and right arrows turn\n"
    "to the next wall, Escape opens and closes the menu.\n";

struct Options {
    std::optional<fs::path> store;
    std::optional<quorvane::Language> language;
    std::string scene = "QuorvaneTitleScene";
    fs::path content = QUORVANE_CONTENT_DIR;
    int width = 540, height = 960;
};

// Empty after a mistake, with the message already printed. If an option is repeated, the last
// value counts. Help exits the process from here.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        // Checked before the value, so a mistyped last option is called unknown instead of lacking
        // a value.
        if (arg != "--store" && arg != "--lang" && arg != "--scene" && arg != "--content" && arg != "--window") {
            std::cerr << "quorvane-desktop: unknown option " << arg << "\n" << kUsage;
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            std::cerr << "quorvane-desktop: " << arg << " needs a value\n";
            return std::nullopt;
        }
        // Moves i past the value, so the loop never reads it as an option, even when it starts
        // with a dash.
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
            // The trailing %c catches leftovers: "540x960" converts two items and passes,
            // "540x960px" converts three and "540" only one, so both are refused.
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
    // The test for a leading slash turns down an empty value as well as a relative path, which
    // would make the save folder depend on where the game was started.
    if (xdg && *xdg == '/') return fs::path(xdg) / "quorvane";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return fs::path(home) / ".local" / "share" / "quorvane";
    return std::nullopt;
}

// The window's pixels, its texture and what maps a pointer to the layout.
class Screen {
public:
    // Call once, before any other method. After a failure the parts already made stay in their
    // members for the destructor.
    bool open(const Options& options) {
        window_ = SDL_CreateWindow("QuorvaneRoom", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                   options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) return fail("cannot open a window");
        SDL_SetWindowMinimumSize(window_, 180, 320);
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        // Without an accelerated renderer, software drawing is tried before giving up; it is not
        // asked to wait for the display's refresh.
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) return fail("cannot draw into the window");
        return true;
    }
    // Goes from the inside out: the texture belongs to the renderer and the renderer to the
    // window.
    ~Screen() {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
    }

    // The window's size in real pixels (more than its size in points on HiDPI).
    void pixelSize(int& width, int& height) const {
        if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) SDL_GetWindowSize(window_, &width, &height);
    }

    // The framebuffer's pixels of one window point (more than 1 on a dense screen).
    float pixelsPerPoint() const {
        int points = 1, pointsHigh = 1, pixels = 1, pixelsHigh = 1;
        SDL_GetWindowSize(window_, &points, &pointsHigh);
        pixelSize(pixels, pixelsHigh);
        // A window 540 points wide with 1080 pixels gives 2. The max keeps a width of 0 from
        // dividing by zero.
        return static_cast<float>(pixels) / static_cast<float>(std::max(1, points));
    }

    // A pointer position in window points, as pixels of the framebuffer.
    quorvane::Vec2 toPixels(int x, int y) const {
        int points = 1, pointsHigh = 1, pixels = 1, pixelsHigh = 1;
        SDL_GetWindowSize(window_, &points, &pointsHigh);
        pixelSize(pixels, pixelsHigh);
        // The half aims at the middle of the point instead of its corner: at 2 pixels a point, x =
        // 10 covers pixels 20 and 21 and maps to 10.5 * 2 = 21, the line between them.
        return {(static_cast<float>(x) + 0.5f) * static_cast<float>(pixels) / static_cast<float>(std::max(1, points)),
                (static_cast<float>(y) + 0.5f) * static_cast<float>(pixelsHigh) / static_cast<float>(std::max(1, pointsHigh))};
    }

    void present(const quorvane::engine::render::Framebuffer& frame) {
        // The texture is kept while the frame's size stays the same and made anew after a resize.
        // If making it fails, texture_ is null and the next call tries again.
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
        // The last argument is the length of a row in bytes, at four bytes a pixel: 4320 for a
        // frame 1080 wide.
        SDL_UpdateTexture(texture_, nullptr, frame.pixels.data(), frame.width * 4);
        SDL_RenderClear(renderer_);
        // No rectangles means the whole texture over the whole window, so a frame drawn just
        // before a resize is stretched to fit.
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

private:
    // Call straight after the SDL call that failed, since SDL_GetError tells of the latest error.
    // Returns false so that open() can pass it on.
    bool fail(const char* what) const {
        std::cerr << "quorvane-desktop: " << what << ": " << SDL_GetError() << "\n";
        return false;
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    // The size texture_ was made with, compared with each new frame.
    int textureWidth_ = 0, textureHeight_ = 0;
};

// Plays until the window is closed. Returns 0 after play, 2 when there is no save folder or the
// scene does not load, and 3 when there is no display or window.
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
        // When play ends, the end of this block destroys the sound, the engine and the window, in
        // that order, ahead of the SDL_Quit below.
        Screen screen;
        if (!screen.open(options)) {
            SDL_Quit();
            return 3;
        }
        // The store, language, registry, host and tracer are declared before the engine built on
        // them, so they outlive it.
        quorvane::engine::FileStore store(*folder, quorvane::engine::reportToStderr);
        quorvane::engine::EnvLanguage language;
        language.setOverride(options.language);
        quorvane::engine::ControllerRegistry registry;
        quorvane::registerControllers(registry);
        quorvane::desktop::DesktopHost host(language);
        quorvane::engine::Tracer tracer;
        quorvane::engine::Engine engine(
            {options.content, *folder, store, language, registry, host, tracer, quorvane::engine::reportToStderr});
        if (auto failure = engine.loadScene(options.scene)) {
            std::cerr << "quorvane-desktop: " << failure->message << "\n";
            SDL_Quit();
            return 2;
        }
        // Sound is welcome but not needed: without a device the game plays on.
        std::unique_ptr<quorvane::desktop::SdlAudio> audio;
        // Started apart from the video, so that a failure here costs only the sound. SDL counts
        // these starts: SdlAudio::open takes one of its own and its destructor gives that one
        // back.
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::cerr << "quorvane-desktop: no sound (" << SDL_GetError() << ")\n";
        } else {
            auto opened = quorvane::desktop::SdlAudio::open(engine.sound());
            if (auto* why = std::get_if<std::string>(&opened))
                std::cerr << "quorvane-desktop: no sound: " << *why << "\n";
            else
                audio = std::move(std::get<std::unique_ptr<quorvane::desktop::SdlAudio>>(opened));
        }

        // A copy to draw the notice on; the engine's own frame stays without it.
        quorvane::engine::render::Framebuffer withNotice;
        // The engine's frame count and the notice at the last present; together they tell whether
        // the window is out of date.
        std::uint64_t presented = 0;
        std::string shownNotice;
        std::string sceneName;
        auto last = Clock::now();
        bool running = true;

        // Fits the canvas to the framebuffer's size and runs the fit backwards, from a pixel to
        // the layout units that tap() takes.
        const auto tapAtPixel = [&](quorvane::Vec2 pixel) {
            if (!engine.scene()) return;
            const auto& frame = engine.framebuffer();
            const auto view = quorvane::engine::render::fitLayout(engine.scene()->canvasSize(), frame.width,
                                                                   frame.height);
            engine.tap(view.toLayout(pixel));
        };
        // keyTarget already answers in layout units, so the point needs no conversion.
        const auto pressKey = [&](quorvane::desktop::Key key) {
            if (!engine.scene()) return;
            if (auto target = quorvane::desktop::keyTarget(*engine.scene(), key)) engine.tap(*target);
        };

        while (running) {
            // Read on every turn, so a resize or a move to a denser screen reaches the engine
            // before the next events and frame.
            int width = 0, height = 0;
            screen.pixelSize(width, height);
            engine.setSurface(width, height, true, screen.pixelsPerPoint());

            SDL_Event event;
            // Only the first event is waited for. The poll at the end of the inner loop empties
            // the queue without waiting, so a burst of events is handled before one frame.
            bool have = SDL_WaitEventTimeout(&event, kFrameMillis) != 0;
            while (have) {
                switch (event.type) {
                case SDL_QUIT: running = false; break;
                case SDL_WINDOWEVENT:
                    if (audio && event.window.event == SDL_WINDOWEVENT_MINIMIZED) audio->pause(true);
                    if (audio && event.window.event == SDL_WINDOWEVENT_RESTORED) audio->pause(false);
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    // Clicks that SDL makes out of touches are skipped here too, or one touch
                    // would tap twice.
                    if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
                        tapAtPixel(screen.toPixels(event.button.x, event.button.y));
                    break;
                case SDL_FINGERDOWN:
                    // Finger positions are fractions of the window, from 0 to 1: x = 0.5 on 1080
                    // pixels is pixel 540.
                    tapAtPixel({event.tfinger.x * static_cast<float>(width), event.tfinger.y * static_cast<float>(height)});
                    break;
                case SDL_KEYDOWN:
                    // A held key counts once; its repeats would go on turning from wall to wall.
                    if (event.key.repeat) break;
                    if (event.key.keysym.sym == SDLK_LEFT) pressKey(quorvane::desktop::Key::Left);
                    if (event.key.keysym.sym == SDLK_RIGHT) pressKey(quorvane::desktop::Key::Right);
                    if (event.key.keysym.sym == SDLK_ESCAPE) pressKey(quorvane::desktop::Key::Escape);
                    break;
                default: break;
                }
                have = SDL_PollEvent(&event) != 0;
            }

            const auto now = Clock::now();
            const double elapsed = std::chrono::duration<double>(now - last).count();
            last = now;
            // After a stall of 0.25 s the game moves on by 0.1 s, and the other 0.15 s is dropped.
            engine.frame(std::min(elapsed, kMaxFrameSeconds));

            if (engine.scene() && engine.scene()->name() != sceneName) {
                sceneName = engine.scene()->name();
                std::cout << "scene " << sceneName << std::endl;
            }
            const std::string& notice = host.notice(now);
            // Nothing new to show, so the window is left alone. A notice that has run out differs
            // from shownNotice, which brings one more present to wipe it away.
            if (engine.framesDrawn() == presented && notice == shownNotice) continue;
            presented = engine.framesDrawn();
            shownNotice = notice;
            if (notice.empty() || !engine.scene()) {
                screen.present(engine.framebuffer());
            } else {
                withNotice = engine.framebuffer();
                engine.renderer().drawNotice(withNotice, engine.scene()->canvasSize(), notice);
                screen.present(withNotice);
            }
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
