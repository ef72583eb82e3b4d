/*
 * Sizes the ring and hands out its oldest frames, splitting the interleaved pairs into two
 * channels.
 */
#include "backends/web/audio_ring.h"

namespace quorvane::web {

// At least one frame, since positions are taken modulo the capacity.
AudioRing::AudioRing(std::size_t capacityFrames)
    : samples_(2 * std::max<std::size_t>(1, capacityFrames)), capacity_(std::max<std::size_t>(1, capacityFrames)) {}

std::size_t AudioRing::take(float* left, float* right, std::size_t frames) {
    const std::size_t taken = std::min(frames, count_);
    for (std::size_t i = 0; i < taken; ++i) {
        // With capacity 4 and read_ 3, the second frame wraps to samples 0 and 1.
        const std::size_t at = 2 * ((read_ + i) % capacity_);
        left[i] = samples_[at];
        right[i] = samples_[at + 1];
    }
    std::fill(left + taken, left + frames, 0.0f);
    std::fill(right + taken, right + frames, 0.0f);
    read_ = (read_ + taken) % capacity_;
    count_ -= taken;
    return taken;
}

}  // namespace quorvane::web
