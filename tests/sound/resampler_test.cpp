#include "engine/sound/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorvane::engine::sound {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A tone at 48 kHz through the resampler: the output, left channel, after the
// first tenth of a second.
std::vector<double> resampleTone(double hertz, int toRate, double seconds) {
    Resampler resampler(48000, toRate);
    std::size_t made = 0;
    const auto pull = [&](float* left, float* right, std::size_t frames) {
        for (std::size_t i = 0; i < frames; ++i, ++made) {
            left[i] = static_cast<float>(0.5 * std::sin(2 * kPi * hertz * static_cast<double>(made) / 48000));
            right[i] = -left[i];
        }
    };
    const auto total = static_cast<std::size_t>(seconds * toRate);
    std::vector<float> left(total), right(total);
    // In the browser's quanta of 128 frames.
    for (std::size_t at = 0; at < total; at += 128)
        resampler.produce(left.data() + at, right.data() + at, std::min<std::size_t>(128, total - at), pull);
    for (std::size_t i = 0; i < total; ++i) EXPECT_EQ(right[i], -left[i]) << "the channels are kept apart";
    return {left.begin() + toRate / 10, left.end()};
}

// The level of the part of x that is a sine at hertz, and of what is left,
// by a least-squares fit.
std::pair<double, double> fit(const std::vector<double>& x, double hertz, int rate) {
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double s = std::sin(2 * kPi * hertz * static_cast<double>(n) / rate);
        const double c = std::cos(2 * kPi * hertz * static_cast<double>(n) / rate);
        ss += s * s, cc += c * c, sc += s * c, xs += x[n] * s, xc += x[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double residual = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double s = std::sin(2 * kPi * hertz * static_cast<double>(n) / rate);
        const double c = std::cos(2 * kPi * hertz * static_cast<double>(n) / rate);
        residual += (x[n] - a * s - b * c) * (x[n] - a * s - b * c);
    }
    return {std::hypot(a, b), std::sqrt(2 * residual / static_cast<double>(x.size()))};
}

TEST(SoundResampler, TonesKeepPitchAndLevelAtEveryDeviceRate) {
    for (const int rate : {44100, 48000, 32000, 96000}) {
        for (const double hertz : {100.0, 1000.0, 12000.0}) {
            if (hertz > 0.3 * rate) continue;
            const auto [level, rest] = fit(resampleTone(hertz, rate, 0.5), hertz, rate);
            EXPECT_NEAR(level, 0.5, 0.005) << hertz << " Hz at " << rate << " Hz keeps its level";
            EXPECT_LT(20 * std::log10(rest / 0.5), -70) << hertz << " Hz at " << rate << " Hz: noise and distortion";
        }
    }
}

TEST(SoundResampler, WhatTheLowerRateCannotHoldDoesNotFoldBack) {
    // 23 kHz fits 48 kHz but not 44.1 kHz, where it would come back at 21.1 kHz.
    const auto out = resampleTone(23000, 44100, 0.5);
    double sum = 0;
    for (double sample : out) sum += sample * sample;
    EXPECT_LT(20 * std::log10(std::sqrt(2 * sum / static_cast<double>(out.size())) / 0.5), -60);
}

}  // namespace
}  // namespace quorvane::engine::sound
