#include "engine/file_store.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::engine {

namespace {

constexpr std::string_view kHeader = "quorvane-store 1";
constexpr std::string_view kHeaderWord = "quorvane-store";
constexpr std::string_view kEndWord = "end";
constexpr std::size_t kMaxKeyLength = 200;
// Enough of a damaged line to recognise it, short enough to keep a report on
// one line.
constexpr std::size_t kMaxQuotedBytes = 40;

// The single file of earlier versions; read, never written.
constexpr const char* kFileName = "preferences.txt";
constexpr std::array<const char*, 2> kSlotNames = {"preferences.a.txt", "preferences.b.txt"};
constexpr const char* kLockName = "preferences.lock";
constexpr const char* kDamagedName = "preferences.damaged.txt";
// Enough to keep every damage a player could meet; a bound, so that a
// folder damaged again and again does not fill up.
constexpr int kMaxDamagedCopies = 16;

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

// What lstat says a path is that is not a regular file, for the message.
std::string kindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// Opens path to read only if it is a regular file there, not through a link:
// lstat first, so that a FIFO or a device is never opened, and then opened
// without following links and without blocking, in case it changed between.
// -1 with errno ENOENT when there is nothing; -1 and why otherwise.
int openRegular(const std::filesystem::path& path, std::string& why) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        const int error = errno;
        if (error != ENOENT) why = "cannot inspect " + path.string() + ": " + errnoText(error);
        errno = error;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        why = path.string() + " is " + kindOf(info.st_mode) + ", not a regular file";
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        why = "cannot open " + path.string() + ": " + errnoText(error);
        errno = error == ENOENT ? EINVAL : error;  // it was there a moment ago
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = path.string() + " is not a regular file";
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Reads at most limit bytes of path.
FileRead readFile(const std::filesystem::path& path, std::size_t limit) {
    FileRead result;
    const int fd = openRegular(path, result.error);
    if (fd < 0) {
        if (errno != ENOENT || !result.error.empty()) result.status = FileRead::Status::Failed;
        return result;
    }
    result.status = FileRead::Status::Read;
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
    off_t offset = 0;
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return "cannot write " + path.string() + ": " + errnoText(errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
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

// Opens file to write, never through a link and never anything but a
// regular file: made new (O_EXCL) when it is not there, else opened as it is.
int openToWrite(const std::filesystem::path& file, bool& created, std::string& why) {
    constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    created = true;
    int fd = ::open(file.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(file.c_str(), kFlags);
    }
    if (fd < 0) {
        const int error = errno;
        why = error == ELOOP ? file.string() + " is a symbolic link; it is not written through"
                             : "cannot open " + file.string() + " to write: " + errnoText(error);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = file.string() + " is " + kindOf(info.st_mode) + ", not a regular file; it is not written";
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes the whole of bytes over file in place and syncs it once: the one
// sync a save costs. A file made new costs a sync of the folder too.
Error writeInPlace(const std::filesystem::path& folder, const std::filesystem::path& file,
                   std::string_view bytes) {
    bool created = false;
    std::string why;
    const int fd = openToWrite(file, created, why);
    if (fd < 0) return why;
    Error error = writeAll(fd, bytes, file);
    if (!error && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        error = "cannot set the length of " + file.string() + ": " + errnoText(errno);
    }
    if (!error && ::fdatasync(fd) != 0) error = "cannot sync " + file.string() + ": " + errnoText(errno);
    if (::close(fd) != 0 && !error) error = "cannot close " + file.string() + ": " + errnoText(errno);
    if (!error && created) error = syncFolder(folder);
    return error;
}

// Copies source to target, a name that is not taken, so that a crash leaves
// no target or the whole copy: a new temp file (never through a link), sync,
// rename, sync of the folder. A source that is gone leaves nothing to copy and
// is no failure.
Error copyDurably(const std::filesystem::path& folder, const std::filesystem::path& source,
                  const std::filesystem::path& target) {
    std::string why;
    const int from = openRegular(source, why);
    if (from < 0) {
        if (errno == ENOENT && why.empty()) return std::nullopt;
        return why;
    }
    const std::filesystem::path temp = target.string() + ".tmp";
    // A temp file left by a crash, or anything planted there, goes: unlink
    // takes away a link itself, never what it points at.
    ::unlink(temp.c_str());
    const int to = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (to < 0) {
        const int error = errno;
        ::close(from);
        return "cannot create " + temp.string() + ": " + errnoText(error);
    }
    Error error;
    std::array<char, 16384> buffer{};
    for (off_t offset = 0; !error;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + source.string() + ": " + errnoText(errno);
            break;
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got && !error;) {
            const ssize_t written = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), offset);
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) error = "cannot write " + temp.string() + ": " + errnoText(errno);
            else {
                done += written;
                offset += written;
            }
        }
    }
    ::close(from);
    if (!error && ::fsync(to) != 0) error = "cannot sync " + temp.string() + ": " + errnoText(errno);
    if (::close(to) != 0 && !error) error = "cannot close " + temp.string() + ": " + errnoText(errno);
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0) {
        error = "cannot rename " + temp.string() + " to " + target.string() + ": " + errnoText(errno);
    }
    if (error) {
        ::unlink(temp.c_str());
        return error;
    }
    return syncFolder(folder);
}

}  // namespace

// --- stored form -----------------------------------------------------------

namespace {

std::string serializeWithHeader(const StoreValues& values, std::string header) {
    std::string out = std::move(header);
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

}  // namespace

std::string serializeStore(const StoreValues& values) { return serializeWithHeader(values, std::string(kHeader)); }

std::string serializeStore(const StoreValues& values, std::uint64_t generation) {
    return serializeWithHeader(values, std::string(kHeaderWord) + " 2 " + std::to_string(generation));
}

std::optional<std::string> recordSizeProblem(const StoreValues& values, std::size_t recordBytes) {
    if (recordBytes <= kMaxStoreBytes) return std::nullopt;
    // The reader keeps the lines within its limit: name the keys past it.
    std::size_t bytes = kHeader.size() + 40;
    std::size_t pastLimit = 0;
    std::string firstPast;
    for (const auto& [key, value] : values) {
        bytes += key.size() + 13;
        if (bytes > kMaxStoreBytes) {
            if (pastLimit++ == 0) firstPast = key;
        }
    }
    std::string message = "the record would be " + std::to_string(recordBytes) + " bytes, more than the " +
                          std::to_string(kMaxStoreBytes) + " a store reads, with " +
                          std::to_string(values.size()) + " keys";
    if (pastLimit > 0) {
        message += "; the " + std::to_string(pastLimit) + " keys from " + quote(firstPast) + " on (" +
                   quote(std::prev(values.end())->first) + " the last) do not fit";
    }
    return message + "; not saved";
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
    CappedReport capped(report, name);
    const auto damage = [&](std::size_t line, std::string_view kind, const std::string& what) {
        parsed.intact = false;
        capped(kind, name + " line " + std::to_string(line) + ": " + what);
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
            damage(lineNumber, "cut lines",
                   "cut off before its line end (" + quote(text.substr(pos)) + "); ignored");
            break;
        }
        std::string_view line = text.substr(pos, newline - pos);
        pos = newline + 1;
        // Tolerate a file that went through an editor with other line ends;
        // the checksum still tells that it changed.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (ended) {
            damage(lineNumber, "text after the end", "text after the end line; ignored");
            break;
        }
        if (lineNumber == 1) {
            if (line == kHeader) continue;
            const Split header = splitAtSpace(line);
            if (header.first == kHeaderWord) {
                const Split version = splitAtSpace(header.rest);
                std::uint64_t generation = 0;
                if (version.first == "2" && parseWhole(version.rest, generation) == std::errc{}) {
                    parsed.generation = generation;
                    continue;
                }
                damage(1, "headers", "unknown header " + quote(line) + ", expected \"" + std::string(kHeader) +
                                         "\" or \"quorvane-store 2 <generation>\"; reading what can be read");
                continue;
            }
            damage(1, "headers", "header \"" + std::string(kHeader) + "\" is missing");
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
                damage(lineNumber, "end lines", "end line is not \"end <count> <crc32>\" (" + quote(line) + ")");
                continue;
            }
            if (count != recordLines) {
                damage(lineNumber, "end lines",
                       "end line counts " + std::to_string(count) + " lines but " + std::to_string(recordLines) +
                           " were read");
            }
            const std::uint32_t crc = crc32(text.substr(0, lineStart));
            if (crc != storedCrc) {
                damage(lineNumber, "checksums",
                       "checksum " + hex8(storedCrc) + " does not match the lines above (" + hex8(crc) + ")");
            }
            continue;
        }

        ++recordLines;
        if (!fields.hasRest || !isValidStoreKey(fields.first)) {
            damage(lineNumber, "lines that are not \"KEY VALUE\"",
                   "not a \"KEY VALUE\" line (" + quote(line) + "); ignored");
            continue;
        }
        const std::string key(fields.first);
        std::int32_t value = 0;
        const std::errc parsedValue = parseWhole(fields.rest, value);
        if (parsedValue == std::errc::result_out_of_range) {
            damage(lineNumber, "values out of range",
                   "value of " + key + " does not fit in 32 bits (" + quote(fields.rest) + "); ignored");
            continue;
        }
        if (parsedValue != std::errc{}) {
            damage(lineNumber, "values that are not integers",
                   "value of " + key + " is not an integer (" + quote(fields.rest) + "); ignored");
            continue;
        }
        const auto [first, inserted] = firstLineOf.try_emplace(key, lineNumber);
        if (!inserted) {
            damage(lineNumber, "repeated keys",
                   key + " repeats line " + std::to_string(first->second) + "; the first value is kept");
            continue;
        }
        parsed.values.emplace(key, value);
    }
    if (!ended) damage(lineNumber + 1, "cut lines", "end line is missing; the record is cut off");
    return parsed;
}

// --- the store -------------------------------------------------------------

namespace {

// What was found in a folder at start: each record's state, the values to
// start from, and what the reader had to say.
struct FolderRead {
    FileStore::Slot slots[2];
    FileStore::Slot legacy;
    int newest = -1;
    StoreValues values;
    std::uint64_t generation = 0;
    bool fromLegacy = false;
};

// Reads one record file; its reports go to messages.
ParsedStore readRecord(FileStore::Slot& slot, std::vector<std::string>& messages) {
    // One byte over the limit lets parseStore tell an oversized file.
    FileRead read = readFile(slot.file, kMaxStoreBytes + 1);
    ParsedStore parsed;
    parsed.intact = false;
    switch (read.status) {
    case FileRead::Status::Missing: slot.state = FileStore::SlotState::Absent; return parsed;
    case FileRead::Status::Failed:
        slot.state = FileStore::SlotState::Unreadable;
        slot.keepAside = true;
        messages.push_back(read.error);
        return parsed;
    case FileRead::Status::Read: break;
    }
    parsed = parseStore(read.bytes, slot.file.string(), [&](const std::string& m) { messages.push_back(m); });
    slot.generation = parsed.generation;
    slot.state = parsed.intact ? FileStore::SlotState::Whole : FileStore::SlotState::Damaged;
    slot.keepAside = !parsed.intact;
    return parsed;
}

FolderRead readFolder(const std::filesystem::path& folder, const Report& report) {
    FolderRead found;
    found.slots[0].file = folder / kSlotNames[0];
    found.slots[1].file = folder / kSlotNames[1];
    found.legacy.file = folder / kFileName;
    std::vector<std::string> slotMessages[2];
    ParsedStore parsed[2];
    for (int i = 0; i < 2; ++i) {
        parsed[i] = readRecord(found.slots[i], slotMessages[i]);
        // A whole record of the first form in a slot is no record of ours.
        if (found.slots[i].state == FileStore::SlotState::Whole && found.slots[i].generation == 0) {
            found.slots[i].state = FileStore::SlotState::Damaged;
            found.slots[i].keepAside = true;
            slotMessages[i].push_back(found.slots[i].file.string() + ": a record without a generation");
        }
        if (found.slots[i].state == FileStore::SlotState::Whole &&
            (found.newest < 0 || found.slots[i].generation > found.slots[found.newest].generation)) {
            found.newest = i;
        }
    }
    for (int i = 0; i < 2; ++i) {
        for (const std::string& message : slotMessages[i]) tell(report, message);
    }
    if (found.newest >= 0) {
        const FileStore::Slot& newest = found.slots[found.newest];
        found.values = std::move(parsed[found.newest].values);
        found.generation = newest.generation;
        for (const FileStore::Slot& other : found.slots) {
            if (other.state == FileStore::SlotState::Damaged || other.state == FileStore::SlotState::Unreadable) {
                tell(report, other.file.string() + ": damaged; using the whole record of " + newest.file.string() +
                                 " (generation " + std::to_string(newest.generation) +
                                 "), which may be the one before it; the damaged file is kept at the next save");
            }
        }
        return found;
    }

    // No whole record of this form: the single file of earlier versions, if
    // any, is the one before.
    std::vector<std::string> legacyMessages;
    ParsedStore legacy = readRecord(found.legacy, legacyMessages);
    for (const std::string& message : legacyMessages) tell(report, message);
    if (found.legacy.state == FileStore::SlotState::Whole) {
        found.values = std::move(legacy.values);
        found.fromLegacy = true;
        if (found.slots[0].state != FileStore::SlotState::Absent || found.slots[1].state != FileStore::SlotState::Absent)
            tell(report, found.legacy.file.string() + ": using this earlier record, as no newer one is whole");
        return found;
    }
    // Nothing whole anywhere: what can be read of the newest-looking record.
    int best = -1;
    for (int i = 0; i < 2; ++i) {
        if (found.slots[i].state != FileStore::SlotState::Damaged) continue;
        if (best < 0 || parsed[i].generation > parsed[best].generation ||
            (parsed[i].generation == parsed[best].generation && parsed[i].values.size() > parsed[best].values.size()))
            best = i;
    }
    const FileStore::Slot* used = nullptr;
    if (best >= 0) {
        found.values = std::move(parsed[best].values);
        found.generation = parsed[best].generation;
        used = &found.slots[best];
    } else if (found.legacy.state == FileStore::SlotState::Damaged) {
        found.values = std::move(legacy.values);
        used = &found.legacy;
    }
    if (used) {
        tell(report, used->file.string() + ": using what could be read; the damaged file is kept as " +
                         (folder / kDamagedName).string() + " (or the next free name) at the next save");
    } else if (found.legacy.state == FileStore::SlotState::Unreadable ||
               found.slots[0].state == FileStore::SlotState::Unreadable ||
               found.slots[1].state == FileStore::SlotState::Unreadable) {
        tell(report, folder.string() + ": no record could be read; starting with an empty store");
    }
    return found;
}

}  // namespace

FileStore::FileStore(std::filesystem::path folder, Report report)
    : folder_(std::move(folder)), report_(std::move(report)) {
    FolderRead found = readFolder(folder_, report_);
    slots_[0] = std::move(found.slots[0]);
    slots_[1] = std::move(found.slots[1]);
    legacy_ = std::move(found.legacy);
    newest_ = found.newest;
    generation_ = found.generation;
    values_ = std::move(found.values);
    legacyCarriedOver_ = found.fromLegacy;
    // A folder that is not there yet is made by the first flush, and locked then.
    std::error_code error;
    if (std::filesystem::is_directory(folder_.empty() ? std::filesystem::path(".") : folder_, error)) takeLock();
}

FileStore::~FileStore() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

StoreValues FileStore::read(const std::filesystem::path& folder, const Report& report) {
    return readFolder(folder, report).values;
}

bool FileStore::takeLock() {
    if (lockFd_ >= 0) {
        // A lock on a file that was removed with its folder guards nothing.
        struct stat info {};
        if (::fstat(lockFd_, &info) == 0 && info.st_nlink > 0) return !lockedByOther_;
        ::close(lockFd_);
        lockFd_ = -1;
    }
    const std::filesystem::path file = folder_ / kLockName;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Told once, not at every save that meets it.
        if (!refusalReported_) {
            tell(report_, "cannot open the lock " + file.string() + ": " + errnoText(errno) +
                              "; progress is not saved until it can be");
        }
        refusalReported_ = true;
        return false;
    }
    refusalReported_ = false;
    lockFd_ = fd;
    lockedByOther_ = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            lockedByOther_ = true;
            tell(report_, "another copy of the game is using the store in " + folder_.string() +
                              "; this one plays on without saving");
            return false;
        }
        // A file system without locks: the store works as it can, unguarded.
        if (error != ENOLCK && error != ENOSYS && error != EOPNOTSUPP) {
            tell(report_, "cannot lock " + file.string() + ": " + errnoText(error) + "; saving without the lock");
        }
    }
    return true;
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

// Copies a damaged or unreadable record aside under the first free damaged
// name, so that no damage replaces another's copy.
bool FileStore::keepAside(Slot& slot) {
    if (!slot.keepAside) return true;
    const std::filesystem::path folder = folder_.empty() ? std::filesystem::path(".") : folder_;
    std::filesystem::path target;
    for (int n = 1; n <= kMaxDamagedCopies && target.empty(); ++n) {
        const std::filesystem::path candidate =
            folder_ / (n == 1 ? std::string(kDamagedName) : "preferences.damaged." + std::to_string(n) + ".txt");
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0 && errno == ENOENT) target = candidate;
    }
    if (target.empty()) {
        // With every copy name taken, a damaged record beside a whole newer
        // one holds nothing the store needs: it is overwritten uncopied.
        // Without a whole record it may be all there is, and it stays.
        if (newest_ >= 0 && &slot != &slots_[newest_]) {
            tell(report_, slot.file.string() + ": damaged; not kept aside, as " + std::to_string(kMaxDamagedCopies) +
                              " damaged copies are kept already");
            slot.keepAside = false;
            return true;
        }
        tell(report_, slot.file.string() + ": not replaced, as " + std::to_string(kMaxDamagedCopies) +
                          " damaged copies are kept already and it cannot be kept beside them");
        return false;
    }
    if (Error error = copyDurably(folder, slot.file, target)) {
        tell(report_, *error + "; not replacing " + slot.file.string() + " until a copy of it is kept");
        return false;
    }
    slot.keepAside = false;
    return true;
}

bool FileStore::flush() {
    if (lockedByOther_) {
        if (!refusalReported_) {
            tell(report_, "not saved: another copy of the game is using the store in " + folder_.string());
            refusalReported_ = true;
        }
        return false;
    }
    if (!folder_.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        if (error) {
            tell(report_, "cannot create the folder " + folder_.string() + ": " + error.message());
            return false;
        }
    }
    if (!takeLock()) return false;
    const std::filesystem::path folder = folder_.empty() ? std::filesystem::path(".") : folder_;

    const std::uint64_t generation = generation_ + 1;
    const std::string record = serializeStore(values_, generation);
    if (auto problem = recordSizeProblem(values_, record.size())) {
        tell(report_, folder_.string() + ": " + *problem);
        return false;
    }
    // Over the older record; the newest stays as it is until this one is whole.
    Slot& target = slots_[newest_ == 0 ? 1 : 0];
    if (!keepAside(target)) return false;
    if (legacy_.keepAside && !keepAside(legacy_)) return false;
    if (Error error = writeInPlace(folder, target.file, record)) {
        tell(report_, *error);
        return false;
    }
    target.state = SlotState::Whole;
    target.generation = generation;
    newest_ = static_cast<int>(&target - slots_);
    generation_ = generation;
    ++flushesSinceStart_;
    // The earlier single file goes once it is kept elsewhere: copied aside
    // when damaged, or carried over into two records of this form.
    const bool legacyKept = legacy_.state == SlotState::Damaged || legacy_.state == SlotState::Unreadable
                                ? !legacy_.keepAside
                                : legacyCarriedOver_ && flushesSinceStart_ >= 2;
    if (legacy_.state != SlotState::Absent && legacyKept) {
        if (::unlink(legacy_.file.c_str()) == 0 || errno == ENOENT) legacy_.state = SlotState::Absent;
    }
    return true;
}

}  // namespace quorvane::engine
