#pragma once

#include "engine/animation.h"
#include "engine/report.h"
#include "engine/scene_file.h"
#include "engine/trace.h"
#include "platform/scene_object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvane::engine {

class Scene;

struct Rect {
    Vec2 centre;
    Vec2 size;
    bool contains(Vec2 point) const;
};

// Maps a point of an object's own frame (its centre at the origin) to the
// layout: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 apply(Vec2 point) const { return {a * point.x + c * point.y + tx, b * point.x + d * point.y + ty}; }
    // This transform after other: apply(other.apply(p)).
    Affine operator*(const Affine& other) const;
    bool turns() const { return b != 0 || c != 0; }
    // The transform that undoes this one; false when it squashes the plane
    // flat (nothing it draws covers a pixel).
    bool invert(Affine& inverse) const {
        const float determinant = a * d - b * c;
        if (determinant > -1e-9f && determinant < 1e-9f) return false;
        inverse = {d / determinant, -b / determinant, -c / determinant, a / determinant,
                   (c * ty - d * tx) / determinant, (b * tx - a * ty) / determinant};
        return true;
    }
};

// One object of a running scene: its definition and its changing state.
class SceneNode final : public SceneObject {
public:
    // A text object starts with its text in the language given.
    SceneNode(Scene& scene, int index, const ObjectDefinition& definition, Language language);

    std::string_view name() const override { return definition_.name; }
    void show() override { setShown(true); }
    void hide() override { setShown(false); }
    void setShown(bool shown) override;
    bool isShown() const override { return shown_; }
    void setPicture(int index) override;
    void setText(std::string_view text) override;
    void setColour(Colour colour) override;
    void setLocalPosition(Vec2 position) override;
    Vec2 localPosition() const override { return position_; }

    const ObjectDefinition& definition() const { return definition_; }
    int index() const { return index_; }
    int picture() const { return picture_; }
    const std::string& text() const { return text_; }
    Colour colour() const { return colour_; }
    bool isButton() const { return definition_.onTap.has_value(); }
    bool blocksTouch() const { return definition_.blocksTouch; }
    // Shown itself and every ancestor shown, and each of them placed:
    // drawn and touchable.
    bool visibleInHierarchy() const;
    // Whether the scene's layout puts the object on the screen at all: a
    // child of a flow that shows nothing, or an object for the other shape
    // of screen, is not placed.
    bool placed() const;
    // The object's size as laid out: a filling object grows with its parent.
    Vec2 size() const;
    // The object's box in the layout, with the offsets and scales of every
    // clip pose on the way up; a turn is not counted.
    Rect worldRect() const;
    // Where a button takes touches: its box, or its touch size, grown to the
    // scene's touch minimum; for any other object its box.
    Rect touchRect() const;
    // The object's frame in its parent's, with its clip pose.
    Affine localTransform() const;
    Affine worldTransform() const;

    const Pose& pose() const { return pose_; }
    // Clips only; marks the scene changed when the pose moves.
    void setPose(const Pose& pose);

private:
    friend class Scene;

    Scene& scene_;
    int index_;
    const ObjectDefinition& definition_;
    // Set by the scene's layout (Scene::arrange).
    Vec2 layoutOffset_;            // of an anchor to its parent's top or bottom
    std::optional<Vec2> flowCell_;  // where a flow places it, instead of its position
    float extraHeight_ = 0;        // what a filling object grows by
    bool placed_ = true;
    bool shown_;
    int picture_;
    std::string text_;
    Colour colour_;
    Vec2 position_;
    Pose pose_;
};

class SceneAnimator final : public Animator {
public:
    SceneAnimator(Scene& scene, const AnimatorDefinition& definition, int node);

    std::string_view name() const override { return definition_.name; }
    void setTrigger(std::string_view trigger) override;

    int node() const { return node_; }
    const std::string& lastTrigger() const { return lastTrigger_; }
    bool playing() const { return clip_ != nullptr; }
    // Moves the playing clip on by seconds and poses the object.
    void advance(double seconds);

private:
    void pose(float time);

    Scene& scene_;
    const AnimatorDefinition& definition_;
    int node_;
    std::string lastTrigger_;
    const Clip* clip_ = nullptr;  // the clip playing, if any
    double time_ = 0;
};

// Plays an object's "onShow" clip from its start each time the object goes
// from hidden to shown, and stops it when the object is hidden. A looping
// clip (a quiet motion, not an arrival) also starts and stops when its object
// comes and goes with an ancestor. Not traced: no controller asks for it.
class ShowClip {
public:
    ShowClip(Scene& scene, const Clip& clip, int node) : scene_(scene), clip_(clip), node_(node) {}
    void start();
    void stop() { playing_ = false; }
    bool playing() const { return playing_; }
    bool loops() const { return clip_.loop; }
    int node() const { return node_; }
    void advance(double seconds);

private:
    void pose(float time);

    Scene& scene_;
    const Clip& clip_;
    int node_;
    bool playing_ = false;
    double time_ = 0;
};

struct HitResult {
    enum class Kind { Nothing, Button, Swallowed };
    Kind kind = Kind::Nothing;
    int node = -1;  // the button hit, or the cover that swallowed the touch
};

// The objects of one running scene, built from its definition.
class Scene {
public:
    // The text objects start with their texts in the language given.
    Scene(SceneDefinition definition, const Tracer& tracer, Report report,
          Language language = Language::Other);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const SceneDefinition& definition() const { return definition_; }
    const std::string& name() const { return definition_.name; }

    SceneNode* find(std::string_view name);
    const SceneNode* find(std::string_view name) const;
    SceneAnimator* findAnimator(std::string_view name);
    std::vector<std::unique_ptr<SceneNode>>& nodes() { return nodes_; }
    const std::vector<std::unique_ptr<SceneNode>>& nodes() const { return nodes_; }
    const std::vector<std::unique_ptr<SceneAnimator>>& animators() const { return animators_; }

    // The screen the scene is shown on, in pixels, and the pixels of one
    // point (CSS pixel): on a screen taller than the scene's shape the
    // canvas grows in height up to the scene's tallest; a screen on which
    // it would be drawn narrower than the scene's narrowest is narrow.
    void setScreen(int width, int height, float pixelsPerPoint = 1);
    // The canvas in layout units, (0, 0) at its centre.
    Vec2 canvasSize() const { return canvas_; }
    bool narrow() const { return narrow_; }

    // Whether a layout point lies on the canvas, where a player can see and
    // touch it (the walls waiting off-screen on the strip lie beside it).
    bool onCanvas(Vec2 point) const;

    // Places the objects for the canvas and for what is shown: anchors,
    // fills and flows. Runs only after a change; allocates nothing.
    void arrange() const;

    // What a touch at this point reaches: the topmost visible button under it,
    // unless a visible cover lies above that button; nothing off the canvas.
    HitResult hitTest(Vec2 point) const;

    // Plays the running clips on by one frame's time (after the controllers'
    // ticks). Allocates nothing.
    void advanceAnimations(double seconds);
    bool animating() const;

    // Something visible changed since the last clearChanged().
    bool changed() const { return changed_; }
    void clearChanged() { changed_ = false; }

    // Counts the changes of what is shown, so a caller can tell whether
    // something it ran changed anything.
    std::uint64_t revision() const { return revision_; }

    // For nodes and animators: tracing and reporting of their calls.
    void markChanged() {
        changed_ = true;
        ++revision_;
    }
    // A node was shown or hidden: starts its "onShow" clip from the top, or
    // stops it, so a hidden pulse keeps no frame busy.
    void nodeShownOrHidden(int index, bool shown);
    const Tracer& tracer() const { return tracer_; }
    // Reports a misuse once per distinct message.
    void reportOnce(const std::string& message);

private:
    friend class SceneNode;

    SceneDefinition definition_;
    const Tracer& tracer_;
    Report report_;
    std::vector<std::unique_ptr<SceneNode>> nodes_;
    std::vector<std::unique_ptr<SceneAnimator>> animators_;
    std::vector<std::unique_ptr<ShowClip>> showClips_;
    std::vector<int> showClipOfNode_;  // index into showClips_, -1 for none
    std::unordered_map<std::string_view, int> nodeByName_;
    std::unordered_map<std::string_view, int> animatorByName_;
    std::set<std::string> reported_;
    std::vector<std::vector<int>> children_;  // by node index
    Vec2 canvas_;
    bool narrow_ = false;
    mutable bool arranged_ = false;
    bool changed_ = true;
    std::uint64_t revision_ = 0;
};

}  // namespace quorvane::engine
