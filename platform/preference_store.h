#pragma once

#include <cstdint>
#include <string_view>

namespace quorvane {

// The persistent store of integers by string key.
//
// setInt and deleteKey change the store in memory; only flush makes the
// changes durable, and it makes all of them durable at once: after a crash,
// the stored record is either the one of the last successful flush or the one
// before it, never a mix. A failed flush is reported by the engine; the
// in-memory values stay, so the next flush tries again.
class PreferenceStore {
public:
    virtual std::int32_t getInt(std::string_view key, std::int32_t defaultValue) const = 0;
    virtual bool hasKey(std::string_view key) const = 0;
    virtual void setInt(std::string_view key, std::int32_t value) = 0;
    virtual void deleteKey(std::string_view key) = 0;
    virtual bool flush() = 0;

protected:
    ~PreferenceStore() = default;
};

}  // namespace quorvane
