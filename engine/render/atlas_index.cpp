/*
 * Checks the paths and boxes an atlas index gives before they reach the file system or any pixel
 * arithmetic. Both functions return either the accepted value or a text saying why it was refused.
 * The reader in atlas.cpp gives up on a refused path, but merely skips a sprite whose box is
 * refused.
 */
#include "engine/render/atlas_index.h"

#include "engine/content_file.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>

namespace quorvane::engine::render {

std::variant<std::filesystem::path, std::string> atlasImageFile(const std::filesystem::path& indexFile,
                                                                const nlohmann::json& image) {
    if (!image.is_string() || image.get_ref<const std::string&>().empty())
        return std::string("\"image\" must name the picture file");
    const std::filesystem::path relative(image.get<std::string>());
    // Decided from the text alone, before the disk is asked: a ".." anywhere refuses the path,
    // even in "a/../b.png", which would end up inside the folder.
    bool leaves = relative.is_absolute();
    for (const auto& part : relative) leaves = leaves || part == "..";
    const std::filesystem::path file = indexFile.parent_path() / relative;
    std::error_code error;
    // symlink_status looks at a link itself, so a link whose target is gone counts as there and
    // goes on to the liesInside check.
    if (!leaves && !std::filesystem::exists(std::filesystem::symlink_status(file, error)))
        return relative.string() + ": cannot be read (not there)";
    if (leaves || !liesInside(indexFile.parent_path(), file))
        return "the picture " + relative.string() + " is not a file inside the atlas's folder";
    return file;
}

std::variant<std::array<int, 4>, std::string> readSpriteBox(const nlohmann::json& value, int pictureWidth,
                                                            int pictureHeight) {
    if (!value.is_array() || value.size() != 4) return std::string("must be [x, y, width, height]");
    std::array<std::int64_t, 4> box{};
    for (std::size_t i = 0; i < 4; ++i) {
        const nlohmann::json& number = value[i];
        // Whole numbers only, and small enough that sums of two cannot overflow.
        if (!number.is_number_integer()) return std::string("must be four whole numbers");
        // Unsigned numbers are compared unsigned, since one above the int64 range would turn
        // negative if read as signed. The bound of 2^30 also lets the accepted values fit an int.
        if (number.is_number_unsigned() ? number.get<std::uint64_t>() > 1u << 30
                                        : std::abs(number.get<std::int64_t>()) > std::int64_t{1} << 30)
            return std::string("has a number out of range");
        box[i] = number.get<std::int64_t>();
    }
    // A box may touch the edge: x 96 with width 32 fits a picture 128 wide, x 97 does not.
    if (box[0] < 0 || box[1] < 0 || box[2] <= 0 || box[3] <= 0 || box[0] + box[2] > pictureWidth ||
        box[1] + box[3] > pictureHeight)
        return std::string("lies outside the picture");
    return std::array<int, 4>{static_cast<int>(box[0]), static_cast<int>(box[1]), static_cast<int>(box[2]),
                              static_cast<int>(box[3])};
}

}  // namespace quorvane::engine::render
