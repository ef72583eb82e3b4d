/*
 * Runs a scene built from its definition: nodes hold the changing state, a lazy layout places
 * them, and clips move their poses. A change of what is shown or of the canvas clears arranged_,
 * and the next question about size, place or visibility runs Scene::arrange before it is answered.
 * Nodes sit in one list, parents before children, and their indices link parents, children, clips
 * and names. Transforms are worked out on request from pose, layout and the chain of parents, and
 * hit testing walks the same list backwards.
 */
#include "engine/scene.h"

#include <algorithm>
#include <cmath>

namespace quorvane::engine {

// The edges count as inside: a box of 10 by 10 at the origin takes (5, -5) and refuses (5.1, 0).
bool Rect::contains(Vec2 point) const {
    return std::abs(point.x - centre.x) <= size.x / 2 && std::abs(point.y - centre.y) <= size.y / 2;
}

// The definition is kept by reference and must outlive the node; the scene passes entries of its
// own definition_. An object without a text starts with an empty string.
SceneNode::SceneNode(Scene& scene, int index, const ObjectDefinition& definition, Language language)
    : scene_(scene),
      index_(index),
      definition_(definition),
      shown_(definition.shown),
      picture_(definition.picture),
      text_(definition.text ? definition.text->in(language) : std::string()),
      colour_(definition.colour),
      position_(definition.position) {}

void SceneNode::setShown(bool shown) {
    if (scene_.tracer().enabled())
        scene_.tracer().emit({{"call", shown ? "show" : "hide"}, {"object", definition_.name}});
    if (shown_ == shown) return;
    shown_ = shown;
    scene_.markChanged();
    // Flows hand out cells by what is shown, so the layout is stale now. This must precede
    // nodeShownOrHidden, which asks visibleInHierarchy and would otherwise be answered from the
    // old layout.
    scene_.arranged_ = false;
    scene_.nodeShownOrHidden(index_, shown);
}

void SceneNode::setPicture(int index) {
    if (scene_.tracer().enabled())
        scene_.tracer().emit({{"call", "picture"}, {"object", definition_.name}, {"index", index}});
    // The sign is tested first, since a negative index cast to size_t would become a huge one. A
    // bad index is reported and the present picture stays.
    if (index < 0 || static_cast<std::size_t>(index) >= definition_.pictures.size()) {
        scene_.reportOnce(scene_.definition().file.string() + ": object " + definition_.name +
                          " has no picture " + std::to_string(index) + " (it has " +
                          std::to_string(definition_.pictures.size()) + ")");
        return;
    }
    if (picture_ == index) return;
    picture_ = index;
    scene_.markChanged();
}

void SceneNode::setText(std::string_view text) {
    if (scene_.tracer().enabled())
        scene_.tracer().emit({{"call", "text"}, {"object", definition_.name}, {"text", std::string(text)}});
    if (!definition_.text.has_value()) {
        scene_.reportOnce(scene_.definition().file.string() + ": object " + definition_.name +
                          " is not a text object");
        return;
    }
    if (text_ == text) return;
    text_.assign(text);
    scene_.markChanged();
}

void SceneNode::setColour(Colour colour) {
    if (scene_.tracer().enabled())
        scene_.tracer().emit({{"call", "colour"},
                              {"object", definition_.name},
                              {"rgba", {colour.r, colour.g, colour.b, colour.a}}});
    if (colour_ == colour) return;
    colour_ = colour;
    scene_.markChanged();
}

// No new layout is needed: arrange does not read position_, and localTransform takes it fresh.
// While a flow gives the object a cell, the value is stored but the cell decides where it stands.
void SceneNode::setLocalPosition(Vec2 position) {
    if (scene_.tracer().enabled())
        scene_.tracer().emit(
            {{"call", "position"}, {"object", definition_.name}, {"pos", {position.x, position.y}}});
    if (position_ == position) return;
    position_ = position;
    scene_.markChanged();
}

bool SceneNode::placed() const {
    scene_.arrange();
    return placed_;
}

Vec2 SceneNode::size() const {
    scene_.arrange();
    return {definition_.size.x, definition_.size.y + extraHeight_};
}

bool SceneNode::visibleInHierarchy() const {
    scene_.arrange();
    for (const SceneNode* node = this; node; ) {
        if (!node->shown_ || !node->placed_) return false;
        const int parent = node->definition_.parent;
        node = parent < 0 ? nullptr : scene_.nodes()[static_cast<std::size_t>(parent)].get();
    }
    return true;
}

// Joins two maps, the right one applied first. With a scale of 2 and tx 10 on the left and a plain
// shift of 3 on the right, tx becomes 2 * 3 + 10 = 16: the shift is scaled too.
Affine Affine::operator*(const Affine& other) const {
    return {a * other.a + c * other.b, b * other.a + d * other.b, a * other.c + c * other.d,
            b * other.c + d * other.d, a * other.tx + c * other.ty + tx, b * other.tx + d * other.ty + ty};
}

// Scales first, then turns, then moves. With a rotation of 90 degrees and a scale of (2, 1), a is
// about 0 and b is 2, so the point (1, 0) lands at (0, 2) before the move.
Affine SceneNode::localTransform() const {
    const float radians = pose_.rotation * 3.14159265358979f / 180.0f;
    const float cosine = std::cos(radians), sine = std::sin(radians);
    // Must precede the reads of flowCell_ and layoutOffset_, which arrange fills. A cell replaces
    // the position, while the anchor and pose offsets are added to either.
    scene_.arrange();
    const Vec2 at = flowCell_ ? *flowCell_ : position_;
    return {cosine * pose_.scale.x, sine * pose_.scale.x, -sine * pose_.scale.y, cosine * pose_.scale.y,
            at.x + layoutOffset_.x + pose_.offset.x, at.y + layoutOffset_.y + pose_.offset.y};
}

Affine SceneNode::worldTransform() const {
    Affine transform = localTransform();
    for (int parent = definition_.parent; parent >= 0;) {
        const SceneNode& node = *scene_.nodes()[static_cast<std::size_t>(parent)];
        transform = node.localTransform() * transform;
        parent = node.definition_.parent;
    }
    return transform;
}

Rect SceneNode::worldRect() const {
    const Affine transform = worldTransform();
    // The length of a matrix column is the scale along that axis whatever the turn: a = 0 and b =
    // 2 give 2, so a width of 100 becomes 200.
    const float scaleX = std::hypot(transform.a, transform.b), scaleY = std::hypot(transform.c, transform.d);
    const Vec2 laidOut = size();
    return {{transform.tx, transform.ty}, {laidOut.x * scaleX, laidOut.y * scaleY}};
}

// The minimum is applied after scaling: with a minimum of 60, a button 80 wide under a scale of
// 0.5 measures 40 and is raised to 60. A touch size replaces the laid-out size, so it does not
// grow with a filling button.
Rect SceneNode::touchRect() const {
    if (!isButton()) return worldRect();
    const Affine transform = worldTransform();
    const float scaleX = std::hypot(transform.a, transform.b), scaleY = std::hypot(transform.c, transform.d);
    const Vec2 box = definition_.touchSize ? *definition_.touchSize : size();
    const float least = scene_.definition().touchMinimum;
    return {{transform.tx, transform.ty}, {std::max(box.x * scaleX, least), std::max(box.y * scaleY, least)}};
}

void SceneNode::setPose(const Pose& pose) {
    if (pose_ == pose) return;
    pose_ = pose;
    scene_.markChanged();
}

SceneAnimator::SceneAnimator(Scene& scene, const AnimatorDefinition& definition, int node)
    : scene_(scene), definition_(definition), node_(node) {}

// An unknown trigger is reported and leaves the running clip and lastTrigger_ alone. A known one
// starts from 0 even if its clip is already playing, and poses the node at once. A clip without
// keys just ends the one before it.
void SceneAnimator::setTrigger(std::string_view trigger) {
    if (scene_.tracer().enabled())
        scene_.tracer().emit(
            {{"call", "trigger"}, {"animator", definition_.name}, {"trigger", std::string(trigger)}});
    if (std::find(definition_.triggers.begin(), definition_.triggers.end(), trigger) ==
        definition_.triggers.end()) {
        scene_.reportOnce(scene_.definition().file.string() + ": animator " + definition_.name +
                          " has no clip for trigger " + std::string(trigger));
        return;
    }
    lastTrigger_.assign(trigger);
    const auto index = static_cast<std::size_t>(
        std::find(definition_.triggers.begin(), definition_.triggers.end(), trigger) - definition_.triggers.begin());
    // The parser adds to triggers and clips together, so one index serves both.
    const Clip& clip = definition_.clips[index];
    clip_ = clip.keys.empty() ? nullptr : &clip;
    time_ = 0;
    if (clip_) pose(0);
}

void SceneAnimator::pose(float time) {
    Pose pose = scene_.nodes()[static_cast<std::size_t>(node_)]->pose();
    applyClip(*clip_, time, pose);
    scene_.nodes()[static_cast<std::size_t>(node_)]->setPose(pose);
}

void SceneAnimator::advance(double seconds) {
    if (!clip_) return;
    time_ += seconds;
    if (clip_->loop) {
        // Carries the overshoot into the next round: with a duration of 2, a time of 1.9 moved on
        // by 0.3 becomes 0.2. The parser grants a looping clip a duration above 0; fmod by 0 would
        // give NaN.
        time_ = std::fmod(time_, static_cast<double>(clip_->duration));
        pose(static_cast<float>(time_));
        return;
    }
    // A long frame is cut to the duration, so the node ends on the clip's final pose; then the
    // clip is dropped and playing() turns false.
    pose(static_cast<float>(std::min(time_, static_cast<double>(clip_->duration))));
    if (time_ >= static_cast<double>(clip_->duration)) clip_ = nullptr;
}

void ShowClip::start() {
    playing_ = !clip_.keys.empty();
    time_ = 0;
    if (playing_) pose(0);
}

void ShowClip::pose(float time) {
    SceneNode& node = *scene_.nodes()[static_cast<std::size_t>(node_)];
    Pose pose = node.pose();
    applyClip(clip_, time, pose);
    node.setPose(pose);
}

// Same timing as SceneAnimator::advance, but the clip is fixed for life, so a flag marks its end
// instead of a null pointer.
void ShowClip::advance(double seconds) {
    if (!playing_) return;
    time_ += seconds;
    if (clip_.loop) {
        time_ = std::fmod(time_, static_cast<double>(clip_.duration));
        pose(static_cast<float>(time_));
        return;
    }
    pose(static_cast<float>(std::min(time_, static_cast<double>(clip_.duration))));
    if (time_ >= static_cast<double>(clip_.duration)) playing_ = false;
}

// Relies on parents standing before their children and on an object's place in the list being its
// index. Nodes, animators, clips and the string_view keys of the name maps point into definition_,
// so its objects must not be added to, removed or renamed afterwards.
Scene::Scene(SceneDefinition definition, const Tracer& tracer, Report report, Language language)
    : definition_(std::move(definition)), tracer_(tracer), report_(std::move(report)) {
    nodes_.reserve(definition_.objects.size());
    showClipOfNode_.assign(definition_.objects.size(), -1);
    children_.resize(definition_.objects.size());
    canvas_ = definition_.size;
    for (const ObjectDefinition& object : definition_.objects) {
        const int index = static_cast<int>(nodes_.size());
        nodes_.push_back(std::make_unique<SceneNode>(*this, index, object, language));
        nodeByName_.emplace(object.name, index);
        if (object.parent >= 0) children_[static_cast<std::size_t>(object.parent)].push_back(index);
        if (object.animator) {
            animatorByName_.emplace(object.animator->name, static_cast<int>(animators_.size()));
            animators_.push_back(std::make_unique<SceneAnimator>(*this, *object.animator, index));
        }
        if (object.onShow) {
            showClipOfNode_[static_cast<std::size_t>(index)] = static_cast<int>(showClips_.size());
            showClips_.push_back(std::make_unique<ShowClip>(*this, *object.onShow, index));
        }
    }
}

SceneNode* Scene::find(std::string_view name) {
    const auto it = nodeByName_.find(name);
    return it == nodeByName_.end() ? nullptr : nodes_[static_cast<std::size_t>(it->second)].get();
}

const SceneNode* Scene::find(std::string_view name) const {
    const auto it = nodeByName_.find(name);
    return it == nodeByName_.end() ? nullptr : nodes_[static_cast<std::size_t>(it->second)].get();
}

SceneAnimator* Scene::findAnimator(std::string_view name) {
    const auto it = animatorByName_.find(name);
    return it == animatorByName_.end() ? nullptr : animators_[static_cast<std::size_t>(it->second)].get();
}

// The canvas keeps its width and its height follows the screen. With a size of 2000 by 3560 and a
// tallest of 4200, a screen of 1000 by 2000 pixels asks for 2000 * 2000 / 1000 = 4000, which fits;
// one of 2000 by 1780 asks for 1780 and is held at 3560. A screen size of zero or less falls back
// to the definition's own shape, not narrow.
void Scene::setScreen(int width, int height, float pixelsPerPoint) {
    Vec2 canvas = definition_.size;
    bool narrow = false;
    if (width > 0 && height > 0 && pixelsPerPoint > 0) {
        const float followed = definition_.size.x * static_cast<float>(height) / static_cast<float>(width);
        canvas.y = std::clamp(followed, definition_.size.y, definition_.tallest);
        // The width the canvas really fills, in points. On the 2000 by 1780 screen the height is
        // the limit: 2000 * 1780 / 3560 = 1000 pixels, or 500 points at 2 pixels each.
        const float drawnWidth =
            std::min(static_cast<float>(width), canvas.x * static_cast<float>(height) / canvas.y) / pixelsPerPoint;
        narrow = drawnWidth < definition_.narrowest;
    }
    if (canvas == canvas_ && narrow == narrow_) return;
    canvas_ = canvas;
    narrow_ = narrow;
    arranged_ = false;
    markChanged();
}

bool Scene::onCanvas(Vec2 point) const {
    return std::abs(point.x) <= canvas_.x / 2 && std::abs(point.y) <= canvas_.y / 2;
}

void Scene::arrange() const {
    if (arranged_) return;
    // Set before the work, so the passes below must read fields directly: placed() or size()
    // called from here would return at once with a half-made layout.
    arranged_ = true;
    const float canvasExtra = canvas_.y - definition_.size.y;
    // Parents come before their children, so one pass in order sees each
    // parent laid out.
    for (const auto& owned : nodes_) {
        SceneNode& node = *owned;
        const ObjectDefinition& object = node.definition_;
        // With 440 units of extra height, an object anchored to the top moves by -220, one
        // anchored to the bottom by 220, and a filling one grows by 440 and hands that on to its
        // children. An object with another anchor hands on 0.
        const float parentExtra =
            object.parent < 0 ? canvasExtra : nodes_[static_cast<std::size_t>(object.parent)]->extraHeight_;
        node.extraHeight_ = object.anchor == Anchor::Fill ? parentExtra : 0;
        node.layoutOffset_ = {0, object.anchor == Anchor::Top      ? -parentExtra / 2
                                 : object.anchor == Anchor::Bottom ? parentExtra / 2
                                                                   : 0};
        node.placed_ = object.screen == ScreenShape::Any || (object.screen == ScreenShape::Narrow) == narrow_;
        node.flowCell_.reset();
    }
    for (const auto& owned : nodes_) {
        const SceneNode& container = *owned;
        if (!container.definition_.flow) continue;
        const Flow& flow = *container.definition_.flow;
        int cell = 0;
        for (const int index : children_[static_cast<std::size_t>(container.index_)]) {
            SceneNode& child = *nodes_[static_cast<std::size_t>(index)];
            const auto& grandchildren = children_[static_cast<std::size_t>(index)];
            // A child without children counts by its own flag; one with children needs at least
            // one of them shown, so an empty group takes no cell. The children after it close up,
            // since cell does not move on.
            const bool showsSomething =
                child.shown_ && (grandchildren.empty() || std::any_of(grandchildren.begin(), grandchildren.end(),
                                                                      [this](int g) {
                                                                          return nodes_[static_cast<std::size_t>(g)]->shown_;
                                                                      }));
            if (!showsSomething) {
                child.placed_ = false;
                continue;
            }
            // Cells fill row by row: with 3 columns, cell 4 is column 1 of row 1, one step right
            // and one step down from first.
            child.flowCell_ = Vec2{flow.first.x + static_cast<float>(cell % flow.columns) * flow.step.x,
                                   flow.first.y + static_cast<float>(cell / flow.columns) * flow.step.y};
            ++cell;
        }
    }
}

HitResult Scene::hitTest(Vec2 point) const {
    // A touch beside the canvas (a letterbox bar) reaches nothing, not the
    // walls that wait off-screen on the strip.
    if (!onCanvas(point)) return {};
    // Later nodes lie above earlier ones, so the first match from the back is the topmost.
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
        const SceneNode& node = **it;
        if (!node.isButton() && !node.blocksTouch()) continue;
        if (!node.visibleInHierarchy() || !node.touchRect().contains(point)) continue;
        return {node.isButton() ? HitResult::Kind::Button : HitResult::Kind::Swallowed, node.index()};
    }
    return {};
}

void Scene::advanceAnimations(double seconds) {
    for (const auto& animator : animators_) animator->advance(seconds);
    for (const auto& clip : showClips_) clip->advance(seconds);
}

bool Scene::animating() const {
    return std::any_of(animators_.begin(), animators_.end(), [](const auto& animator) { return animator->playing(); }) ||
           std::any_of(showClips_.begin(), showClips_.end(), [](const auto& clip) { return clip->playing(); });
}

void Scene::nodeShownOrHidden(int index, bool shown) {
    const int clip = showClipOfNode_[static_cast<std::size_t>(index)];
    if (clip >= 0) {
        if (shown) showClips_[static_cast<std::size_t>(clip)]->start();
        else showClips_[static_cast<std::size_t>(clip)]->stop();
    }
    // The looping motions inside what came or went: they run while their
    // object is on screen, and keep no frame busy while it is not.
    for (const auto& looping : showClips_) {
        if (!looping->loops() || looping->node() == index) continue;
        int ancestor = definition_.objects[static_cast<std::size_t>(looping->node())].parent;
        while (ancestor >= 0 && ancestor != index) ancestor = definition_.objects[static_cast<std::size_t>(ancestor)].parent;
        if (ancestor != index) continue;
        // That one ancestor is shown is not enough, as another may still be hidden. A loop already
        // running is left alone, so it does not jump back to its start.
        const bool onScreen = nodes_[static_cast<std::size_t>(looping->node())]->visibleInHierarchy();
        if (onScreen && !looping->playing()) looping->start();
        else if (!onScreen) looping->stop();
    }
}

// The set lasts as long as the scene, so a misuse repeated on each frame is passed on once.
void Scene::reportOnce(const std::string& message) {
    if (reported_.insert(message).second && report_) report_(message);
}

}  // namespace quorvane::engine
