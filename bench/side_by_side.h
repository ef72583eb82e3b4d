#pragma once

// Measures things side by side: round after round each candidate runs once,
// in an order that rotates, so that a busy machine slows all of them alike;
// the figure of each is its median. Prints one "name seconds" line each, for
// bench/run.sh to put beside one another.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <vector>

namespace quorvane::bench {

struct Candidate {
    const char* name;
    std::function<void()> run;                  // timed
    std::function<void()> prepare = [] {};      // before each run, not timed
};

inline void printMedians(const std::vector<Candidate>& candidates, std::size_t rounds) {
    const std::size_t count = candidates.size();
    std::vector<std::vector<double>> seconds(count);
    // Round 0 warms caches and files up and is not kept.
    for (std::size_t round = 0; round <= rounds; ++round) {
        for (std::size_t turn = 0; turn < count; ++turn) {
            const Candidate& candidate = candidates[(turn + round) % count];
            candidate.prepare();
            const auto start = std::chrono::steady_clock::now();
            candidate.run();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (round > 0) seconds[(turn + round) % count].push_back(took.count());
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto& times = seconds[i];
        const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
        std::nth_element(times.begin(), middle, times.end());
        std::printf("%s %.9g\n", candidates[i].name, *middle);
    }
}

}  // namespace quorvane::bench
