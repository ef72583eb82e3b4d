/*
 * Keeps delayed calls in a flat vector and finds the earliest eligible one by a full scan for each
 * call it runs. The sequence number given at scheduling breaks ties between equal due times and
 * shows which calls predate a pass.
 */
#include "engine/scheduler.h"

#include <algorithm>
#include <cmath>

namespace quorvane::engine {

Micros secondsToMicros(double seconds) { return std::llround(seconds * 1e6); }
double microsToSeconds(Micros micros) { return static_cast<double>(micros) / 1e6; }

void Scheduler::schedule(int owner, std::size_t method, std::string_view name, Micros due) {
    pending_.push_back({due, nextSequence_++, owner, method, name});
}

std::size_t Scheduler::cancelAll(int owner) {
    const auto removed = std::erase_if(pending_, [owner](const Call& call) { return call.owner == owner; });
    return removed;
}

void Scheduler::clear() { pending_.clear(); }

void Scheduler::runDue(Micros now, const std::function<void(const Call&)>& run,
                       const std::function<bool()>& keepGoing) {
    // Anything scheduled from inside run gets a sequence of at least passStart, so a call that
    // reschedules itself with no delay cannot keep this loop going.
    const std::uint64_t passStart = nextSequence_;
    while (keepGoing()) {
        auto next = pending_.end();
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->due > now || it->sequence >= passStart) continue;
            if (next == pending_.end() || it->due < next->due ||
                (it->due == next->due && it->sequence < next->sequence))
                next = it;
        }
        if (next == pending_.end()) return;
        // Copied out and erased first, because run may grow or clear pending_ and invalidate next.
        const Call call = *next;
        pending_.erase(next);
        // The call may schedule or cancel; pending_ is searched afresh after it.
        run(call);
    }
}

}  // namespace quorvane::engine
