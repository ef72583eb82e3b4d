#pragma once

#include "engine/sound/sound_system.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quorvane::engine::sound {

// Writes rendered PCM as a 16-bit stereo WAV file at kSampleRate. The data
// goes to the file as it comes; close() writes the final lengths into the
// header.
class WavWriter final : public PcmSink {
public:
    WavWriter() = default;
    ~WavWriter() override;

    // The error, naming the file, when it cannot be made.
    std::optional<std::string> open(const std::filesystem::path& file);
    void write(std::span<const float> interleaved) override;
    // Completes the file; the error, naming the file, when it is not whole.
    std::optional<std::string> close();

    std::uint64_t frames() const { return dataBytes_ / 4; }

private:
    std::filesystem::path file_;
    std::ofstream out_;
    std::uint64_t dataBytes_ = 0;
    bool tooLong_ = false;
};

// A WAV file read back: interleaved samples scaled to [-1, 1).
struct WavData {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    std::vector<float> samples;
};

// Reads a 16-bit PCM WAV file; the error names the file and what is wrong.
std::variant<WavData, std::string> readWav(const std::filesystem::path& file);

}  // namespace quorvane::engine::sound
