#pragma once

#include "engine/report.h"
#include "platform/preference_store.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::engine {

// The stored form of the preference store, shared by every backend: the
// files of the desktop and headless stores, the one localStorage item of the
// web.
//
//   quorvane-store 2 <generation>       (quorvane-store 1 in the web's item
//   P_ClearFirst 1                       and in the older single file)
//   ...
//   end <count> <crc32 of every line above, in hex>
//
// Keys are sorted. The end line tells a whole record from a cut or damaged
// one; the generation tells the newer of two records apart.
using StoreValues = std::map<std::string, std::int32_t, std::less<>>;

// Larger records are not read (a runaway or foreign file must not fill
// memory), and so they are never written either.
constexpr std::size_t kMaxStoreBytes = std::size_t{1} << 20;

// The record in the first form, without a generation.
std::string serializeStore(const StoreValues& values);
// The record with its generation, as the slots of a FileStore hold it.
std::string serializeStore(const StoreValues& values, std::uint64_t generation);

// Nothing when the record fits what parseStore reads; otherwise a message
// naming the keys that make it too large.
std::optional<std::string> recordSizeProblem(const StoreValues& values, std::size_t recordBytes);

struct ParsedStore {
    StoreValues values;  // everything that could be read
    bool intact = true;  // false when anything was damaged, missing or doubled
    std::uint64_t generation = 0;  // 0 in the first form
};
// Reads what it can and reports the damage through report, naming source
// (a file path or the web item's name) and the line; many lines damaged
// alike are reported a few times and then counted.
ParsedStore parseStore(std::string_view text, std::string_view source, const Report& report);

// A key the stored form can carry: 1 to 200 printable ASCII characters, no
// spaces, and not "end", the word that closes the record.
bool isValidStoreKey(std::string_view key);

// The preference store kept in a folder as two records written in turn,
// "preferences.a.txt" and "preferences.b.txt": a flush writes the whole record
// with the next generation over the older one, in place, and syncs it once,
// so a crash at any moment leaves the newest record or the one before it.
// The newer whole record is read at start; a damaged newest record falls back
// to the one before it.
//
// A damaged or unreadable record is reported and, before a flush overwrites
// it, kept aside under a name of its own (preferences.damaged.txt, then
// preferences.damaged.2.txt ...); one that cannot be kept aside is not
// overwritten. The single file of earlier versions, "preferences.txt", is
// read when no record of this form is there, and removed once two newer
// records stand (or, when damaged, once it is kept aside).
//
// The folder is locked ("preferences.lock") while the store lives: a second
// store on the same folder, in this or another process, says so, reads the
// records and never writes them.
class FileStore final : public PreferenceStore {
public:
    FileStore(std::filesystem::path folder, Report report);
    ~FileStore();
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    // What a store on folder would read at start, without taking the lock,
    // keeping anything aside or reporting anything but to report.
    static StoreValues read(const std::filesystem::path& folder, const Report& report);

    std::int32_t getInt(std::string_view key, std::int32_t defaultValue) const override;
    bool hasKey(std::string_view key) const override;
    void setInt(std::string_view key, std::int32_t value) override;
    void deleteKey(std::string_view key) override;
    bool flush() override;

    const std::filesystem::path& folder() const { return folder_; }
    const StoreValues& values() const { return values_; }
    // False while another store holds the folder: flushes are refused.
    bool ownsFolder() const { return lockFd_ >= 0 && !lockedByOther_; }

    enum class SlotState { Absent, Whole, Damaged, Unreadable };
    struct Slot {
        std::filesystem::path file;
        SlotState state = SlotState::Absent;
        std::uint64_t generation = 0;
        bool keepAside = false;  // its bytes are kept aside before it is written
    };

private:
    bool takeLock();
    bool keepAside(Slot& slot);

    std::filesystem::path folder_;
    Report report_;
    StoreValues values_;
    Slot slots_[2];
    Slot legacy_;
    int newest_ = -1;  // the slot the values were read from, or last written
    std::uint64_t generation_ = 0;
    int flushesSinceStart_ = 0;
    bool legacyCarriedOver_ = false;
    int lockFd_ = -1;
    bool lockedByOther_ = false;
    bool refusalReported_ = false;
};

}  // namespace quorvane::engine
