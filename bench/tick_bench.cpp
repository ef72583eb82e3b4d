// The game controller's per-frame tick, in both halves of the story, and the
// allocations it makes: every operator new in the process is counted, and
// each benchmark reports the count over its timed loop ("allocs", expected 0).

#include "tests/support/fake_platform.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> gAllocations{0};

}  // namespace

// The replacements pair malloc with free on purpose; GCC's inliner sees only
// the free and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace {

using quorvane::fakes::Room;

// Frames of a player moving about: the targets change now and then, so the
// glide does real work rather than resting on its targets.
void runTicks(benchmark::State& state, Room& room) {
    room.sound.record = false;
    long long frame = 0;
    const long long before = gAllocations.load();
    for (auto _ : state) {
        if (++frame % 120 == 0) {
            room.manager.volWeatherrtpcA = room.manager.volWeatherrtpcA > 0 ? 0.0f : 100.0f;
            room.manager.volMasterBGMrtpcA = room.manager.volMasterBGMrtpcA > 0 ? 0.0f : 50.0f;
        }
        room.manager.tick();
    }
    state.counters["allocs"] = static_cast<double>(gAllocations.load() - before);
    benchmark::DoNotOptimize(room.sound.lastValue);
}

void BM_TickFirstHalf(benchmark::State& state) {
    Room room;
    runTicks(state, room);
}
BENCHMARK(BM_TickFirstHalf);

// The second half with the left curtain open: five sends and 21 colours a frame.
void BM_TickSecondHalf(benchmark::State& state) {
    Room room;
    room.manager.doesHaveAfterStory = 1;
    room.manager.doesHaveCartainLOpen = 1;
    runTicks(state, room);
}
BENCHMARK(BM_TickSecondHalf);

// The floor a tick is set against: a call that does nothing, kept out of line.
[[gnu::noinline]] void emptyCall() { benchmark::ClobberMemory(); }
void BM_EmptyCall(benchmark::State& state) {
    const long long before = gAllocations.load();
    for (auto _ : state) emptyCall();
    state.counters["allocs"] = static_cast<double>(gAllocations.load() - before);
}
BENCHMARK(BM_EmptyCall);

}  // namespace

BENCHMARK_MAIN();
