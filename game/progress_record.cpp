#include "game/quorvane_game_manager.h"

#include <cstdint>
#include <iterator>

namespace quorvane {
namespace {

// One row of the record: the store key and the flag it holds.
struct RecordEntry {
    std::string_view key;
    std::int32_t QuorvaneGameManager::*flag;
};

constexpr RecordEntry kRecord[] = {
#define QUORVANE_RECORD_ENTRY(field, suffix) \
    {QuorvaneGameManager::Key_##suffix, &QuorvaneGameManager::field},
    QUORVANE_PROGRESS_RECORD(QUORVANE_RECORD_ENTRY)
#undef QUORVANE_RECORD_ENTRY
};

static_assert(std::size(kRecord) == kProgressKeys.size());
static_assert(QuorvaneGameManager::Key_ClearFirst == kClearFirstKey);

}  // namespace

void QuorvaneGameManager::loadGamedata() {
    // An absent key is a flag not yet reached.
    for (const RecordEntry& entry : kRecord) this->*entry.flag = platform.store.getInt(entry.key, 0);
}

void QuorvaneGameManager::SaveGamedata() {
    // Always the whole record, so the store holds one moment of play.
    for (const RecordEntry& entry : kRecord) platform.store.setInt(entry.key, this->*entry.flag);
    platform.store.flush();
}

}  // namespace quorvane
