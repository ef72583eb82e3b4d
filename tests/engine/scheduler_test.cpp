/*
 * Drives a Scheduler by hand with chosen times and checks which calls run and in what order. The
 * fixture's runAt makes one pass at a given second and adds the name of each call run to ran,
 * which the tests compare with the expected list. Nothing clears ran between passes, so a later
 * expectation includes the names of earlier ones. The last test uses no scheduler and adds up
 * frame times instead.
 */
#include "engine/scheduler.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace quorvane::engine {
namespace {

struct SchedulerTest : ::testing::Test {
    Scheduler scheduler;
    std::vector<std::string> ran;

    // The pass is never stopped early, as its last argument always answers true. The name is
    // recorded before also runs, so a test can schedule or cancel from inside the pass.
    void runAt(double seconds, const std::function<void(const Scheduler::Call&)>& also = {}) {
        scheduler.runDue(
            secondsToMicros(seconds),
            [&](const Scheduler::Call& call) {
                ran.emplace_back(call.name);
                if (also) also(call);
            },
            [] { return true; });
    }
};

TEST_F(SchedulerTest, RunsByDueTimeThenBySchedulingOrder) {
    scheduler.schedule(0, 0, "late", secondsToMicros(2));
    scheduler.schedule(0, 1, "firstAtOne", secondsToMicros(1));
    scheduler.schedule(1, 2, "secondAtOne", secondsToMicros(1));
    scheduler.schedule(0, 3, "early", secondsToMicros(0.5));

    runAt(0.4);
    EXPECT_TRUE(ran.empty()) << "nothing is due before 0.5 s";
    // A call due at exactly the time of the pass runs in it, and early goes first because of its
    // 0.5 s, though it was scheduled last.
    runAt(1.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"early", "firstAtOne", "secondAtOne"}));
    runAt(5.0);
    EXPECT_EQ(ran.back(), "late");
    EXPECT_TRUE(scheduler.pending().empty());
}

TEST_F(SchedulerTest, CancelAllDropsOnlyThatOwnersCalls) {
    scheduler.schedule(0, 0, "mine", secondsToMicros(1));
    scheduler.schedule(1, 0, "other", secondsToMicros(1));
    scheduler.schedule(0, 1, "mineToo", secondsToMicros(3));

    EXPECT_EQ(scheduler.cancelAll(0), 2u);
    runAt(10);
    EXPECT_EQ(ran, (std::vector<std::string>{"other"}));
}

TEST_F(SchedulerTest, CallScheduledDuringAPassWaitsForTheNextOne) {
    scheduler.schedule(0, 0, "first", secondsToMicros(1));
    runAt(1.0, [&](const Scheduler::Call& call) {
        // Due at the very time of the running pass, so its due time alone would not hold it back.
        if (call.name == "first") scheduler.schedule(0, 1, "scheduledInside", secondsToMicros(1.0));
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"first"})) << "a call made during a pass is not run by that pass";
    runAt(1.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "scheduledInside"}));
}

TEST_F(SchedulerTest, CancelDuringAPassStopsTheCallsStillDueInIt) {
    scheduler.schedule(0, 0, "cancels", secondsToMicros(1));
    scheduler.schedule(0, 1, "dropped", secondsToMicros(1));
    scheduler.schedule(1, 2, "otherOwner", secondsToMicros(1));
    runAt(1.0, [&](const Scheduler::Call& call) {
        // Owner 0 also holds dropped, which is due in this same pass; otherOwner belongs to 1 and
        // still runs.
        if (call.name == "cancels") scheduler.cancelAll(0);
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"cancels", "otherOwner"}));
}

TEST_F(SchedulerTest, StopsWhenTheSceneIsLeft) {
    scheduler.schedule(0, 0, "leaves", secondsToMicros(1));
    scheduler.schedule(0, 1, "neverRuns", secondsToMicros(1));
    bool left = false;
    // Called directly because this test needs a condition that turns false after the first call.
    scheduler.runDue(
        secondsToMicros(1),
        [&](const Scheduler::Call& call) {
            ran.emplace_back(call.name);
            left = true;
        },
        [&] { return !left; });
    EXPECT_EQ(ran, (std::vector<std::string>{"leaves"}));
}

TEST(TimeTest, WholeFramesLandOnWholeSeconds) {
    Micros now = 0;
    for (int frame = 0; frame < 300; ++frame) {
        // Rounding the frame's two ends, not its length, keeps the error from adding up: the
        // lengths go 16667, 16666, 16667, which is 50000 for three frames and 5000000 for 300. A
        // fixed 16667 would end at 5000100.
        const Micros before = std::llround(frame * 1e6 / 60);
        const Micros after = std::llround((frame + 1) * 1e6 / 60);
        now += secondsToMicros(microsToSeconds(after - before));
    }
    EXPECT_EQ(now, secondsToMicros(5.0));
}

}  // namespace
}  // namespace quorvane::engine
