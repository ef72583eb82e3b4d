/*
 * Builds the table of filter taps that a rate conversion needs and applies it at fractional places
 * in the input. The constructor computes one row of taps per phase. After that produce() drives
 * the work: while the taps would reach past filled_, it calls makeRoom() and pulls more input,
 * then interpolate() computes one frame and position_ moves on by step_. position_ and filled_
 * count frames in the same two buffers, so whatever shifts the samples must shift both.
 */
#include "engine/sound/resampler.h"

#include <algorithm>
#include <cmath>

namespace quorvane::engine::sound {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBeta = 7.5;
// Of the lower rate's Nyquist frequency: the pass band ends here.
constexpr double kCutoff = 0.9;
constexpr std::size_t kTaps = 2 * Resampler::kHalfTaps;
constexpr std::size_t kBufferFrames = 4 * Resampler::kPullFrames + kTaps;

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

Resampler::Resampler(int fromRate, int toRate)
    : step_(static_cast<double>(fromRate) / static_cast<double>(toRate)),
      table_((kPhases + 1) * kTaps),
      left_(kBufferFrames),
      right_(kBufferFrames) {
    // Going down in rate, the cutoff shrinks with the output: 48000 to 44100 gives 1 / step_ of
    // about 0.919 and a cutoff of about 0.827. Going up, it stays 0.9.
    const double cutoff = kCutoff * std::min(1.0, 1.0 / step_);
    for (int phase = 0; phase <= kPhases; ++phase) {
        const double fraction = static_cast<double>(phase) / kPhases;
        float* row = table_.data() + static_cast<std::size_t>(phase) * kTaps;
        double sum = 0;
        for (std::size_t k = 0; k < kTaps; ++k) {
            // Tap k weighs the input kHalfTaps - 1 - k frames before the output's place.
            const double x = static_cast<double>(k) - (kHalfTaps - 1) - fraction;
            const double sinc = x == 0 ? 1.0 : std::sin(kPi * cutoff * x) / (kPi * cutoff * x);
            const double w = x / kHalfTaps;
            const double window = std::fabs(w) >= 1 ? 0.0 : besselI0(kBeta * std::sqrt(1 - w * w)) / besselI0(kBeta);
            const double tap = sinc * window;
            row[k] = static_cast<float>(tap);
            sum += tap;
        }
        // Unity gain at every phase, so that a constant stays constant.
        for (std::size_t k = 0; k < kTaps; ++k) row[k] = static_cast<float>(static_cast<double>(row[k]) / sum);
    }
    // Silence before the first input, for the taps that look back.
    filled_ = kHalfTaps - 1;
    position_ = kHalfTaps - 1;
}

void Resampler::makeRoom() {
    // After four pulls filled_ is 31 + 1024 = 1055, and a fifth would pass the 1088 frames, so the
    // kept tail moves to the front first.
    if (filled_ + kPullFrames <= kBufferFrames) return;
    // Keep the frames the taps still reach back to.
    const auto keepFrom = static_cast<std::size_t>(position_) - (kHalfTaps - 1);
    const auto from = static_cast<std::ptrdiff_t>(keepFrom), to = static_cast<std::ptrdiff_t>(filled_);
    std::copy(left_.begin() + from, left_.begin() + to, left_.begin());
    std::copy(right_.begin() + from, right_.begin() + to, right_.begin());
    filled_ -= keepFrom;
    position_ -= static_cast<double>(keepFrom);
}

void Resampler::interpolate(float& left, float& right) const {
    const auto whole = static_cast<std::size_t>(position_);
    const double scaled = (position_ - static_cast<double>(whole)) * kPhases;
    const auto phase = static_cast<std::size_t>(scaled);
    const auto between = static_cast<float>(scaled - static_cast<double>(phase));
    const float* a = table_.data() + phase * kTaps;
    // For the last phase, 511, this is row 512, which is why the table holds kPhases + 1 rows.
    const float* b = a + kTaps;
    // Does not go below zero: position_ starts at kHalfTaps - 1, and makeRoom() leaves that many
    // frames before it.
    const std::size_t first = whole - (kHalfTaps - 1);
    float sumLeft = 0, sumRight = 0;
    for (std::size_t k = 0; k < kTaps; ++k) {
        const float tap = a[k] + (b[k] - a[k]) * between;
        sumLeft += tap * left_[first + k];
        sumRight += tap * right_[first + k];
    }
    left = sumLeft;
    right = sumRight;
}

}  // namespace quorvane::engine::sound
