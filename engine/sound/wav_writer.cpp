/*
 * Turns interleaved float samples into a 16-bit PCM WAV file, and reads such a file back into
 * floats. The writer puts out a header with a data length of zero, appends samples as they arrive
 * and counts their bytes in dataBytes_; close() then seeks back and writes the header again with
 * the real count. So open() comes before write(), which drops samples while no file is open, and
 * the lengths in the file are right only after close(). Reading is separate: readWav() loads the
 * whole file into memory and walks its chunks up to the first data chunk.
 */
#include "engine/sound/wav_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace quorvane::engine::sound {
namespace {

// The header's first length field has 32 bits and holds 36 + dataBytes, so the data stops at
// 4294967295 - 36 = 4294967259 bytes; beyond that the sum would wrap.
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - 36;

// Low byte first whatever the host's byte order: 44100 (0xAC44) in two bytes goes out as 44 AC.
void putLittle(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xffu));
}

// The header has 44 bytes whatever the length given, so the second call, from close(), covers the
// first exactly and leaves the samples behind it untouched.
void writeHeader(std::ofstream& out, std::uint32_t dataBytes) {
    out.write("RIFF", 4);
    // Counts what follows this field: 4 for "WAVE", 8 + 16 for the format chunk and 8 for the data
    // chunk's own header make 36.
    putLittle(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    putLittle(out, 16, 4);  // format chunk length
    putLittle(out, 1, 2);   // PCM
    putLittle(out, 2, 2);   // channels
    putLittle(out, kSampleRate, 4);
    putLittle(out, kSampleRate * 4, 4);  // bytes per second
    putLittle(out, 4, 2);                // bytes per frame
    putLittle(out, 16, 2);               // bits per sample
    out.write("data", 4);
    putLittle(out, dataBytes, 4);
}

// Does no bounds check: the caller makes sure that at + count lies within bytes. The step through
// unsigned char keeps a byte of 0x80 or more from being sign-extended over the higher bits.
std::uint32_t getLittle(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]))
                 << (8 * i);
    return value;
}

}  // namespace

// A destructor cannot return the error, so a caller who needs to know whether the file is whole
// calls close() itself.
WavWriter::~WavWriter() {
    if (out_.is_open()) close();
}

std::optional<std::string> WavWriter::open(const std::filesystem::path& file) {
    file_ = file;
    out_.open(file, std::ios::binary | std::ios::trunc);
    if (!out_) return file.string() + ": cannot be written";
    writeHeader(out_, 0);
    dataBytes_ = 0;
    tooLong_ = false;
    // Tests the stream again because writing the header can fail too. The stream is buffered, so
    // some failures show only in close().
    return out_ ? std::nullopt : std::optional<std::string>(file.string() + ": cannot be written");
}

void WavWriter::write(std::span<const float> interleaved) {
    if (!out_.is_open()) return;
    // A block that would pass the limit is dropped whole, not split; close() reports it through
    // tooLong_.
    if (dataBytes_ + 2 * interleaved.size() > kMaxDataBytes) {
        tooLong_ = true;
        return;
    }
    // A fixed buffer on the stack converts 1024 samples at a time, so no block size needs the
    // heap: 3000 samples go out as 1024, 1024 and 952.
    std::array<char, 2 * 1024> bytes{};
    std::size_t done = 0;
    while (done < interleaved.size()) {
        const std::size_t count = std::min(interleaved.size() - done, bytes.size() / 2);
        for (std::size_t i = 0; i < count; ++i) {
            // Without the clamp 1.5 would scale to 49151, which does not fit 16 bits and would
            // turn negative. Full scale becomes 32767 or -32767; -32768 is not produced.
            const float clamped = std::clamp(interleaved[done + i], -1.0f, 1.0f);
            const auto value = static_cast<std::int16_t>(std::lround(clamped * 32767.0f));
            const auto bits = static_cast<std::uint16_t>(value);
            bytes[2 * i] = static_cast<char>(bits & 0xffu);
            bytes[2 * i + 1] = static_cast<char>(bits >> 8);
        }
        out_.write(bytes.data(), static_cast<std::streamsize>(2 * count));
        done += count;
    }
    dataBytes_ += 2 * interleaved.size();
}

std::optional<std::string> WavWriter::close() {
    if (!out_.is_open()) return std::nullopt;
    out_.seekp(0);
    writeHeader(out_, static_cast<std::uint32_t>(dataBytes_));
    out_.close();
    // Tested after out_.close(), which flushes the buffer, so a failure of the last bytes counts.
    // The fail state stays set once raised, so an earlier failed write shows here as well, and it
    // is reported ahead of tooLong_.
    if (out_.fail()) return file_.string() + ": could not be written whole";
    if (tooLong_) return file_.string() + ": the run was longer than a WAV file holds; the end is cut";
    return std::nullopt;
}

std::variant<WavData, std::string> readWav(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return file.string() + ": cannot be read";
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return file.string() + ": not a WAV file";
    WavData wav;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t length = getLittle(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        // Must come before the body is read: getLittle() and the sample loop rely on the chunk
        // lying inside bytes.
        if (body + length > bytes.size()) return file.string() + ": chunk " + id + " runs past the end";
        // The fields read below reach up to byte 15 of the body, hence at least 16 bytes; a
        // shorter format chunk is passed over like an unknown one.
        if (id == "fmt " && length >= 16) {
            if (getLittle(bytes, body, 2) != 1) return file.string() + ": not PCM";
            wav.channels = static_cast<int>(getLittle(bytes, body + 2, 2));
            wav.sampleRate = static_cast<int>(getLittle(bytes, body + 4, 4));
            wav.bitsPerSample = static_cast<int>(getLittle(bytes, body + 14, 2));
            haveFormat = true;
        } else if (id == "data") {
            // The format has to come first, since the samples cannot be interpreted without it.
            if (!haveFormat || wav.bitsPerSample != 16) return file.string() + ": not 16-bit PCM";
            wav.samples.reserve(length / 2);
            // An odd last byte is left out, as it is only half a sample.
            for (std::size_t i = 0; i + 1 < length; i += 2) {
                const auto bits = static_cast<std::uint16_t>(getLittle(bytes, body + i, 2));
                // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1, so a 1.0
                // written by WavWriter reads back as about 0.99997.
                wav.samples.push_back(static_cast<float>(static_cast<std::int16_t>(bits)) / 32768.0f);
            }
            return wav;
        }
        // Chunks are padded to an even length, and the pad byte is not counted in length: a body
        // at 20 with length 5 puts the next chunk at 26.
        at = body + length + (length & 1u);
    }
    return file.string() + ": no data chunk";
}

}  // namespace quorvane::engine::sound
