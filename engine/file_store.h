#pragma once

#include "engine/report.h"
#include "platform/preference_store.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace quorvane::engine {

// The stored form of the preference store, shared by every backend: the file
// of the desktop and headless stores, the one localStorage item of the web.
//
//   quorvane-store 1
//   P_ClearFirst 1
//   ...
//   end <count> <crc32 of every line above, in hex>
//
// Keys are sorted. The end line tells a whole record from a cut or damaged
// one.
using StoreValues = std::map<std::string, std::int32_t, std::less<>>;

std::string serializeStore(const StoreValues& values);

struct ParsedStore {
    StoreValues values;  // everything that could be read
    bool intact = true;  // false when anything was damaged, missing or doubled
};
// Reads what it can and reports every damage through report, naming source
// (a file path or the web item's name) and the line.
ParsedStore parseStore(std::string_view text, std::string_view source, const Report& report);

// A key the stored form can carry: 1 to 200 printable ASCII characters, no
// spaces, and not "end", the word that closes the record.
bool isValidStoreKey(std::string_view key);

// The preference store kept in a folder as one file, "preferences.txt".
// A flush writes the whole record to a new file, syncs it, renames it over
// the old one and syncs the folder, so a crash leaves the old or the new
// record. A damaged file is reported, what could be read is used, and the
// damaged file is kept beside the new one ("preferences.damaged.txt") before
// the first flush replaces it; a file that could not be read is not replaced
// until such a copy of it could be made.
class FileStore final : public PreferenceStore {
public:
    FileStore(std::filesystem::path folder, Report report);

    std::int32_t getInt(std::string_view key, std::int32_t defaultValue) const override;
    bool hasKey(std::string_view key) const override;
    void setInt(std::string_view key, std::int32_t value) override;
    void deleteKey(std::string_view key) override;
    bool flush() override;

    const std::filesystem::path& filePath() const { return file_; }
    const StoreValues& values() const { return values_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path file_;
    Report report_;
    StoreValues values_;
    bool keepDamagedFile_ = false;
};

}  // namespace quorvane::engine
