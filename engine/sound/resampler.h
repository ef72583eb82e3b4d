#pragma once

#include <cstddef>
#include <vector>

namespace quorvane::engine::sound {

// Converts stereo from one sample rate to another with a Kaiser-windowed
// sinc: 64 taps at each of 512 phases, read with linear interpolation between
// neighbouring phases, cut off a little under the lower rate's Nyquist
// frequency so that nothing folds back. For the browser's audio thread, whose
// rate is the device's: the mix is made at 48 kHz. All memory is taken in the
// constructor; produce() never allocates.
class Resampler {
public:
    static constexpr int kHalfTaps = 32;
    static constexpr int kPhases = 512;
    static constexpr std::size_t kPullFrames = 256;

    Resampler(int fromRate, int toRate);

    // Fills frames output frames, calling pull(float* left, float* right,
    // std::size_t frames) for input as it needs it, kPullFrames at a time.
    template <class Pull>
    void produce(float* left, float* right, std::size_t frames, Pull&& pull) {
        for (std::size_t n = 0; n < frames; ++n) {
            while (static_cast<std::size_t>(position_) + kHalfTaps >= filled_) {
                makeRoom();
                pull(left_.data() + filled_, right_.data() + filled_, kPullFrames);
                filled_ += kPullFrames;
            }
            interpolate(left[n], right[n]);
            position_ += step_;
        }
    }

    // Input frames per output frame.
    double step() const { return step_; }

private:
    void makeRoom();
    void interpolate(float& left, float& right) const;

    double step_;
    std::vector<float> table_;  // (kPhases + 1) rows of 2 kHalfTaps taps
    std::vector<float> left_;
    std::vector<float> right_;
    std::size_t filled_ = 0;  // input frames in the buffers
    double position_ = 0;     // the next output's place in the buffers, in input frames
};

}  // namespace quorvane::engine::sound
