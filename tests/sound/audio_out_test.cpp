// The headless program's --audio-out: a run's sound, rendered in virtual time.

#include "engine/sound/wav_writer.h"
#include "tests/sound/sound_test_support.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quorvane::engine::sound {
namespace {

namespace fs = std::filesystem;
using testing::peak;
using testing::rms;

// Each test process works in its own folder, named by process id, so runs side by side don't
// overwrite each other's script, captured output or WAV. A test keeps its files under it, and
// TearDown removes the whole tree.
struct AudioOut : ::testing::Test {
    fs::path folder = fs::temp_directory_path() / ("quorvane-audio-out-" + std::to_string(::getpid()));

    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    // Runs the headless program on a script; its exit status.
    int runHeadless(const std::string& script, const std::string& arguments) {
        // The stream is a temporary, closed at the end of its statement, so the script is complete
        // on disk before the child program starts.
        const fs::path scriptFile = folder / "run.qscript";
        std::ofstream(scriptFile) << script;
        // The arguments reach the shell as they stand, so a caller puts its own quotes around a
        // path; the program, script and output paths are quoted here.
        const std::string command = std::string("'") + QUORVANE_HEADLESS_PROGRAM + "' " + arguments + " '" +
                                    scriptFile.string() + "' >'" + (folder / "out").string() + "' 2>'" +
                                    (folder / "err").string() + "'";
        // The shell's wait status is not an exit code until decoded. A run ended by a signal gives
        // -1, which matches neither the 0 nor the 2 the tests expect.
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Holds the standard error of the latest run only, since each run's redirection truncates the
    // file.
    std::string errors() const {
        std::ifstream in(folder / "err");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(AudioOut, AGameStartIsRenderedFrameByFrameIntoTheWav) {
    const fs::path wavFile = folder / "start.wav";
    ASSERT_EQ(runHeadless("wait 3\n", "--scene QuorvaneGameScene --audio-out '" + wavFile.string() + "'"), 0)
        << errors();
    const auto read = readWav(wavFile);
    ASSERT_TRUE(std::holds_alternative<WavData>(read)) << std::get<std::string>(read);
    const WavData& wav = std::get<WavData>(read);
    EXPECT_EQ(wav.sampleRate, 48000);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bitsPerSample, 16);
    EXPECT_EQ(wav.samples.size(), 2u * 3 * 48000) << "three seconds of virtual time make three seconds of sound";
    // Skips the first second, 2 * 48000 = 96000 interleaved samples, and takes the 192000 that
    // cover seconds 1 to 3.
    const std::span<const float> music(wav.samples.data() + 2 * 48000, 2 * 2 * 48000);
    EXPECT_GT(rms(music), 0.01) << "the room music started at scene start is in the file";
}

TEST_F(AudioOut, TheFileHoldsOnlyWhatTheRunPosted) {
    const fs::path wavFile = folder / "title.wav";
    ASSERT_EQ(runHeadless("wait 1\n", "--audio-out '" + wavFile.string() + "'"), 0) << errors();
    const auto read = readWav(wavFile);
    ASSERT_TRUE(std::holds_alternative<WavData>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<WavData>(read).samples.size(), 2u * 48000);
    EXPECT_EQ(peak(std::get<WavData>(read).samples), 0.0f) << "the title posts no sound";
}

TEST_F(AudioOut, TheClickOfTurningTheEffectsBackOnIsHeardAtItsLevel) {
    // Through the menu as a player does it: the music off, the effects off,
    // then the effects back on at full, then a click at full to compare.
    const fs::path wavFile = folder / "effects.wav";
    // The waits alone add up to 6 + 3 + 2 + 1 = 12 s, and the windows below are cut by that
    // timeline.
    ASSERT_EQ(runHeadless("wait 6\ntap buttonMenu\ntap buttonSound\ntap buttonBGM1\ntap buttonSE1\nwait 3\n"
                          "tap buttonSE3\nwait 2\ntap buttonBGM1\nwait 1\n",
                          "--scene QuorvaneGameScene --audio-out '" + wavFile.string() + "'"),
              0)
        << errors();
    const auto read = readWav(wavFile);
    ASSERT_TRUE(std::holds_alternative<WavData>(read)) << std::get<std::string>(read);
    const std::vector<float>& samples = std::get<WavData>(read).samples;
    ASSERT_GE(samples.size(), 2u * 12 * 48000);
    // Rounds to a whole frame before doubling, so a window starts on a left sample: 7.5 s is frame
    // 360000, sample 720000.
    const auto seconds = [&](double from, double to) {
        return std::span<const float>(samples).subspan(static_cast<std::size_t>(from * 48000) * 2,
                                                       static_cast<std::size_t>((to - from) * 48000) * 2);
    };
    EXPECT_EQ(peak(seconds(7.5, 9)), 0.0f) << "with the music and the effects off, nothing sounds";
    const float turnedOn = peak(seconds(9, 11));
    const float atFull = peak(seconds(11, 12));
    // The level the other click is divided by; near silence would make the ratio below
    // meaningless. Two clicks varied in opposite directions differ by 3 dB, so 3.5 leaves half a
    // decibel to spare.
    EXPECT_GT(atFull, 0.05f);
    // Each click varies by up to 1.5 dB.
    EXPECT_NEAR(20 * std::log10(turnedOn / atFull), 0.0, 3.5) << "the click that turns the effects on is heard in full";
}

TEST_F(AudioOut, AnUnwritableFileIsAnErrorThatNamesIt) {
    // The folder "missing" is not created by the fixture, so the path has no parent to hold the
    // file.
    const std::string wavFile = (folder / "missing" / "out.wav").string();
    EXPECT_EQ(runHeadless("wait 1\n", "--audio-out '" + wavFile + "'"), 2);
    EXPECT_NE(errors().find(wavFile + ": cannot be written"), std::string::npos) << errors();
}

}  // namespace
}  // namespace quorvane::engine::sound
