#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace quorvane::engine::sound {

// A fixed ring of trivially copyable items between exactly one producer
// thread and one consumer thread. Neither side ever locks, waits or
// allocates: push fails when the ring is full, pop when it is empty.
template <typename T, std::size_t Capacity>
class SpscQueue {
    static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "the capacity is a power of two");
    static_assert(std::is_trivially_copyable_v<T>, "items are copied as plain values");
    static_assert(std::atomic<std::size_t>::is_always_lock_free, "the indices are lock-free");

public:
    // Producer side.
    bool push(const T& item) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) == Capacity) return false;
        slots_[head & (Capacity - 1)] = item;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer side.
    bool pop(T& item) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        item = slots_[tail & (Capacity - 1)];
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    static constexpr std::size_t capacity() { return Capacity; }

private:
    // Each index on its own cache line, so the two sides do not share one.
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
    std::array<T, Capacity> slots_{};
};

}  // namespace quorvane::engine::sound
