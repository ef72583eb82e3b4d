#pragma once

#include <array>
#include <cstddef>

namespace quorvane::engine::sound {

// The last stage of the mix: a stereo-linked true-peak limiter. It looks
// kLookaheadFrames ahead, estimates the peaks between samples by 4× polyphase
// interpolation, and lowers the gain smoothly before a peak arrives so that
// the output's true peak stays under the ceiling (−1 dBTP) without clipping.
// Below the ceiling the signal passes unchanged but delayed. Fixed size;
// process() never allocates.
class TruePeakLimiter {
public:
    static constexpr int kOversampling = 4;
    static constexpr int kTapsPerPhase = 12;
    static constexpr int kLookaheadFrames = 64;
    // The frames from input to output: the look-ahead and the interpolator's centre.
    static constexpr int kDelayFrames = kLookaheadFrames + kTapsPerPhase / 2;
    // −1 dBTP.
    static constexpr float kCeiling = 0.891251f;

    TruePeakLimiter();

    // Limits frames of interleaved stereo in place.
    void process(float* interleaved, int frames);

private:
    static constexpr std::size_t kHistory = kTapsPerPhase;
    static constexpr std::size_t kDelay = kDelayFrames;
    static constexpr std::size_t kHold = kLookaheadFrames + 1;
    static constexpr std::size_t kAverage = kLookaheadFrames;

    float truePeak(std::size_t channel) const;
    void limit(float* frame, bool quiet);

    // The interpolator's taps, phase by phase; phase 0 is the sample itself.
    std::array<std::array<float, kTapsPerPhase>, kOversampling> taps_{};
    std::array<std::array<float, kHistory>, 2> history_{};  // newest first after a shift
    std::array<float, 2 * kDelay> delayed_{};
    std::array<float, kHold> required_{};
    std::array<float, kAverage> smoothed_{};
    std::size_t historyAt_ = 0;
    std::size_t delayAt_ = 0;
    std::size_t holdAt_ = 0;
    std::size_t averageAt_ = 0;
    double averageSum_ = kAverage;
    std::size_t reducing_ = 0;  // entries of required_ below 1
    float lastPeak_ = 0;        // the previous block's sample peak
    float bound_ = 1;           // the interpolator's largest gain: the most a true peak exceeds the samples
    float released_ = 1;
    float releaseStep_ = 0;
};

}  // namespace quorvane::engine::sound
