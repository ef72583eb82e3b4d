#pragma once

#include "engine/file_store.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::reliability {

// Kills a process that saves the progress record in a loop, again and
// again, and after every kill checks what a fresh store reads from the
// folder: the whole record of the last flush the writer reported, or of the
// one after it (flushed, but killed before it could say so). Anything else
// is a lost record.
struct CrashOptions {
    std::filesystem::path folder;  // the store folder; made when missing
    int kills = 100;
    // A bound on the whole run, so that a hang cannot stall the suite; a run
    // that reaches it stops early and says so through kills.
    std::chrono::milliseconds timeLimit{120000};
    std::uint32_t seed = 1;  // for the kill moments
};

struct CrashRun {
    int kills = 0;
    int intact = 0;  // a whole record of one of the expected rounds
    int lost = 0;    // anything else
    int beforeFirstFlush = 0;  // kills before the writer reported any flush
    int unreportedFlush = 0;   // the store held a flush the writer had not reported
    // The newest record was cut by the kill and the one before it was read
    // (what the writer last reported): whole, and counted as intact too.
    int previousGeneration = 0;
    std::int64_t flushes = 0;  // flushes the writers reported, over the run
    std::vector<std::string> failures;  // what was wrong, the first few
};

CrashRun runCrashTrial(const CrashOptions& options);

// The values one save of the given round writes.
engine::StoreValues savedValues(std::int64_t round);
// The round of a whole saved record; nothing, and why, for anything else.
std::optional<std::int64_t> savedRound(const engine::StoreValues& values, std::string& why);

// "kills 100, records intact 100, previous-generation fallbacks 3, records lost 0"
std::string summary(const CrashRun& run);

}  // namespace quorvane::reliability
