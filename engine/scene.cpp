#include "engine/scene.h"

#include <algorithm>
#include <cmath>

namespace quorvane::engine {

bool Rect::contains(Vec2 point) const {
    return std::abs(point.x - centre.x) <= size.x / 2 && std::abs(point.y - centre.y) <= size.y / 2;
}

SceneNode::SceneNode(Scene& scene, int index, const ObjectDefinition& definition)
    : scene_(scene),
      index_(index),
      definition_(definition),
      shown_(definition.shown),
      picture_(definition.picture),
      text_(definition.text.value_or("")),
      colour_(definition.colour),
      position_(definition.position) {}

void SceneNode::setShown(bool shown) {
    if (scene_.tracer().enabled())
        scene_.tracer().emit({{"call", shown ? "show" : "hide"}, {"object", definition_.name}});
    if (shown_ == shown) return;
    shown_ = shown;
    scene_.markChanged();
}

void SceneNode::setPicture(int index) {
    if (scene_.tracer().enabled())
        scene_.tracer().emit({{"call", "picture"}, {"object", definition_.name}, {"index", index}});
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

void SceneNode::setLocalPosition(Vec2 position) {
    if (scene_.tracer().enabled())
        scene_.tracer().emit(
            {{"call", "position"}, {"object", definition_.name}, {"pos", {position.x, position.y}}});
    if (position_ == position) return;
    position_ = position;
    scene_.markChanged();
}

bool SceneNode::visibleInHierarchy() const {
    for (const SceneNode* node = this; node; ) {
        if (!node->shown_) return false;
        const int parent = node->definition_.parent;
        node = parent < 0 ? nullptr : scene_.nodes()[static_cast<std::size_t>(parent)].get();
    }
    return true;
}

Rect SceneNode::worldRect() const {
    Vec2 centre = position_;
    for (int parent = definition_.parent; parent >= 0;) {
        const SceneNode& node = *scene_.nodes()[static_cast<std::size_t>(parent)];
        centre.x += node.position_.x;
        centre.y += node.position_.y;
        parent = node.definition_.parent;
    }
    return {centre, definition_.size};
}

SceneAnimator::SceneAnimator(Scene& scene, const AnimatorDefinition& definition, int node)
    : scene_(scene), definition_(definition), node_(node) {}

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
    scene_.markChanged();
}

Scene::Scene(SceneDefinition definition, const Tracer& tracer, Report report)
    : definition_(std::move(definition)), tracer_(tracer), report_(std::move(report)) {
    nodes_.reserve(definition_.objects.size());
    for (const ObjectDefinition& object : definition_.objects) {
        const int index = static_cast<int>(nodes_.size());
        nodes_.push_back(std::make_unique<SceneNode>(*this, index, object));
        nodeByName_.emplace(object.name, index);
        if (object.animator) {
            animatorByName_.emplace(object.animator->name, static_cast<int>(animators_.size()));
            animators_.push_back(std::make_unique<SceneAnimator>(*this, *object.animator, index));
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

HitResult Scene::hitTest(Vec2 point) const {
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
        const SceneNode& node = **it;
        if (!node.isButton() && !node.blocksTouch()) continue;
        if (!node.visibleInHierarchy() || !node.worldRect().contains(point)) continue;
        return {node.isButton() ? HitResult::Kind::Button : HitResult::Kind::Swallowed, node.index()};
    }
    return {};
}

void Scene::reportOnce(const std::string& message) {
    if (reported_.insert(message).second && report_) report_(message);
}

}  // namespace quorvane::engine
