#include "backends/desktop/sdl_audio.h"

namespace quorvane::desktop {
namespace {

// About 10 ms at 48 kHz: short enough that a tap is heard at once, long
// enough that a busy frame does not starve the device.
constexpr Uint16 kBufferFrames = 512;

}  // namespace

std::variant<std::unique_ptr<SdlAudio>, std::string> SdlAudio::open(engine::sound::SoundSystem& sound) {
    engine::sound::Mixer* mixer = sound.mixer();
    if (!mixer) return std::string("sound: no sound bank was loaded; the game is silent");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return std::string("sound: no SDL audio (") + SDL_GetError() + "); the game is silent";
    // From here the destructor gives the subsystem back.
    std::unique_ptr<SdlAudio> audio(new SdlAudio(sound, *mixer));

    // The mixer runs at its own rate and layout; SDL converts if the
    // hardware wants another.
    SDL_AudioSpec wanted{};
    wanted.freq = engine::sound::kSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = kBufferFrames;
    wanted.callback = &SdlAudio::fill;
    wanted.userdata = audio.get();
    SDL_AudioSpec obtained{};
    // The device opens paused: nothing renders until the mixer is handed over.
    audio->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (audio->device_ == 0)
        return std::string("sound: cannot open an audio device (") + SDL_GetError() + "); the game is silent";
    audio->bufferFrames_ = obtained.samples;
    sound.startLiveOutput();
    SDL_PauseAudioDevice(audio->device_, 0);
    return audio;
}

SdlAudio::~SdlAudio() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        sound_.stopOutput();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::pause(bool paused) { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }

void SdlAudio::fill(void* self, Uint8* stream, int bytes) {
    // SDL's thread: render only, nothing that could block.
    auto& audio = *static_cast<SdlAudio*>(self);
    const auto frames = static_cast<std::size_t>(bytes) / (2 * sizeof(float));
    audio.mixer_.render(reinterpret_cast<float*>(stream), frames);
}

}  // namespace quorvane::desktop
