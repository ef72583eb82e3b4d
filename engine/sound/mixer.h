#pragma once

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
// loudness follows the mix parameters. Everything it needs is made in the
// constructor; render() never allocates, locks or waits, so an audio
// device's callback may call it. Commands come in through a lock-free
// single-producer single-consumer queue.
class Mixer {
public:
    static constexpr std::size_t kOneShotVoices = 48;
    static constexpr int kBlockFrames = Voice::kControlFrames;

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
