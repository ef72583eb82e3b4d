/*
 * Drives a folder-backed store of integer values through saving, reopening, damage and
 * obstruction, and compares what it returns, reports and leaves on disk. The text form is checked
 * on plain strings by serializing and parsing; the other tests work on real files in a fresh
 * temporary folder, where the fixture's callback gathers the store's messages in one list. Saves
 * alternate between preferences.a.txt and preferences.b.txt, so a test that names one of them
 * depends on how many flushes came before. A store must be gone before another can write to the
 * same folder, which is why many stores live in inner blocks.
 */
#include "engine/file_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <memory>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using quorvane::engine::FileStore;
using quorvane::engine::isValidStoreKey;
using quorvane::engine::ParsedStore;
using quorvane::engine::parseStore;
using quorvane::engine::Report;
using quorvane::engine::serializeStore;
using quorvane::engine::StoreValues;

// Returns an empty string when the file cannot be opened, so a comparison with non-empty bytes
// also fails for a missing file. Binary mode keeps NUL bytes and line ends as they are stored.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces the whole content. The stream closes on return, so a store opened right after the call
// sees the new bytes.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Replaces the first match only. A missing match is a non-fatal failure and the text comes back
// unchanged; without that check a damage case could silently run on an undamaged record.
std::string replaceOnce(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "the case is built from text that is not there: " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Puts each report on an indented line of its own, starting with a line break so that the result
// can be appended to a failure message. No reports give an empty string.
std::string allReports(const std::vector<std::string>& reports) {
    std::ostringstream out;
    for (const std::string& report : reports) out << "\n  " << report;
    return out.str();
}

// Looks for a substring, so callers can leave out the parts of a message they do not pin down. An
// empty part matches as soon as there is one report, while an empty list matches nothing.
bool anyReportContains(const std::vector<std::string>& reports, const std::string& part) {
    for (const std::string& report : reports) {
        if (report.find(part) != std::string::npos) return true;
    }
    return false;
}

// A real folder under the system's temp folder, removed with all it holds.
class FileStoreTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quorvane-store-XXXXXX").string();
        // mkdtemp writes the final name over the six X characters in place, so it needs the
        // mutable buffer of the string, and root_ is taken only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a temp folder";
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // A test that stops early may leave folders or files without permissions, and remove_all
        // could not empty those. The iterator descends into a folder only after the loop body has
        // run for it, so the added permissions come in time. Errors are dropped because cleanup
        // must not change a test's result.
        for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(root_, ignored);
    }

    // The callback holds a pointer to the fixture, so a store given it must not outlive the test.
    // Messages of successive stores add up in reports_ until a test clears it.
    Report report() {
        return [this](const std::string& message) { reports_.push_back(message); };
    }

    // What a successful flush must leave: no temp file and a whole record of
    // exactly these values, read as the next start reads it.
    void expectCleanRecord(const fs::path& folder, const StoreValues& values) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_NE(entry.path().extension(), ".tmp") << "a temp file was left: " << entry.path();
        }
        std::vector<std::string> readReports;
        // Reads from disk without a store object, so the check also works while the store that
        // wrote the record is still open, and sees what was saved rather than what that store
        // holds in memory. The reports go to a local list to keep them apart from reports_.
        const StoreValues read =
            FileStore::read(folder, [&](const std::string& message) { readReports.push_back(message); });
        EXPECT_TRUE(readReports.empty()) << allReports(readReports);
        EXPECT_EQ(read, values);
    }

    // Set by SetUp and new for each test, so file names and locks of one test cannot meet those of
    // another.
    fs::path root_;
    std::vector<std::string> reports_;
};

// Pins the format byte for byte. The keys come out sorted, P_Moon before P_Sun although they are
// given the other way round, and the end line holds the number of values and the checksum. An
// empty store still has a header and an end line, with count 0.
TEST(StoreForm, ExactText) {
    // The checksums are zlib's crc32 of the lines above the end line.
    EXPECT_EQ(serializeStore({{"P_Sun", 1}, {"P_Moon", -7}}),
              "quorvane-store 1\nP_Moon -7\nP_Sun 1\nend 2 905564a3\n");
    EXPECT_EQ(serializeStore({}), "quorvane-store 1\nend 0 2f343cc2\n");
}

TEST_F(FileStoreTest, RoundTripThroughFolder) {
    // A folder that does not exist yet: the first flush makes it.
    const fs::path folder = root_ / "profile" / "saves";
    // The two limits matter because -2147483648 has no positive counterpart in 32 bits: code that
    // parsed the digits as an int32 and then negated them would fail on it.
    const StoreValues written{{"P_ClearFirst", 1},
                              {"P_Sun", 1},
                              {"P_Low", std::numeric_limits<std::int32_t>::min()},
                              {"P_High", std::numeric_limits<std::int32_t>::max()}};
    {
        FileStore store(folder, report());
        EXPECT_TRUE(store.values().empty());
        for (const auto& [key, value] : written) store.setInt(key, value);
        ASSERT_TRUE(store.flush()) << allReports(reports_);
    }
    expectCleanRecord(folder, written);
    // The first flush in a new folder goes to the a file with generation 1, which is the second
    // argument here.
    EXPECT_EQ(readBytes(folder / "preferences.a.txt"), serializeStore(written, 1));
    {
        FileStore store(folder, report());
        EXPECT_EQ(store.values(), written) << "the reopened store reads other values";
        // A deletion has to survive a save and a reopening. The record from before it still lies
        // in the folder, so the next store must pick the newer one or P_Sun would come back.
        store.deleteKey("P_Sun");
        ASSERT_TRUE(store.flush()) << allReports(reports_);
    }
    {
        const FileStore store(folder, report());
        EXPECT_FALSE(store.hasKey("P_Sun"));
        EXPECT_EQ(store.getInt("P_Sun", 42), 42) << "an absent key must read the default";
        EXPECT_EQ(store.getInt("P_ClearFirst", 0), 1);
    }
    EXPECT_TRUE(reports_.empty()) << allReports(reports_);
    EXPECT_FALSE(fs::exists(folder / "preferences.damaged.txt"))
        << "an intact file must not be kept as damaged";
}

// Something in the way of a flush; block returns the file that must stay
// byte-identical, clear takes the obstacle away again.
struct FlushObstacle {
    const char* name;
    bool ignoredByRoot;
    std::function<fs::path(const fs::path& folder)> block;
    std::function<void(const fs::path& folder)> clear;
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const FlushObstacle& obstacle, std::ostream* out) { *out << obstacle.name; }
};

const FlushObstacle kFlushObstacles[] = {
    {"ReadOnlyFolder", true,
     [](const fs::path& folder) {
         for (const auto& entry : fs::directory_iterator(folder)) {
             fs::permissions(entry.path(), fs::perms::owner_read);
         }
         // Without write permission on the folder no entry can be created, renamed or removed in
         // it. Execute permission stays, since without it preferences.a.txt could not be opened
         // for the comparison before and after the flush.
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
         return folder / "preferences.a.txt";
     },
     [](const fs::path& folder) {
         fs::permissions(folder, fs::perms::owner_all);
         for (const auto& entry : fs::directory_iterator(folder)) {
             fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
         }
     }},
    {"FolderIsAFile", false,
     [](const fs::path& folder) {
         // The folder is gone together with its first record, so the guarded file is the one now
         // standing at the folder's own path. After clear nothing is left there, and the retry has
         // to make the folder again and write its record from memory alone.
         fs::remove_all(folder);
         writeBytes(folder, "a file where the folder should be\n");
         return folder;
     },
     [](const fs::path& folder) { fs::remove(folder); }},
    {"NextRecordTakenByAFolder", false,
     [](const fs::path& folder) {
         // The setup has flushed once, into a, so the next record belongs in b. A folder of that
         // name cannot be replaced by a file, and the record in a must stay as it was. The folder
         // is left empty so that fs::remove can take it away.
         fs::create_directory(folder / "preferences.b.txt");
         return folder / "preferences.a.txt";
     },
     [](const fs::path& folder) { fs::remove(folder / "preferences.b.txt"); }},
};

class FailedFlushTest : public FileStoreTest,
                        public testing::WithParamInterface<FlushObstacle> {};

// Saves P_Sun as 1, sets up the obstacle, then tries to save 2 and expects a reported failure that
// changes neither the guarded file nor the values in memory. Once the obstacle is cleared, the
// same store object must save the 2.
TEST_P(FailedFlushTest, LeavesOldFileAndRetriesLater) {
    const FlushObstacle& obstacle = GetParam();
    if (obstacle.ignoredByRoot && ::geteuid() == 0) {
        GTEST_SKIP() << "root writes into a read-only folder";
    }
    const fs::path folder = root_ / "saves";
    {
        FileStore store(folder, report());
        store.setInt("P_Sun", 1);
        ASSERT_TRUE(store.flush()) << allReports(reports_);
    }
    const fs::path guarded = obstacle.block(folder);
    const std::string before = readBytes(guarded);
    reports_.clear();

    // Opened while the obstacle already stands, so the later retry also shows that trouble at
    // opening does not bar the store from saving for good. reports_ was cleared just before, and a
    // message from either the opening or the flush satisfies the check on the path.
    FileStore store(folder, report());
    store.setInt("P_Sun", 2);
    EXPECT_FALSE(store.flush()) << "a flush that could not write must say so";
    EXPECT_TRUE(anyReportContains(reports_, folder.string()))
        << "the failure must be reported with its path:" << allReports(reports_);
    EXPECT_EQ(readBytes(guarded), before) << "a failed flush changed " << guarded;
    EXPECT_EQ(store.getInt("P_Sun", 0), 2) << "a failed flush must keep the values in memory";

    obstacle.clear(folder);
    ASSERT_TRUE(store.flush()) << "the retry failed:" << allReports(reports_);
    expectCleanRecord(folder, {{"P_Sun", 2}});
}

// The case's name replaces the default index, so a failure is listed as, for example,
// FileStore/FailedFlushTest.LeavesOldFileAndRetriesLater/ReadOnlyFolder.
INSTANTIATE_TEST_SUITE_P(FileStore, FailedFlushTest, testing::ValuesIn(kFlushObstacles),
                         [](const testing::TestParamInfo<FlushObstacle>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(FileStoreTest, DamagedFileIsKeptAtFirstFlush) {
    const std::string damaged =
        replaceOnce(serializeStore({{"P_A", 1}, {"P_B", 2}, {"P_C", 3}}), "P_B 2", "P_B abc");
    writeBytes(root_ / "preferences.txt", damaged);
    // Takes the first name for a damaged copy, so the new copy has to go to
    // preferences.damaged.2.txt.
    writeBytes(root_ / "preferences.damaged.txt", "an older damaged copy\n");

    FileStore store(root_, report());
    EXPECT_TRUE(anyReportContains(reports_, (root_ / "preferences.txt").string() + " line 3:"))
        << allReports(reports_);
    EXPECT_EQ(store.values(), (StoreValues{{"P_A", 1}, {"P_C", 3}}));

    store.setInt("P_B", 5);
    ASSERT_TRUE(store.flush()) << allReports(reports_);
    EXPECT_EQ(readBytes(root_ / "preferences.damaged.2.txt"), damaged)
        << "the damaged file must be kept before it is replaced";
    EXPECT_EQ(readBytes(root_ / "preferences.damaged.txt"), "an older damaged copy\n")
        << "a new damage must not replace the copy of an earlier one";
    expectCleanRecord(root_, {{"P_A", 1}, {"P_B", 5}, {"P_C", 3}});

    // Nothing has changed since the last flush and the damage has already been dealt with, so this
    // one must succeed without making the kept copy anew.
    ASSERT_TRUE(store.flush()) << allReports(reports_);
    EXPECT_EQ(readBytes(root_ / "preferences.damaged.2.txt"), damaged)
        << "a later flush must not overwrite the kept copy with a good record";
}

TEST_F(FileStoreTest, UnreadableFileIsReportedAndNotReplaced) {
    // A folder where the file should be cannot be read, nor copied aside.
    const fs::path file = root_ / "preferences.txt";
    // The inner folder makes preferences.txt a non-empty folder, which a plain remove cannot
    // delete, and its presence at the end shows that the store left everything in place.
    fs::create_directories(file / "inside");

    FileStore store(root_, report());
    EXPECT_TRUE(store.values().empty());
    EXPECT_TRUE(anyReportContains(reports_, file.string())) << allReports(reports_);

    store.setInt("P_Sun", 1);
    // Opening has already reported the file. Clearing the list here makes the later check prove
    // that the failed flush reports too.
    reports_.clear();
    EXPECT_FALSE(store.flush()) << "what could not be kept must not be replaced";
    EXPECT_FALSE(reports_.empty());
    EXPECT_TRUE(fs::exists(file / "inside"));
}

TEST_F(FileStoreTest, UnreadableByPermissionIsNotReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
    const fs::path file = root_ / "preferences.txt";
    // The record itself is whole, so the missing permission is the one reason it cannot be read.
    // If a flush replaced it, a good value would be lost for a passing problem.
    const std::string record = serializeStore({{"P_Sun", 1}});
    writeBytes(file, record);
    fs::permissions(file, fs::perms::none);

    FileStore store(root_, report());
    EXPECT_TRUE(store.values().empty());
    EXPECT_TRUE(anyReportContains(reports_, file.string())) << allReports(reports_);
    EXPECT_FALSE(store.flush()) << "a file that could not be read or kept was replaced";

    // Read permission is given back first, because readBytes would otherwise return an empty
    // string and the comparison would fail even for an untouched file.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readBytes(file), record);
}

TEST_F(FileStoreTest, InvalidKeysAreRefused) {
    struct KeyCase {
        std::string key;
        bool valid;
    };
    // The cases sit on the edges of the rule. 200 characters are accepted and 201 refused; "end"
    // would look like the end line of a record, while "end_" does not; a space or line break would
    // split the KEY VALUE line; control characters and bytes outside ASCII are refused as well.
    const KeyCase cases[] = {
        {"P_Sun", true},         {std::string(200, 'K'), true}, {"end_", true},
        {"", false},             {"P Sun", false},              {std::string(201, 'K'), false},
        {"end", false},          {"P_\x01", false},             {"P_\xc3\xa9", false},
        {"P_Sun\n", false},
    };
    FileStore store(root_, report());
    for (const KeyCase& c : cases) {
        SCOPED_TRACE("key \"" + c.key + "\"");
        EXPECT_EQ(isValidStoreKey(c.key), c.valid);
        // One store serves all cases, so the reports are cleared for each. The deletion at the end
        // of the loop takes a good key out again and must do no harm for a key that was refused.
        reports_.clear();
        store.setInt(c.key, 1);
        EXPECT_EQ(store.hasKey(c.key), c.valid);
        EXPECT_EQ(reports_.empty(), c.valid) << "a refused key must be reported, a good one not";
        store.deleteKey(c.key);
        EXPECT_FALSE(store.hasKey(c.key));
    }
}

// A damaged text and what parsing it must give. kept lists values that have to be there but need
// not be complete: the oversized case names two of several thousand. Keys that must be absent
// belong in lost.
struct DamageCase {
    const char* name;
    std::string text;
    StoreValues kept;                // must be read with these values
    std::vector<std::string> lost;   // must not be read
    std::string reported;            // part of one of the reports
};

std::vector<DamageCase> damageCases() {
    // Lines: 1 header, 2 P_A, 3 P_B, 4 P_C, 5 end.
    const StoreValues all{{"P_A", 1}, {"P_B", 2}, {"P_C", 3}};
    const StoreValues withoutB{{"P_A", 1}, {"P_C", 3}};
    const std::string good = serializeStore(all);
    // Runs from "end 3 " to the end of the text, line break included, so replacing it swaps the
    // count and the checksum together.
    const std::string endLine = good.substr(good.find("end 3 "));

    // Long keys reach the size with few lines.
    std::string oversized = "quorvane-store 1\nP_A 1\n";
    // Each line takes 193 bytes: 3 for "P_F", 7 digits, 180 fillers and 3 for " 0" with its line
    // break. Starting from 23 bytes, 5433 lines give 1048592, just past the limit of 1048576, so
    // P_Z begins beyond what is read. Counting from 1000000 keeps the digits at seven, and the
    // keys of 190 characters stay within the limit of 200.
    for (int n = 0; oversized.size() <= (std::size_t{1} << 20); ++n) {
        oversized += "P_F" + std::to_string(1000000 + n) + std::string(180, 'x') + " 0\n";
    }
    oversized += "P_Z 1\nend 0 00000000\n";

    return {
        {"cut inside a line", good.substr(0, good.find("P_C") + 3), {{"P_A", 1}, {"P_B", 2}},
         {"P_C"}, "src line 4: cut off"},
        {"cut at a line end", good.substr(0, good.find("P_C")), {{"P_A", 1}, {"P_B", 2}},
         {"P_C"}, "src line 4: end line is missing"},
        {"garbage bytes", replaceOnce(good, "P_B 2\n", "\0\xff\x01P_B\x7f 2\0\n"s), withoutB,
         {"P_B"}, "src line 3:"},
        {"not an integer", replaceOnce(good, "P_B 2", "P_B abc"), withoutB, {"P_B"},
         "src line 3: value of P_B is not an integer (\"abc\"); ignored"},
        {"a fraction", replaceOnce(good, "P_B 2", "P_B 1.5"), withoutB, {"P_B"},
         "src line 3: value of P_B"},
        {"over int32", replaceOnce(good, "P_B 2", "P_B 99999999999"), withoutB, {"P_B"},
         "src line 3: value of P_B"},
        {"just over int32", replaceOnce(good, "P_B 2", "P_B 2147483648"), withoutB, {"P_B"},
         "src line 3: value of P_B"},
        {"just under int32", replaceOnce(good, "P_B 2", "P_B -2147483649"), withoutB, {"P_B"},
         "src line 3: value of P_B"},
        {"repeated key", replaceOnce(good, "P_B 2", "P_A 9"), withoutB, {"P_B"},
         "src line 3: P_A repeats line 2"},
        {"bad checksum", replaceOnce(good, endLine, "end 3 00000000\n"), all, {},
         "src line 5: checksum"},
        {"count mismatch", replaceOnce(good, "end 3 ", "end 4 "), all, {},
         "src line 5: end line counts 4"},
        {"missing header", good.substr(good.find('\n') + 1), all, {}, "src line 1: header"},
        {"unknown version", replaceOnce(good, "quorvane-store 1", "quorvane-store 7"), all, {},
         "src line 1: unknown header"},
        {"text after the end", good + "P_D 4\n", all, {"P_D"}, "src line 6:"},
        {"other line ends", [&] {
             std::string crlf;
             // Each line break gains a carriage return. The values can still be read, but the
             // checksum was made over the bytes as first written, so the end line no longer
             // matches.
             for (const char c : good) crlf += c == '\n' ? "\r\n" : std::string(1, c);
             return crlf;
         }(),
         all, {}, "src line 5: checksum"},
        {"empty", "", {}, {}, "src: no record"},
        {"oversized", oversized, {{"P_A", 1}, {"P_F1000000" + std::string(180, 'x'), 0}},
         {"P_Z"}, "src: larger than 1 MiB"},
    };
}

TEST(StoreParse, DamagedInputsKeepWhatCanBeRead) {
    for (const DamageCase& c : damageCases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> reports;
        const ParsedStore parsed = parseStore(
            c.text, "src", [&](const std::string& message) { reports.push_back(message); });
        // Checked for each case, including those that lose no value, because this flag is what
        // tells a whole record from one that merely could be read.
        EXPECT_FALSE(parsed.intact) << "damage went unnoticed";
        for (const auto& [key, value] : c.kept) {
            const auto found = parsed.values.find(key);
            // An absent key is recorded as a failure instead of being dereferenced, so the
            // remaining keys and cases still run.
            if (found == parsed.values.end()) {
                ADD_FAILURE() << key << " was lost";
            } else {
                EXPECT_EQ(found->second, value) << key << " was read wrong";
            }
        }
        for (const std::string& key : c.lost) {
            EXPECT_FALSE(parsed.values.contains(key)) << key << " was read from damage";
        }
        EXPECT_TRUE(anyReportContains(reports, c.reported))
            << "expected a report with \"" << c.reported << "\", got:" << allReports(reports);
        for (const std::string& report : reports) {
            // rfind with position 0 can match only at the very start, so this tests that the
            // report begins with "src".
            EXPECT_EQ(report.rfind("src", 0), 0u) << "a report must name its source: " << report;
        }
    }
}

TEST(StoreParse, EveryCutOfARecordIsNoticed) {
    // Multi-digit values: a reader that took a cut line would read a wrong
    // value rather than none.
    const StoreValues all{{"P_A", 12345}, {"P_B", -678}, {"P_C", 9}};
    const std::string good = serializeStore(all);
    // Shows that the uncut record is accepted, without which the loop below would prove nothing.
    // The report callback may be empty.
    EXPECT_TRUE(parseStore(good, "src", {}).intact);
    // Runs from no bytes at all up to the record without its final line break, so even that one
    // missing byte has to be noticed. With 23 bytes the text ends in "P_A 12", which would pass
    // for a whole line with the value 12 instead of 12345.
    for (std::size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE("cut after " + std::to_string(length) + " bytes");
        std::vector<std::string> reports;
        const ParsedStore parsed = parseStore(good.substr(0, length), "src",
                                              [&](const std::string& m) { reports.push_back(m); });
        EXPECT_FALSE(parsed.intact);
        EXPECT_FALSE(reports.empty());
        for (const auto& [key, value] : parsed.values) {
            // A key cut short would not be in the original map, and at() then throws, which also
            // fails the test.
            EXPECT_EQ(all.at(key), value) << key << " was read from a cut line";
        }
    }
}


// Two records in turn: a damaged newest record falls back to the one before,
// its bytes are kept aside, and a second damage keeps a copy of its own.
TEST_F(FileStoreTest, DamagedNewestRecordFallsBackToThePreviousOne) {
    {
        FileStore store(root_, report());
        store.setInt("P_Sun", 1);
        ASSERT_TRUE(store.flush());  // generation 1, in a
        store.setInt("P_Sun", 2);
        ASSERT_TRUE(store.flush());  // generation 2, in b
    }
    ASSERT_TRUE(reports_.empty()) << allReports(reports_);
    const fs::path newest = root_ / "preferences.b.txt";
    for (const int damage : {1, 2}) {
        SCOPED_TRACE("damage " + std::to_string(damage));
        std::string bytes = readBytes(newest);
        bytes[bytes.find(" 2\n") + 1] ^= 0x04;  // one bit of the value: 2 becomes 6
        writeBytes(newest, bytes);
        reports_.clear();

        FileStore store(root_, report());
        EXPECT_EQ(store.getInt("P_Sun", 0), 1) << "the record before the damaged one must be read";
        EXPECT_TRUE(anyReportContains(reports_, newest.string() + " line 3: checksum")) << allReports(reports_);
        EXPECT_TRUE(anyReportContains(reports_, "using the whole record of " + (root_ / "preferences.a.txt").string()))
            << allReports(reports_);
        // Sets the value back to 2 so that the next pass finds it again. The whole record in use
        // is generation 1 in a, so the flush writes to b once more, and b is again the newest file
        // to damage.
        store.setInt("P_Sun", 2);
        ASSERT_TRUE(store.flush()) << allReports(reports_);
        // The first damage takes the plain name. The second must find it occupied and use the
        // numbered one, or the earlier copy would be lost.
        const fs::path copy = root_ / (damage == 1 ? "preferences.damaged.txt" : "preferences.damaged.2.txt");
        EXPECT_EQ(readBytes(copy), bytes) << "the damaged bytes must be kept whole";
        expectCleanRecord(root_, {{"P_Sun", 2}});
    }
    EXPECT_NE(readBytes(root_ / "preferences.damaged.txt"), "") << "the first damage's copy was lost";
}

// The single file of earlier versions is read, carried over, and removed only
// once two records of the new form hold what it held; a crash in the first
// save of the new form falls back to it.
TEST_F(FileStoreTest, OldSingleFileIsCarriedOver) {
    const StoreValues old{{"P_ClearFirst", 1}, {"P_Sun", 1}, {"Other_Key", 7}};
    const std::string oldBytes = serializeStore(old);
    writeBytes(root_ / "preferences.txt", oldBytes);
    {
        FileStore store(root_, report());
        EXPECT_EQ(store.values(), old);
        // No value has been set, yet the flush must write: the old values are not in a record of
        // the new form until it does.
        ASSERT_TRUE(store.flush()) << allReports(reports_);
        EXPECT_EQ(readBytes(root_ / "preferences.txt"), oldBytes) << "removed before two newer records stand";
    }
    // The first new record torn by a crash: the old file is the one before.
    const std::string first = readBytes(root_ / "preferences.a.txt");
    // Half a record lacks its end line, as after a write that was broken off. The old file still
    // holds every value, which is the reason it has to outlast the first save.
    writeBytes(root_ / "preferences.a.txt", first.substr(0, first.size() / 2));
    {
        // Gets an empty callback because this opening meets the torn record. reports_ is expected
        // to be empty at the end, so messages about the torn file must not land there.
        FileStore store(root_, {});
        EXPECT_EQ(store.values(), old);
        ASSERT_TRUE(store.flush());
        store.setInt("P_Moon", 1);
        // The second whole record of this store. With two of them in place the old file is no
        // longer needed as a fallback and has to be gone.
        ASSERT_TRUE(store.flush());
    }
    EXPECT_FALSE(fs::exists(root_ / "preferences.txt")) << "the old file outlived two new records";
    StoreValues now = old;
    now.emplace("P_Moon", 1);
    expectCleanRecord(root_, now);
    EXPECT_TRUE(reports_.empty()) << allReports(reports_);
}

// A second store on the folder, as a second copy of the game would open it:
// it says so, reads, and never writes; the folder is free once the first
// store is gone.
TEST_F(FileStoreTest, SecondStoreOnAFolderNeverWrites) {
    // Held by pointer so that the test can end this store midway and then see the folder become
    // free.
    auto first = std::make_unique<FileStore>(root_, report());
    first->setInt("P_Sun", 1);
    ASSERT_TRUE(first->flush());
    const std::string stored = readBytes(root_ / "preferences.a.txt");

    std::vector<std::string> secondReports;
    {
        FileStore second(root_, [&](const std::string& m) { secondReports.push_back(m); });
        EXPECT_EQ(second.getInt("P_Sun", 0), 1) << "the second store must still read the record";
        EXPECT_FALSE(second.ownsFolder());
        EXPECT_TRUE(anyReportContains(secondReports, "another copy of the game is using the store in " +
                                                         root_.string()))
            << allReports(secondReports);
        second.setInt("P_Sun", 5);
        // Repeated to show that the refusal lasts and that a failed attempt does not take over the
        // folder.
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(second.flush()) << "the second store wrote";
    }
    EXPECT_EQ(readBytes(root_ / "preferences.a.txt"), stored);
    EXPECT_FALSE(fs::exists(root_ / "preferences.b.txt"));

    // Another process, as a second window would be.
    first->setInt("P_Sun", 2);
    ASSERT_TRUE(first->flush());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status: 0 when the flush was refused, 1 when it saved. It
    // leaves with _exit, which runs no destructors and does not return to GoogleTest, so the child
    // cannot go on to TearDown and delete the folder its parent still uses.
    if (child == 0) {
        FileStore other(root_, {});
        other.setInt("P_Sun", 9);
        ::_exit(other.flush() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process saved";
    // The parent's second flush put 2 in the newest record. A 9 here would mean that the child had
    // written after all.
    EXPECT_EQ(FileStore::read(root_, {}).at("P_Sun"), 2);

    // Destroying the first store releases the folder, and a new store in the same process can then
    // own it and save.
    first.reset();
    FileStore next(root_, report());
    EXPECT_TRUE(next.ownsFolder());
    next.setInt("P_Sun", 3);
    EXPECT_TRUE(next.flush()) << allReports(reports_);
}

// What is planted where the store writes or reads: never written through,
// never waited on, reported with its path, and nothing stored is lost.
struct PlantedCase {
    const char* name;
    const char* path;   // in the store folder
    bool fifo;          // a FIFO; else a link to a file outside
    bool damagedNewest;  // the newest record is damaged, so a copy is kept aside
    bool saves;         // the flush still succeeds
    const char* reported;
};

TEST_F(FileStoreTest, PlantedLinksAndFifosAreNotFollowed) {
    const PlantedCase cases[] = {
        {"link at the next record", "preferences.b.txt", false, false, false, "is a symbolic link"},
        {"link at the damaged copy's temp", "preferences.damaged.txt.tmp", false, true, true, ""},
        {"link at the damaged copy", "preferences.damaged.txt", false, true, true, ""},
        {"link at the lock", "preferences.lock", false, false, false, "preferences.lock"},
        // What could not be read is not left behind before a copy of it is kept.
        {"link at the old file", "preferences.txt", false, false, false, "a symbolic link"},
        {"FIFO at the old file", "preferences.txt", true, false, false, "a FIFO"},
        {"FIFO at the next record", "preferences.b.txt", true, false, false, "a FIFO"},
    };
    for (const PlantedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = root_ / c.name;
        const fs::path victim = root_ / (std::string(c.name) + ".victim");
        fs::create_directories(folder);
        writeBytes(victim, "not the store's\n");
        // Saves a first record into a, so that b is the next one to write. The cases about the old
        // file skip this and start without a record, which leaves preferences.txt as the thing the
        // store has to read.
        if (std::string(c.path) != "preferences.txt") {
            FileStore store(folder, {});
            store.setInt("P_Sun", 1);
            ASSERT_TRUE(store.flush());
        }
        // A second save goes to b, which is then overwritten with garbage. The store falls back to
        // a with P_Sun at 1, and its next flush has to set the damaged bytes aside, which leads it
        // to the planted name.
        if (c.damagedNewest) {
            FileStore store(folder, {});
            store.setInt("P_Sun", 2);
            ASSERT_TRUE(store.flush());
            writeBytes(folder / "preferences.b.txt", "garbage\n");
        }
        // Frees the name, for instance of a lock file left by the stores above, since neither
        // mkfifo nor create_symlink replaces an existing entry. Removing a name that does not
        // exist is no error.
        fs::remove(folder / c.path);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo((folder / c.path).c_str(), 0644), 0);
        } else {
            fs::create_symlink(victim, folder / c.path);
        }
        // Read after the planting, so this call meets the obstacle as well. Opening a FIFO for
        // reading in the usual way waits for a writer, and none ever comes here, so a reader that
        // did so would hang the test.
        const StoreValues before = FileStore::read(folder, {});
        reports_.clear();
        {
            FileStore store(folder, report());  // returns at once: nothing is opened that blocks
            EXPECT_EQ(store.values(), before) << allReports(reports_);
            store.setInt("P_Sun", 7);
            EXPECT_EQ(store.flush(), c.saves) << allReports(reports_);
        }
        EXPECT_EQ(readBytes(victim), "not the store's\n") << "written through the link";
        if (*c.reported) {
            EXPECT_TRUE(anyReportContains(reports_, c.reported)) << allReports(reports_);
        }
        const StoreValues after = FileStore::read(folder, {});
        const StoreValues saved{{"P_Sun", 7}};
        // A successful flush must leave exactly P_Sun at 7. A refused one must leave what was
        // readable before, which is P_Sun at 1 after a first save and nothing in the cases about
        // the old file.
        EXPECT_EQ(after, c.saves ? saved : before);
        if (c.fifo) {
            EXPECT_TRUE(fs::is_fifo(folder / c.path)) << "the FIFO was replaced";
        }
    }
}

TEST_F(FileStoreTest, RecordTooLargeToReadIsNotWritten) {
    FileStore store(root_, report());
    store.setInt("P_ClearFirst", 1);
    ASSERT_TRUE(store.flush());
    const std::string stored = readBytes(root_ / "preferences.a.txt");
    // Each line takes 198 bytes: a key of 195 characters, a space, the value and a line break.
    // 6000 of them make 1188000 bytes, above the limit of 1048576, though each key is valid on its
    // own. They sort before P_ClearFirst, so a reader stopping at the limit would lose that older
    // value.
    for (int n = 0; n < 6000; ++n) store.setInt("A_Foreign" + std::to_string(100000 + n) + std::string(180, 'x'), 1);
    reports_.clear();
    EXPECT_FALSE(store.flush()) << "a record the reader would cut was written";
    EXPECT_TRUE(anyReportContains(reports_, "more than the 1048576 a store reads")) << allReports(reports_);
    // The numbers run from 100000 to 105999, so the foreign keys all begin with "A_Foreign10", and
    // the report must name where the keys start to help find what filled the store.
    EXPECT_TRUE(anyReportContains(reports_, "keys from \"A_Foreign10")) << allReports(reports_);
    EXPECT_EQ(readBytes(root_ / "preferences.a.txt"), stored);
    EXPECT_EQ(FileStore::read(root_, {}).at("P_ClearFirst"), 1);
}

TEST(StoreParse, ManyDamagedLinesAreReportedInAFewLines) {
    // One million empty lines with header and end line come to 1000032 bytes, which is below the
    // size limit, so the parser really goes through the lines instead of stopping for size.
    std::string text = "quorvane-store 1\n" + std::string(1000000, '\n') + "end 0 00000000\n";
    std::vector<std::string> reports;
    const ParsedStore parsed = parseStore(text, "src", [&](const std::string& m) { reports.push_back(m); });
    EXPECT_FALSE(parsed.intact);
    EXPECT_LT(reports.size(), 20u) << "a report line for every damaged line";
    // Eight of the million bad lines are reported singly and the other 999992 are summed up in one
    // message. Together with what the end line adds, the total stays below the 20 checked above.
    EXPECT_TRUE(anyReportContains(reports, "src: 999992 more reports of lines that are not \"KEY VALUE\" left out"))
        << allReports(reports);
}

}  // namespace
