/*
 * Checks that saved preferences survive what can go wrong in browser storage. A WebStore keeps
 * values in memory and writes them as one record on flush, while FakeStorage holds the items and
 * can refuse writes or reads. The tests damage an item or block a key, then look at three things:
 * what the store returns, what it reports, and which items changed. Beside the main item there is
 * one for the previous record and others for copies of damaged ones.
 */
#include "backends/web/web_store.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quorvane::web {
namespace {

using namespace std::string_literals;

// localStorage as a map, with the failures a browser has: a full or refused
// write, and storage that cannot be read at all.
class FakeStorage final : public ItemStorage {
public:
    // An unreadable storage fails before the lookup, so items already there are hidden but not
    // lost. A missing item is no failure: it gives a default Read without an error text.
    Read read(const std::string& key) const override {
        if (unreadable) return {Read::Status::Failed, {}, "SecurityError: access is denied"};
        const auto found = items.find(key);
        if (found == items.end()) return {};
        return {Read::Status::Read, found->second, {}};
    }
    // Returns the error text, or nullopt when the write went through. A refused write leaves the
    // old item as it was.
    std::optional<std::string> write(const std::string& key, const std::string& text) override {
        if (refuse.count(key) != 0) return std::string("QuotaExceededError: the quota has been exceeded");
        items[key] = text;
        return std::nullopt;
    }

    std::map<std::string, std::string> items;
    // Only the presence of a key counts, not its bool. Refusing by key lets a test block one item
    // while the others can still be written.
    std::map<std::string, bool> refuse;
    bool unreadable = false;
};

class WebStoreTest : public ::testing::Test {
protected:
    // All stores in a test report to the same list. The callback holds this, and the fixture
    // outlives the stores made in a test body.
    engine::Report collect() {
        return [this](const std::string& message) { reports.push_back(message); };
    }
    // Looks for a part of a message, so the tests do not depend on its full wording.
    bool reported(const std::string& part) const {
        for (const std::string& message : reports)
            if (message.find(part) != std::string::npos) return true;
        return false;
    }

    FakeStorage storage;
    std::vector<std::string> reports;
};

// A record cut off after its first value line: its end line is missing.
const std::string kCutRecord = "quorvane-store 1\nP_ClearFirst 1\nP_Sun";

TEST_F(WebStoreTest, StoreFlushWritesTheWholeRecordInOneItemThatTheNextVisitReads) {
    WebStore store(storage, collect());
    store.setInt("P_Sun", 1);
    store.setInt("P_ClearFirst", 1);
    ASSERT_TRUE(store.flush());
    store.deleteKey("P_Sun");
    ASSERT_TRUE(store.flush());

    EXPECT_EQ(storage.items.at(WebStore::kKey), engine::serializeStore({{"P_ClearFirst", 1}}))
        << "the item holds the stored form of the whole record, the deletion included";
    // A second store on the same storage plays the next visit: it knows only what was flushed.
    WebStore next(storage, collect());
    EXPECT_EQ(next.getInt("P_ClearFirst", 0), 1);
    EXPECT_FALSE(next.hasKey("P_Sun"));
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(storage.items.count(WebStore::kDamagedKey), 0u) << "an intact record needs no copy";
}

TEST_F(WebStoreTest, StoreDamagedItemIsReportedReadAndKeptUnderTheSecondKeyAtTheFirstFlush) {
    // The item is put in place before the store is built, so the store starts from the damaged
    // record.
    storage.items[WebStore::kKey] = kCutRecord;
    WebStore store(storage, collect());
    EXPECT_EQ(store.getInt("P_ClearFirst", 0), 1) << "what could be read is used";
    EXPECT_TRUE(reported("localStorage item QuorvaneRoom.preferences"));
    EXPECT_EQ(storage.items.at(WebStore::kKey), kCutRecord) << "nothing is written before a flush";

    store.setInt("P_Sun", 1);
    ASSERT_TRUE(store.flush());
    // The copy is the damaged text byte for byte, while the main item now holds the value rescued
    // from it together with the new one.
    EXPECT_EQ(storage.items.at(WebStore::kDamagedKey), kCutRecord);
    EXPECT_EQ(storage.items.at(WebStore::kKey), engine::serializeStore({{"P_ClearFirst", 1}, {"P_Sun", 1}}));

    // Later flushes leave the copy alone: it is the damaged record, not the last one.
    storage.items[WebStore::kDamagedKey] = "kept";
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(storage.items.at(WebStore::kDamagedKey), "kept");
}

TEST_F(WebStoreTest, StoreDamagedItemIsNotReplacedUntilItsCopyCouldBeWritten) {
    storage.items[WebStore::kKey] = kCutRecord;
    // Only the copy's key is refused. The main item could be written, so finding it unchanged
    // shows that the copy has to succeed first.
    storage.refuse[WebStore::kDamagedKey] = true;
    WebStore store(storage, collect());
    store.setInt("P_Sun", 1);
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(storage.items.at(WebStore::kKey), kCutRecord) << "the only copy of the damaged record survives";
    EXPECT_TRUE(reported("QuotaExceededError"));

    storage.refuse.clear();
    ASSERT_TRUE(store.flush()) << "the next flush tries again";
    EXPECT_EQ(storage.items.at(WebStore::kDamagedKey), kCutRecord);
    // The failed flush did not cost the value set before it.
    EXPECT_EQ(store.getInt("P_Sun", 0), 1);
}

TEST_F(WebStoreTest, StoreThatCannotBeReadStartsEmptyAndCopiesWhatIsThereOnceItCan) {
    storage.items[WebStore::kKey] = engine::serializeStore({{"P_Sun", 1}});
    storage.unreadable = true;
    WebStore store(storage, collect());
    EXPECT_EQ(store.getInt("P_Sun", 0), 0);
    EXPECT_TRUE(reported("SecurityError"));
    // Writes are not refused here, so the false comes from the unreadable storage alone.
    EXPECT_FALSE(store.flush()) << "what cannot be read cannot be copied, so it is not replaced";

    // Storage becomes readable while the store is in use, and the next flush can then make the
    // copy it could not make before.
    storage.unreadable = false;
    store.setInt("P_Needle", 1);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(storage.items.at(WebStore::kDamagedKey), engine::serializeStore({{"P_Sun", 1}}))
        << "the record that could not be read at the start is kept";
}

TEST_F(WebStoreTest, StoreRefusedWriteKeepsTheOldRecordAndTheValuesForTheNextFlush) {
    WebStore store(storage, collect());
    store.setInt("P_Sun", 1);
    ASSERT_TRUE(store.flush());
    store.setInt("P_Needle", 1);
    // This time the main item is refused, after a first flush has already put a good record there.
    storage.refuse[WebStore::kKey] = true;
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(storage.items.at(WebStore::kKey), engine::serializeStore({{"P_Sun", 1}}));
    EXPECT_TRUE(reported("cannot write localStorage item QuorvaneRoom.preferences"));

    storage.refuse.clear();
    ASSERT_TRUE(store.flush());
    // P_Needle was set before the failed flush and not again, so it must have stayed in memory.
    EXPECT_EQ(storage.items.at(WebStore::kKey), engine::serializeStore({{"P_Needle", 1}, {"P_Sun", 1}}));
}

TEST_F(WebStoreTest, StoreRefusesKeysTheStoredFormCannotCarry) {
    WebStore store(storage, collect());
    // A space separates a key from its value in the stored form, and the word "end" would look
    // like the line that closes the record.
    for (const char* key : {"", "two words", "end"}) {
        store.setInt(key, 1);
        EXPECT_FALSE(store.hasKey(key)) << "key \"" << key << "\"";
    }
    // All the keys were turned away, so the flush writes a record without values.
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(storage.items.at(WebStore::kKey), engine::serializeStore({})) << "the record stays readable";
}


TEST_F(WebStoreTest, StoreEachDamageKeepsACopyOfItsOwnWithEveryByte) {
    // A NUL and what follows it belong to the damage too.
    const std::string damages[] = {kCutRecord + "\0 after a NUL"s, "quorvane-store 1\nP_Sun \x01\n"s};
    // The first damage is kept under the plain key. That key is then taken, so the second goes
    // under the same name with ".2" added.
    const std::string copies[] = {WebStore::kDamagedKey, WebStore::kDamagedKey + ".2"s};
    for (int i = 0; i < 2; ++i) {
        // Each round plants a new damaged record and opens a new store on it, like two visits that
        // each find damage. The flush makes the copy even though no value was set.
        storage.items[WebStore::kKey] = damages[i];
        WebStore store(storage, collect());
        ASSERT_TRUE(store.flush());
    }
    EXPECT_EQ(storage.items.at(copies[0]), damages[0]) << "the first damage's copy was replaced or cut";
    EXPECT_EQ(storage.items.at(copies[1]), damages[1]);
}

TEST_F(WebStoreTest, StoreRecordTooLargeToReadIsNotWritten) {
    WebStore store(storage, collect());
    store.setInt("P_ClearFirst", 1);
    ASSERT_TRUE(store.flush());
    // Each key is 9 + 6 + 180 = 195 characters, so 6000 of them come to 1170000 before any values.
    // Counting from 100000 keeps every number at six digits, so sorting by text also sorts by
    // number.
    for (int n = 0; n < 6000; ++n) store.setInt("A_Foreign" + std::to_string(100000 + n) + std::string(180, 'x'), 1);
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(reported("keys from \"A_Foreign10")) << "the report must name the keys";
    // The last record that was written stays in place when the new one is turned down.
    EXPECT_EQ(storage.items.at(WebStore::kKey), engine::serializeStore({{"P_ClearFirst", 1}}));
}


TEST_F(WebStoreTest, StoreDamagedRecordFallsBackToTheOneSavedBeforeIt) {
    {
        // The inner block ends this store before the item is damaged, so only the second store
        // meets the damage.
        WebStore store(storage, collect());
        store.setInt("P_Sun", 1);
        ASSERT_TRUE(store.flush());
        // Writing the 2 moves the record with the 1 to the previous key, which leaves an older
        // whole record to fall back on.
        store.setInt("P_Sun", 2);
        ASSERT_TRUE(store.flush());
    }
    EXPECT_EQ(storage.items.at(WebStore::kPreviousKey), engine::serializeStore({{"P_Sun", 1}}));
    std::string damaged = storage.items.at(WebStore::kKey);
    // "P_Sun " is six characters long, so this replaces the 2 with a 7. The line still has the
    // form of a value line, so the damage must be noticed although nothing is cut off.
    damaged[damaged.find("P_Sun 2") + 6] = '7';
    storage.items[WebStore::kKey] = damaged;

    WebStore store(storage, collect());
    EXPECT_EQ(store.getInt("P_Sun", 0), 1) << "the record before the damaged one must be read";
    EXPECT_TRUE(reported("using the whole record saved before it")) << "the fallback must be told";
    ASSERT_TRUE(store.flush());
    // The copy holds the altered record with its 7, not the older one that was read in its place.
    EXPECT_EQ(storage.items.at(WebStore::kDamagedKey), damaged);
    EXPECT_EQ(storage.items.at(WebStore::kPreviousKey), engine::serializeStore({{"P_Sun", 1}}))
        << "a damaged record must not become the one before";
}

}  // namespace
}  // namespace quorvane::web
