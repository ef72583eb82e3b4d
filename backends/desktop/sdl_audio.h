#pragma once

#include "engine/sound/sound_system.h"

#include <SDL.h>

#include <memory>
#include <string>
#include <variant>

namespace quorvane::desktop {

// The game's sound on the default SDL audio device: 48 kHz stereo float,
// filled by the mixer in SDL's audio callback (SDL's own thread). The
// callback only renders; commands reach it through the mixer's lock-free
// queue. Destroy it before the engine that owns the sound system.
class SdlAudio {
public:
    // Opens the device and starts playing; the error says why there is no
    // sound (no device, no sound bank). The game goes on without it.
    static std::variant<std::unique_ptr<SdlAudio>, std::string> open(engine::sound::SoundSystem& sound);

    // Closes the device; when it returns the callback has run for the last time.
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Silences the device without losing the mix (the window is hidden).
    void pause(bool paused);

    // Frames per callback the device settled on.
    int bufferFrames() const { return bufferFrames_; }

private:
    SdlAudio(engine::sound::SoundSystem& sound, engine::sound::Mixer& mixer) : sound_(sound), mixer_(mixer) {}
    static void fill(void* self, Uint8* stream, int bytes);

    engine::sound::SoundSystem& sound_;
    engine::sound::Mixer& mixer_;
    SDL_AudioDeviceID device_ = 0;
    int bufferFrames_ = 0;
};

}  // namespace quorvane::desktop
