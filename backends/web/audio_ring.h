#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quorvane::web {

// Interleaved stereo frames between the mixer, which renders in its own
// blocks, and the browser's audio thread, which takes them as two channels in
// the quanta it plays (through the resampler where the device's rate is not
// the mix's). Both sides run on that one thread, so nothing here locks.
// Everything is allocated in the constructor.
class AudioRing {
public:
    explicit AudioRing(std::size_t capacityFrames);

    std::size_t capacity() const { return capacity_; }
    std::size_t buffered() const { return count_; }

    // Calls render(float* interleaved, std::size_t frames) until `frames`
    // are buffered, at most the capacity; renders nothing when they are.
    template <class Render>
    void fillTo(std::size_t frames, Render&& render) {
        frames = std::min(frames, capacity_);
        while (count_ < frames) {
            const std::size_t end = (read_ + count_) % capacity_;
            const std::size_t chunk = std::min(frames - count_, capacity_ - end);
            render(samples_.data() + 2 * end, chunk);
            count_ += chunk;
        }
    }

    // Moves up to `frames` frames into the two channels, oldest first, and
    // fills the rest with silence. Returns how many were buffered.
    std::size_t take(float* left, float* right, std::size_t frames);

    void clear() { read_ = count_ = 0; }

private:
    std::vector<float> samples_;
    std::size_t capacity_;
    std::size_t read_ = 0;   // the oldest frame
    std::size_t count_ = 0;  // frames buffered
};

}  // namespace quorvane::web
