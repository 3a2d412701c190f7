/*
 * Decodes picture files into 0xRRGGBB pixel arrays by running ImageMagick's convert through popen
 * and parsing the binary PPM it writes, writes pictures back as 24-bit BMP, and works out what the
 * window must show using the same integer blend the drawing rules use. decodeAppended feeds
 * decodePpm, and decodePictures splits one stacked picture back into frames. restingPicture and
 * blendedOver share blendedByte. unsettled, difference and screenPixelsOf check a picture read
 * from the window and report how many pixels are off and the first one.
 */
#include "pictures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>

namespace pizzadrop::e2e {

// Prints width x height, then the corner, so a failure message reads like "94x92 at (10, 20)".
std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.width << "x" << r.height << " at (" << r.x << ", " << r.y << ")";
}

namespace {

// The blend that moves the screen toward the background, 121 parts in 256,
// with the result rounded down.
constexpr unsigned kBlendWeight = 121;

// Shift 16 picks red, 8 green and 0 blue.
std::uint32_t byteOf(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

std::uint32_t blendedByte(std::uint32_t shown, std::uint32_t source) {
    // One frame's step for one byte. For example, shown 0 over source 255 gives 121 × 255 / 256 =
    // 120.5, rounded down to 120.
    return ((256 - kBlendWeight) * shown + kBlendWeight * source) / 256;
}

// Repeats the step from black until it no longer changes the byte. A source of 255 climbs 120,
// 183, 217, 234, 243, 248, 251, 252, 253 and stops at 253.
std::uint32_t restingByte(std::uint32_t source) {
    std::uint32_t shown = 0;
    for (;;) {
        const std::uint32_t next = blendedByte(shown, source);
        if (next == shown) return shown;
        shown = next;
    }
}

// A shown pixel that the background at rest no longer moves: each byte at
// most 2 below the background's, never above.
bool heldStill(std::uint32_t shown, std::uint32_t background) {
    // Only red, green and blue are compared; the top byte of the word is ignored.
    for (int shift : {0, 8, 16}) {
        const std::uint32_t s = byteOf(shown, shift);
        const std::uint32_t b = byteOf(background, shift);
        // The values are unsigned, so the range is tested as s + 2 < b, with no subtraction that
        // could wrap.
        if (s > b || s + 2 < b) return false;
    }
    return true;
}

void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    // Writes the low byte first. A 3-byte 0xRRGGBB pixel therefore comes out as blue, green, red,
    // which is the order a BMP stores.
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string hexPixel(std::uint32_t pixel) {
    std::ostringstream text;
    text << "0x" << std::hex << pixel;
    return text.str();
}

}  // namespace

namespace {

// What ImageMagick makes of the files, read one below the other as one
// picture; empty if that fails.
Picture decodeAppended(const std::vector<std::string>& paths) {
    // PPM: a short text header with the size, then three bytes a pixel.
    std::string command = PIZZADROP_CONVERT;
    // Each path is single-quoted, because the command is run by the shell.
    for (const std::string& path : paths) command += " '" + path + "'";
    // Stacks the inputs top to bottom into one picture, so several files decode in one run.
    if (paths.size() > 1) command += " -append";
    // A depth of 8 makes the maximum 255, which decodePpm requires; error output is thrown away.
    command += " -depth 8 ppm:- 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string bytes;
    char buffer[65536];
    // Reads until fread returns 0, at the end of the output or on an error.
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.append(buffer, got);
    // A non-zero exit from convert gives an empty picture, even if some bytes arrived.
    if (pclose(pipe) != 0) return {};
    return decodePpm(bytes);
}

}  // namespace

Picture decodePpm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();  // the one white-space character ahead of the pixels
    if (!in || magic != "P6" || maximum != 255 || width <= 0 || height <= 0) return {};
    // The offset just past the single whitespace character, where the pixel bytes begin.
    const auto start = static_cast<std::size_t>(in.tellg());
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Needs three bytes for each pixel; any trailing bytes are ignored.
    if (bytes.size() < start + 3 * count) return {};
    Picture picture{width, height, std::vector<std::uint32_t>(count)};
    const auto* rgb = reinterpret_cast<const unsigned char*>(bytes.data() + start);
    for (std::size_t i = 0; i < count; ++i) {
        // Packs red, green and blue into 0xRRGGBB.
        picture.pixels[i] = std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    }
    return picture;
}

// A single path, so no -append is added.
Picture decodePicture(const std::string& path) { return decodeAppended({path}); }

std::vector<Picture> decodePictures(const std::vector<std::string>& paths) {
    // Debian's ImageMagick refuses pictures over 16000 lines: a batch of 20
    // frames stays below.
    constexpr std::size_t kBatch = 20;
    std::vector<Picture> pictures;
    // Works in batches of 20: for example, 45 paths run as 20, 20 and 5.
    for (std::size_t from = 0; from < paths.size(); from += kBatch) {
        const std::vector<std::string> batch(paths.begin() + static_cast<std::ptrdiff_t>(from),
                                             paths.begin() + static_cast<std::ptrdiff_t>(std::min(from + kBatch, paths.size())));
        const Picture all = decodeAppended(batch);
        // The stacked height is shared evenly. Twenty 600-line frames read as 12000 lines give 600
        // each; a height that is not an exact multiple fails the whole call.
        const int height = all.height / static_cast<int>(batch.size());
        if (all.empty() || height * static_cast<int>(batch.size()) != all.height) return {};
        // Every batch must match the size of the first frame decoded.
        if (!pictures.empty() && (all.width != pictures.front().width || height != pictures.front().height)) return {};
        const auto perPicture = static_cast<std::ptrdiff_t>(all.width) * height;
        for (std::size_t n = 0; n < batch.size(); ++n) {
            // Frame n starts n × width × height pixels into the stacked picture.
            const auto first = all.pixels.begin() + static_cast<std::ptrdiff_t>(n) * perPicture;
            pictures.push_back({all.width, height, std::vector<std::uint32_t>(first, first + perPicture)});
        }
    }
    return pictures;
}

bool writeBmp(const std::string& path, const Picture& picture) {
    constexpr std::uint32_t kHeadersBytes = 14 + 40;
    // Rounds the row up to a multiple of 4. A width of 415 has 1245 bytes of pixels and a
    // 1248-byte row.
    const auto rowBytes = (static_cast<std::uint32_t>(picture.width) * 3 + 3) & ~3u;  // rows end on 4 bytes
    const std::uint32_t rowsBytes = rowBytes * static_cast<std::uint32_t>(picture.height);
    std::string file = "BM";
    // The whole file's size: 54 header bytes plus the rows.
    putLittleEndian(file, kHeadersBytes + rowsBytes, 4);
    putLittleEndian(file, 0, 4);  // reserved
    // The pixel data starts straight after the two headers, at byte 54.
    putLittleEndian(file, kHeadersBytes, 4);
    putLittleEndian(file, 40, 4);
    putLittleEndian(file, static_cast<std::uint32_t>(picture.width), 4);
    putLittleEndian(file, static_cast<std::uint32_t>(picture.height), 4);  // positive: bottom row first
    putLittleEndian(file, 1, 2);   // planes
    putLittleEndian(file, 24, 2);  // bits a pixel
    putLittleEndian(file, 0, 4);   // no compression
    putLittleEndian(file, rowsBytes, 4);
    putLittleEndian(file, 2835, 4);  // 72 dots an inch, both ways
    putLittleEndian(file, 2835, 4);
    putLittleEndian(file, 0, 4);  // no colour table
    putLittleEndian(file, 0, 4);
    // Goes from the last row to the first, because a positive height means the rows are stored
    // bottom-up.
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) putLittleEndian(file, picture.at(x, y), 3);
        // Zero padding: 3 bytes for each row at a width of 415.
        file.append(rowBytes - static_cast<std::uint32_t>(picture.width) * 3, '\0');
    }
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    // False if the file could not be opened or the write failed, because either leaves the stream
    // bad.
    return static_cast<bool>(out.flush());
}

Picture restingPicture(const Picture& background) {
    // All 256 resting values are computed once, so each channel becomes a table lookup.
    std::uint32_t rest[256];
    for (std::uint32_t b = 0; b < 256; ++b) rest[b] = restingByte(b);
    Picture picture{kClientWidth, kClientHeight,
                    std::vector<std::uint32_t>(static_cast<std::size_t>(kClientWidth) * kClientHeight)};
    for (int y = 0; y < kClientHeight; ++y) {
        for (int x = 0; x < kClientWidth; ++x) {
            // Reads the background shifted by kRestOffset, because its corner rests at (−16, −16).
            // It must therefore be at least 32 pixels wider and taller than the client area.
            const std::uint32_t b = background.at(x + kRestOffset, y + kRestOffset);
            // The vector starts zeroed, so skipped pixels stay black.
            if (b == kMagenta) continue;
            picture.at(x, y) = rest[byteOf(b, 16)] << 16 | rest[byteOf(b, 8)] << 8 | rest[byteOf(b, 0)];
        }
    }
    return picture;
}

std::string unsettled(const Picture& shown, const Rect& part, const Picture& background) {
    // A size mismatch or an empty read is reported as "nothing read".
    if (shown.width != part.width || shown.height != part.height || shown.empty()) return "nothing read";
    long count = 0;
    std::string first;
    for (int y = 0; y < part.height; ++y) {
        for (int x = 0; x < part.width; ++x) {
            // part is in client-area coordinates, so the same offset as in restingPicture applies.
            const std::uint32_t b = background.at(part.x + x + kRestOffset, part.y + y + kRestOffset);
            if (b == kMagenta) continue;
            const std::uint32_t s = shown.at(x, y);
            if (heldStill(s, b)) continue;
            // Only the first pixel off is described; counting goes on to the end.
            if (count++ == 0) {
                first = " the first at (" + std::to_string(part.x + x) + ", " + std::to_string(part.y + y) +
                        "): " + hexPixel(s) + " over background " + hexPixel(b);
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels off the background at rest," + first;
}

std::string difference(const Picture& shown, const Picture& expected) {
    // A size mismatch is reported instead of a pixel count.
    if (shown.width != expected.width || shown.height != expected.height) {
        return "read " + std::to_string(shown.width) + "x" + std::to_string(shown.height) + ", expected " +
               std::to_string(expected.width) + "x" + std::to_string(expected.height);
    }
    long count = 0;
    std::string first;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            if (shown.at(x, y) == expected.at(x, y)) continue;
            if (count++ == 0) {
                first = " the first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " +
                        hexPixel(shown.at(x, y)) + " where " + hexPixel(expected.at(x, y)) + " was expected";
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ," + first;
}

Picture screenPixelsOf(const Picture& shown, int f, std::string& complaint) {
    // Each side must divide by f. For example, 830 × 1200 at f = 2 gives 415 × 600.
    if (shown.empty() || shown.width % f != 0 || shown.height % f != 0) {
        complaint = "read " + std::to_string(shown.width) + " x " + std::to_string(shown.height) +
                    ", no whole number of " + std::to_string(f) + " x " + std::to_string(f) + " blocks";
        return {};
    }
    Picture screen{shown.width / f, shown.height / f, {}};
    screen.pixels.resize(static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height));
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            // The block's top-left pixel sets its colour; the first pixel in the block that
            // differs ends the call with a complaint.
            const std::uint32_t corner = shown.at(x * f, y * f);
            for (int j = 0; j < f; ++j) {
                for (int i = 0; i < f; ++i) {
                    const std::uint32_t pixel = shown.at(x * f + i, y * f + j);
                    if (pixel == corner) continue;
                    complaint = "the block of Screen pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is not one colour: " + hexPixel(corner) + " at its corner, " + hexPixel(pixel) +
                                " at device pixel (" + std::to_string(x * f + i) + ", " + std::to_string(y * f + j) +
                                ")";
                    return {};
                }
            }
            screen.at(x, y) = corner;
        }
    }
    // Cleared on success, so callers can test complaint.empty().
    complaint.clear();
    return screen;
}

Picture blendedOver(const Picture& shown, const Picture& background, int left, int top) {
    Picture picture = shown;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // left and top are the background's corner on the picture. With left = −16, picture x
            // 0 reads background x 16.
            const int bx = x - left;
            const int by = y - top;
            // Pixels outside the background are left unchanged.
            if (bx < 0 || by < 0 || bx >= background.width || by >= background.height) continue;
            const std::uint32_t b = background.at(bx, by);
            if (b == kMagenta) continue;
            const std::uint32_t d = picture.at(x, y);
            // Each channel is blended on its own with the same step restingByte repeats.
            picture.at(x, y) = blendedByte(byteOf(d, 16), byteOf(b, 16)) << 16 |
                               blendedByte(byteOf(d, 8), byteOf(b, 8)) << 8 | blendedByte(byteOf(d, 0), byteOf(b, 0));
        }
    }
    return picture;
}

void drawSprite(Picture& picture, const Picture& sprite, int left, int top) {
    // Starting at max(0, −top) and stopping at the picture's edge clips the sprite on all four
    // sides.
    for (int y = std::max(0, -top); y < sprite.height && top + y < picture.height; ++y) {
        for (int x = std::max(0, -left); x < sprite.width && left + x < picture.width; ++x) {
            if (sprite.at(x, y) != kMagenta) picture.at(left + x, top + y) = sprite.at(x, y);
        }
    }
}

bool onFallLine(int drop) {
    for (int k = 1;; ++k) {
        // Rounds k(k + 1)/10 to the nearest line. k = 1 to 5 give 0, 1, 1, 2, 3. The sequence only
        // grows, so the loop ends, and a negative drop is false at once.
        const int lines = (k * (k + 1) + 5) / 10;
        if (lines == drop) return true;
        if (lines > drop) return false;
    }
}

std::optional<int> pizzaTop(const Picture& strip, const Picture& sprite, int from) {
    // The strip must be exactly the sprite's width.
    if (strip.width != sprite.width) return std::nullopt;
    // Tries tops from max(from, 0) down to kLowestPizzaTop (554), within the strip's height.
    for (int top = std::max(from, 0); top <= kLowestPizzaTop && top < strip.height; ++top) {
        bool shows = true;
        // Sprite lines below the strip's bottom are not compared, so a pizza partly past the
        // bottom edge can still match.
        for (int y = 0; shows && y < sprite.height && top + y < strip.height; ++y) {
            for (int x = 0; shows && x < sprite.width; ++x) {
                const std::uint32_t s = sprite.at(x, y);
                // Magenta sprite pixels match whatever the strip shows.
                shows = s == kMagenta || strip.at(x, top + y) == s;
            }
        }
        if (shows) return top;
    }
    return std::nullopt;
}

}  // namespace pizzadrop::e2e
