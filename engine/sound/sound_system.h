#pragma once

#include "engine/sound/mixer.h"
#include "engine/sound/sound_bank.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::engine::sound {

// Takes rendered PCM: interleaved stereo floats at kSampleRate.
class PcmSink {
public:
    virtual ~PcmSink() = default;
    virtual void write(std::span<const float> interleaved) = 0;
};

// Where a mix that runs elsewhere (the browser's audio thread) gets its
// commands from, as they are sent.
class CommandForward {
public:
    virtual ~CommandForward() = default;
    virtual void forward(const Command& command) = 0;
};

// What sounds on and on, as the commands so far leave it: the mix
// parameters, the music state, the loops and the scores that run. A mix that
// starts late (the browser's, after the first touch) or resumes (a tab
// shown again) is brought there by standingCommands(); one-shots are
// of their moment and are not kept.
class StandingSound {
public:
    explicit StandingSound(const Bank& bank);
    void note(const Command& command);
    // Commands that bring any mix to this state: running loops and scores are
    // started, the rest stopped (neither changes what already runs so).
    std::vector<Command> standingCommands() const;

private:
    std::vector<float> parameters_;
    std::size_t state_ = 0;
    std::vector<bool> loops_;   // by sound: whether it runs
    std::vector<bool> isLoop_;  // by sound
    std::vector<bool> scores_;  // by score
};

// The game thread's side of the sound: events by name and mix parameters,
// turned into mixer commands. Where the mix goes is the backend's choice:
// nowhere (the default: names are still checked), an audio device that
// pulls mixer() on its own thread, or a sink fed in virtual time. Commands
// sent before an output starts wait for it, as far as the queue holds them.
class SoundSystem {
public:
    using Report = std::function<void(const std::string& message)>;

    explicit SoundSystem(Report report);
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Loads the bank; an error is reported, naming the file and the entry,
    // and the game goes on without sound.
    bool loadBank(const std::filesystem::path& file);
    // Uses a bank already read (tests, benchmarks).
    void useBank(Bank bank);
    bool hasBank() const { return bank_ != nullptr; }
    const Bank* bank() const { return bank_.get(); }

    // An event the bank lacks is reported the first time and ignored.
    void postEvent(std::string_view event, std::string_view object = {});
    // A parameter the bank lacks is reported the first time and ignored.
    void setParameter(std::string_view name, float value);

    // The mix an audio device renders; null when there is no bank.
    Mixer* mixer() { return mixer_.get(); }
    // From now on an audio device renders mixer() on its own thread. Null
    // when there is no bank.
    Mixer* startLiveOutput();
    // No one renders any more (the device is closed); names are still checked.
    void stopOutput() { output_ = Output::None; }
    // From now on commands go to forward, as they are sent, and not to
    // mixer(): the mix runs elsewhere. standingCommands() says where it stands.
    void forwardTo(CommandForward& forward);
    std::vector<Command> standingCommands() const;
    // From now on advanceTo() renders the mix into sink, in virtual time:
    // the first sample is the time of this call.
    void captureTo(PcmSink& sink, std::int64_t nowMicros);
    // Renders, when capturing, every sample up to the given time.
    void advanceTo(std::int64_t nowMicros);

private:
    enum class Output : std::uint8_t { None, Live, Capture, Forward };

    void send(const Command& command);
    // The values set while no one rendered, so that the mix starts from them.
    void sendParameters();
    void reportOnce(std::vector<std::string>& reported, std::string_view name, const std::string& message);

    Report report_;
    std::shared_ptr<const Bank> bank_;
    std::unique_ptr<Mixer> mixer_;
    Output output_ = Output::None;
    PcmSink* sink_ = nullptr;
    CommandForward* forward_ = nullptr;
    std::unique_ptr<StandingSound> standing_;
    std::int64_t captureStart_ = 0;
    std::int64_t framesRendered_ = 0;
    std::array<float, kMaxParameters> sent_{};
    std::vector<std::string> unknownEvents_;
    std::vector<std::string> unknownParameters_;
    bool queueFullReported_ = false;
    std::array<float, 2 * 512> captureBuffer_{};
};

}  // namespace quorvane::engine::sound
