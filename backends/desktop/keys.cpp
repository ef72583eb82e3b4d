/*
 * Turns a key into the point a finger would touch. It scans the scene's nodes for buttons with a
 * matching tap handler and keeps those a hit test at their centre finds. An empty result means the
 * key does nothing.
 */
#include "backends/desktop/keys.h"

#include <string_view>

namespace quorvane::desktop {
namespace {

// The buttons a key may press, by the handler they bind; earlier wins.
constexpr std::string_view kMenuHandlers[] = {"PushButtonMenuOut", "PushButtonMenu"};
constexpr std::string_view kArrowPrefix = "PushButtonMove";

// The centre of a shown, reachable button on the canvas.
std::optional<Vec2> reachable(const engine::Scene& scene, const engine::SceneNode& node) {
    if (!node.isButton() || !node.visibleInHierarchy()) return std::nullopt;
    const Vec2 centre = node.worldRect().centre;
    if (!scene.onCanvas(centre)) return std::nullopt;
    const engine::HitResult hit = scene.hitTest(centre);
    // Something lying over the centre takes the hit, so a covered button is out of reach.
    if (hit.kind != engine::HitResult::Kind::Button || hit.node != node.index()) return std::nullopt;
    return centre;
}

}  // namespace

std::optional<Vec2> keyTarget(const engine::Scene& scene, Key key) {
    std::optional<Vec2> best;
    if (key == Key::Escape) {
        // The handler loop is outermost: a reachable PushButtonMenuOut wins wherever it stands
        // among the nodes.
        for (std::string_view handler : kMenuHandlers) {
            for (const auto& node : scene.nodes()) {
                const auto& onTap = node->definition().onTap;
                if (!onTap || onTap->handler != handler) continue;
                if (auto centre = reachable(scene, *node)) return centre;
            }
        }
        return std::nullopt;
    }
    for (const auto& node : scene.nodes()) {
        const auto& onTap = node->definition().onTap;
        if (!onTap || !onTap->handler.starts_with(kArrowPrefix)) continue;
        const auto centre = reachable(scene, *node);
        if (!centre) continue;
        // With arrows at x -400 and 400, Left takes -400; a centre at 0 serves neither side.
        const bool side = key == Key::Left ? centre->x < 0 : centre->x > 0;
        const bool further = !best || (key == Key::Left ? centre->x < best->x : centre->x > best->x);
        if (side && further) best = centre;
    }
    return best;
}

}  // namespace quorvane::desktop
