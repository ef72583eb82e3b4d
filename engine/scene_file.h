#pragma once

#include "platform/scene_object.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvane::engine {

// A scene file (content/<SceneName>.json) is the definition of one scene:
//
// {
//   "scene": "QuorvaneTitleScene",          // must equal the file's name
//   "size": [2000, 3560],                   // layout units of the portrait canvas
//   "controllers": [                        // created in this order at load
//     {"id": "title", "class": "QuorvaneTitleManager", "object": "TitleManager",
//      "bind": {"someField": "someObject"}} // optional: field -> object when the
//   ],                                      // names differ (two share buttons, ...)
//   "arrays": {"buttonHatPanel": ["buttonHatPanel1", "buttonHatPanel2"]},
//   "objects": [                            // drawing order; later is on top
//     {"name": "imageBlackOut",             // unique in the scene
//      "shown": false,                      // default true
//      "pos": [0, 0], "size": [2000, 3560], // centre relative to the parent; size
//      "pictures": ["black"], "picture": 0, // picture list and the one shown
//      "text": "...",                       // a text object
//      "colour": [1, 1, 1, 1],              // multiplies the pictures
//      "onTap": "PushStartButton",          // a button: handler of the first controller,
//                                           // or {"controller": "id", "handler": "..."}
//      "blocksTouch": true,                 // a cover: swallows touches below it
//      "animator": {"name": "TitleNAnimator", "triggers": {"On": {}}},
//      "children": [ ... ]},
//     {"include": "QuorvaneGameScene/items.json"}  // splices a fragment file's
//   ]                                              // {"objects": [...], "arrays": {...}}
// }
//
// Keys the loader does not know are errors, so a misspelt key is found at
// load, not by a player.

struct ButtonTarget {
    std::string controller;  // controller id; empty means the scene's first controller
    std::string handler;
};

struct AnimatorDefinition {
    std::string name;
    std::vector<std::string> triggers;
};

struct ObjectDefinition {
    std::string name;
    int parent = -1;  // index into SceneDefinition::objects, -1 for the root
    bool shown = true;
    Vec2 position;
    Vec2 size;
    std::vector<std::string> pictures;
    int picture = 0;
    std::optional<std::string> text;
    Colour colour;
    std::optional<ButtonTarget> onTap;
    bool blocksTouch = false;
    std::optional<AnimatorDefinition> animator;
};

struct ControllerDefinition {
    std::string id;
    std::string className;
    std::string object;
    std::map<std::string, std::string> bind;
};

struct SceneDefinition {
    std::string name;
    std::filesystem::path file;
    Vec2 size;
    std::vector<ControllerDefinition> controllers;
    std::map<std::string, std::vector<std::string>> arrays;
    std::vector<ObjectDefinition> objects;  // parents before children, in drawing order
};

struct LoadError {
    std::string message;  // names the file and, where known, the object
};

std::variant<SceneDefinition, LoadError> parseSceneFile(const std::string& text,
                                                        const std::filesystem::path& file);
std::variant<SceneDefinition, LoadError> loadSceneFile(const std::filesystem::path& file);

}  // namespace quorvane::engine
