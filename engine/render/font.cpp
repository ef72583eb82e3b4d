/*
 * Loads a font, turns its glyphs into coverage masks and breaks text into lines. stb_truetype
 * follows the offsets it finds in a font, so fromBytes passes the bytes through fontProblem before
 * stbtt_InitFont reads them. The Font then keeps the bytes, which stb_truetype goes on reading,
 * and a cache of masks by code point and size that glyph fills and trimCache empties. layoutLines
 * works on code points such as decodeUtf8 produces, measures them with Font::advance and gives
 * back ranges of the text with their widths.
 */
#include "engine/render/font.h"

#include "engine/content_file.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace quorvane::engine::render {

struct Font::Info {
    stbtt_fontinfo font{};
};

namespace {

// Glyphs kept before the cache starts again; text that zooms makes new sizes.
constexpr std::size_t kCacheLimit = 4096;

// Text in these ranges may be broken between characters without a space. Hangul syllables (U+AC00
// to U+D7A3) lie outside them, so Korean text breaks at its spaces.
bool isWide(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0x3000 && c <= 0x303F);
}

// Marks that may not begin a line, and the small kana and repeat marks,
// which belong to the sound or word before them.
bool isClosing(char32_t c) {
    constexpr std::u32string_view kClosing =
        U"、。，．？！）」』】〕〉》ー…・：；!?),.:;ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ々ゝゞヽヾ";
    return kClosing.find(c) != std::u32string_view::npos;
}

// The newline is not among them, as layoutLines handles it separately; nor is the no-break space,
// which therefore allows no break.
bool isSpace(char32_t c) { return c == U' ' || c == U'\u3000' || c == U'\t'; }

// Far above the shipped font; a bound, so that no file can fill memory.
constexpr std::size_t kMaxFontBytes = std::size_t{32} << 20;

// Big-endian reads that say when they would leave the bytes.
struct Bytes {
    const unsigned char* data;
    std::size_t size;

    // Subtracting rather than adding keeps a huge length from wrapping round: offset + length
    // could overflow and look small.
    bool has(std::size_t offset, std::size_t length) const { return offset <= size && length <= size - offset; }
    // This read and the ones below do not check anything themselves; a caller must have asked
    // has() about the range first.
    std::uint32_t u8(std::size_t at) const { return data[at]; }
    std::uint32_t u16(std::size_t at) const { return (u8(at) << 8) | u8(at + 1); }
    std::uint32_t u32(std::size_t at) const { return (u16(at) << 16) | u16(at + 2); }
    // An unsigned big-endian number of 1 to 4 bytes, as CFF offsets are.
    std::uint32_t uN(std::size_t at, std::uint32_t bytes) const {
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < bytes; ++i) value = (value << 8) | u8(at + i);
        return value;
    }
};

struct Table {
    std::size_t offset = 0, length = 0;
    bool present = false;
};

// A CFF INDEX at offset of the CFF table: where it ends, or nothing when it
// does not lie inside the table.
std::optional<std::size_t> cffIndexEnd(const Bytes& cff, std::size_t offset, std::uint32_t* countOut = nullptr,
                                       std::size_t* dataOut = nullptr) {
    // Layout: a two-byte count, one byte giving the size of an offset, count + 1 offsets, then the
    // data.
    if (!cff.has(offset, 2)) return std::nullopt;
    const std::uint32_t count = cff.u16(offset);
    if (countOut) *countOut = count;
    // An empty INDEX is just its count, with no offset size or offsets after it. `dataOut` is left
    // as it was in that case.
    if (count == 0) return offset + 2;
    if (!cff.has(offset, 3)) return std::nullopt;
    const std::uint32_t offSize = cff.u8(offset + 2);
    if (offSize < 1 || offSize > 4) return std::nullopt;
    const std::size_t offsets = offset + 3;
    if (!cff.has(offsets, (static_cast<std::size_t>(count) + 1) * offSize)) return std::nullopt;
    // Offsets count from 1, so the base is one byte before the first object. For an INDEX at 0
    // with two objects and one-byte offsets, the offsets fill bytes 3 to 5, the base is 5 and the
    // first object starts at 6.
    const std::size_t data = offsets + (static_cast<std::size_t>(count) + 1) * offSize - 1;
    if (dataOut) *dataOut = data;
    // Offsets may repeat, for an empty object, but not fall. The last one marks the end of the
    // INDEX: with base 5, offsets 1, 4 and 9 end it at 14.
    std::uint32_t previous = 1;
    for (std::uint32_t i = 0; i <= count; ++i) {
        const std::uint32_t at = cff.uN(offsets + i * offSize, offSize);
        if (at < previous || !cff.has(data, at)) return std::nullopt;
        previous = at;
    }
    return data + previous;
}

// The operands of the top or private DICT operators the rasteriser follows:
// CharStrings (17), Private (18), Subrs (19), FDArray (12 36), FDSelect (12 37).
struct DictOffsets {
    // An empty slot means the operator was not met or came with too few operands; callers treat a
    // stored 0 as absent as well.
    std::optional<std::uint32_t> charStrings, privateSize, privateOffset, subrs, fdArray, fdSelect;
};

// Reads a DICT as the rasteriser does: for each operator it follows, the
// first time it appears, its first operands (two for Private), which must be
// whole numbers (it cannot read a real there).
bool readDict(const Bytes& cff, std::size_t begin, std::size_t end, DictOffsets& out) {
    // The caller must have made sure that begin to end lies inside the table. Operands pile up
    // until an operator uses them, so a real number is an error only if one of the operators
    // followed here takes it.
    struct Operand {
        std::int64_t value;
        bool real;
    };
    // CFF allows at most 48 operands before an operator.
    Operand operands[48];
    int count = 0;
    for (std::size_t at = begin; at < end;) {
        const std::uint32_t b0 = cff.u8(at);
        if (b0 >= 28) {
            Operand operand{0, false};
            if (b0 >= 32 && b0 <= 246) {
                // One byte covers -107 to 107: byte 139 is 0 and byte 239 is 100.
                operand.value = static_cast<std::int64_t>(b0) - 139;
                at += 1;
            } else if (b0 >= 247 && b0 <= 254) {
                if (at + 1 >= end) return false;
                const std::int64_t b1 = cff.u8(at + 1);
                // Two bytes carry on from there: 247 0 is 108 and 250 255 is 1131, while 251 0 is
                // -108 and 254 255 is -1131.
                operand.value = b0 <= 250 ? (static_cast<std::int64_t>(b0) - 247) * 256 + b1 + 108
                                          : -(static_cast<std::int64_t>(b0) - 251) * 256 - b1 - 108;
                at += 2;
            } else if (b0 == 28) {
                if (at + 2 >= end) return false;
                // The cast brings back the sign: 0xFFFF becomes -1, not 65535.
                operand.value = static_cast<std::int16_t>(cff.u16(at + 1));
                at += 3;
            } else if (b0 == 29) {
                if (at + 4 >= end) return false;
                operand.value = static_cast<std::int32_t>(cff.u32(at + 1));
                at += 5;
            } else if (b0 == 30) {  // a real: nibbles up to the end nibble 0xf
                // The value is skipped, not decoded, as knowing that it is a real is enough for
                // the checks below.
                ++at;
                while (at < end && (cff.u8(at) & 0x0F) != 0x0F && (cff.u8(at) >> 4) != 0x0F) ++at;
                if (at >= end) return false;
                ++at;
                operand.real = true;
            } else {
                return false;  // 31 and 255 are reserved; the rasteriser stops on them
            }
            if (count == 48) return false;
            operands[count++] = operand;
            continue;
        }
        std::uint32_t op = b0;
        ++at;
        if (b0 == 12) {
            if (at >= end) return false;
            // Two-byte operators are given numbers from 0x100 up so that they cannot be mistaken
            // for one-byte ones: 12 36 becomes 0x124.
            op = 0x100 | cff.u8(at++);
        }
        const auto take = [&](std::optional<std::uint32_t>& slot, int index) {
            if (slot) return true;  // only the first counts
            if (count <= index) return true;  // read as 0, which the rasteriser treats as absent
            const Operand& operand = operands[index];
            // The upper bound keeps the sum of two such offsets, as of Private and Subrs, within a
            // signed 32-bit number.
            if (operand.real || operand.value < 0 || operand.value > 0x3FFFFFFF) return false;
            slot = static_cast<std::uint32_t>(operand.value);
            return true;
        };
        bool good = true;
        if (op == 17) good = take(out.charStrings, 0);
        if (op == 19) good = take(out.subrs, 0);
        if (op == 0x124) good = take(out.fdArray, 0);
        if (op == 0x125) good = take(out.fdSelect, 0);
        if (op == 0x106) good = count < 1 || !operands[0].real;  // the charstring type
        // Private has its size first and its offset second. Both are taken from the same operator,
        // and a later Private is passed over.
        if (op == 18 && !out.privateOffset) good = take(out.privateSize, 0) && take(out.privateOffset, 1);
        if (!good) return false;
        // The next operator starts with no operands, whether or not this one was followed.
        count = 0;
    }
    return true;
}

// The private DICT of a font (or of one FDArray entry) and its Subrs INDEX.
bool privateDictInside(const Bytes& cff, const DictOffsets& dict) {
    // A missing or zero size or offset means there is no private DICT, which is no fault in the
    // font.
    if (!dict.privateSize || !dict.privateOffset || *dict.privateSize == 0 || *dict.privateOffset == 0) return true;
    if (!cff.has(*dict.privateOffset, *dict.privateSize)) return false;
    DictOffsets privateDict;
    if (!readDict(cff, *dict.privateOffset, *dict.privateOffset + *dict.privateSize, privateDict)) return false;
    // The Subrs offset counts from the start of the private DICT, not from the start of the CFF
    // table.
    if (privateDict.subrs && *privateDict.subrs != 0 &&
        !cffIndexEnd(cff, static_cast<std::size_t>(*dict.privateOffset) + *privateDict.subrs))
        return false;
    return true;
}

std::optional<std::string> cffProblem(const Bytes& cff) {
    if (!cff.has(0, 4)) return "its CFF table is cut off";
    std::size_t at = cff.u8(2);  // the header's size
    std::uint32_t topCount = 0;
    std::size_t topData = 0;
    // Names, top DICTs, strings and global subroutines are four INDEXes laid end to end, so each
    // starts where the one before it ended. One failure leaves the rest empty, and a single test
    // below catches them all.
    const auto names = cffIndexEnd(cff, at);
    const auto tops = names ? cffIndexEnd(cff, *names, &topCount, &topData) : std::nullopt;
    const auto strings = tops ? cffIndexEnd(cff, *tops) : std::nullopt;
    const auto globalSubrs = strings ? cffIndexEnd(cff, *strings) : std::nullopt;
    if (!globalSubrs || topCount < 1) return "an INDEX of its CFF table lies outside it";
    // The first top DICT, which is the font's.
    const std::size_t offSize = cff.u8(*names + 2);
    const std::size_t offsets = *names + 3;
    // The first two offsets bound the first DICT. cffIndexEnd has already checked them, and the
    // count of at least 1 means that both exist.
    const std::size_t begin = topData + cff.uN(offsets, static_cast<std::uint32_t>(offSize));
    const std::size_t end = topData + cff.uN(offsets + offSize, static_cast<std::uint32_t>(offSize));
    DictOffsets top;
    if (!readDict(cff, begin, end, top)) return "the top DICT of its CFF table is damaged";
    if (!top.charStrings || *top.charStrings == 0 || !cffIndexEnd(cff, *top.charStrings))
        return "its CharStrings lie outside the CFF table";
    if (!privateDictInside(cff, top)) return "its private DICT lies outside the CFF table";
    // A font with an FDArray has several private DICTs, and its FDSelect says which of them each
    // glyph uses, so both need checking.
    if (top.fdArray && *top.fdArray != 0) {
        std::uint32_t fonts = 0;
        std::size_t data = 0;
        if (!cffIndexEnd(cff, *top.fdArray, &fonts, &data)) return "its FDArray lies outside the CFF table";
        const std::size_t fdOffSize = cff.u8(*top.fdArray + 2);
        for (std::uint32_t i = 0; i < fonts; ++i) {
            // The offsets of the FDArray start after its three-byte head, and entry i lies between
            // offset i and offset i + 1.
            const std::size_t entry = *top.fdArray + 3 + i * fdOffSize;
            DictOffsets font;
            if (!readDict(cff, data + cff.uN(entry, static_cast<std::uint32_t>(fdOffSize)),
                          data + cff.uN(entry + fdOffSize, static_cast<std::uint32_t>(fdOffSize)), font) ||
                !privateDictInside(cff, font))
                return "a font DICT of its CFF table is damaged";
        }
        if (!top.fdSelect || *top.fdSelect == 0 || !cff.has(*top.fdSelect, 1))
            return "its FDSelect lies outside the CFF table";
        // Every font a glyph selects must be one of the FDArray.
        const std::size_t select = *top.fdSelect;
        std::uint32_t glyphs = 0;
        // The CharStrings INDEX was checked above, so this call serves only to fetch its count,
        // which is the number of glyphs.
        cffIndexEnd(cff, *top.charStrings, &glyphs);
        // Format 0 is one font number a glyph.
        if (cff.u8(select) == 0) {
            if (!cff.has(select + 1, glyphs)) return "its FDSelect is cut off";
            for (std::uint32_t g = 0; g < glyphs; ++g)
                if (cff.u8(select + 1 + g) >= fonts) return "its FDSelect names a font it does not have";
        } else if (cff.u8(select) == 3) {
            if (!cff.has(select, 3)) return "its FDSelect is cut off";
            const std::size_t ranges = cff.u16(select + 1);
            // Format 3 is a list of three-byte ranges, each a first glyph and a font number,
            // closed by a two-byte end glyph. The font number is therefore the third byte of its
            // range.
            if (!cff.has(select + 3, ranges * 3 + 2)) return "its FDSelect is cut off";
            for (std::size_t r = 0; r < ranges; ++r)
                if (cff.u8(select + 3 + r * 3 + 2) >= fonts) return "its FDSelect names a font it does not have";
        } else {
            return "its FDSelect has an unknown format";
        }
    }
    return std::nullopt;
}

// The TrueType outline of one glyph, [begin, end) of the glyf table, read as
// the rasteriser reads it; the glyphs a composite names go to components.
std::optional<std::string> glyphOutlineProblem(const Bytes& glyf, std::size_t begin, std::size_t end,
                                               std::vector<std::uint32_t>& components) {
    if (begin == end) return std::nullopt;  // an empty glyph, a space
    if (end - begin < 10) return "a glyph of its glyf table is cut off";
    const Bytes glyph{glyf.data + begin, end - begin};
    // Read as signed: a positive count is a simple glyph, a negative one a composite, and zero has
    // no points to check.
    const auto contours = static_cast<std::int16_t>(glyph.u16(0));
    if (contours > 0) {
        const std::size_t count = static_cast<std::size_t>(contours);
        // The header takes 10 bytes, each contour end 2, and the length of the instructions
        // another 2.
        if (!glyph.has(10, count * 2 + 2)) return "a glyph of its glyf table is cut off";
        std::uint32_t previous = 0;
        for (std::size_t c = 0; c < count; ++c) {
            const std::uint32_t last = glyph.u16(10 + c * 2);
            if (c > 0 && last <= previous) return "a glyph's contours of its glyf table run backwards";
            previous = last;
        }
        // Contour ends are point numbers that count from 0, so ends 3 and 7 make 8 points.
        const std::size_t points = std::size_t{previous} + 1;
        std::size_t at = 10 + count * 2;
        // This may step past the glyph; the test before the first flag catches that.
        at += 2 + glyph.u16(at);  // the instructions
        std::size_t xBytes = 0, yBytes = 0;
        std::uint32_t flags = 0;
        for (std::size_t point = 0; point < points;) {
            if (!glyph.has(at, 1)) return "a glyph of its glyf table is cut off";
            flags = glyph.u8(at++);
            std::size_t times = 1;
            // Bit 3 says that the next byte tells how many more points share this flag.
            if (flags & 8) {
                if (!glyph.has(at, 1)) return "a glyph of its glyf table is cut off";
                times += glyph.u8(at++);
            }
            // A repeat that runs past the last point is cut to the points left, so that no
            // coordinates are counted for points that do not exist.
            times = std::min(times, points - point);
            // A coordinate takes one byte when its short bit is set, none when it repeats the last
            // value, and otherwise two. Flag 0x01 thus needs two bytes for x and two for y, and
            // flag 0x37 one for each.
            xBytes += times * ((flags & 2) ? 1 : (flags & 16) ? 0 : 2);
            yBytes += times * ((flags & 4) ? 1 : (flags & 32) ? 0 : 2);
            point += times;
        }
        if (!glyph.has(at, xBytes + yBytes)) return "a glyph of its glyf table is cut off";
        // The rasteriser looks one point past a contour that starts off the
        // curve: the last contour may not be one such point alone.
        const std::size_t lastContourStart = count > 1 ? std::size_t{glyph.u16(10 + (count - 2) * 2)} + 1 : 0;
        // After the loop `flags` still holds the flag of the last point, whose bit 0 says whether
        // it lies on the curve.
        if (points - lastContourStart == 1 && (flags & 1) == 0)
            return "a glyph of its glyf table ends on a lone point off its curve";
    } else if (contours < 0) {
        std::size_t at = 10;
        for (bool more = true; more;) {
            if (!glyph.has(at, 4)) return "a composite glyph of its glyf table is cut off";
            const std::uint32_t flags = glyph.u16(at);
            // Components are collected, not followed; fontProblem checks that they exist and do
            // not loop once all the outlines have been read.
            components.push_back(glyph.u16(at + 2));
            // Bit 0 makes the two arguments 16 bits each. Bits 3, 6 and 7 add one, two or four
            // scale numbers of two bytes. Flags 0x29 make a record of 4 + 4 + 2 = 10 bytes with
            // another to follow.
            const std::size_t arguments = (flags & 1) ? 4 : 2;
            const std::size_t scale = (flags & 8) ? 2 : (flags & 64) ? 4 : (flags & 128) ? 8 : 0;
            at += 4 + arguments + scale;
            if (!glyph.has(at, 0)) return "a composite glyph of its glyf table is cut off";
            more = (flags & 32) != 0;
        }
    }
    return std::nullopt;
}

}  // namespace

// Gives the first problem found, or nothing when the checks pass. The order matters: the table
// directory is checked before any table is looked up, and a table's length before its fields are
// read.
std::optional<std::string> fontProblem(const unsigned char* data, std::size_t size) {
    const Bytes file{data, size};
    if (!file.has(0, 12)) return "too short to be a font";
    std::size_t start = 0;
    if (file.u32(0) == 0x74746366) {  // "ttcf": a collection; its first font is read
        if (!file.has(0, 16)) return "a font collection cut off in its header";
        start = file.u32(12);
        if (!file.has(start, 12)) return "the first font of the collection lies outside the file";
    }
    const std::uint32_t version = file.u32(start);
    if (version != 0x00010000 && version != 0x4F54544F && version != 0x74727565)
        return "not a TrueType or OpenType font";
    const std::size_t tables = file.u16(start + 4);
    if (!file.has(start + 12, tables * 16)) return "its table directory is cut off";
    std::map<std::string, Table, std::less<>> found;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = start + 12 + i * 16;
        const std::string tag(reinterpret_cast<const char*>(data + record), 4);
        Table table{file.u32(record + 8), file.u32(record + 12), true};
        // This covers tables that are not used below too, so the later checks need only compare
        // lengths within a table.
        if (!file.has(table.offset, table.length)) return "its table " + tag + " lies outside the file (cut off?)";
        found.emplace(tag, table);  // the rasteriser reads the first of a tag
    }
    // A tag the font lacks gives an empty Table, with `present` false and length 0.
    const auto table = [&](std::string_view tag) { return found.contains(tag) ? found.at(std::string(tag)) : Table{}; };
    const Table head = table("head"), hhea = table("hhea"), hmtx = table("hmtx"), maxp = table("maxp"),
                cmap = table("cmap"), loca = table("loca"), glyf = table("glyf"), cff = table("CFF ");
    if (!head.present || head.length < 54) return "its head table is missing or short";
    if (!hhea.present || hhea.length < 36) return "its hhea table is missing or short";
    // Sizes are divided by it; the format allows 16 to 16384.
    const std::uint32_t unitsPerEm = file.u16(head.offset + 18);
    if (unitsPerEm < 16 || unitsPerEm > 16384) return "its units per em are out of range";
    if (!maxp.present || maxp.length < 6) return "its maxp table is missing or short";
    if (!cmap.present || cmap.length < 4) return "its cmap table is missing or short";
    const std::size_t glyphs = file.u16(maxp.offset + 4);
    const std::size_t metrics = file.u16(hhea.offset + 34);
    // The first `metrics` glyphs have an advance and a bearing, four bytes together; the rest have
    // a two-byte bearing alone. With 100 glyphs and 60 metrics the table needs 240 + 80 = 320
    // bytes.
    if (metrics < 1 || !hmtx.present || hmtx.length < metrics * 4 + (glyphs > metrics ? (glyphs - metrics) * 2 : 0))
        return "its hmtx table is missing or short";

    // The character map: every encoding record and the subtable it names.
    const Bytes map{data + cmap.offset, cmap.length};
    const std::size_t encodings = map.u16(2);
    if (!map.has(4, encodings * 8)) return "its cmap table is cut off";
    for (std::size_t i = 0; i < encodings; ++i) {
        // Subtable offsets count from the start of the cmap table, and several records may name
        // the same subtable.
        const std::size_t sub = map.u32(4 + i * 8 + 4);
        if (!map.has(sub, 4)) return "a subtable of its cmap lies outside it";
        const std::uint32_t format = map.u16(sub);
        // A length left at 0, as when the header of format 12 or 13 does not fit, fails the test
        // on the minimum below.
        std::size_t length = 0;
        if (format == 0 || format == 4 || format == 6) length = map.u16(sub + 2);
        else if (format == 12 || format == 13) length = map.has(sub, 16) ? 16 + map.u32(sub + 12) * std::size_t{12} : 0;
        else continue;  // a format the rasteriser does not read
        if (length < 4 || !map.has(sub, length)) return "a subtable of its cmap lies outside it";
        if (format == 4) {
            // The rasteriser's search follows the header's own numbers.
            const std::size_t segments = map.u16(sub + 6) / 2;
            // Format 4 has 16 fixed bytes and four two-byte arrays with an entry for each segment.
            if (length < 16 + segments * 8) return "a subtable of its cmap is cut off";
            // Finds the largest power of two not above the segment count. For 5 segments that is 4
            // with selector 2, so the header must hold 8, 2 and 2.
            std::size_t range = 1, selector = 0;
            while (range * 2 <= segments) {
                range *= 2;
                ++selector;
            }
            if (segments == 0 || map.u16(sub + 8) != range * 2 || map.u16(sub + 10) != selector ||
                map.u16(sub + 12) != segments * 2 - range * 2)
                return "a subtable of its cmap has a wrong search header";
            for (std::size_t segment = 0; segment < segments; ++segment) {
                const std::size_t end = map.u16(sub + 14 + segment * 2);
                const std::size_t begin = map.u16(sub + 16 + segments * 2 + segment * 2);
                const std::size_t rangeAt = sub + 16 + segments * 6 + segment * 2;
                const std::size_t rangeOffset = map.u16(rangeAt);
                if (begin > end) return "a segment of its cmap runs backwards";
                // A range offset counts from the place where it is stored, and each character of
                // the segment adds two bytes. Testing the entry of the last character covers those
                // before it.
                if (rangeOffset != 0 && !map.has(rangeAt + rangeOffset + (end - begin) * 2, 2))
                    return "a segment of its cmap points outside it";
            }
        }
        // Format 6 has a ten-byte header and then a two-byte glyph number for each character.
        if (format == 6 && length < 10 + std::size_t{map.u16(sub + 8)} * 2) return "a subtable of its cmap is cut off";
    }

    // Outlines from glyf when there is one, else from CFF, as the rasteriser chooses.
    if (!glyf.present) {
        if (!cff.present) return "it has neither glyf nor CFF outlines";
        if (auto problem = cffProblem(Bytes{data + cff.offset, cff.length})) return problem;
    } else {
        if (!loca.present) return "it has glyf outlines but no loca table";
        const bool longOffsets = file.u16(head.offset + 50) != 0;
        const std::size_t entry = longOffsets ? 4 : 2;
        // There is one entry more than there are glyphs, because a glyph ends where the next one
        // starts.
        if (loca.length < (glyphs + 1) * entry) return "its loca table is short";
        const auto locaAt = [&](std::size_t g) {
            const std::size_t at = loca.offset + g * entry;
            // Short offsets are stored halved: 100 means byte 200 of the glyf table.
            return longOffsets ? std::size_t{file.u32(at)} : file.u16(at) * std::size_t{2};
        };
        // Every outline, and how deep composites nest: the rasteriser follows
        // them without a bound, so a loop would never end.
        const Bytes outlines{data + glyf.offset, glyf.length};
        std::vector<std::vector<std::uint32_t>> parts(glyphs);
        for (std::size_t g = 0; g < glyphs; ++g) {
            const std::size_t begin = locaAt(g), end = locaAt(g + 1);
            if (begin > end || end > glyf.length) return "a glyph of its glyf table lies outside it";
            if (auto problem = glyphOutlineProblem(outlines, begin, end, parts[g])) return problem;
        }
        constexpr int kMaxComposition = 8;
        constexpr int kInProgress = -2, kUnknown = -1;
        std::vector<int> depth(glyphs, kUnknown);
        // Each glyph's depth is found once; one met again on its own way down is a loop.
        const std::function<int(std::size_t, int)> depthOf = [&](std::size_t g, int level) -> int {
            // The level limit also bounds this function's own recursion. One more than the
            // permitted depth serves as the answer for every kind of failure.
            if (depth[g] == kInProgress || level > kMaxComposition) return kMaxComposition + 1;
            if (depth[g] != kUnknown) return depth[g];
            depth[g] = kInProgress;
            // A glyph without components has depth 0, and one built from such glyphs has depth 1.
            int deepest = 0;
            for (const std::uint32_t part : parts[g]) {
                // The rasteriser reads the index as signed: one past the glyphs is no glyph at all.
                if (part >= glyphs) return kMaxComposition + 1;
                deepest = std::max(deepest, 1 + depthOf(part, level + 1));
                if (deepest > kMaxComposition) break;
            }
            return depth[g] = std::min(deepest, kMaxComposition + 1);
        };
        // Each glyph is tried as a starting point, since a loop need not be reachable from the
        // first ones.
        for (std::size_t g = 0; g < glyphs; ++g) {
            if (depthOf(g, 0) > kMaxComposition)
                return "its composite glyphs name a glyph it lacks, nest too deep or loop";
        }
    }
    return std::nullopt;
}

// Defined here, where Info is complete, because unique_ptr needs the full type to delete it.
Font::Font() : info_(std::make_unique<Info>()) {}
Font::~Font() = default;

std::variant<std::unique_ptr<Font>, std::string> Font::load(const std::filesystem::path& file) {
    std::string bytes;
    if (auto error = readRegularFile(file, kMaxFontBytes, bytes)) return *error;
    return fromBytes(std::vector<unsigned char>(bytes.begin(), bytes.end()), file.string());
}

std::variant<std::unique_ptr<Font>, std::string> Font::fromBytes(std::vector<unsigned char> bytes,
                                                                 const std::string& name) {
    // The rasteriser trusts the tables it reads: they are checked first.
    if (auto problem = fontProblem(bytes.data(), bytes.size())) return name + ": a damaged font: " + *problem;
    std::unique_ptr<Font> font(new Font());
    // The bytes move to their final place before stbtt_InitFont, because the font info keeps a
    // pointer to them. From then on data_ must not be changed or resized.
    font->data_ = std::move(bytes);
    const int offset = stbtt_GetFontOffsetForIndex(font->data_.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&font->info_->font, font->data_.data(), offset))
        return name + ": not a font stb_truetype can read";
    font->glyphCount_ = font->info_->font.numGlyphs;
    const stbtt__buf& outlines = font->info_->font.charstrings;
    // A CFF font can have fewer outlines than its maxp table claims. Its CharStrings INDEX begins
    // with a big-endian count, and the smaller number becomes the limit for glyphIndex.
    if (font->info_->font.cff.size > 0) {
        const int charStrings = outlines.size >= 2 ? (outlines.data[0] << 8) | outlines.data[1] : 0;
        font->glyphCount_ = std::min(font->glyphCount_, charStrings);
    }
    return font;
}

int Font::glyphIndex(char32_t codepoint) const {
    // Numbers beyond Unicode map to the missing glyph, which also keeps the cast to int below from
    // turning negative.
    if (codepoint > 0x10FFFF) return 0;
    const int index = stbtt_FindGlyphIndex(&info_->font, static_cast<int>(codepoint));
    // A map that names a glyph the font does not have gets its missing glyph.
    return index > 0 && index < glyphCount_ ? index : 0;
}

bool Font::hasGlyph(char32_t codepoint) const { return glyphIndex(codepoint) != 0; }

// The result is in pixels for an em of `size` pixels and is not rounded. A character the font
// lacks gets the advance of glyph 0.
float Font::advance(char32_t codepoint, float size) const {
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&info_->font, glyphIndex(codepoint), &advance, &bearing);
    return static_cast<float>(advance) * stbtt_ScaleForMappingEmToPixels(&info_->font, size);
}

// The mask is made on first use and then comes from the cache. trimCache empties that cache, so a
// reference from here must not be kept across it.
const Glyph& Font::glyph(char32_t codepoint, float pixelSize) {
    static const Glyph kNothing;
    // The negated range test refuses NaN along with sizes that are out of range.
    if (!(pixelSize > 0 && pixelSize <= kMaxPixelSize) || codepoint > 0x10FFFF || glyphCount_ < 1) return kNothing;
    // Sizes are rounded to quarter pixels so that nearly equal ones share a mask: 13.1 gives 52
    // quarters and is drawn at 13. The key holds the quarters above bit 32 and the code point
    // below.
    const auto quarters = static_cast<std::uint64_t>(std::lround(pixelSize * 4));
    const std::uint64_t key = (quarters << 32) | codepoint;
    if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
    // The entry is made before the outline is looked at, so an empty or refused glyph is cached as
    // well and not measured again.
    Glyph& glyph = cache_[key];
    glyph.key = key;
    const float scale = stbtt_ScaleForMappingEmToPixels(&info_->font, static_cast<float>(quarters) / 4);
    const int index = glyphIndex(codepoint);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&info_->font, index, scale, scale, &x0, &y0, &x1, &y1);
    // A glyph many times its em size is a damaged outline: drawn as nothing
    // rather than as a mask that fills memory.
    const double limit = static_cast<double>(quarters) / 4 * 8 + 16;
    if (static_cast<double>(x1) - x0 > limit || static_cast<double>(y1) - y0 > limit) x1 = x0 = y1 = y0 = 0;
    glyph.width = std::max(0, x1 - x0);
    glyph.height = std::max(0, y1 - y0);
    // The offset of the mask from the pen position on the baseline. y runs downwards, so top is
    // negative for a glyph that rises above the baseline.
    glyph.left = x0;
    glyph.top = y0;
    glyph.mask.assign(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.height), 0);
    // A space has no pixels, so there is nothing to rasterise.
    if (!glyph.mask.empty())
        stbtt_MakeGlyphBitmap(&info_->font, glyph.mask.data(), glyph.width, glyph.height, glyph.width, scale, scale,
                              index);
    return glyph;
}

// Drops all the masks at once. A PictureSource in a draw list points at a Glyph, so this belongs
// between frames, not between recording a list and drawing it.
void Font::trimCache() {
    if (cache_.size() >= kCacheLimit) cache_.clear();
}

void decodeUtf8(std::string_view text, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length of the sequence; 0 marks a byte that
        // cannot start one. E3 81 82 has length 3 and comes out as U+3042.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t codepoint = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            codepoint = (codepoint << 6) | (next & 0x3F);
        }
        // Only one byte is skipped, so a character following a broken sequence is kept: E3 81 41
        // becomes two replacement marks and an A.
        if (!valid) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(codepoint);
        i += static_cast<std::size_t>(length);
    }
}

// Fills each line up to the last place it may break. A maxWidth of zero or less turns wrapping off
// and leaves just the newlines.
void layoutLines(const Font& font, std::u32string_view text, float size, float maxWidth,
                 std::vector<TextLine>& lines) {
    lines.clear();
    const auto widthOf = [&](std::size_t begin, std::size_t end) {
        while (end > begin && isSpace(text[end - 1])) --end;  // trailing spaces take no room
        float width = 0;
        for (std::size_t i = begin; i < end; ++i) width += font.advance(text[i], size);
        return width;
    };
    std::size_t lineStart = 0;
    // Going on at the very end of the text gives empty text one line and text that ends in a
    // newline an empty last line.
    while (lineStart <= text.size()) {
        std::size_t breakAt = std::u32string_view::npos;  // last place the line may end
        float width = 0;
        std::size_t i = lineStart;
        bool forced = false;
        for (; i < text.size(); ++i) {
            const char32_t c = text[i];
            if (c == U'\n') {
                forced = true;
                break;
            }
            // A line may break before this character if a space came before it or if either
            // neighbour is wide, but not before a closing mark or a space. Requiring i > lineStart
            // keeps a break from making an empty line.
            if (i > lineStart && !isClosing(c) &&
                (isSpace(text[i - 1]) || isWide(c) || isWide(text[i - 1])) && !isSpace(c))
                breakAt = i;
            width += font.advance(c, size);
            // With characters and spaces 10 wide and a maxWidth of 40, "ab cd" overflows at d with
            // 50. The break noted before c ends the line at 3, and its width is 20 without the
            // space. Spaces do not trigger the overflow, as they may hang over the edge.
            if (maxWidth > 0 && width > maxWidth && !isSpace(c) && i > lineStart) {
                // A word of its own on the line stays whole and runs over;
                // wide text is cut anywhere.
                if (breakAt == std::u32string_view::npos || breakAt <= lineStart) {
                    // The word carries on with the width already too large, so the line ends at
                    // the next place where a break is allowed.
                    if (!isWide(c)) continue;
                    breakAt = i;
                }
                break;
            }
        }
        if (forced || i >= text.size()) {
            // The range stops before the newline, which belongs to neither line.
            lines.push_back({lineStart, i, widthOf(lineStart, i)});
            if (!forced) break;
            lineStart = i + 1;
            continue;
        }
        lines.push_back({lineStart, breakAt, widthOf(lineStart, breakAt)});
        // Measuring starts again from the break, so the characters already walked past it are
        // counted afresh for the new line.
        lineStart = breakAt;
        while (lineStart < text.size() && isSpace(text[lineStart])) ++lineStart;
    }
}

}  // namespace quorvane::engine::render
