#include "engine/file_store.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::engine {

namespace {

constexpr std::string_view kHeader = "quorvane-store 1";
constexpr std::string_view kHeaderWord = "quorvane-store";
constexpr std::string_view kEndWord = "end";
constexpr std::size_t kMaxKeyLength = 200;
// Far above any real record; keeps a runaway or foreign file from filling
// memory.
constexpr std::size_t kMaxStoreBytes = std::size_t{1} << 20;
// Enough of a damaged line to recognise it, short enough to keep a report on
// one line.
constexpr std::size_t kMaxQuotedBytes = 40;

constexpr const char* kFileName = "preferences.txt";
constexpr const char* kTempName = "preferences.txt.tmp";
constexpr const char* kDamagedName = "preferences.damaged.txt";
constexpr const char* kDamagedTempName = "preferences.damaged.txt.tmp";

constexpr std::string_view kHexDigits = "0123456789abcdef";

// IEEE 802.3 CRC-32 (reflected, polynomial 0xEDB88320), the one zlib computes.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < table.size(); ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(c));
        crc = kCrcTable[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

std::string hex8(std::uint32_t value) {
    std::string out(8, '0');
    for (std::size_t i = out.size(); i-- > 0; value >>= 4) {
        out[i] = kHexDigits[value & 0xFu];
    }
    return out;
}

// The bytes as a quoted, printable, bounded text, so that binary garbage
// cannot break the report it appears in.
std::string quote(std::string_view bytes) {
    const std::string_view shown = bytes.substr(0, kMaxQuotedBytes);
    std::string out = "\"";
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xFu];
        }
    }
    if (shown.size() < bytes.size()) out += "...";
    out += '"';
    return out;
}

void tell(const Report& report, const std::string& message) {
    if (report) report(message);
}

std::string errnoText(int error) { return std::strerror(error); }

// The text before and after the first space; no space gives an empty rest
// and hasRest false.
struct Split {
    std::string_view first;
    std::string_view rest;
    bool hasRest = false;
};

Split splitAtSpace(std::string_view text) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return {text, {}, false};
    return {text.substr(0, space), text.substr(space + 1), true};
}

// A whole-text number; anything left over (a point, a space, a sign from_chars
// does not take) makes it not a number.
template <class Number>
std::errc parseWhole(std::string_view text, Number& out, int base = 10) {
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, out, base);
    if (error == std::errc{} && ptr != end) return std::errc::invalid_argument;
    if (text.empty()) return std::errc::invalid_argument;
    return error;
}

// --- files -----------------------------------------------------------------

struct FileRead {
    enum class Status { Read, Missing, Failed };
    Status status = Status::Missing;
    std::string bytes;
    std::string error;  // when Failed: what went wrong, with the path
};

// Reads at most limit bytes of path.
FileRead readFile(const std::filesystem::path& path, std::size_t limit) {
    FileRead result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return result;
        result.status = FileRead::Status::Failed;
        result.error = "cannot open " + path.string() + ": " + errnoText(error);
        return result;
    }
    result.status = FileRead::Status::Read;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.status = FileRead::Status::Failed;
        result.error = "cannot inspect " + path.string() + ": " + errnoText(errno);
    } else if (!S_ISREG(info.st_mode)) {
        result.status = FileRead::Status::Failed;
        result.error = path.string() + " is not a regular file";
    }
    std::array<char, 16384> buffer{};
    while (result.status == FileRead::Status::Read && result.bytes.size() < limit) {
        const std::size_t want = std::min(buffer.size(), limit - result.bytes.size());
        const ssize_t got = ::read(fd, buffer.data(), want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result.status = FileRead::Status::Failed;
            result.error = "cannot read " + path.string() + ": " + errnoText(errno);
        } else if (got == 0) {
            break;
        } else {
            result.bytes.append(buffer.data(), static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    if (result.status == FileRead::Status::Failed) result.bytes.clear();
    return result;
}

using Error = std::optional<std::string>;

Error writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return "cannot write " + path.string() + ": " + errnoText(errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

Error syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "cannot open the folder " + folder.string() + ": " + errnoText(errno);
    Error error;
    // EINVAL: a file system that cannot sync a folder; the rename is as
    // durable there as it can be made.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        error = "cannot sync the folder " + folder.string() + ": " + errnoText(errno);
    }
    ::close(fd);
    return error;
}

// Makes target hold what fill writes, so that a crash leaves the old target
// or the new one: fill a temp file, sync it, rename it over target, sync the
// folder. On failure the temp file is removed and target is untouched.
Error replaceDurably(const std::filesystem::path& folder, const std::filesystem::path& target,
                     const std::filesystem::path& temp,
                     const std::function<Error(int fd)>& fill) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot create " + temp.string() + ": " + errnoText(errno);
    Error error = fill(fd);
    if (!error && ::fsync(fd) != 0) {
        error = "cannot sync " + temp.string() + ": " + errnoText(errno);
    }
    if (::close(fd) != 0 && !error) {
        error = "cannot close " + temp.string() + ": " + errnoText(errno);
    }
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0) {
        error = "cannot rename " + temp.string() + " to " + target.string() + ": " +
                errnoText(errno);
    }
    if (error) {
        ::unlink(temp.c_str());
        return error;
    }
    return syncFolder(folder);
}

// Copies source to target durably; a source that is gone leaves nothing to
// copy and is no failure.
Error copyDurably(const std::filesystem::path& folder, const std::filesystem::path& source,
                  const std::filesystem::path& target, const std::filesystem::path& temp) {
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        const int error = errno;
        if (error == ENOENT) return std::nullopt;
        return "cannot open " + source.string() + ": " + errnoText(error);
    }
    struct stat info {};
    Error error;
    if (::fstat(from, &info) != 0) {
        error = "cannot inspect " + source.string() + ": " + errnoText(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = source.string() + " is not a regular file";
    } else {
        error = replaceDurably(folder, target, temp, [&](int to) -> Error {
            std::array<char, 16384> buffer{};
            for (;;) {
                const ssize_t got = ::read(from, buffer.data(), buffer.size());
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) return "cannot read " + source.string() + ": " + errnoText(errno);
                if (got == 0) return std::nullopt;
                const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
                if (Error written = writeAll(to, chunk, temp)) return written;
            }
        });
    }
    ::close(from);
    return error;
}

}  // namespace

// --- stored form -----------------------------------------------------------

std::string serializeStore(const StoreValues& values) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& [key, value] : values) {
        out += key;
        out += ' ';
        out += std::to_string(value);
        out += '\n';
    }
    const std::uint32_t crc = crc32(out);
    out += kEndWord;
    out += ' ';
    out += std::to_string(values.size());
    out += ' ';
    out += hex8(crc);
    out += '\n';
    return out;
}

bool isValidStoreKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxKeyLength || key == kEndWord) return false;
    for (const char c : key) {
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

ParsedStore parseStore(std::string_view text, std::string_view source, const Report& report) {
    ParsedStore parsed;
    const std::string name(source);
    const auto damage = [&](std::size_t line, const std::string& what) {
        parsed.intact = false;
        tell(report, name + " line " + std::to_string(line) + ": " + what);
    };

    if (text.size() > kMaxStoreBytes) {
        parsed.intact = false;
        tell(report, name + ": larger than 1 MiB; only the lines of its first 1 MiB are read");
        text = text.substr(0, kMaxStoreBytes);
        const std::size_t lastNewline = text.rfind('\n');
        text = lastNewline == std::string_view::npos ? std::string_view{}
                                                     : text.substr(0, lastNewline + 1);
    }
    if (text.empty()) {
        parsed.intact = false;
        tell(report, name + ": no record in it");
        return parsed;
    }

    std::map<std::string, std::size_t, std::less<>> firstLineOf;
    std::size_t lineNumber = 0;
    std::size_t recordLines = 0;
    bool ended = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        ++lineNumber;
        const std::size_t lineStart = pos;
        const std::size_t newline = text.find('\n', pos);
        if (newline == std::string_view::npos) {
            damage(lineNumber, "cut off before its line end (" + quote(text.substr(pos)) +
                                   "); ignored");
            break;
        }
        std::string_view line = text.substr(pos, newline - pos);
        pos = newline + 1;
        // Tolerate a file that went through an editor with other line ends;
        // the checksum still tells that it changed.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (ended) {
            damage(lineNumber, "text after the end line; ignored");
            break;
        }
        if (lineNumber == 1) {
            if (line == kHeader) continue;
            if (splitAtSpace(line).first == kHeaderWord) {
                damage(1, "unknown header " + quote(line) + ", expected \"" +
                              std::string(kHeader) + "\"; reading what can be read");
                continue;
            }
            damage(1, "header \"" + std::string(kHeader) + "\" is missing");
            // The line may still be a record line of a record without header.
        }

        const Split fields = splitAtSpace(line);
        if (fields.first == kEndWord) {
            ended = true;
            const Split endFields = splitAtSpace(fields.rest);
            std::size_t count = 0;
            std::uint32_t storedCrc = 0;
            if (!endFields.hasRest || parseWhole(endFields.first, count) != std::errc{} ||
                parseWhole(endFields.rest, storedCrc, 16) != std::errc{}) {
                damage(lineNumber, "end line is not \"end <count> <crc32>\" (" + quote(line) + ")");
                continue;
            }
            if (count != recordLines) {
                damage(lineNumber, "end line counts " + std::to_string(count) + " lines but " +
                                       std::to_string(recordLines) + " were read");
            }
            const std::uint32_t crc = crc32(text.substr(0, lineStart));
            if (crc != storedCrc) {
                damage(lineNumber, "checksum " + hex8(storedCrc) +
                                       " does not match the lines above (" + hex8(crc) + ")");
            }
            continue;
        }

        ++recordLines;
        if (!fields.hasRest || !isValidStoreKey(fields.first)) {
            damage(lineNumber, "not a \"KEY VALUE\" line (" + quote(line) + "); ignored");
            continue;
        }
        const std::string key(fields.first);
        std::int32_t value = 0;
        const std::errc parsedValue = parseWhole(fields.rest, value);
        if (parsedValue == std::errc::result_out_of_range) {
            damage(lineNumber, "value of " + key + " does not fit in 32 bits (" +
                                   quote(fields.rest) + "); ignored");
            continue;
        }
        if (parsedValue != std::errc{}) {
            damage(lineNumber, "value of " + key + " is not an integer (" + quote(fields.rest) +
                                   "); ignored");
            continue;
        }
        const auto [first, inserted] = firstLineOf.try_emplace(key, lineNumber);
        if (!inserted) {
            damage(lineNumber, key + " repeats line " + std::to_string(first->second) +
                                   "; the first value is kept");
            continue;
        }
        parsed.values.emplace(key, value);
    }
    if (!ended) damage(lineNumber + 1, "end line is missing; the record is cut off");
    return parsed;
}

// --- the store -------------------------------------------------------------

FileStore::FileStore(std::filesystem::path folder, Report report)
    : folder_(std::move(folder)), file_(folder_ / kFileName), report_(std::move(report)) {
    // One byte over the limit lets parseStore tell an oversized file.
    FileRead read = readFile(file_, kMaxStoreBytes + 1);
    switch (read.status) {
    case FileRead::Status::Missing: return;
    case FileRead::Status::Failed:
        tell(report_, read.error + "; starting with an empty store");
        // Whatever is there is not replaced before a copy of it is kept.
        keepDamagedFile_ = true;
        return;
    case FileRead::Status::Read: break;
    }
    ParsedStore parsed = parseStore(read.bytes, file_.string(), report_);
    values_ = std::move(parsed.values);
    if (!parsed.intact) {
        keepDamagedFile_ = true;
        tell(report_, file_.string() + ": using what could be read; the damaged file is kept as " +
                          (folder_ / kDamagedName).string() + " at the next save");
    }
}

std::int32_t FileStore::getInt(std::string_view key, std::int32_t defaultValue) const {
    const auto found = values_.find(key);
    return found == values_.end() ? defaultValue : found->second;
}

bool FileStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void FileStore::setInt(std::string_view key, std::int32_t value) {
    if (!isValidStoreKey(key)) {
        tell(report_, "preference key " + quote(key) +
                          " is not a valid key (1 to 200 printable characters, no spaces, not "
                          "\"end\"); not stored");
        return;
    }
    values_.insert_or_assign(std::string(key), value);
}

void FileStore::deleteKey(std::string_view key) {
    if (!isValidStoreKey(key)) {
        tell(report_, "preference key " + quote(key) +
                          " is not a valid key (1 to 200 printable characters, no spaces, not "
                          "\"end\"); nothing deleted");
        return;
    }
    const auto found = values_.find(key);
    if (found != values_.end()) values_.erase(found);
}

bool FileStore::flush() {
    if (!folder_.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        if (error) {
            tell(report_, "cannot create the folder " + folder_.string() + ": " + error.message());
            return false;
        }
    }
    const std::filesystem::path folder = folder_.empty() ? std::filesystem::path(".") : folder_;
    if (keepDamagedFile_) {
        if (Error error = copyDurably(folder, file_, folder_ / kDamagedName,
                                      folder_ / kDamagedTempName)) {
            tell(report_, *error + "; not replacing " + file_.string() +
                              " until a copy of it is kept");
            return false;
        }
        keepDamagedFile_ = false;
    }
    const std::filesystem::path temp = folder_ / kTempName;
    const std::string record = serializeStore(values_);
    if (Error error = replaceDurably(folder, file_, temp,
                                     [&](int fd) { return writeAll(fd, record, temp); })) {
        tell(report_, *error);
        return false;
    }
    return true;
}

}  // namespace quorvane::engine
