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
    static const auto loaded = loadBank(std::filesystem::path(QUORVANE_CONTENT_DIR) / "sound_bank.json");
    if (const auto* error = std::get_if<BankError>(&loaded)) {
        ADD_FAILURE() << error->message;
        static const Bank empty;
        return empty;
    }
    return std::get<Bank>(loaded);
}

inline double rms(std::span<const float> samples) {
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
    std::vector<float> difference(a.size());
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) difference[i] = a[i] - b[i];
    return rms(difference);
}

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
        system_.advanceTo(std::llround(elapsed_ * 1e6));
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
