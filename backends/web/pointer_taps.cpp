/*
 * A pointer holds one slot of a fixed array from down() until up() or cancel(); move() marks it as
 * wandered, and up() reads that mark to decide whether the lift is a tap.
 */
#include "backends/web/pointer_taps.h"

namespace quorvane::web {

PointerTaps::Pointer* PointerTaps::find(int pointer) {
    for (Pointer& slot : pointers_)
        if (slot.down && slot.id == pointer) return &slot;
    return nullptr;
}

void PointerTaps::down(int pointer, Vec2 at) {
    Pointer* slot = find(pointer);
    // An id already down restarts its own slot; when every slot is taken the new pointer is
    // dropped.
    for (std::size_t i = 0; !slot && i < pointers_.size(); ++i)
        if (!pointers_[i].down) slot = &pointers_[i];
    if (!slot) return;
    *slot = {pointer, true, at, false};
}

void PointerTaps::move(int pointer, Vec2 at) {
    if (Pointer* slot = find(pointer); slot && !near(*slot, at)) slot->wandered = true;
}

std::optional<Vec2> PointerTaps::up(int pointer, Vec2 at) {
    Pointer* slot = find(pointer);
    if (!slot) return std::nullopt;
    // The lift point counts as a last move, so a jump reported only at the lift still prevents the
    // tap.
    move(pointer, at);
    slot->down = false;
    if (slot->wandered) return std::nullopt;
    return slot->downAt;
}

void PointerTaps::cancel(int pointer) {
    if (Pointer* slot = find(pointer)) slot->down = false;
}

bool PointerTaps::near(const Pointer& pointer, Vec2 at) const {
    const float dx = at.x - pointer.downAt.x;
    const float dy = at.y - pointer.downAt.y;
    return dx * dx + dy * dy <= slop_ * slop_;
}

}  // namespace quorvane::web
