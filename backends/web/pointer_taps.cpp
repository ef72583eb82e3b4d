#include "backends/web/pointer_taps.h"

namespace quorvane::web {

void PointerTaps::down(int pointer, Vec2 at) {
    if (pointer_) return;
    pointer_ = pointer;
    downAt_ = at;
    wandered_ = false;
}

void PointerTaps::move(int pointer, Vec2 at) {
    if (pointer_ == pointer && !near(at)) wandered_ = true;
}

std::optional<Vec2> PointerTaps::up(int pointer, Vec2 at) {
    if (pointer_ != pointer) return std::nullopt;
    move(pointer, at);
    pointer_.reset();
    if (wandered_) return std::nullopt;
    return downAt_;
}

void PointerTaps::cancel(int pointer) {
    if (pointer_ == pointer) pointer_.reset();
}

bool PointerTaps::near(Vec2 at) const {
    const float dx = at.x - downAt_.x;
    const float dy = at.y - downAt_.y;
    return dx * dx + dy * dy <= slop_ * slop_;
}

}  // namespace quorvane::web
