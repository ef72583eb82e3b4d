#include "engine/sound/limiter.h"

#include "engine/sound/sound_bank.h"

#include <algorithm>
#include <cmath>

namespace quorvane::engine::sound {
namespace {

// The detector aims a little under the ceiling: a 48-tap interpolator
// misjudges the true peak by a few tenths of a dB at most.
constexpr float kDetectorCeiling = TruePeakLimiter::kCeiling * 0.955f;  // −0.4 dB below
constexpr float kReleaseSeconds = 0.08f;

}  // namespace

TruePeakLimiter::TruePeakLimiter() {
    // A Kaiser-windowed sinc low-pass at the original Nyquist frequency, cut
    // into its phases.
    constexpr int kLength = kOversampling * kTapsPerPhase;
    constexpr double kBeta = 6.0;
    const auto bessel = [](double x) {
        double sum = 1, term = 1;
        for (int k = 1; k < 30; ++k) {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    // Centred on a multiple of the phases, so that phase 0 is the sample itself.
    constexpr double kCentre = kLength / 2;
    for (int i = 0; i < kLength; ++i) {
        const double t = (i - kCentre) / kOversampling;
        const double sinc = t == 0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
        const double w = (i - kCentre) / kCentre;
        const double window = bessel(kBeta * std::sqrt(std::max(0.0, 1.0 - w * w))) / bessel(kBeta);
        taps_[static_cast<std::size_t>(i % kOversampling)][static_cast<std::size_t>(i / kOversampling)] =
            static_cast<float>(sinc * window);
    }
    for (const auto& phase : taps_) {
        float sum = 0;
        for (float tap : phase) sum += std::fabs(tap);
        bound_ = std::max(bound_, sum);
    }
    required_.fill(1);
    smoothed_.fill(1);
    releaseStep_ = 1.0f - std::exp(-1.0f / (kReleaseSeconds * static_cast<float>(kSampleRate)));
}

float TruePeakLimiter::truePeak(std::size_t channel) const {
    const auto& history = history_[channel];
    float top = 0;
    for (const auto& phase : taps_) {
        float value = 0;
        for (std::size_t j = 0; j < kHistory; ++j) value += phase[j] * history[(historyAt_ + kHistory - j) % kHistory];
        top = std::max(top, std::fabs(value));
    }
    return top;
}

void TruePeakLimiter::process(float* interleaved, int frames) {
    // A block whose samples, and the history the interpolator reaches back
    // to, cannot make a true peak over the ceiling skips the estimate.
    float blockPeak = 0;
    for (int i = 0; i < 2 * frames; ++i) blockPeak = std::max(blockPeak, std::fabs(interleaved[i]));
    const bool quiet =
        frames >= static_cast<int>(kHistory) && std::max(blockPeak, lastPeak_) * bound_ < kDetectorCeiling;
    lastPeak_ = blockPeak;
    for (int n = 0; n < frames; ++n) limit(interleaved + 2 * n, quiet);
}

void TruePeakLimiter::limit(float* frame, bool quiet) {
    historyAt_ = (historyAt_ + 1) % kHistory;
    history_[0][historyAt_] = frame[0];
    history_[1][historyAt_] = frame[1];
    const float peak = quiet ? 0.0f : std::max(truePeak(0), truePeak(1));
    const float required = peak > kDetectorCeiling ? kDetectorCeiling / peak : 1.0f;
    if (required_[holdAt_] < 1) --reducing_;
    if (required < 1) ++reducing_;
    required_[holdAt_] = required;
    holdAt_ = (holdAt_ + 1) % kHold;
    // Held over the look-ahead, released slowly, then averaged over the
    // look-ahead: the gain is down in full at the peak and moves smoothly.
    const float held = reducing_ == 0 ? 1.0f : *std::min_element(required_.begin(), required_.end());
    released_ = std::min(held, released_ + (1.0f - released_) * releaseStep_);
    averageSum_ += static_cast<double>(released_ - smoothed_[averageAt_]);
    smoothed_[averageAt_] = released_;
    averageAt_ = (averageAt_ + 1) % kAverage;
    const auto gain = static_cast<float>(averageSum_ / kAverage);

    const std::size_t at = 2 * delayAt_;
    const float left = delayed_[at];
    const float right = delayed_[at + 1];
    delayed_[at] = frame[0];
    delayed_[at + 1] = frame[1];
    delayAt_ = (delayAt_ + 1) % kDelay;
    frame[0] = std::clamp(left * gain, -kCeiling, kCeiling);
    frame[1] = std::clamp(right * gain, -kCeiling, kCeiling);
}

}  // namespace quorvane::engine::sound
