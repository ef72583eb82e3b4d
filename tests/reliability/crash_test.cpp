/*
 * Tests the crash harness in two steps. First savedRound is fed records made by savedValues and
 * then altered in memory, to show that it tells a whole record from a spoiled one. Then
 * runCrashTrial kills real writer processes and relies on that same check to count the records as
 * intact or lost.
 */
#include "tests/reliability/crash_harness.h"

#include "game/progress_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

namespace quorvane::reliability {
namespace {

namespace fs = std::filesystem;

std::string allFailures(const CrashRun& run) {
    std::string out;
    for (const std::string& failure : run.failures) out += "\n  " + failure;
    return out;
}

TEST(ReliabilityCrash, ARecordMixedOrCutIsNotTakenForAWholeOne) {
    // The check the crash run rests on: only one round's whole record passes.
    std::string why;
    EXPECT_EQ(savedRound(savedValues(7), why), 7) << why;
    EXPECT_EQ(savedRound(savedValues(0), why), 0) << why;

    engine::StoreValues mixed = savedValues(7);
    // Place 40 should hold 7 * 128 + 40 = 936 but gets round 8's 1064, so the number of keys is
    // right and only the value gives it away.
    mixed.at(std::string(kProgressKeys[40])) = savedValues(8).at(std::string(kProgressKeys[40]));
    engine::StoreValues cut = savedValues(7);
    cut.erase(std::string(kProgressKeys.back()));
    engine::StoreValues swapped = savedValues(7);
    // Both values belong to round 7, but place 1 now holds 898 instead of 897.
    std::swap(swapped.at(std::string(kProgressKeys[1])), swapped.at(std::string(kProgressKeys[2])));
    engine::StoreValues extra = savedValues(7);
    extra.emplace("P_Other", 1);
    for (const auto* values : {&mixed, &cut, &swapped, &extra}) {
        why.clear();
        EXPECT_FALSE(savedRound(*values, why).has_value());
        EXPECT_FALSE(why.empty()) << "a rejected record must say why";
    }
}

TEST(ReliabilityCrash, KilledSavesLeaveTheLastOrTheNextWholeRecord) {
    // mkdtemp writes the chosen name over the six X characters, so it needs a buffer it can
    // change.
    std::string pattern = (fs::temp_directory_path() / "quorvane-crash-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a temp folder";
    const fs::path folder = pattern;

    CrashOptions options;
    options.folder = folder / "store";
    options.kills = 100;
    options.seed = std::random_device{}();
    const CrashRun run = runCrashTrial(options);
    fs::remove_all(folder);

    std::cout << summary(run) << " (" << run.flushes << " flushes, " << run.beforeFirstFlush
              << " kills before a writer's first flush, " << run.unreportedFlush
              << " found a flush not yet reported; seed " << options.seed << ")\n";
    EXPECT_EQ(run.kills, options.kills) << "the run stopped early:" << allFailures(run);
    EXPECT_EQ(run.lost, 0) << allFailures(run);
    EXPECT_EQ(run.intact, run.kills);
    // More flushes than kills means that writers got through more than one save on average.
    EXPECT_GT(run.flushes, run.kills) << "the writers hardly saved; the kills prove little";
}

}  // namespace
}  // namespace quorvane::reliability
