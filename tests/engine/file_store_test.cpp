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

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string replaceOnce(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "the case is built from text that is not there: " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string allReports(const std::vector<std::string>& reports) {
    std::ostringstream out;
    for (const std::string& report : reports) out << "\n  " << report;
    return out.str();
}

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
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a temp folder";
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(root_, ignored);
    }

    Report report() {
        return [this](const std::string& message) { reports_.push_back(message); };
    }

    // What a successful flush must leave: no temp file and a whole record of
    // exactly these values.
    void expectCleanRecord(const fs::path& folder, const StoreValues& values) {
        EXPECT_FALSE(fs::exists(folder / "preferences.txt.tmp")) << "the temp file was left";
        std::vector<std::string> parseReports;
        const ParsedStore parsed =
            parseStore(readBytes(folder / "preferences.txt"), "preferences.txt",
                       [&](const std::string& message) { parseReports.push_back(message); });
        EXPECT_TRUE(parsed.intact) << allReports(parseReports);
        EXPECT_EQ(parsed.values, values);
    }

    fs::path root_;
    std::vector<std::string> reports_;
};

TEST(StoreForm, ExactText) {
    // The checksums are zlib's crc32 of the lines above the end line.
    EXPECT_EQ(serializeStore({{"P_Sun", 1}, {"P_Moon", -7}}),
              "quorvane-store 1\nP_Moon -7\nP_Sun 1\nend 2 905564a3\n");
    EXPECT_EQ(serializeStore({}), "quorvane-store 1\nend 0 2f343cc2\n");
}

TEST_F(FileStoreTest, RoundTripThroughFolder) {
    // A folder that does not exist yet: the first flush makes it.
    const fs::path folder = root_ / "profile" / "saves";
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
    EXPECT_EQ(readBytes(folder / "preferences.txt"), serializeStore(written));
    {
        FileStore store(folder, report());
        EXPECT_EQ(store.values(), written) << "the reopened store reads other values";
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
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
         return folder / "preferences.txt";
     },
     [](const fs::path& folder) { fs::permissions(folder, fs::perms::owner_all); }},
    {"FolderIsAFile", false,
     [](const fs::path& folder) {
         fs::remove_all(folder);
         writeBytes(folder, "a file where the folder should be\n");
         return folder;
     },
     [](const fs::path& folder) { fs::remove(folder); }},
    {"TempNameTakenByAFolder", false,
     [](const fs::path& folder) {
         fs::create_directory(folder / "preferences.txt.tmp");
         return folder / "preferences.txt";
     },
     [](const fs::path& folder) { fs::remove(folder / "preferences.txt.tmp"); }},
};

class FailedFlushTest : public FileStoreTest,
                        public testing::WithParamInterface<FlushObstacle> {};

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

    FileStore store(folder, report());
    store.setInt("P_Sun", 2);
    EXPECT_FALSE(store.flush()) << "a flush that could not write must say so";
    EXPECT_TRUE(anyReportContains(reports_, folder.string()))
        << "the failure must be reported with its path:" << allReports(reports_);
    EXPECT_EQ(readBytes(guarded), before) << "a failed flush changed " << guarded;
    EXPECT_FALSE(fs::is_regular_file(folder / "preferences.txt.tmp"));
    EXPECT_EQ(store.getInt("P_Sun", 0), 2) << "a failed flush must keep the values in memory";

    obstacle.clear(folder);
    ASSERT_TRUE(store.flush()) << "the retry failed:" << allReports(reports_);
    expectCleanRecord(folder, {{"P_Sun", 2}});
}

INSTANTIATE_TEST_SUITE_P(FileStore, FailedFlushTest, testing::ValuesIn(kFlushObstacles),
                         [](const testing::TestParamInfo<FlushObstacle>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(FileStoreTest, DamagedFileIsKeptAtFirstFlush) {
    const std::string damaged =
        replaceOnce(serializeStore({{"P_A", 1}, {"P_B", 2}, {"P_C", 3}}), "P_B 2", "P_B abc");
    writeBytes(root_ / "preferences.txt", damaged);
    writeBytes(root_ / "preferences.damaged.txt", "an older damaged copy\n");

    FileStore store(root_, report());
    EXPECT_TRUE(anyReportContains(reports_, (root_ / "preferences.txt").string() + " line 3:"))
        << allReports(reports_);
    EXPECT_EQ(store.values(), (StoreValues{{"P_A", 1}, {"P_C", 3}}));

    store.setInt("P_B", 5);
    ASSERT_TRUE(store.flush()) << allReports(reports_);
    EXPECT_EQ(readBytes(root_ / "preferences.damaged.txt"), damaged)
        << "the damaged file must be kept before it is replaced";
    expectCleanRecord(root_, {{"P_A", 1}, {"P_B", 5}, {"P_C", 3}});

    ASSERT_TRUE(store.flush()) << allReports(reports_);
    EXPECT_EQ(readBytes(root_ / "preferences.damaged.txt"), damaged)
        << "a later flush must not overwrite the kept copy with a good record";
}

TEST_F(FileStoreTest, UnreadableFileIsReportedAndNotReplaced) {
    // A folder where the file should be cannot be read, nor copied aside.
    const fs::path file = root_ / "preferences.txt";
    fs::create_directories(file / "inside");

    FileStore store(root_, report());
    EXPECT_TRUE(store.values().empty());
    EXPECT_TRUE(anyReportContains(reports_, file.string())) << allReports(reports_);

    store.setInt("P_Sun", 1);
    reports_.clear();
    EXPECT_FALSE(store.flush()) << "what could not be kept must not be replaced";
    EXPECT_FALSE(reports_.empty());
    EXPECT_TRUE(fs::exists(file / "inside"));
}

TEST_F(FileStoreTest, UnreadableByPermissionIsNotReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
    const fs::path file = root_ / "preferences.txt";
    const std::string record = serializeStore({{"P_Sun", 1}});
    writeBytes(file, record);
    fs::permissions(file, fs::perms::none);

    FileStore store(root_, report());
    EXPECT_TRUE(store.values().empty());
    EXPECT_TRUE(anyReportContains(reports_, file.string())) << allReports(reports_);
    EXPECT_FALSE(store.flush()) << "a file that could not be read or kept was replaced";

    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readBytes(file), record);
}

TEST_F(FileStoreTest, InvalidKeysAreRefused) {
    struct KeyCase {
        std::string key;
        bool valid;
    };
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
        reports_.clear();
        store.setInt(c.key, 1);
        EXPECT_EQ(store.hasKey(c.key), c.valid);
        EXPECT_EQ(reports_.empty(), c.valid) << "a refused key must be reported, a good one not";
        store.deleteKey(c.key);
        EXPECT_FALSE(store.hasKey(c.key));
    }
}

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
    const std::string endLine = good.substr(good.find("end 3 "));

    // Long keys reach the size with few lines.
    std::string oversized = "quorvane-store 1\nP_A 1\n";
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
        EXPECT_FALSE(parsed.intact) << "damage went unnoticed";
        for (const auto& [key, value] : c.kept) {
            const auto found = parsed.values.find(key);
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
            EXPECT_EQ(report.rfind("src", 0), 0u) << "a report must name its source: " << report;
        }
    }
}

TEST(StoreParse, EveryCutOfARecordIsNoticed) {
    // Multi-digit values: a reader that took a cut line would read a wrong
    // value rather than none.
    const StoreValues all{{"P_A", 12345}, {"P_B", -678}, {"P_C", 9}};
    const std::string good = serializeStore(all);
    EXPECT_TRUE(parseStore(good, "src", {}).intact);
    for (std::size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE("cut after " + std::to_string(length) + " bytes");
        std::vector<std::string> reports;
        const ParsedStore parsed = parseStore(good.substr(0, length), "src",
                                              [&](const std::string& m) { reports.push_back(m); });
        EXPECT_FALSE(parsed.intact);
        EXPECT_FALSE(reports.empty());
        for (const auto& [key, value] : parsed.values) {
            EXPECT_EQ(all.at(key), value) << key << " was read from a cut line";
        }
    }
}

}  // namespace
