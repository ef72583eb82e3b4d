#include "backends/desktop/keys.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace quorvane::desktop {
namespace {

// The close buttons of the panels that open over the room or the title.
constexpr std::string_view kPanelCloseHandlers[] = {
    "PushButtonMenuOut",  "PushButtonHowToPlayOut", "PushButtonSoundOut",        "PushButtonAboutUsOut",
    "PushButtonTitleOut", "PushbuttonTitleNo",      "PushButtonHintOnClose",     "PushDeleteOkNoButton",
    "PushReviewNo",       "PushbuttonClearAboutUsOff"};
// A back control, of a close-up or a room view, binds a handler ending so.
constexpr std::string_view kBackSuffix = "Out";
constexpr std::string_view kMenuHandler = "PushButtonMenu";
constexpr std::string_view kArrowPrefix = "PushButtonMove";
// Buttons whose centres lie closer than this in height read as one row.
constexpr float kRowHeight = 60;

// The centre of a shown, reachable button on the canvas.
std::optional<Vec2> reachable(const engine::Scene& scene, const engine::SceneNode& node) {
    if (!node.isButton() || !node.visibleInHierarchy()) return std::nullopt;
    const Vec2 centre = node.worldRect().centre;
    if (!scene.onCanvas(centre)) return std::nullopt;
    const engine::HitResult hit = scene.hitTest(centre);
    if (hit.kind != engine::HitResult::Kind::Button || hit.node != node.index()) return std::nullopt;
    return centre;
}

const std::string* handlerOf(const engine::SceneNode& node) {
    const auto& onTap = node.definition().onTap;
    return onTap ? &onTap->handler : nullptr;
}

bool isPanelClose(std::string_view handler) {
    return std::find(std::begin(kPanelCloseHandlers), std::end(kPanelCloseHandlers), handler) !=
           std::end(kPanelCloseHandlers);
}

bool isBack(std::string_view handler) { return handler.ends_with(kBackSuffix) && !isPanelClose(handler); }

// The first reachable button whose handler passes the test.
template <class Test>
std::optional<Vec2> firstReachable(const engine::Scene& scene, Test&& test) {
    for (const auto& node : scene.nodes()) {
        const std::string* handler = handlerOf(*node);
        if (!handler || !test(*handler)) continue;
        if (auto centre = reachable(scene, *node)) return centre;
    }
    return std::nullopt;
}

std::optional<Vec2> escapeTarget(const engine::Scene& scene) {
    if (auto close = firstReachable(scene, isPanelClose)) return close;
    if (auto back = firstReachable(scene, isBack)) return back;
    // A close-up whose back control is covered (a moment of the story) is
    // not the room: Escape then does nothing.
    for (const auto& node : scene.nodes()) {
        const std::string* handler = handlerOf(*node);
        if (handler && isBack(*handler) && node->visibleInHierarchy()) return std::nullopt;
    }
    return firstReachable(scene, [](std::string_view handler) { return handler == kMenuHandler; });
}

}  // namespace

std::optional<Vec2> keyTarget(const engine::Scene& scene, Key key) {
    if (key == Key::Escape) return escapeTarget(scene);
    std::optional<Vec2> best;
    for (const auto& node : scene.nodes()) {
        const std::string* handler = handlerOf(*node);
        if (!handler || !handler->starts_with(kArrowPrefix)) continue;
        const auto centre = reachable(scene, *node);
        if (!centre) continue;
        const bool side = key == Key::Left ? centre->x < 0 : centre->x > 0;
        const bool further = !best || (key == Key::Left ? centre->x < best->x : centre->x > best->x);
        if (side && further) best = centre;
    }
    return best;
}

std::vector<int> focusOrder(const engine::Scene& scene) {
    struct Found {
        int node;
        Vec2 centre;
    };
    std::vector<Found> found;
    for (const auto& node : scene.nodes())
        if (auto centre = reachable(scene, *node)) found.push_back({node->index(), *centre});
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        const float rowA = std::floor(a.centre.y / kRowHeight), rowB = std::floor(b.centre.y / kRowHeight);
        if (rowA != rowB) return rowA < rowB;
        if (a.centre.x != b.centre.x) return a.centre.x < b.centre.x;
        return a.node < b.node;
    });
    std::vector<int> order;
    for (const Found& entry : found) order.push_back(entry.node);
    return order;
}

std::optional<int> nextFocus(const engine::Scene& scene, std::optional<int> current, bool back) {
    const std::vector<int> order = focusOrder(scene);
    if (order.empty()) return std::nullopt;
    const auto at = current ? std::find(order.begin(), order.end(), *current) : order.end();
    if (at == order.end()) return back ? order.back() : order.front();
    const auto index = static_cast<std::size_t>(at - order.begin());
    const std::size_t next = back ? (index + order.size() - 1) % order.size() : (index + 1) % order.size();
    return order[next];
}

std::optional<Vec2> reachableCentre(const engine::Scene& scene, int node) {
    if (node < 0 || static_cast<std::size_t>(node) >= scene.nodes().size()) return std::nullopt;
    return reachable(scene, *scene.nodes()[static_cast<std::size_t>(node)]);
}

}  // namespace quorvane::desktop
