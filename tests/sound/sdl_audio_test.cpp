// The desktop's audio device, run on SDL's "disk" driver, which writes what
// the callback renders to a file instead of a sound card.

#include "backends/desktop/sdl_audio.h"
#include "tests/sound/sound_test_support.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace quorvane::desktop {
namespace {

namespace fs = std::filesystem;
using engine::sound::testing::rms;
using engine::sound::testing::shippedBank;

TEST(SdlAudio, TheCallbackPlaysWhatTheGamePosts) {
    const fs::path file = fs::temp_directory_path() / ("quorvane-sdl-audio-" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    std::vector<std::string> reports;
    engine::sound::SoundSystem sound([&](const std::string& message) { reports.push_back(message); });
    sound.useBank(shippedBank());
    {
        auto opened = SdlAudio::open(sound);
        if (auto* error = std::get_if<std::string>(&opened)) GTEST_SKIP() << *error;
        sound.postEvent("Play_QuorvaneBGM");
        sound.postEvent("Play_Good");
        // The disk driver takes the sound at the pace of a real device.
        const auto bytes = static_cast<std::uintmax_t>(engine::sound::kSampleRate) * 2 * sizeof(float);
        for (int i = 0; i < 100; ++i) {
            std::error_code error;
            if (fs::file_size(file, error) >= bytes && !error) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<float> samples(static_cast<std::size_t>(engine::sound::kSampleRate) * 2);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    samples.resize(static_cast<std::size_t>(in.gcount()) / sizeof(float));
    fs::remove(file);
    EXPECT_GE(samples.size(), static_cast<std::size_t>(engine::sound::kSampleRate)) << "the device took too little";
    EXPECT_GT(rms(samples), 0.01) << "the device played silence";
    EXPECT_TRUE(reports.empty()) << reports.front();
}

}  // namespace
}  // namespace quorvane::desktop
