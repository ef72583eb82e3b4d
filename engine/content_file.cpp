/*
 * Reads content files within a size limit and tells whether a path really lies in a folder. The
 * file is opened first and then examined through its descriptor, so the checks and the reading
 * concern the same file. Failures come back as text, with the output left empty.
 */
#include "engine/content_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::engine {

std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::size_t limit,
                                           std::string& bytes) {
    bytes.clear();
    // Non-blocking: a FIFO put in the file's place must not stall the open.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return file.string() + ": cannot be read (" + std::strerror(errno) + ")";
    struct stat info {};
    std::optional<std::string> error;
    if (::fstat(fd, &info) != 0) {
        error = file.string() + ": cannot be read (" + std::strerror(errno) + ")";
    } else if (!S_ISREG(info.st_mode)) {
        error = file.string() + ": not a regular file; not read";
    } else if (static_cast<std::uintmax_t>(info.st_size) > limit) {
        error = file.string() + ": larger than " + std::to_string(limit) + " bytes; not read";
    }
    std::array<char, 65536> buffer{};
    // The limit is checked again while reading, because a file can grow after fstat. Exactly limit
    // bytes are still accepted.
    while (!error) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A signal interrupted the read before any data came; it is simply tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = file.string() + ": cannot be read (" + std::strerror(errno) + ")";
        } else if (got == 0) {
            break;
        } else if (bytes.size() + static_cast<std::size_t>(got) > limit) {
            error = file.string() + ": larger than " + std::to_string(limit) + " bytes; not read";
        } else {
            bytes.append(buffer.data(), static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    // Drops what was read before a late failure, so callers never see part of a file.
    if (error) bytes.clear();
    return error;
}

bool liesInside(const std::filesystem::path& folder, const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path root = std::filesystem::canonical(folder.empty() ? "." : folder, error);
    if (error) return false;
    const std::filesystem::path resolved = std::filesystem::canonical(file, error);
    if (error) return false;
    // Compares whole path components: /a/bc/x is not inside /a/b, as "bc" differs from "b". The
    // folder itself does not count as inside, since nothing of the resolved path is left over.
    const auto [rootEnd, resolvedAt] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    return rootEnd == root.end() && resolvedAt != resolved.end();
}

}  // namespace quorvane::engine
