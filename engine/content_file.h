#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvane::engine {

// Content read from files that may have been tampered with: only a regular
// file is read (never a FIFO or a device, which could block or never end),
// and only up to a size, so that no file can hang the game or fill memory.

// Reads the whole of file into bytes. Nothing when it was read; otherwise
// what was wrong, naming the file.
std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::size_t limit,
                                           std::string& bytes);

// Whether file, with every symbolic link on its way followed, lies inside
// folder (itself resolved the same way). False for a file that is not there.
bool liesInside(const std::filesystem::path& folder, const std::filesystem::path& file);

}  // namespace quorvane::engine
