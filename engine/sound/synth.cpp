/*
 * Renders one voice at a time: its oscillators are summed, filtered, shaped by an envelope and
 * added to a left and a right buffer. start() derives the fixed values, then render() works in
 * short blocks, calling control() for the slowly changing values before each block and nextLevel()
 * for each sample. A voice is alive while settings_ is not null, and it reads through that
 * pointer, so the settings must outlive it. release() and fadeOut() drop a voice still in its
 * delay at once; otherwise render() ends it at the close of a block in which it fell silent.
 */
#include "engine/sound/synth.h"

#include <algorithm>
#include <cmath>

namespace quorvane::engine::sound {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kRate = static_cast<float>(kSampleRate);
// Below this an envelope counts as silent and its voice ends.
constexpr float kSilent = 1e-4f;
// fadeOut() takes 8 ms.
constexpr float kFadeStep = 1.0f / (0.008f * kRate);

// A coefficient that shrinks a value to 1 % of itself in the given time.
float coefficientFor(float seconds) {
    // Multiplying by this once per sample for the whole time gives 0.01. For 0.05 s that is 2,400
    // samples at about 0.9981 each. The floor of one sample keeps a time of zero from dividing by
    // zero.
    return std::exp(std::log(0.01f) / std::max(1.0f, seconds * kRate));
}

// The correction that takes the corner off a saw or square edge.
float polyBlep(float phase, float increment) {
    // Within one sample of the wrap the result climbs from 0 to 1 just before it and from -1 back
    // to 0 just after. A saw, which drops from 1 to -1 there, subtracts this and so passes through
    // 0.
    if (phase < increment) {
        const float t = phase / increment;
        return t + t - t * t - 1.0f;
    }
    if (phase > 1.0f - increment) {
        const float t = (phase - 1.0f) / increment;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

// A state of zero would stay zero for good, so start() replaces a zero seed.
std::uint32_t nextRandom(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A uniform value in [-1, 1).
float randomSigned(std::uint32_t& state) {
    // The top 24 bits fit a float exactly, so the largest draw stays just below 1.
    return static_cast<float>(nextRandom(state) >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

float glide(float from, float to, float seconds, std::int64_t age) {
    if (to <= 0 || seconds <= 0) return from;
    const float progress = std::min(1.0f, static_cast<float>(age) / (seconds * kRate));
    // The glide is even in pitch, not in Hz: from 2000 to 500 it is at 1000 halfway. The start
    // must be above zero.
    return from * std::pow(to / from, progress);
}

}  // namespace

// Takes a phase in turns, from 0 up to 1: 0.25 gives the peak, 0.5 gives 0 and 0.75 the trough.
float sineOfPhase(float phase) {
    // Fold onto a quarter wave, y in [-1, 1], then an odd polynomial of
    // sin(π/2 · y); the error stays below 2e-4.
    const float t = phase * 4.0f;
    float y;
    if (t < 1.0f) y = t;
    else if (t < 3.0f) y = 2.0f - t;
    else y = t - 4.0f;
    const float y2 = y * y;
    return y * (1.5707963f - y2 * (0.6459641f - y2 * (0.0796926f - y2 * 0.0046818f)));
}

void Voice::start(const VoiceSettings& settings, float base, float gateSeconds, std::uint32_t seed, float pitch) {
    settings_ = &settings;
    stage_ = settings.at > 0 ? Stage::Delay : Stage::Attack;
    level_ = 0;
    // An attack of 0.002 s climbs in 96 steps; an attack of zero reaches full level on the first
    // sample.
    attackStep_ = settings.envelope.attack > 0 ? 1.0f / (settings.envelope.attack * kRate) : 1.0f;
    decayCoefficient_ = coefficientFor(settings.envelope.decay);
    releaseCoefficient_ = coefficientFor(settings.envelope.release);
    delayFrames_ = static_cast<std::int64_t>(settings.at * kRate);
    // -1 means no gate: the voice holds until release() or fadeOut() is called.
    gateFrames_ = gateSeconds >= 0 ? static_cast<std::int64_t>(gateSeconds * kRate) : -1;
    age_ = 0;
    fade_ = 1;
    fading_ = false;
    for (std::size_t i = 0; i < settings.oscillatorCount; ++i) {
        const OscillatorSettings& osc = settings.oscillators[i];
        // base counts only for relative oscillators, while pitch shifts both kinds. A ratio of 2
        // on a base of 440 Hz starts at 880 Hz.
        startFrequency_[i] = (osc.relative ? osc.frequency * base : osc.frequency) *
                             std::exp2(osc.detuneCents / 1200.0f) * pitch;
        // Spread the start phases so that stacked oscillators do not start
        // on the same edge.
        phase_[i] = static_cast<float>(i) * 0.37f;
        increment_[i] = 0;
    }
    lfoPhase_ = 0;
    lfoValue_ = 0;
    // The squares of the two gains always add up to 2, so loudness holds across the pan. The
    // centre gives 1 on both sides; hard left gives 1.414 and 0.
    const float angle = (settings.pan + 1.0f) * kPi * 0.25f;
    panLeft_ = std::cos(angle) * 1.41421356f;
    panRight_ = std::sin(angle) * 1.41421356f;
    random_ = seed == 0 ? 0x9e3779b9u : seed;
    // Clears the filter's memory, or a reused voice would start with the ringing of its last note.
    ic1_ = ic2_ = 0;
}

void Voice::release() {
    if (settings_ && stage_ != Stage::Release) {
        if (stage_ == Stage::Delay) {
            settings_ = nullptr;
            return;
        }
        // The level is kept, so a release during the attack falls from wherever the attack had got
        // to, without a jump.
        stage_ = Stage::Release;
    }
}

void Voice::fadeOut() {
    if (!settings_) return;
    if (stage_ == Stage::Delay) {
        settings_ = nullptr;
        return;
    }
    // The fade is a separate factor on top of the envelope, so it works in any stage and takes 384
    // samples to reach zero.
    fading_ = true;
}

void Voice::control() {
    const VoiceSettings& settings = *settings_;
    const float seconds = static_cast<float>(kControlFrames) / kRate;
    if (settings.lfo.rate > 0) {
        lfoValue_ = sineOfPhase(lfoPhase_);
        lfoPhase_ += settings.lfo.rate * seconds;
        // Keeps the phase within the range sineOfPhase() expects, even when a fast rate passes
        // more than one turn per block.
        lfoPhase_ -= std::floor(lfoPhase_);
    }
    const float pitch = settings.lfo.pitchCents > 0 ? std::exp2(lfoValue_ * settings.lfo.pitchCents / 1200.0f) : 1.0f;
    for (std::size_t i = 0; i < settings.oscillatorCount; ++i) {
        const OscillatorSettings& osc = settings.oscillators[i];
        float frequency = startFrequency_[i];
        if (osc.sweepTo > 0) {
            // Both values are of the same kind, so their ratio also fits a relative oscillator,
            // and the base, detune and pitch already in startFrequency_ carry through the sweep.
            const float ratio = osc.sweepTo / osc.frequency;
            frequency *= glide(1.0f, ratio, osc.sweepSeconds, age_);
        }
        // The cap is 21,600 Hz, below half the sample rate. It also lets render() wrap a phase
        // with a single subtraction.
        increment_[i] = std::min(0.45f, frequency * pitch / kRate);
    }
    if (settings.filter.type != FilterType::None) {
        float cutoff = glide(settings.filter.cutoff, settings.filter.sweepTo, settings.filter.sweepSeconds, age_);
        if (settings.lfo.cutoffOctaves > 0) cutoff *= std::exp2(lfoValue_ * settings.lfo.cutoffOctaves);
        // The tangent below grows without bound towards half the sample rate, so the cutoff stops
        // short of it.
        cutoff = std::clamp(cutoff, 10.0f, 0.45f * kRate);
        const float g = std::tan(kPi * cutoff / kRate);
        k_ = 1.0f / settings.filter.q;
        a1_ = 1.0f / (1.0f + g * (g + k_));
        a2_ = g * a1_;
        a3_ = g * a2_;
    }
}

float Voice::nextLevel() {
    // The count starts once the delay is over and passes from 0 to -1 as it fires, so it fires
    // once. A gate of zero releases before the attack has added any level.
    if (gateFrames_ >= 0 && gateFrames_-- == 0 && stage_ != Stage::Release) stage_ = Stage::Release;
    switch (stage_) {
    case Stage::Delay: break;
    case Stage::Attack:
        level_ += attackStep_;
        if (level_ >= 1.0f) {
            level_ = 1.0f;
            stage_ = Stage::Decay;
        }
        break;
    case Stage::Decay: {
        const float sustain = settings_->envelope.sustain;
        level_ = sustain + (level_ - sustain) * decayCoefficient_;
        // The decay only approaches the sustain level, so it snaps there once close. From 1 to a
        // sustain of 0 this takes about twice the decay time, as each decay time leaves 1 %.
        if (level_ - sustain < kSilent) {
            level_ = sustain;
            stage_ = Stage::Sustain;
        }
        break;
    }
    case Stage::Sustain: break;
    case Stage::Release: level_ *= releaseCoefficient_; break;
    }
    return level_;
}

// Adds to the buffers and does not clear them, so several voices can share one pair.
void Voice::render(float* left, float* right, int frames, float gain) {
    int done = 0;
    while (settings_ && done < frames) {
        if (stage_ == Stage::Delay) {
            // A delay of 100 frames in a call for 256 starts the sound at offset 100; a delay of
            // 300 leaves 44 for the next call. age_ stands still meanwhile, so sweeps begin with
            // the sound.
            const std::int64_t skip = std::min<std::int64_t>(delayFrames_, frames - done);
            delayFrames_ -= skip;
            done += static_cast<int>(skip);
            if (delayFrames_ > 0) return;
            stage_ = Stage::Attack;
            continue;
        }
        const VoiceSettings& settings = *settings_;
        control();
        const int count = std::min(kControlFrames, frames - done);
        // The LFO only lowers the level: with a depth of 0.5 the factor swings between 1 and 0.5.
        const float amp = settings.gain * gain * (1.0f - settings.lfo.amp * 0.5f * (1.0f - lfoValue_));
        const float l = amp * panLeft_;
        const float r = amp * panRight_;
        for (int n = 0; n < count; ++n) {
            float sum = 0;
            for (std::size_t i = 0; i < settings.oscillatorCount; ++i) {
                const OscillatorSettings& osc = settings.oscillators[i];
                float& phase = phase_[i];
                const float increment = increment_[i];
                float value = 0;
                switch (osc.wave) {
                case Wave::Sine: value = sineOfPhase(phase); break;
                case Wave::Triangle: value = 4.0f * std::fabs(phase - 0.5f) - 1.0f; break;
                case Wave::Saw: value = 2.0f * phase - 1.0f - polyBlep(phase, increment); break;
                case Wave::Square: {
                    // The square rises at the wrap and falls at half a turn. Shifting by half puts
                    // the falling edge at the wrap too, so the same correction serves both.
                    float shifted = phase + 0.5f;
                    if (shifted >= 1.0f) shifted -= 1.0f;
                    value = (phase < 0.5f ? 1.0f : -1.0f) + polyBlep(phase, increment) -
                            polyBlep(shifted, increment);
                    break;
                }
                case Wave::Noise: value = randomSigned(random_); break;
                case Wave::Dust: {
                    // A density of 40 gives each sample a chance of 1 in 1,200. A click is one
                    // sample of random height and sign.
                    const float chance = osc.density / kRate;
                    const float draw = static_cast<float>(nextRandom(random_) >> 8) / 16777216.0f;
                    value = draw < chance ? randomSigned(random_) : 0.0f;
                    break;
                }
                }
                phase += increment;
                if (phase >= 1.0f) phase -= 1.0f;
                sum += value * osc.gain;
            }
            if (settings.filter.type != FilterType::None) {
                // One step of a state-variable filter: v1 is the band and v2 the low part, and the
                // high part is what remains of the input. The memory is updated the same way for
                // each type.
                const float v3 = sum - ic2_;
                const float v1 = a1_ * ic1_ + a2_ * v3;
                const float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
                ic1_ = 2.0f * v1 - ic1_;
                ic2_ = 2.0f * v2 - ic2_;
                switch (settings.filter.type) {
                case FilterType::Lowpass: sum = v2; break;
                case FilterType::Highpass: sum = sum - k_ * v1 - v2; break;
                case FilterType::Bandpass: sum = k_ * v1; break;  // unity gain at the centre
                case FilterType::None: break;
                }
            }
            float level = nextLevel();
            if (fading_) {
                fade_ -= kFadeStep;
                if (fade_ < 0) fade_ = 0;
                level *= fade_;
            }
            const float out = sum * level;
            left[done + n] += out * l;
            right[done + n] += out * r;
        }
        done += count;
        age_ += count;
        // A release only shrinks towards zero, hence the threshold. A sustain of zero ends the
        // voice after its decay, without waiting for the gate.
        const bool silent = (stage_ == Stage::Release && level_ < kSilent) ||
                            (stage_ == Stage::Sustain && settings.envelope.sustain <= 0) || (fading_ && fade_ <= 0);
        if (silent) settings_ = nullptr;
    }
}

}  // namespace quorvane::engine::sound
