// Fuzz target: the scene file loader. Whatever the bytes, parseSceneFile
// returns a scene or an error naming the file, and a scene it returns keeps
// the promises the engine binds by.

#include "engine/scene_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <variant>

#ifndef QUORVANE_FUZZ_SCENE_FILE
#error "QUORVANE_FUZZ_SCENE_FILE must name a scene file path whose folder holds fragments"
#endif

namespace {

using quorvane::engine::LoadError;
using quorvane::engine::SceneDefinition;

void require(bool holds) {
    if (!holds) std::abort();
}

void checkScene(const SceneDefinition& scene) {
    require(!scene.name.empty());
    require(scene.size.x > 0 && scene.size.y > 0);
    std::set<std::string> names;
    for (std::size_t index = 0; index < scene.objects.size(); ++index) {
        const auto& object = scene.objects[index];
        require(!object.name.empty() && names.insert(object.name).second);
        // Parents come before their children.
        require(object.parent >= -1 && object.parent < static_cast<int>(index));
        require(object.size.x >= 0 && object.size.y >= 0);
        require(object.picture == 0 ||
                (object.picture > 0 && static_cast<std::size_t>(object.picture) < object.pictures.size()));
        if (object.animator) require(!object.animator->name.empty());
    }
    for (const auto& [array, members] : scene.arrays) {
        for (const std::string& member : members) require(names.contains(member));
    }
    for (const auto& controller : scene.controllers) {
        require(!controller.id.empty() && !controller.className.empty());
        require(names.contains(controller.object));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto result = quorvane::engine::parseSceneFile(text, QUORVANE_FUZZ_SCENE_FILE);
    if (const auto* scene = std::get_if<SceneDefinition>(&result)) {
        checkScene(*scene);
    } else {
        // Every error names a file: the scene's or the fragment's.
        require(std::get<LoadError>(result).message.find(".json") != std::string::npos);
    }
    return 0;
}
