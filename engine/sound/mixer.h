#pragma once

#include "engine/sound/limiter.h"
#include "engine/sound/sound_bank.h"
#include "engine/sound/spsc_queue.h"
#include "engine/sound/synth.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorvane::engine::sound {

// What the game thread asks of the audio thread.
struct Command {
    enum class Kind : std::uint8_t { Play, StartLoop, StopLoop, StartMusic, StopMusic, SetState, StopAll, SetParameter };
    Kind kind = Kind::Play;
    std::uint16_t index = 0;  // sound, score, state or parameter
    float value = 0;          // a parameter's value, 0..100
};

// The command that carries out an event of the bank.
Command commandFor(const Event& event);

// The 48 kHz stereo mix of a bank: one-shots, loops and scores on buses whose
// loudness follows the mix parameters, through a true-peak limiter. Everything
// it needs is made in the constructor; render() never allocates, locks or
// waits, so an audio device's callback may call it. Commands come in through
// a lock-free single-producer single-consumer queue.
//
// One-shots: a sound plays at most kMaxInstances times at once (a new play
// ends the oldest); a play of a sound that started within kRepeatSeconds
// (the same game frame) makes that one a little louder instead of adding a
// second, coherent copy. A one-shot posted while its bus is silent waits a
// moment: if the bus is being turned up, it plays once the level has
// settled, so it is heard at the level chosen; if not, it is dropped.
class Mixer {
public:
    static constexpr std::size_t kOneShotVoices = 48;
    static constexpr int kBlockFrames = Voice::kControlFrames;
    static constexpr int kMaxInstances = 4;
    static constexpr float kRepeatSeconds = 0.01f;
    static constexpr float kRepeatGain = 1.122f;     // +1 dB a repeat
    static constexpr float kMaxRepeatGain = 1.413f;  // +3 dB in all
    static constexpr float kSilentWaitSeconds = 0.1f;
    static constexpr float kSettleSeconds = 0.05f;
    static constexpr float kMaxWaitSeconds = 1.2f;

    explicit Mixer(std::shared_ptr<const Bank> bank);

    // The producer side, one thread only. False when the queue is full.
    bool send(const Command& command) { return queue_.push(command); }

    // The consumer side: fills frames of interleaved stereo (left, right).
    void render(float* interleaved, std::size_t frames);

    const Bank& bank() const { return *bank_; }

private:
    struct OneShot {
        Voice voice;
        std::size_t bus = 0;
        std::uint64_t order = 0;
        std::uint64_t instance = 0;  // the play it belongs to
        std::size_t sound = 0;
        float gain = 1;              // the play's level: its variation and repeats
        float renderedGain = 1;      // the level of the last block, ramped from
    };
    struct LastPlay {
        std::int64_t at = -1;  // the mix's clock at its start
        std::uint64_t instance = 0;
        float boost = 1;
    };
    struct Waiting {
        bool used = false;
        std::size_t sound = 0;
        std::int64_t postedAt = 0;
    };
    struct LoopSlot {
        std::array<Voice, kMaxSoundVoices> voices;
        bool running = false;
        float fade = 0;
        float target = 0;
    };
    struct LayerState {
        std::vector<Voice> voices;
        std::size_t nextVoice = 0;
        float gain = 0;
    };
    struct ScoreState {
        bool playing = false;
        float fade = 0;
        float target = 0;
        std::int64_t position = 0;  // frames since the start
        double nextStepAt = 0;      // frame of the next step
        int step = 0;               // the next step to play
        std::vector<LayerState> layers;
    };
    using Block = std::array<float, kBlockFrames>;

    void apply(const Command& command);
    void play(std::size_t sound);
    void startWaiting();
    std::int64_t lastChange(std::size_t bus) const;
    float randomUnit() { return static_cast<float>(seed() >> 8) * (2.0f / 16777216.0f) - 1.0f; }
    void renderBlock(float* interleaved, int frames);
    void renderScore(std::size_t index, int frames);
    void triggerStep(std::size_t index);
    float layerTarget(const Layer& layer) const;
    float busTarget(std::size_t bus) const;
    std::uint32_t seed() { return seed_ = seed_ * 1664525u + 1013904223u; }

    std::shared_ptr<const Bank> bank_;
    SpscQueue<Command, 1024> queue_;
    std::array<float, kMaxParameters> curve_{};  // each parameter's gain, (value / 100)²
    std::size_t state_ = 0;
    std::array<OneShot, kOneShotVoices> oneShots_{};
    std::vector<LastPlay> lastPlays_;  // by sound
    std::array<Waiting, 8> waiting_{};
    std::array<std::int64_t, kMaxParameters> changedAt_{};  // the clock at each parameter's last change
    std::int64_t clock_ = 0;                                // frames rendered
    std::uint64_t instances_ = 0;
    TruePeakLimiter limiter_;
    std::vector<LoopSlot> loops_;    // by sound
    std::vector<ScoreState> scores_;  // by score
    std::array<float, kMaxBuses> busGain_{};
    std::array<Block, kMaxBuses> busLeft_{};
    std::array<Block, kMaxBuses> busRight_{};
    Block scratchLeft_{};
    Block scratchRight_{};
    std::uint64_t order_ = 0;
    std::uint32_t seed_ = 12345;
};

}  // namespace quorvane::engine::sound
