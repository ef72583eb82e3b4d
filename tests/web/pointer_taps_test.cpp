/*
 * Checks how pointer events from a browser become taps. A tap is decided at the lift: up returns
 * the place where the pointer went down, or nothing if it strayed past the slop, was cancelled or
 * was not being followed. One test replays a table of event sequences, and the others cover the
 * number of pointers followed at once and a change of slop.
 */
#include "backends/web/pointer_taps.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quorvane::web {
namespace {

// One step of a sequence. A Cancel carries an empty position, since cancel() takes only the
// pointer.
struct Event {
    enum Kind { Down, Move, Up, Cancel } kind;
    int pointer;
    Vec2 at;
};

// taps has one entry for each Up in events, in the same order, with nullopt where the lift gave no
// tap.
struct TapCase {
    const char* what;
    std::vector<Event> events;
    std::vector<std::optional<Vec2>> taps;  // what each lift gave
};

TEST(WebPointerTaps, PointerLiftNearWhereItWentDownTapsThereAndNothingElseDoes) {
    // Distances are judged against the slop of 20 used below. A move to (106, 106) is about 8.5
    // away and still taps, at (100, 100) and not at the lift point; a move to (160, 100) is 60
    // away and spoils the tap even though the finger returns.
    const std::vector<TapCase> cases = {
        {"a touch lifted where it went down", {{Event::Down, 1, {100, 100}}, {Event::Up, 1, {100, 100}}},
         {Vec2{100, 100}}},
        {"a small slide taps where the finger went down",
         {{Event::Down, 1, {100, 100}}, {Event::Move, 1, {106, 106}}, {Event::Up, 1, {108, 100}}},
         {Vec2{100, 100}}},
        {"a swipe that came back still wandered",
         {{Event::Down, 1, {100, 100}}, {Event::Move, 1, {160, 100}}, {Event::Up, 1, {100, 100}}},
         {std::nullopt}},
        {"a lift far away", {{Event::Down, 1, {100, 100}}, {Event::Up, 1, {100, 150}}}, {std::nullopt}},
        {"a touch the browser cancelled",
         {{Event::Down, 1, {100, 100}}, {Event::Cancel, 1, {}}, {Event::Up, 1, {100, 100}}}, {std::nullopt}},
        {"a second finger taps while the first rests",
         {{Event::Down, 1, {100, 100}}, {Event::Down, 2, {300, 300}}, {Event::Up, 2, {300, 300}},
          {Event::Up, 1, {100, 100}}},
         {Vec2{300, 300}, Vec2{100, 100}}},
        {"a resting finger's slide does not spoil another's tap",
         {{Event::Down, 1, {100, 100}}, {Event::Down, 2, {300, 300}}, {Event::Move, 1, {200, 100}},
          {Event::Up, 2, {302, 300}}, {Event::Up, 1, {200, 100}}},
         {Vec2{300, 300}, std::nullopt}},
        {"a cancel ends only its own pointer",
         {{Event::Down, 1, {100, 100}}, {Event::Down, 2, {300, 300}}, {Event::Cancel, 1, {}},
          {Event::Up, 1, {100, 100}}, {Event::Up, 2, {300, 300}}},
         {std::nullopt, Vec2{300, 300}}},
        {"a pointer that goes down again starts afresh",
         {{Event::Down, 1, {100, 100}}, {Event::Down, 1, {400, 400}}, {Event::Up, 1, {400, 400}}},
         {Vec2{400, 400}}},
        {"a lift without a touch", {{Event::Up, 4, {10, 10}}}, {std::nullopt}},
        {"the next touch after a cancel",
         {{Event::Down, 1, {100, 100}}, {Event::Cancel, 1, {}}, {Event::Down, 2, {50, 60}}, {Event::Up, 2, {50, 60}}},
         {Vec2{50, 60}}},
    };
    for (const TapCase& tapCase : cases) {
        // A new tracker for each case, so a pointer left down in one cannot affect the next.
        PointerTaps taps(20);
        std::vector<std::optional<Vec2>> got;
        for (const Event& event : tapCase.events) {
            switch (event.kind) {
            case Event::Down: taps.down(event.pointer, event.at); break;
            case Event::Move: taps.move(event.pointer, event.at); break;
            // Only a lift yields a result; the other events just change what the tracker
            // remembers.
            case Event::Up: got.push_back(taps.up(event.pointer, event.at)); break;
            case Event::Cancel: taps.cancel(event.pointer); break;
            }
        }
        // Comparing whole vectors also checks the number of lifts.
        EXPECT_EQ(got, tapCase.taps) << tapCase.what;
    }
}

TEST(WebPointerTaps, MoreFingersThanAHandHasAreNotFollowed) {
    PointerTaps taps(20);
    // Fingers 0 to 9 take all ten places, finger 3 at (30, 0), so the one after them finds none
    // free.
    for (int finger = 0; finger < 10; ++finger) taps.down(finger, {10.0f * static_cast<float>(finger), 0});
    taps.down(10, {500, 500});
    EXPECT_FALSE(taps.up(10, {500, 500}).has_value());
    // A slot freed by a lift follows the next finger.
    EXPECT_TRUE(taps.up(3, {30, 0}).has_value());
    taps.down(11, {600, 600});
    EXPECT_EQ(taps.up(11, {600, 600}), (std::optional<Vec2>{Vec2{600, 600}}));
}

TEST(WebPointerTaps, PointerSlopFollowsThePixelRatio) {
    PointerTaps taps(12);
    // The lift below is 30 away, beyond the first slop of 12 but within 36, so it taps only if the
    // new value is in force.
    taps.setSlop(36);  // the same CSS distance on a screen of three pixels a point
    taps.down(1, {0, 0});
    EXPECT_TRUE(taps.up(1, {30, 0}).has_value());
}

}  // namespace
}  // namespace quorvane::web
