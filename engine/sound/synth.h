#pragma once

#include "engine/sound/sound_bank.h"

#include <array>
#include <cstdint>

namespace quorvane::engine::sound {

// One sounding voice of a VoiceSettings: oscillators summed into a filter, shaped
// by an envelope and an LFO. Runs on the audio thread: starting, rendering
// and stopping never allocate, lock or wait. Pitch glides, filter glides and
// the LFO are updated once per control block of at most kControlFrames.
class Voice {
public:
    static constexpr int kControlFrames = 32;

    // base: the played note's frequency, for oscillators given as ratios.
    // gateSeconds: how long the voice is held before its release; a negative
    // value holds it until release(). pitch scales every oscillator's frequency.
    void start(const VoiceSettings& settings, float base, float gateSeconds, std::uint32_t seed,
               float pitch = 1.0f);
    // Ends the hold; the envelope's release follows.
    void release();
    // Ends the voice within a few milliseconds, without a click.
    void fadeOut();
    // Ends the voice now.
    void stop() { settings_ = nullptr; }
    bool active() const { return settings_ != nullptr; }

    // Adds frames samples of the voice, scaled by gain, to left and right.
    void render(float* left, float* right, int frames, float gain);

private:
    enum class Stage : std::uint8_t { Delay, Attack, Decay, Sustain, Release };

    void control();
    float nextLevel();

    const VoiceSettings* settings_ = nullptr;
    Stage stage_ = Stage::Delay;
    float level_ = 0;
    float attackStep_ = 0;
    float decayCoefficient_ = 0;
    float releaseCoefficient_ = 0;
    std::int64_t delayFrames_ = 0;
    std::int64_t gateFrames_ = -1;
    std::int64_t age_ = 0;  // frames since the delay ended
    float fade_ = 1;        // 1, or falling after fadeOut()
    bool fading_ = false;

    std::array<float, kMaxOscillators> phase_{};
    std::array<float, kMaxOscillators> increment_{};
    std::array<float, kMaxOscillators> startFrequency_{};  // Hz, with detune
    float lfoPhase_ = 0;
    float lfoValue_ = 0;
    float panLeft_ = 1;
    float panRight_ = 1;
    std::uint32_t random_ = 1;

    // Filter (state-variable, trapezoidal) state and coefficients.
    float ic1_ = 0;
    float ic2_ = 0;
    float a1_ = 0;
    float a2_ = 0;
    float a3_ = 0;
    float k_ = 1;
};

// sin(2π phase) for a phase in [0, 1), cheaply and accurately enough for sound.
float sineOfPhase(float phase);

}  // namespace quorvane::engine::sound
