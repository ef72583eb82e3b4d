// The save of the whole progress record (71 keys), side by side with its
// peers, in a folder on the disk a player's data would be on:
//   store.flush   engine::FileStore::flush: the older of two records rewritten
//                 in place, one fdatasync
//   store.sqlite  the same 71 rows written by SQLite in one transaction, WAL
//                 journal, synchronous=FULL: the commit is durable and a crash
//                 leaves the old or the new record, the guarantee of the flush;
//                 WAL, as the fastest journal that keeps that guarantee
//   store.sqlite_rollback  the same with SQLite's default rollback journal
//   store.plain   the same bytes rewritten in place without fsync: the floor
//
//   store_bench FOLDER [ROUNDS]

#include "bench/side_by_side.h"
#include "engine/file_store.h"
#include "game/progress_record.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace quorvane;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "store_bench: %s\n", what.c_str());
    std::exit(2);
}

// Each save sets all 71 keys, as SQLite binds all 71 rows; each round writes
// the other value, so every save changes all of them.
void setRecord(engine::FileStore& store, std::int32_t value) {
    for (const std::string_view key : kProgressKeys) store.setInt(key, value);
}

class SqliteRecord {
public:
    SqliteRecord(const fs::path& file, const char* journalMode) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) fail(file.string() + ": " + sqlite3_errmsg(db_));
        exec(("PRAGMA journal_mode=" + std::string(journalMode)).c_str());
        exec("PRAGMA synchronous=FULL");
        exec("CREATE TABLE IF NOT EXISTS progress (key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID");
        const char* upsert = "INSERT INTO progress (key, value) VALUES (?1, ?2) "
                             "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
        if (sqlite3_prepare_v2(db_, upsert, -1, &write_, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db_));
    }
    ~SqliteRecord() {
        sqlite3_finalize(write_);
        sqlite3_close(db_);
    }
    SqliteRecord(const SqliteRecord&) = delete;
    SqliteRecord& operator=(const SqliteRecord&) = delete;

    void save(std::int32_t value) {
        exec("BEGIN");
        for (const std::string_view key : kProgressKeys) {
            sqlite3_bind_text(write_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            sqlite3_bind_int(write_, 2, value);
            if (sqlite3_step(write_) != SQLITE_DONE) fail(sqlite3_errmsg(db_));
            sqlite3_reset(write_);
        }
        exec("COMMIT");
    }

private:
    void exec(const char* statement) {
        if (sqlite3_exec(db_, statement, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(std::string(statement) + ": " + sqlite3_errmsg(db_));
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* write_ = nullptr;
};

void rewritePlainly(const fs::path& file, const engine::StoreValues& values) {
    const std::string record = engine::serializeStore(values);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()))
        fail("cannot write " + file.string());
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: store_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    const fs::path folder = fs::path(argv[1]) / "store-bench";
    const long rounds = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 100;
    if (rounds < 1) fail("ROUNDS must be a whole number above 0");
    std::error_code error;
    fs::remove_all(folder, error);
    for (const char* part : {"file-store", "sqlite", "sqlite-rollback", "plain"}) fs::create_directories(folder / part);

    engine::FileStore store(folder / "file-store", [](const std::string& message) { fail(message); });
    SqliteRecord sqlite(folder / "sqlite" / "progress.db", "WAL");
    SqliteRecord rollback(folder / "sqlite-rollback" / "progress.db", "DELETE");
    engine::FileStore plain(folder / "plain", {});
    std::int32_t flushValue = 0, sqliteValue = 0, rollbackValue = 0, plainValue = 0;

    bench::printMedians(
        {
            {"store.flush",
             [&] {
                 setRecord(store, flushValue ^= 1);
                 if (!store.flush()) fail("flush failed");
             }},
            {"store.sqlite", [&] { sqlite.save(sqliteValue ^= 1); }},
            {"store.sqlite_rollback", [&] { rollback.save(rollbackValue ^= 1); }},
            {"store.plain",
             [&] {
                 setRecord(plain, plainValue ^= 1);
                 rewritePlainly(plain.folder() / "preferences.a.txt", plain.values());
             }},
        },
        static_cast<std::size_t>(rounds));
    fs::remove_all(folder, error);
    return 0;
}
