#pragma once

#include "engine/file_store.h"
#include "engine/report.h"
#include "platform/preference_store.h"

#include <optional>
#include <string>

namespace quorvane::web {

// Text items by key that outlive the page: localStorage in the browser, a map
// in tests.
class ItemStorage {
public:
    struct Read {
        enum class Status { Read, Missing, Failed };
        Status status = Status::Missing;
        std::string text;   // the item, when Read
        std::string error;  // what went wrong, when Failed
    };

    virtual ~ItemStorage() = default;
    virtual Read read(const std::string& key) const = 0;
    // Replaces the item whole; on failure the item is as it was and the
    // message says why (full, refused, unavailable).
    virtual std::optional<std::string> write(const std::string& key, const std::string& text) = 0;
    // Copies the item from one key to another exactly as it is stored (the
    // browser's items are UTF-16: a damaged one may hold what no UTF-8 text
    // can); nothing to copy is no failure.
    virtual std::optional<std::string> copy(const std::string& from, const std::string& to) {
        const Read item = read(from);
        if (item.status == Read::Status::Failed) return item.error;
        if (item.status == Read::Status::Missing) return std::nullopt;
        return write(to, item.text);
    }
};

// The preference store of the browser: the whole record, in the stored form
// of engine::serializeStore, in one item. Writing one item is atomic, so a
// flush leaves the old record or the new one, never a mix. Each flush first
// copies the whole record there to kPreviousKey, so that a damaged record
// falls back to the one saved before it.
//
// As engine::FileStore does with its file: a damaged item is reported, what
// could be read is used, and the damaged text is kept under kDamagedKey (or,
// when an earlier damage is kept there, the first free of kDamagedKey.2,
// .3 ...) before the first flush replaces it; an item that could not be read
// is not replaced until such a copy of it could be made. A record larger than
// the reader takes is not written.
class WebStore final : public PreferenceStore {
public:
    static constexpr const char* kKey = "QuorvaneRoom.preferences";
    static constexpr const char* kPreviousKey = "QuorvaneRoom.preferences.previous";
    static constexpr const char* kDamagedKey = "QuorvaneRoom.preferences.damaged";
    static constexpr int kMaxDamagedCopies = 16;

    WebStore(ItemStorage& storage, engine::Report report);

    std::int32_t getInt(std::string_view key, std::int32_t defaultValue) const override;
    bool hasKey(std::string_view key) const override;
    void setInt(std::string_view key, std::int32_t value) override;
    void deleteKey(std::string_view key) override;
    bool flush() override;

    const engine::StoreValues& values() const { return values_; }

private:
    void tell(const std::string& message) const;

    ItemStorage& storage_;
    engine::Report report_;
    engine::StoreValues values_;
    bool keepDamagedItem_ = false;
    bool recordIntact_ = false;  // the item holds a whole record, worth keeping as the one before
};

}  // namespace quorvane::web
