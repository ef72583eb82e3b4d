/*
 * Keeps the preferences in memory and saves them to browser storage as one record. The constructor
 * loads that record, falling back to the previous whole one and then to whatever could be parsed.
 * Setting and deleting change only the map; nothing is stored until flush(). Two flags from
 * loading steer that save: one demands a copy of an unreadable or damaged record before it is
 * replaced, the other allows the current record to become the previous one.
 */
#include "backends/web/web_store.h"

namespace quorvane::web {

namespace {

std::string itemName(const char* key) { return std::string("localStorage item ") + key; }

}  // namespace

WebStore::WebStore(ItemStorage& storage, engine::Report report) : storage_(storage), report_(std::move(report)) {
    const ItemStorage::Read read = storage_.read(kKey);
    switch (read.status) {
    case ItemStorage::Read::Status::Missing: return;
    case ItemStorage::Read::Status::Failed:
        tell("cannot read " + itemName(kKey) + ": " + read.error + "; starting with an empty store");
        // A failed read may still hide good data, so flush() has to copy the item before
        // overwriting it.
        keepDamagedItem_ = true;
        return;
    case ItemStorage::Read::Status::Read: break;
    }
    engine::ParsedStore parsed = engine::parseStore(read.text, itemName(kKey), report_);
    if (parsed.intact) {
        values_ = std::move(parsed.values);
        recordIntact_ = true;
        return;
    }
    keepDamagedItem_ = true;
    // The record saved before the damaged one, if it is whole.
    const ItemStorage::Read previous = storage_.read(kPreviousKey);
    if (previous.status == ItemStorage::Read::Status::Read) {
        // Parsed with an empty report, so problems in the older record are not told; only a whole
        // one is used.
        engine::ParsedStore before = engine::parseStore(previous.text, itemName(kPreviousKey), {});
        if (before.intact) {
            values_ = std::move(before.values);
            tell(itemName(kKey) + ": damaged; using the whole record saved before it, " + itemName(kPreviousKey) +
                 "; the damaged record is kept as " + itemName(kDamagedKey) + " at the next save");
            return;
        }
    }
    // Neither record is whole, so the entries salvaged from the newer one are kept.
    values_ = std::move(parsed.values);
    tell(itemName(kKey) + ": using what could be read; the damaged record is kept as " + itemName(kDamagedKey) +
         " at the next save");
}

void WebStore::tell(const std::string& message) const {
    if (report_) report_(message);
}

std::int32_t WebStore::getInt(std::string_view key, std::int32_t defaultValue) const {
    const auto found = values_.find(key);
    return found == values_.end() ? defaultValue : found->second;
}

bool WebStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void WebStore::setInt(std::string_view key, std::int32_t value) {
    if (!engine::isValidStoreKey(key)) {
        // Only the first 40 characters are quoted, which bounds the message however long the key
        // is.
        tell("preference key \"" + std::string(key.substr(0, 40)) + "\" cannot be stored; not stored");
        return;
    }
    values_.insert_or_assign(std::string(key), value);
}

void WebStore::deleteKey(std::string_view key) {
    const auto found = values_.find(key);
    if (found != values_.end()) values_.erase(found);
}

bool WebStore::flush() {
    if (keepDamagedItem_) {
        std::optional<std::string> error;
        std::string target;
        // Looks for the first unused name so that no earlier damaged copy is overwritten: the
        // plain key first, then the key with ".2", ".3" and so on. A failed read ends the search,
        // since that name may be in use.
        for (int n = 1; n <= kMaxDamagedCopies && target.empty() && !error; ++n) {
            const std::string candidate = n == 1 ? std::string(kDamagedKey) : kDamagedKey + ("." + std::to_string(n));
            const ItemStorage::Read taken = storage_.read(candidate);
            if (taken.status == ItemStorage::Read::Status::Missing) target = candidate;
            if (taken.status == ItemStorage::Read::Status::Failed)
                error = "cannot read " + itemName(candidate.c_str()) + ": " + taken.error;
        }
        if (!error && target.empty()) {
            error = std::to_string(kMaxDamagedCopies) + " damaged copies are kept already";
        } else if (!error) {
            error = storage_.copy(kKey, target);
            if (error) error = "cannot copy " + itemName(kKey) + " to " + target + ": " + *error;
        }
        if (error) {
            tell(*error + "; not replacing " + itemName(kKey) + " until a copy of it is kept");
            return false;
        }
        // Cleared as soon as the copy exists, so if a later step fails, the next flush does not
        // use up another name for the same record.
        keepDamagedItem_ = false;
    }
    const std::string record = engine::serializeStore(values_);
    if (auto problem = engine::recordSizeProblem(values_, record.size())) {
        tell(itemName(kKey) + ": " + *problem);
        return false;
    }
    // The whole record there now becomes the one before.
    if (recordIntact_) {
        // Skipped after a damaged load, where copying would replace the previous record, perhaps
        // the only whole one, with the damaged one. If the copy fails, the current item is left
        // untouched.
        if (auto error = storage_.copy(kKey, kPreviousKey)) {
            tell("cannot copy " + itemName(kKey) + " to " + kPreviousKey + ": " + *error);
            return false;
        }
    }
    if (auto error = storage_.write(kKey, record)) {
        tell("cannot write " + itemName(kKey) + ": " + *error);
        return false;
    }
    // The item now holds what this flush wrote, so the next flush may keep it as the previous
    // record.
    recordIntact_ = true;
    return true;
}

}  // namespace quorvane::web
