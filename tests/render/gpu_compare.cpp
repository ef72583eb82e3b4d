// quorvane-gpu-compare: plays a headless script, then draws the screen it
// leaves through both rasterisers, the software one (the reference) and the
// GPU one (OpenGL ES 3 through SDL2, in a hidden window), and compares them.
// Exit 0 when they agree, 1 when they differ, 2 on a broken run, 77 when no
// GL context can be had.
//
// usage: quorvane-gpu-compare --name NAME --scene SCENE --lang LANG [--store DIR]
//                             --size WxH --tolerance LEVELS --max-share FRACTION --max-levels LEVELS SCRIPT

#include "backends/controllers.h"
#include "backends/headless/runner.h"
#include "backends/headless/script.h"
#include "engine/engine.h"
#include "engine/file_store.h"
#include "engine/render/draw_list.h"
#include "engine/render/gpu_raster.h"
#include "engine/render/png.h"
#include "engine/system_language_env.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace render = quorvane::engine::render;

// The defaults ask for identical pictures: no level of difference is tolerated and no pixel may
// differ. maxShare is a fraction, so 0.01 allows one pixel in a hundred. maxLevels at 255 sets no
// limit, since two 8-bit channels can't be further apart.
struct Options {
    std::string name = "screen", scene = "QuorvaneTitleScene", store, script;
    std::optional<quorvane::Language> language;
    int width = 360, height = 640;
    int tolerance = 0;
    double maxShare = 0;
    int maxLevels = 255;
};

// An argument without leading dashes is the script, and the last such argument wins. Each option
// takes the next argument as its value, whatever it looks like. A missing value, an unknown
// option, a malformed size or no script at all gives false, which main turns into exit 2.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            options.script = arg;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (arg == "--name") options.name = value;
        else if (arg == "--scene") options.scene = value;
        else if (arg == "--store") options.store = value;
        else if (arg == "--lang") options.language = quorvane::engine::parseLanguageCode(value);
        else if (arg == "--size") {
            // Both numbers must convert: "360x640" gives 2, while "360" gives 1 and is refused.
            if (std::sscanf(value.c_str(), "%dx%d", &options.width, &options.height) != 2) return false;
        } else if (arg == "--tolerance") options.tolerance = std::atoi(value.c_str());
        else if (arg == "--max-share") options.maxShare = std::atof(value.c_str());
        else if (arg == "--max-levels") options.maxLevels = std::atoi(value.c_str());
        else return false;
    }
    return !options.script.empty();
}

// A hidden window whose OpenGL ES 3.0 context the rasteriser draws with.
class Context {
public:
    // Stops at the first step that fails and leaves the later members null, which the destructor
    // relies on. The attributes come before the window because SDL uses them when it creates the
    // window and the context.
    bool open() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        window_ = SDL_CreateWindow("quorvane-gpu-compare", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) return false;
        context_ = SDL_GL_CreateContext(window_);
        return context_ != nullptr;
    }
    // Also runs after a failed open(), hence the null checks. The context goes before the window
    // it was made for, and SDL itself shuts down last.
    ~Context() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

int run(const Options& options) {
    std::ifstream in(options.script, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = quorvane::headless::parseScript(text.str());
    // The script is checked before any GL work, so a broken script exits 2 even on a machine that
    // has no GL.
    if (auto* error = std::get_if<quorvane::headless::ScriptError>(&parsed)) {
        std::cerr << options.script << ": line " << error->line << ": " << error->message << "\n";
        return 2;
    }

    // Declared before the rasteriser so that it is destroyed after it; the rasteriser must not
    // outlive the context it draws with.
    Context context;
    if (!context.open()) {
        std::cerr << "gpu compare: no OpenGL ES 3 context (" << SDL_GetError() << ")\n";
        return 77;
    }
    auto created = render::GpuRasteriser::create();
    if (auto* why = std::get_if<std::string>(&created)) {
        std::cerr << "gpu compare: " << *why << "\n";
        return 77;
    }
    auto gpu = std::move(std::get<std::unique_ptr<render::GpuRasteriser>>(created));

    std::string storeFolder = options.store;
    // Without --store the run gets a new, empty folder, so nothing saved by an earlier run can
    // change the screen. mkdtemp fills in the X characters in place, so afterwards pattern holds
    // the folder's real name.
    if (storeFolder.empty()) {
        std::string pattern = (fs::temp_directory_path() / "quorvane-compare-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return 2;
        storeFolder = pattern;
    }
    quorvane::engine::FileStore store(storeFolder, quorvane::engine::reportToStderr);
    quorvane::engine::EnvLanguage language;
    language.setOverride(options.language);
    quorvane::engine::ControllerRegistry registry;
    quorvane::registerControllers(registry);
    quorvane::engine::Host host;
    quorvane::engine::Tracer tracer;
    quorvane::engine::Engine engine(
        {QUORVANE_CONTENT_DIR, storeFolder, store, language, registry, host, tracer, quorvane::engine::reportToStderr});
    quorvane::headless::Runner runner(engine, store, language, 60, std::cout, std::cerr);
    engine.setSurface(options.width, options.height, false);
    if (auto failure = engine.loadScene(options.scene)) {
        std::cerr << failure->message << "\n";
        return 2;
    }
    // A script that doesn't pass exits 2, which keeps 1 for pictures that really differ.
    if (runner.run(std::get<std::vector<quorvane::headless::ScriptLine>>(parsed)) != quorvane::headless::Outcome::Passed)
        return 2;
    if (!engine.scene()) return 2;

    // Both rasterisers get the same draw list, so a difference can come only from how they draw
    // it, not from the scene or its layout.
    render::DrawList list;
    engine.renderer().build(*engine.scene(), options.width, options.height, list);
    render::Painter painter;
    render::Image software, drawn;
    render::drawInSoftware(list, painter, software);
    gpu->draw(list);
    gpu->readPixels(drawn);

    std::size_t differing = 0;
    int worst = 0;
    // Each step of four bytes is one pixel, and its fourth channel is not compared. A pixel counts
    // by its worst channel: (100, 50, 20) against (103, 50, 18) gives 3, which differs at
    // tolerance 2 but not at 3. The same index is used for both images, so they must have the same
    // size.
    for (std::size_t i = 0; i < software.pixels.size(); i += 4) {
        int most = 0;
        for (std::size_t channel = 0; channel < 3; ++channel)
            most = std::max(most, std::abs(static_cast<int>(software.pixels[i + channel]) -
                                           static_cast<int>(drawn.pixels[i + channel])));
        worst = std::max(worst, most);
        if (most > options.tolerance) ++differing;
    }
    const double share = static_cast<double>(differing) / static_cast<double>(software.pixels.size() / 4);
    // Both limits must hold: the share bounds how many pixels are off, and the worst bounds how
    // far any one may be. At 360x640 there are 230400 pixels, so a max-share of 0.001 lets 230
    // differ and fails at 231.
    const bool agrees = share <= options.maxShare && worst <= options.maxLevels;
    std::printf("%s: GPU %s with software: %.3f%% of pixels differ by more than %d levels (at most %.3f%%), "
                "the worst by %d (at most %d)\n",
                options.name.c_str(), agrees ? "agrees" : "differs", share * 100, options.tolerance,
                options.maxShare * 100, worst, options.maxLevels);
    // The pictures are kept only on a mismatch, in a folder below the working directory and named
    // after --name, so runs with different names don't overwrite each other.
    if (!agrees) {
        fs::create_directories("failures");
        render::writePng(drawn, "failures/" + options.name + ".gpu.png");
        render::writePng(software, "failures/" + options.name + ".software.png");
        std::printf("%s: the pictures are failures/%s.gpu.png and .software.png\n", options.name.c_str(),
                    options.name.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::cerr << "usage: quorvane-gpu-compare --name NAME --scene SCENE --lang LANG [--store DIR] --size WxH "
                     "--tolerance LEVELS --max-share FRACTION --max-levels LEVELS SCRIPT\n";
        return 2;
    }
    return run(options);
}
