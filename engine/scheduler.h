#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quorvane::engine {

// Virtual or real time in microseconds since the engine started; whole
// numbers keep "wait 5" exact over any number of frames.
using Micros = std::int64_t;

Micros secondsToMicros(double seconds);
double microsToSeconds(Micros micros);

// The pending delayed calls of every controller of the running scene.
// Calls run by due time, then in scheduling order. A pass runs only calls
// that were scheduled before it began, so a call scheduled during a pass
// waits for a later one even when it is already due.
class Scheduler {
public:
    struct Call {
        Micros due = 0;
        std::uint64_t sequence = 0;
        int owner = 0;              // the controller's index in its scene
        std::size_t method = 0;     // index into the controller's method table
        std::string_view name;      // the method's name, for traces
    };

    Scheduler() { pending_.reserve(64); }

    void schedule(int owner, std::size_t method, std::string_view name, Micros due);
    // Drops the pending calls of one owner; returns how many.
    std::size_t cancelAll(int owner);
    void clear();

    // Runs every call due at or before now, one at a time, through run; stops
    // early when keepGoing turns false (the scene is being left).
    void runDue(Micros now, const std::function<void(const Call&)>& run,
                const std::function<bool()>& keepGoing);

    const std::vector<Call>& pending() const { return pending_; }

private:
    std::vector<Call> pending_;  // unordered; small, so scanned in full
    std::uint64_t nextSequence_ = 0;
};

}  // namespace quorvane::engine
