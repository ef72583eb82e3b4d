#pragma once

#include "platform/scene_object.h"
#include "platform/system_language.h"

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
//   "size": [2000, 3560],                   // layout units of the portrait canvas;
//                                           // (0, 0) is its centre, y grows downwards
//   "tallest": 4700,                        // optional: on a screen taller than the
//                                           // size's shape the canvas grows in height
//                                           // up to this, keeping its width (see "anchor")
//   "narrowest": 280,                       // optional: a screen on which the canvas
//                                           // would be drawn narrower than this, in
//                                           // points (CSS pixels), is narrow (a phone
//                                           // held sideways): see "screen"
//   "touchMinimum": 244,                    // optional: every button takes touches in
//                                           // a box at least this wide and high about
//                                           // its centre, whatever its size
//   "background": "#101218",                // the canvas colour (default #101218)
//   "atlas": "art/atlas.json",              // optional sprite atlas, relative to the
//                                           // scene's folder: {"image": "atlas.png",
//                                           //  "sprites": {"name": [x, y, w, h]}}
//   "controllers": [                        // created in this order at load
//     {"id": "title", "class": "QuorvaneTitleManager", "object": "TitleManager",
//      "bind": {"someField": "someObject"}} // optional: field -> object when the
//   ],                                      // names differ (two share buttons, ...)
//   "arrays": {"buttonHatPanel": ["buttonHatPanel1", "buttonHatPanel2"]},
//   "objects": [                            // drawing order; later is on top
//     {"name": "imageBlackOut",             // unique in the scene
//      "shown": false,                      // default true
//      "pos": [0, 0], "size": [2000, 3560], // centre relative to the parent; size
//      "look": LOOK,                        // what the object itself looks like
//      "pictures": [PICTURE, ...],          // the list setPicture chooses from,
//      "picture": 0,                        // drawn over the look; the one shown
//      "text": "...",                       // a text object, wrapped inside its size;
//                                           // or {"ja": "...", "ko": "...", "en": "..."},
//                                           // all three; each load starts the object
//                                           // with the system language's text
//      "fontSize": 80,                      // layout units (default 80)
//      "textColour": "#ffffff",             // default white
//      "align": "centre",                   // left | centre | right
//      "valign": "middle",                  // top | middle | bottom
//      "colour": [1, 1, 1, 1],              // multiplies look, picture and text
//      "onTap": "PushStartButton",          // a button: handler of the first controller,
//                                           // or {"controller": "id", "handler": "..."}
//      "touchSize": [300, 300],             // a button's touch box, about its centre,
//                                           // when it differs from its size
//      "blocksTouch": true,                 // a cover: swallows touches below it
//      "anchor": "top",                     // where the object keeps to when its parent
//                                           // (or the canvas) is taller than designed:
//                                           // centre (default), top or bottom keep the
//                                           // distance to that edge; fill grows with it
//      "childAnchor": "top",                // the anchor of its children that give
//                                           // none (a wall that grows downward keeps
//                                           // what hangs on it where it was)
//      "flow": {"columns": 8, "step": [244, 244], "first": [-854, -244]},
//                                           // places the children that show something
//                                           // (shown, and with a shown child when they
//                                           // have children) in a grid, row by row in
//                                           // child order from the cell "first"; the
//                                           // others are neither drawn nor touched
//      "screen": "narrow",                  // drawn and touched only on such a screen
//                                           // (any | wide | narrow; see "narrowest")
//      "animator": {"name": "TitleNAnimator", "triggers": {"On": CLIP}},
//      "onShow": CLIP,                      // played each time the object goes from
//                                           // hidden to shown (an arrival, a pulse);
//                                           // not with "animator", whose clips would
//                                           // pose the object too
//      "children": [ ... ]},
//     {"include": "QuorvaneGameScene/items.json"}  // splices a fragment file's
//   ]                                              // {"objects": [...], "arrays": {...}}
// }
//
// LOOK is {"shape": "rect" | "round" | "ellipse" | "polygon",
//          "fill": "#rrggbb" or "#rrggbbaa",      // no fill when absent
//          "outline": "#rrggbb", "outlineWidth": 8, // inside the edge; a polygon's
//                                                 // runs along its edges
//          "radius": 40,                          // corners of "round"
//          "points": [[x, y], ...],               // "polygon", relative to the centre
//          "sprite": "name"}                      // an atlas sprite stretched over the
//                                                 // size, drawn over the shape
// A PICTURE is a LOOK, or a text: the name of an atlas sprite, or, when the
// atlas has no sprite of that name, a glyph or word drawn as text in the box.
// An object without "look" and "pictures" is drawn as a plain rectangle when
// it gives "colour" (covers, blackouts), as a labelled box when it is a
// button, and otherwise only by its text, if any.
//
// A CLIP is {"duration": 0.6, "loop": false,
//            "keys": [{"t": 0, "pos": [0, 0], "scale": 1, "rotation": 0, "alpha": 1,
//                      "ease": "linear" | "in" | "out" | "inOut"}, ...]}
// Each property is interpolated between the keys that give it ("ease" shapes
// the stretch that ends at its key); properties no key gives are left as they
// are. "pos" offsets the object, "scale" (a number or [x, y]) and "rotation"
// (degrees, clockwise) turn it about its centre, "alpha" fades it; all of
// them carry to the children. The pose of the last key stays after the clip
// ends. {} is a clip that changes nothing.
//
// Keys the loader does not know are errors, so a misspelt key is found at
// load, not by a player.

struct ButtonTarget {
    std::string controller;  // controller id; empty means the scene's first controller
    std::string handler;
};

enum class Shape { None, Rect, Round, Ellipse, Polygon };

// What an object, or one of its pictures, looks like.
struct Look {
    Shape shape = Shape::None;
    std::optional<Colour> fill;
    std::optional<Colour> outline;
    float outlineWidth = 8;
    float radius = 0;
    std::vector<Vec2> points;  // Polygon, relative to the object's centre
    std::string sprite;        // an atlas sprite drawn over the size
    std::string label;         // a picture named by a text the atlas lacks
};

enum class Align { Start, Centre, End };

struct TextStyle {
    float size = 80;
    Colour colour{1, 1, 1, 1};
    Align align = Align::Centre;
    Align valign = Align::Centre;
};

enum class Ease { Linear, In, Out, InOut };

struct Keyframe {
    float time = 0;
    std::optional<Vec2> position;
    std::optional<Vec2> scale;
    std::optional<float> rotation;  // degrees, clockwise on the screen
    std::optional<float> alpha;
    Ease ease = Ease::Linear;
};

struct Clip {
    float duration = 0;
    bool loop = false;
    std::vector<Keyframe> keys;  // by time
};

struct AnimatorDefinition {
    std::string name;
    std::vector<std::string> triggers;
    std::vector<Clip> clips;  // one per trigger, in the same order
};

// The first text of a text object in each language the game speaks; a plain
// "text" is the same in all three.
struct LocalText {
    std::string japanese;
    std::string korean;
    std::string english;
    const std::string& in(Language language) const { return byLanguage(language, japanese, korean, english); }
};

// Where an object keeps to when its parent, or the canvas, is taller than
// designed.
enum class Anchor { Centre, Top, Bottom, Fill };

enum class ScreenShape { Any, Wide, Narrow };

struct Flow {
    int columns = 1;
    Vec2 step;   // from one cell to the next, right and down
    Vec2 first;  // the first cell's centre in the object's frame
};

struct ObjectDefinition {
    std::string name;
    int parent = -1;  // index into SceneDefinition::objects, -1 for the root
    bool shown = true;
    Vec2 position;
    Vec2 size;
    std::optional<Look> look;        // none: drawn as the scene-file comment says
    std::vector<std::string> pictures;  // a name for each picture, for messages
    std::vector<Look> pictureLooks;     // what each picture looks like
    int picture = 0;
    std::optional<LocalText> text;
    TextStyle textStyle;
    Colour colour;
    bool colourGiven = false;
    std::optional<ButtonTarget> onTap;
    std::optional<Vec2> touchSize;  // none: the size, grown to the scene's touchMinimum
    bool blocksTouch = false;
    Anchor anchor = Anchor::Centre;
    std::optional<Anchor> childAnchor;  // for the children that give no anchor
    ScreenShape screen = ScreenShape::Any;
    std::optional<Flow> flow;
    std::optional<AnimatorDefinition> animator;
    std::optional<Clip> onShow;  // played when the object is shown after being hidden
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
    float tallest = 0;       // the canvas's greatest height; the size's height when not given
    float touchMinimum = 0;  // the least width and height of a button's touch box
    float narrowest = 0;     // points; a canvas drawn narrower makes the screen narrow
    Colour background{0.063f, 0.071f, 0.094f, 1};
    std::filesystem::path atlas;  // empty: the scene has no atlas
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
