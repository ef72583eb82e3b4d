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
    // From now on advanceTo() renders the mix into sink, in virtual time:
    // the first sample is the time of this call.
    void captureTo(PcmSink& sink, std::int64_t nowMicros);
    // Renders, when capturing, every sample up to the given time.
    void advanceTo(std::int64_t nowMicros);

private:
    enum class Output : std::uint8_t { None, Live, Capture };

    void send(const Command& command);
    // The values set while no one rendered, so that the mix starts from them.
    void sendParameters();
    void reportOnce(std::vector<std::string>& reported, std::string_view name, const std::string& message);

    Report report_;
    std::shared_ptr<const Bank> bank_;
    std::unique_ptr<Mixer> mixer_;
    Output output_ = Output::None;
    PcmSink* sink_ = nullptr;
    std::int64_t captureStart_ = 0;
    std::int64_t framesRendered_ = 0;
    std::array<float, kMaxParameters> sent_{};
    std::vector<std::string> unknownEvents_;
    std::vector<std::string> unknownParameters_;
    bool queueFullReported_ = false;
    std::array<float, 2 * 512> captureBuffer_{};
};

}  // namespace quorvane::engine::sound
