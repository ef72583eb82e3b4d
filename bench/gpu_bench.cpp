// The desktop's GPU path at a phone's resolution (1080 × 2340): a full
// redraw of the game scene as it opens, drawn with OpenGL ES 3 (in a hidden
// SDL window; Mesa's llvmpipe where there is no GPU) beside the software
// rasteriser drawing the same draw list, what handing the list to the GPU
// costs the drawing thread, and the list's building alone.
// Prints "name seconds" lines (side_by_side.h); exit 77 without GL.

#include "backends/controllers.h"
#include "bench/side_by_side.h"
#include "engine/engine.h"
#include "engine/file_store.h"
#include "engine/render/gpu_raster.h"

#include <GLES3/gl3.h>
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace quorvane;

constexpr int kWidth = 1080;
constexpr int kHeight = 2340;
constexpr std::size_t kRounds = 40;

class English final : public SystemLanguage {
public:
    Language current() const override { return Language::Other; }
};

}  // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "gpu_bench: no display (%s)\n", SDL_GetError());
        return 77;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow("gpu_bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "gpu_bench: no OpenGL ES 3 context (%s)\n", SDL_GetError());
        return 77;
    }
    int status = 0;
    {
        auto created = engine::render::GpuRasteriser::create();
        if (auto* why = std::get_if<std::string>(&created)) {
            std::fprintf(stderr, "gpu_bench: %s\n", why->c_str());
            return 77;
        }
        auto gpu = std::move(std::get<std::unique_ptr<engine::render::GpuRasteriser>>(created));
        std::fprintf(stderr, "gpu_bench: %s\n", gpu->description().c_str());

        const fs::path folder = fs::temp_directory_path() / ("quorvane-gpu-bench-" + std::to_string(::getpid()));
        engine::FileStore store{folder, [](const std::string&) {}};
        English language;
        engine::ControllerRegistry registry;
        registerControllers(registry);
        engine::Host host;
        engine::Tracer tracer;
        engine::Engine game({QUORVANE_CONTENT_DIR, folder, store, language, registry, host, tracer,
                             [](const std::string&) {}});
        if (auto error = game.loadScene("QuorvaneGameScene")) {
            std::fprintf(stderr, "gpu_bench: %s\n", error->message.c_str());
            status = 2;
        } else {
            game.setSurface(kWidth, kHeight, true);
            for (int i = 0; i < 6 * 60; ++i) game.frame(1.0 / 60);
            engine::render::Renderer& renderer = game.renderer();
            engine::render::DrawList list;
            engine::render::Framebuffer frame;
            const engine::Scene& scene = *game.scene();
            bench::printMedians(
                {
                    {"gpu.redraw",
                     [&] {
                         renderer.build(scene, kWidth, kHeight, list);
                         gpu->draw(list);
                         glFinish();  // until the pixels are there, not only asked for
                     }},
                    {"gpu.software",
                     [&] {
                         renderer.build(scene, kWidth, kHeight, list);
                         renderer.rasterise(list, frame);
                     }},
                    // What the frame costs the thread that draws it: the
                    // commands handed over, the GPU (llvmpipe's threads) left
                    // to do the work, after the last run's work is done.
                    {"gpu.submit",
                     [&] {
                         renderer.build(scene, kWidth, kHeight, list);
                         gpu->draw(list);
                     },
                     [] { glFinish(); }},
                    {"gpu.build", [&] { renderer.build(scene, kWidth, kHeight, list); }},
                },
                kRounds);
            std::printf("gpu.commands %zu\n", list.commands().size());
        }
        std::error_code error;
        fs::remove_all(folder, error);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}
