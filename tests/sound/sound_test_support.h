/*
 * Renders sounds in virtual time and measures the result, so a test can judge a mix by numbers.
 * Mix passes events and parameters to a SoundSystem, advances it, and returns the samples that its
 * CaptureSink collected. The measuring functions take such float spans: rms and peak treat every
 * sample alike, while phoneSpeaker, loudness and truePeakDb expect interleaved stereo and split it
 * with channel() first. Biquad is the filter step that phoneSpeaker and loudness share.
 */
#pragma once

#include "engine/sound/sound_bank.h"
#include "engine/sound/sound_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorvane::engine::sound::testing {

// The bank the game ships, read once.
inline const Bank& shippedBank() {
    // The static holds the outcome of the first call, failure included. After a failed load each
    // further call adds a test failure again and returns the same empty bank, so callers still get
    // a valid reference.
    static const auto loaded = loadBank(std::filesystem::path(QUORVANE_CONTENT_DIR) / "sound_bank.json");
    if (const auto* error = std::get_if<BankError>(&loaded)) {
        ADD_FAILURE() << error->message;
        static const Bank empty;
        return empty;
    }
    return std::get<Bank>(loaded);
}

inline double rms(std::span<const float> samples) {
    // Without this an empty span would divide 0 by 0 and return NaN.
    if (samples.empty()) return 0;
    double sum = 0;
    for (float sample : samples) sum += static_cast<double>(sample) * static_cast<double>(sample);
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

inline float peak(std::span<const float> samples) {
    float top = 0;
    for (float sample : samples) top = std::max(top, std::fabs(sample));
    return top;
}

// The root mean square of the difference of two renders of the same length.
inline double rmsOfDifference(std::span<const float> a, std::span<const float> b) {
    // Entries past the end of b stay 0 and still count in the mean, so a shorter b would pull the
    // result down.
    std::vector<float> difference(a.size());
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) difference[i] = a[i] - b[i];
    return rms(difference);
}

// A biquad run over one channel of interleaved stereo.
struct Biquad {
    // The coefficients are already divided by a0. run() subtracts a1 and a2, so they keep the sign
    // they have in the denominator.
    double b0, b1, b2, a1, a2;
    void run(std::vector<double>& samples) const {
        // The history starts at zero on each run and lives in locals, so one const filter can
        // serve both channels without one leaking into the other.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& sample : samples) {
            const double y = b0 * sample + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The order matters: x2 takes the old x1 first, and x1 takes the input before sample
            // is overwritten with the output.
            x2 = x1;
            x1 = sample;
            y2 = y1;
            y1 = y;
            sample = y;
        }
    }
};

// Takes every second sample from which on: {1, -1, 2, -2} gives {1, 2} for 0 and {-1, -2} for 1.
inline std::vector<double> channel(std::span<const float> interleaved, std::size_t which) {
    std::vector<double> samples;
    samples.reserve(interleaved.size() / 2);
    for (std::size_t i = which; i < interleaved.size(); i += 2) samples.push_back(interleaved[i]);
    return samples;
}

// What a phone's speaker leaves of a mix, roughly: a 300 Hz, 12 dB/octave high-pass.
inline std::vector<float> phoneSpeaker(std::span<const float> interleaved) {
    // w is the corner frequency in radians per sample, about 0.0393 at 48000 samples a second. The
    // 0.7071 is the Butterworth Q, which puts the corner 3 dB down with no bump before it.
    const double w = 2 * M_PI * 300.0 / kSampleRate, alpha = std::sin(w) / (2 * 0.7071), c = std::cos(w);
    const double a0 = 1 + alpha;
    // The three feedforward terms add up to 0, so a constant offset is removed entirely.
    const Biquad highPass{(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
    std::vector<float> out(interleaved.size());
    for (std::size_t which = 0; which < 2; ++which) {
        auto samples = channel(interleaved, which);
        highPass.run(samples);
        // Interleaves the channel again: frame 3 of channel 1 lands in out[7].
        for (std::size_t i = 0; i < samples.size(); ++i) out[2 * i + which] = static_cast<float>(samples[i]);
    }
    return out;
}

// Integrated loudness in LUFS (ITU-R BS.1770: K-weighting, 400 ms blocks
// overlapping by 75 %, the absolute and the relative gate), at 48 kHz.
inline double loudness(std::span<const float> interleaved) {
    // These fixed coefficients belong to 48 kHz. At another sample rate the same numbers would
    // move both curves.
    const Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
    const Biquad highPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
    // Holds one value per frame, the filtered squares of left and right added with equal weight.
    std::vector<double> power(interleaved.size() / 2, 0.0);
    for (std::size_t which = 0; which < 2; ++which) {
        auto samples = channel(interleaved, which);
        shelf.run(samples);
        highPass.run(samples);
        for (std::size_t i = 0; i < samples.size(); ++i) power[i] += samples[i] * samples[i];
    }
    // At 48000 samples a second a block is 19200 frames and the hop 4800, a quarter of it, which
    // gives the overlap.
    const std::size_t block = kSampleRate * 4 / 10, hop = block / 4;
    std::vector<double> blocks;
    // Only whole blocks count, so a tail that does not fill one is left out. Input shorter than
    // one block yields no blocks and a result of -200.
    for (std::size_t start = 0; start + block <= power.size(); start += hop) {
        double sum = 0;
        for (std::size_t i = start; i < start + block; ++i) sum += power[i];
        blocks.push_back(sum / static_cast<double>(block));
    }
    // Averages the power of the blocks above the threshold and turns that mean into LUFS. The mean
    // is taken over power, not decibels. The 1e-30 keeps log10 away from zero for a silent block.
    const auto gated = [&](double threshold) {
        double sum = 0;
        std::size_t count = 0;
        for (double z : blocks)
            if (-0.691 + 10 * std::log10(z + 1e-30) > threshold) {
                sum += z;
                ++count;
            }
        return count ? -0.691 + 10 * std::log10(sum / static_cast<double>(count)) : -200.0;
    };
    // The inner call applies the absolute gate, and 10 below its result is the relative gate. With
    // one block at -20 and one at -50 the inner mean is about -23, the gate falls at -33, and only
    // the -20 block counts.
    return gated(gated(-70) - 10);
}

// The true peak in dBTP: the highest value of the signal between its samples
// too, found by 4× oversampling with a long windowed sinc.
inline double truePeakDb(std::span<const float> interleaved) {
    // Four phases of 64 taps each, stored one phase after another.
    constexpr int kFactor = 4, kHalf = 32;
    std::vector<double> taps;
    for (int k = 0; k < kFactor; ++k)
        for (int j = -kHalf; j < kHalf; ++j) {
            // t is the distance in samples from the point being computed, k quarters of a sample
            // after sample i. The sinc needs its own case at 0, where the formula is 0/0, and the
            // window falls to 0 at a distance of 32.
            const double t = j + static_cast<double>(k) / kFactor;
            const double sinc = t == 0 ? 1 : std::sin(M_PI * t) / (M_PI * t);
            const double window = 0.5 + 0.5 * std::cos(M_PI * t / kHalf);
            taps.push_back(sinc * window);
        }
    double top = 0;
    for (std::size_t which = 0; which < 2; ++which) {
        const auto samples = channel(interleaved, which);
        const auto n = static_cast<std::ptrdiff_t>(samples.size());
        for (std::ptrdiff_t i = 0; i < n; ++i)
            for (int k = 0; k < kFactor; ++k) {
                double value = 0;
                for (int j = -kHalf; j < kHalf; ++j) {
                    // The index is signed because i - j goes below zero near the start: i = 0 with
                    // j = 5 gives -5.
                    const std::ptrdiff_t at = i - j;
                    // Samples beyond either end count as silence. The tap index shifts j up by 32,
                    // so phase 1 with j = -32 reads tap 64, the first of its phase.
                    if (at >= 0 && at < n)
                        value += taps[static_cast<std::size_t>(k * 2 * kHalf + j + kHalf)] *
                                 samples[static_cast<std::size_t>(at)];
                }
                top = std::max(top, std::fabs(value));
            }
    }
    // The small term gives silence a finite -600 instead of minus infinity.
    return 20 * std::log10(top + 1e-30);
}

// Appends every write and drops nothing, so an offset noted before a render still marks where the
// new samples begin.
class CaptureSink final : public PcmSink {
public:
    void write(std::span<const float> interleaved) override {
        samples.insert(samples.end(), interleaved.begin(), interleaved.end());
    }
    std::vector<float> samples;
};

// A sound system on a bank, rendered in virtual time as the engine drives it.
class Mix {
public:
    // The report callback writes to reports, which is declared before system_ and so already
    // exists when system_ is built. The sink is attached in the body because sink_ is constructed
    // after system_.
    explicit Mix(const Bank& bank = shippedBank())
        : system_([this](const std::string& message) { reports.push_back(message); }) {
        system_.useBank(bank);
        system_.captureTo(sink_, 0);
    }

    void post(std::string_view event) { system_.postEvent(event, "test"); }
    void set(std::string_view parameter, float value) { system_.setParameter(parameter, value); }

    // Renders the next stretch of time and returns its samples.
    std::vector<float> render(double seconds) {
        const std::size_t before = sink_.samples.size();
        // Times from the start, as the engine's clock counts them.
        elapsed_ += seconds;
        // Rounds the running total, not each step, so errors do not add up: three renders of 1/60
        // s advance to 16667, 33333 and 50000 microseconds, not 50001.
        system_.advanceTo(std::llround(elapsed_ * 1e6));
        // Returns a copy, because the sink's buffer may move when the next render makes it grow.
        return {sink_.samples.begin() + static_cast<std::ptrdiff_t>(before), sink_.samples.end()};
    }

    SoundSystem& system() { return system_; }
    std::vector<std::string> reports;

private:
    SoundSystem system_;
    CaptureSink sink_;
    double elapsed_ = 0;
};

}  // namespace quorvane::engine::sound::testing
