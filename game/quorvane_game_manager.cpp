/*
 * Gives the engine its view of the controller: the methods it may call by name, the addresses of
 * the scene-bound fields, and a readable dump of the current state. The method table is joined
 * from the tables of the separate concerns, while slots and dump are expanded largely from the
 * same X-macro lists that declare the fields, so a new list entry is declared and handled
 * together. The table is one static shared by all instances, but each slot points into the
 * instance that made it and is valid only while that instance lives.
 */
#include "game/quorvane_game_manager.h"

namespace quorvane {

QuorvaneGameManager::QuorvaneGameManager(const ControllerContext& context)
    : Behaviour<QuorvaneGameManager>(context) {}

std::span<const QuorvaneGameManager::Method> QuorvaneGameManager::methodTable() {
    // Each concern lists its own handlers and follow-ups; a new concern adds
    // its table here, once.
    static const std::vector<Method> table = [] {
        // Built on the first call only. The units are copied in the order listed, so their entries
        // keep that order in the joined table.
        std::vector<Method> all;
        for (std::span<const Method> unit : {startupMethods(), itemBarMethods(), wallsMethods(), hintMethods(), menuMethods(), lockMethods(), pickupMethods(), firstHalfUseMethods(), weatherBoardMethods(), machineMethods(), secondHalfMethods(), endingsMethods()})
            all.insert(all.end(), unit.begin(), unit.end());
        return all;
    }();
    // The vector is a function-local static and const, so the returned span stays valid after the
    // call.
    return table;
}

std::vector<FieldSlot> QuorvaneGameManager::fieldSlots() {
    std::vector<FieldSlot> slots;
// The slot's name is the field's own spelling, so renaming a field also changes the name it is
// bound by.
#define QUORVANE_OBJECT_SLOT(field) \
    slots.push_back({.name = #field, .kind = FieldSlot::Kind::Object, .objects = &field});
#define QUORVANE_ITEM_SLOTS(stem)                  \
    QUORVANE_OBJECT_SLOT(buttonItemIconUI##stem)   \
    QUORVANE_OBJECT_SLOT(buttonOnItemIconUI##stem) \
    QUORVANE_OBJECT_SLOT(buttonCItemIconUI##stem)
#define QUORVANE_ANIMATOR_SLOT(field) \
    slots.push_back({.name = #field, .kind = FieldSlot::Kind::Animator, .animator = &field});
    QUORVANE_ITEMS(QUORVANE_ITEM_SLOTS)
#define QUORVANE_PANEL_ARRAY_SLOT(field, panels) \
    slots.push_back({.name = #field, .kind = FieldSlot::Kind::ObjectArray, .objects = field.data(), .count = panels});
    QUORVANE_LOCK_PANEL_ARRAYS(QUORVANE_PANEL_ARRAY_SLOT)
#undef QUORVANE_PANEL_ARRAY_SLOT
#define QUORVANE_TILE_SLOTS(tile)             \
    QUORVANE_OBJECT_SLOT(buttonDP##tile)      \
    QUORVANE_OBJECT_SLOT(buttonDP##tile##On)  \
    QUORVANE_OBJECT_SLOT(imageDP##tile)
    QUORVANE_PUZZLE_TILES(QUORVANE_TILE_SLOTS)
#undef QUORVANE_TILE_SLOTS
    QUORVANE_GAME_OBJECTS(QUORVANE_OBJECT_SLOT)
    QUORVANE_GAME_ANIMATORS(QUORVANE_ANIMATOR_SLOT)
#undef QUORVANE_ANIMATOR_SLOT
#undef QUORVANE_ITEM_SLOTS
#undef QUORVANE_OBJECT_SLOT
    return slots;
}

// The per-frame tick is in frame_mix.cpp.

void QuorvaneGameManager::describeState(StateVisitor& visitor) const {
#define QUORVANE_DESCRIBE_FLAG(field, suffix) visitor.integer("flags", #field, field);
    QUORVANE_PROGRESS_RECORD(QUORVANE_DESCRIBE_FLAG)
#undef QUORVANE_DESCRIBE_FLAG

    std::string_view held = "none";
// Every flag is tested without stopping at the first hit. Should two be set, the later item in the
// list is reported; with none set, the text stays "none".
#define QUORVANE_DESCRIBE_HELD(stem) \
    if (_doesHaveOn##stem) held = #stem;
    QUORVANE_ITEMS(QUORVANE_DESCRIBE_HELD)
#undef QUORVANE_DESCRIBE_HELD
    visitor.text("held", "item", held);

    visitor.integer("state", "wallNo", wallNo);
    visitor.integer("state", "DPOpenCount", DPOpenCount);

#define QUORVANE_DESCRIBE_COUNTERS(field, length) visitor.integers("counters", #field, field);
    QUORVANE_LOCK_COUNTERS(QUORVANE_DESCRIBE_COUNTERS)
#undef QUORVANE_DESCRIBE_COUNTERS

#define QUORVANE_DESCRIBE_MIX(field, initial) visitor.number("mix", #field, static_cast<double>(field));
    QUORVANE_MIX_VALUES(QUORVANE_DESCRIBE_MIX)
#undef QUORVANE_DESCRIBE_MIX

    visitor.number("darkness", "ColorA", static_cast<double>(ColorA));
    visitor.number("darkness", "ColorA3", static_cast<double>(ColorA3));
}

}  // namespace quorvane
