/*
 * Helpers that the compositor harnesses share: finding a block-scaled picture in a screen read,
 * reading a block-scaled area back into a picture, making and removing a private runtime
 * directory, stopping a compositor, building the program's command line, locating the harness's
 * tools and mapping X button numbers to Linux codes. findPicture tries only the screen pixels of
 * the picture's least frequent colour and checks each candidate in full with showsAt, while
 * readBlocks insists that every square is one colour.
 */
#include "desktop.h"

#include <signal.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unordered_map>

namespace pizzadrop::e2e {

namespace {

// A compositor that ignores SIGTERM this long is killed.
constexpr std::chrono::milliseconds kCompositorGrace{3000};

// The picture's pixel whose colour it holds least often: where it shows in
// the screen, the picture's corner can only be so far from it.
std::pair<int, int> rarestPixel(const Picture& picture) {
    std::unordered_map<std::uint32_t, int> counts;
    for (std::uint32_t pixel : picture.pixels) ++counts[pixel];
    std::pair<int, int> best{0, 0};
    int fewest = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int count = counts[picture.at(x, y)];
            // fewest starts at -1 so the first pixel always counts, and the strict < keeps the
            // first pixel in row order among equally rare colours.
            if (fewest < 0 || count < fewest) {
                fewest = count;
                best = {x, y};
            }
        }
    }
    return best;
}

bool showsAt(const Picture& screen, const Picture& picture, int block, int left, int top) {
    // Rejecting any placement that leaves the screen keeps screen.at within bounds in the loop
    // below.
    if (left < 0 || top < 0 || left + picture.width * block > screen.width ||
        top + picture.height * block > screen.height) {
        return false;
    }
    for (int y = 0; y < picture.height * block; ++y) {
        for (int x = 0; x < picture.width * block; ++x) {
            // Division maps each screen pixel to its picture pixel: with block 2, screen offset x
            // 5 reads picture column 2.
            if (screen.at(left + x, top + y) != picture.at(x / block, y / block)) return false;
        }
    }
    return true;
}

}  // namespace

std::optional<Found> findPicture(const Picture& screen, const Picture& picture, int block) {
    if (screen.empty() || picture.empty() || block < 1) return std::nullopt;
    // Anchoring on the rarest colour leaves the fewest screen pixels to test as candidates.
    const auto [px, py] = rarestPixel(picture);
    const std::uint32_t colour = picture.at(px, py);
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            if (screen.at(x, y) != colour) continue;
            // The anchor's own offset is subtracted to find the corner: anchor (3, 1), block 2,
            // match at screen (20, 9) gives left 14, top 7.
            const int left = x - px * block;
            const int top = y - py * block;
            // Screen pixels are scanned in row order, so the first matching anchor decides which
            // placement is returned.
            if (showsAt(screen, picture, block, left, top)) return Found{left, top};
        }
    }
    return std::nullopt;
}

Picture readBlocks(const Picture& screen, int x, int y, int width, int height, int block, std::string& complaint) {
    if (screen.empty() || x < 0 || y < 0 || x + width * block > screen.width || y + height * block > screen.height) {
        complaint = "the area leaves the screen read";
        return {};
    }
    Picture picture{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // Each square's top-left pixel sets its colour, and every other pixel in the square
            // must equal it.
            const std::uint32_t corner = screen.at(x + column * block, y + row * block);
            for (int dy = 0; dy < block; ++dy) {
                for (int dx = 0; dx < block; ++dx) {
                    const std::uint32_t pixel = screen.at(x + column * block + dx, y + row * block + dy);
                    if (pixel == corner) continue;
                    std::ostringstream text;
                    text << "the block of Screen pixel (" << column << ", " << row << ") is not one colour: 0x"
                         << std::hex << corner << " and 0x" << pixel;
                    complaint = text.str();
                    return {};
                }
            }
            picture.at(column, row) = corner;
        }
    }
    // On success complaint is emptied, so an earlier message never survives a good read.
    complaint.clear();
    return picture;
}

std::string makeRuntimeDir(const std::string& name, std::string& why) {
    namespace fs = std::filesystem;
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    // An empty XDG_RUNTIME_DIR is treated the same as an unset one.
    const fs::path parent = base && *base ? fs::path(base) : fs::temp_directory_path();
    std::string pattern = (parent / (name + "-XXXXXX")).string();
    // mkdtemp overwrites the trailing XXXXXX inside pattern's own buffer, so pattern then holds
    // the made path.
    if (!mkdtemp(pattern.data())) {
        why = "cannot make a runtime directory in " + parent.string();
        return {};
    }
    return pattern;  // mkdtemp makes it 0700, as XDG_RUNTIME_DIR must be
}

void removeRuntimeDir(const std::string& dir) {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing, and an empty dir, as
    // makeRuntimeDir returns on failure, is skipped.
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}

void endCompositor(Process& compositor) {
    // SIGTERM is sent only to a running compositor, and kill() is called afterwards in every case,
    // whether the wait ended early or ran out.
    if (compositor.running()) {
        ::kill(compositor.pid(), SIGTERM);
        compositor.waitExit(kCompositorGrace);
    }
    compositor.kill();
}

std::vector<std::string> programArgv(std::vector<std::string> environment, const std::string& program,
                                     const std::vector<std::string>& settings) {
    // The caller's environment words come first, then the settings, then the words of
    // programCommand(program).
    environment.insert(environment.end(), settings.begin(), settings.end());
    for (const std::string& word : programCommand(program)) environment.push_back(word);
    return environment;
}

std::string toolPath(const std::string& name) {
    const char* dir = std::getenv("PIZZADROP_E2E_TOOLS_DIR");
    // An empty PIZZADROP_E2E_TOOLS_DIR falls back to the build's PIZZADROP_E2E_TOOLS.
    return std::string(dir && *dir ? dir : PIZZADROP_E2E_TOOLS) + "/" + name;
}

int linuxButton(int button) {
    switch (button) {
        case 1: return 0x110;  // BTN_LEFT
        case 2: return 0x112;  // BTN_MIDDLE
        case 3: return 0x111;  // BTN_RIGHT
        case 8: return 0x113;  // BTN_SIDE
        case 9: return 0x114;  // BTN_EXTRA
        // Every other number, such as 4, gives 0.
        default: return 0;
    }
}

}  // namespace pizzadrop::e2e
