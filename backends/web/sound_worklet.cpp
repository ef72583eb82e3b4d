// quorvane-sound.wasm: the mix on the browser's audio thread. The page's
// worklet (site/sound_worklet.js) instantiates it, hands it the sound bank
// and the context's rate, passes on the commands the game posts, and asks
// for one render quantum at a time. Mixing where the samples are played
// queues nothing ahead: a tap is heard one quantum after its command arrives.

#include "backends/web/audio_ring.h"
#include "engine/sound/mixer.h"
#include "engine/sound/resampler.h"
#include "engine/sound/sound_bank.h"

#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace {

namespace sound = quorvane::engine::sound;

// The largest quantum asked for at once; the browser's is 128 frames.
constexpr std::size_t kMaxFrames = 1024;

class WorkletSound {
public:
    WorkletSound(sound::Bank bank, int rate) : mixer_(std::make_shared<const sound::Bank>(std::move(bank))) {
        if (rate != sound::kSampleRate) resampler_.emplace(sound::kSampleRate, rate);
    }

    void command(int kind, int index, float value) {
        const int lastKind = static_cast<int>(sound::Command::Kind::SetParameter);
        if (kind < 0 || kind > lastKind || index < 0 || index > 0xffff) return;
        mixer_.send({static_cast<sound::Command::Kind>(kind), static_cast<std::uint16_t>(index), value});
    }

    // Left then right, frames samples each, at the context's rate.
    const float* render(std::size_t frames) {
        frames = std::min(frames, kMaxFrames);
        float* left = out_.data();
        float* right = out_.data() + frames;
        const auto pull = [this](float* l, float* r, std::size_t count) {
            ring_.fillTo(count, [this](float* interleaved, std::size_t n) { mixer_.render(interleaved, n); });
            ring_.take(l, r, count);
        };
        if (resampler_) resampler_->produce(left, right, frames, pull);
        else pull(left, right, frames);
        return out_.data();
    }

private:
    sound::Mixer mixer_;
    quorvane::web::AudioRing ring_{kMaxFrames};
    std::optional<sound::Resampler> resampler_;
    std::array<float, 2 * kMaxFrames> out_{};
};

WorkletSound* worklet = nullptr;
std::string lastError;

}  // namespace

extern "C" {

// Room for the bank's text, which the worklet copies in.
EMSCRIPTEN_KEEPALIVE char* quorvane_sound_text(int size) {
    return static_cast<char*>(std::malloc(static_cast<std::size_t>(std::max(1, size))));
}

// 1 when the bank is read and the mix is ready; else 0, and
// quorvane_sound_error() says why. Takes the text.
EMSCRIPTEN_KEEPALIVE int quorvane_sound_start(char* text, int size, int rate) {
    auto loaded = sound::parseBank(std::string_view(text, static_cast<std::size_t>(std::max(0, size))),
                                   "content/sound_bank.json");
    std::free(text);
    if (auto* error = std::get_if<sound::BankError>(&loaded)) {
        lastError = error->message;
        return 0;
    }
    if (rate < 8000 || rate > 384000) {
        lastError = "the audio device's rate of " + std::to_string(rate) + " Hz cannot be played";
        return 0;
    }
    delete worklet;
    worklet = new WorkletSound(std::move(std::get<sound::Bank>(loaded)), rate);
    return 1;
}

EMSCRIPTEN_KEEPALIVE const char* quorvane_sound_error() { return lastError.c_str(); }

EMSCRIPTEN_KEEPALIVE void quorvane_sound_command(int kind, int index, float value) {
    if (worklet) worklet->command(kind, index, value);
}

EMSCRIPTEN_KEEPALIVE const float* quorvane_sound_render(int frames) {
    return worklet ? worklet->render(static_cast<std::size_t>(std::max(0, frames))) : nullptr;
}

}  // extern "C"
