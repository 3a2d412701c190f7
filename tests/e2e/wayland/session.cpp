/*
 * Runs the program under a private headless sway. The WaylandSession constructor writes a cursor
 * theme of transparent one-pixel cursors and a sway config into a fresh runtime directory, starts
 * sway and waits for its IPC socket to answer, and then starts a virtual pointer tool and a
 * long-sleeping wtype so the seat has both devices. Later actions run command-line tools with
 * environment() in front: swaymsg for commands and for JSON state, parsed by the small Json and
 * JsonReader here, grim for pixels and wtype for keys. Each live session is listed in openSessions
 * so saveScreensForTrail can save every compositor's picture.
 */
#include "session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace pizzadrop::e2e {

namespace {

using std::chrono::milliseconds;
namespace fs = std::filesystem;

// Spans at least two of the program's polls, so a held button or key is
// seen down in one of them.
constexpr milliseconds kHold{60};
// The cursor theme of the session's own: every cursor is one transparent
// pixel, so that grim, which reads sway's picture with the cursor drawn in
// on the headless back-end, never finds the pointer over the window.
constexpr const char* kCursorTheme = "pizzadrop-hidden";
// Where sway puts each window's corner, in layout coordinates.
constexpr int kCorner = 20;

// Just enough JSON for swaymsg's answers: objects, arrays, strings (escapes
// kept as they come, but for \" and \\), numbers, true, false and null.
struct Json {
    // Only the field that matches kind holds data: boolean for Bool, number for Number, text for
    // String, items for Array, members for Object; Null uses none.
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    // Members keep document order and any duplicate keys; get returns the first match.
    std::vector<std::pair<std::string, Json>> members;

    const Json* get(const std::string& key) const {
        for (const auto& [name, value] : members) {
            if (name == key) return &value;
        }
        return nullptr;
    }
    // A missing or non-number member gives 0, and a fractional value is truncated toward zero, so
    // 12.7 becomes 12.
    long integer(const std::string& key) const {
        const Json* value = get(key);
        return value && value->kind == Kind::Number ? static_cast<long>(value->number) : 0;
    }
    std::string string(const std::string& key) const {
        const Json* value = get(key);
        return value && value->kind == Kind::String ? value->text : "";
    }
    bool flag(const std::string& key) const {
        const Json* value = get(key);
        return value && value->kind == Kind::Bool && value->boolean;
    }
    // A missing member gives an empty Rect, and a missing field inside it gives 0.
    Rect rect(const std::string& key) const {
        const Json* value = get(key);
        if (!value) return {};
        return {static_cast<int>(value->integer("x")), static_cast<int>(value->integer("y")),
                static_cast<int>(value->integer("width")), static_cast<int>(value->integer("height"))};
    }
};

// Keeps only a reference to the text, which must outlive the reader; callers build it as a
// temporary over a string that lives past the call.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    // The text must be exactly one value with nothing but whitespace after it, so trailing text
    // gives nullopt.
    std::optional<Json> document() {
        Json value;
        if (!read(value)) return std::nullopt;
        skipSpace();
        if (at_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    void skipSpace() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    bool take(char c) {
        skipSpace();
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // Does not skip whitespace; read has already done so before calling it.
    bool word(const char* w) {
        const std::size_t n = std::strlen(w);
        if (text_.compare(at_, n, w) != 0) return false;
        at_ += n;
        return true;
    }
    bool readString(std::string& out) {
        if (!take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (c == '\\' && at_ < text_.size()) {
                const char e = text_[at_++];
                if (e == '"' || e == '\\' || e == '/') {
                    out += e;
                } else {
                    out += '\\';
                    out += e;
                }
            } else {
                out += c;
            }
        }
        return false;
    }
    bool read(Json& value) {
        skipSpace();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            value.kind = Json::Kind::Object;
            // An empty object is taken at once; otherwise each member needs a string key, a colon
            // and a value, and a trailing comma fails because readString then finds no quote.
            if (take('}')) return true;
            do {
                std::string key;
                Json member;
                if (!readString(key) || !take(':') || !read(member)) return false;
                value.members.emplace_back(std::move(key), std::move(member));
            } while (take(','));
            return take('}');
        }
        if (c == '[') {
            ++at_;
            value.kind = Json::Kind::Array;
            if (take(']')) return true;
            do {
                Json item;
                if (!read(item)) return false;
                value.items.push_back(std::move(item));
            } while (take(','));
            return take(']');
        }
        if (c == '"') {
            value.kind = Json::Kind::String;
            return readString(value.text);
        }
        // The comma expressions set kind, and for true the flag, before returning true.
        if (word("true")) return value.kind = Json::Kind::Bool, value.boolean = true, true;
        if (word("false")) return value.kind = Json::Kind::Bool, true;
        // null leaves kind at its default, Null.
        if (word("null")) return true;
        char* end = nullptr;
        value.number = std::strtod(text_.c_str() + at_, &end);
        // strtod consumed nothing, as for a stray letter, so the text is not a value.
        if (end == text_.c_str() + at_) return false;
        value.kind = Json::Kind::Number;
        at_ = static_cast<std::size_t>(end - text_.c_str());
        return true;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

// Walks the tree depth first, nodes before floating_nodes at each level, and collects each con or
// floating_con of the given pid that has an app_id key, whatever its value. A window's area is its
// container's rect offset by window_rect: rect (20, 20, 640, 480) with window_rect (0, 0, 640,
// 480) gives (20, 20, 640, 480).
void collectToplevels(const Json& node, long pid, std::vector<Toplevel>& found) {
    const std::string type = node.string("type");
    if ((type == "con" || type == "floating_con") && node.integer("pid") == pid && node.get("app_id")) {
        const Rect outer = node.rect("rect");
        const Rect inner = node.rect("window_rect");
        found.push_back({node.integer("id"),
                         {outer.x + inner.x, outer.y + inner.y, inner.width, inner.height},
                         node.string("name"),
                         node.string("app_id"),
                         pid,
                         node.flag("focused"),
                         node.flag("inhibit_idle")});
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        const Json* list = node.get(children);
        if (!list) continue;
        for (const Json& child : list->items) collectToplevels(child, pid, found);
    }
}

// Least significant byte first: 16 is written as the bytes 10 00 00 00 in hex.
void putLittleEndian(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An Xcursor file of one image, one transparent pixel.
std::string transparentCursor() {
    constexpr std::uint32_t kImageType = 0xFFFD0002;
    constexpr std::uint32_t kNominalSize = 24;
    std::string file = "Xcur";
    putLittleEndian(file, 16);          // the file header's size
    putLittleEndian(file, 0x10000);     // version
    putLittleEndian(file, 1);           // entries in the table of contents
    putLittleEndian(file, kImageType);  // the one entry: an image,
    putLittleEndian(file, kNominalSize);
    // 16 bytes of file header plus one 12-byte table entry (type, size, position) puts the image
    // at 28.
    putLittleEndian(file, 16 + 12);     // right after the table
    // Nine 4-byte fields, from this size through the delay, make 36.
    putLittleEndian(file, 36);          // the image's header size
    putLittleEndian(file, kImageType);
    putLittleEndian(file, kNominalSize);
    putLittleEndian(file, 1);           // version
    putLittleEndian(file, 1);           // width
    putLittleEndian(file, 1);           // height
    putLittleEndian(file, 0);           // hot spot x
    putLittleEndian(file, 0);           // hot spot y
    putLittleEndian(file, 0);           // delay
    putLittleEndian(file, 0);           // the pixel: ARGB, transparent
    return file;
}

// The ofstream is left failed if the file cannot be opened or written, so flush then reports
// false.
bool writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// Writes the same cursor file under each name in base/pizzadrop-hidden/cursors, then index.theme;
// it stops with false at the first write that fails.
bool writeCursorTheme(const fs::path& base) {
    const fs::path cursors = base / kCursorTheme / "cursors";
    std::error_code error;
    fs::create_directories(cursors, error);
    if (error) return false;
    const std::string cursor = transparentCursor();
    // The names that sway, libwayland-cursor's users and libdecor ask for.
    for (const char* name : {"default", "left_ptr", "text", "xterm", "pointer", "hand1", "hand2", "crosshair",
                             "wait", "watch", "progress", "grab", "grabbing", "move", "all-scroll", "not-allowed",
                             "n-resize", "s-resize", "e-resize", "w-resize", "ne-resize", "nw-resize", "se-resize",
                             "sw-resize", "top_side", "bottom_side", "left_side", "right_side", "top_left_corner",
                             "top_right_corner", "bottom_left_corner", "bottom_right_corner"}) {
        if (!writeFile(cursors / name, cursor)) return false;
    }
    return writeFile(base / kCursorTheme / "index.theme", "[Icon Theme]\nName=" + std::string(kCursorTheme) + "\n");
}

// A function-local static, built on first use; sessions add themselves in the constructor and
// remove themselves in the destructor, so it lists only live ones.
std::vector<WaylandSession*>& openSessions() {
    static std::vector<WaylandSession*> sessions;
    return sessions;
}

}  // namespace

// Registered before any step can fail, so a half-started session is listed too; saveScreenForTrail
// skips it while ready_ is false.
WaylandSession::WaylandSession(int outputWidth, int outputHeight) {
    openSessions().push_back(this);
    runtimeDir_ = makeRuntimeDir("sway", why_);
    if (runtimeDir_.empty()) return;
    if (!writeCursorTheme(fs::path(runtimeDir_) / "icons")) {
        why_ = "cannot write the cursor theme into " + runtimeDir_;
        return;
    }
    ready_ = startCompositor(outputWidth, outputHeight) && startPointer() && startKeyboard();
}

// The program and the other programs are killed first, then the pointer and keyboard tools, then
// the compositor, and only then the runtime directory is removed.
WaylandSession::~WaylandSession() {
    std::erase(openSessions(), this);
    program_.kill();
    others_.clear();
    pointer_.stop();
    keyboard_.kill();
    endCompositor(compositor_);
    removeRuntimeDir(runtimeDir_);
}

// WAYLAND_DISPLAY and SWAYSOCK are added only once found, so sway itself is started with neither.
std::vector<std::string> WaylandSession::environment() const {
    std::vector<std::string> env{"env", "XDG_RUNTIME_DIR=" + runtimeDir_,
                                 "XCURSOR_PATH=" + (fs::path(runtimeDir_) / "icons").string(),
                                 std::string("XCURSOR_THEME=") + kCursorTheme, "XCURSOR_SIZE=24"};
    if (!socket_.empty()) env.push_back("WAYLAND_DISPLAY=" + socket_);
    if (!swaySocket_.empty()) env.push_back("SWAYSOCK=" + swaySocket_);
    return env;
}

bool WaylandSession::startCompositor(int width, int height) {
    const fs::path config = fs::path(runtimeDir_) / "sway.conf";
    std::ostringstream text;
    // Every window floats at the size its client gives it, with no border or
    // title bar of sway's, its corner at (kCorner, kCorner): sway centres a
    // floating window to half a pixel, where it takes the pointer, but draws
    // it on whole pixels. No background program, no XWayland, nothing moves
    // the focus but the tests.
    text << "xwayland disable\n"
         << "swaybg_command -\n"
         << "output HEADLESS-1 resolution " << width << "x" << height << " position 0 0 scale 1\n"
         << "seat * xcursor_theme " << kCursorTheme << " 24\n"
         << "default_border none\n"
         << "default_floating_border none\n"
         << "focus_follows_mouse no\n"
         << "for_window [app_id=\".*\"] floating enable, move position " << kCorner << " " << kCorner << "\n";
    if (!writeFile(config, text.str())) {
        why_ = "cannot write " + config.string();
        return false;
    }
    std::vector<std::string> argv = environment();
    // Headless back-end with one output, the pixman renderer and no libinput devices; the config
    // names that output HEADLESS-1.
    for (const char* setting : {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                                "WLR_HEADLESS_OUTPUTS=1"}) {
        argv.emplace_back(setting);
    }
    argv.insert(argv.end(), {"sway", "--config", config.string()});
    if (!compositor_.start(argv, runtimeDir_, std::nullopt)) {
        why_ = "cannot start sway";
        return false;
    }
    // sway makes its Wayland socket, then its IPC socket, in the runtime
    // directory; it is ready once it answers on the latter.
    const bool up = waitUntil([&] {
        // A sway that has exited never counts as up; the directory is scanned again on each try.
        if (!compositor_.running()) return false;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(runtimeDir_, error)) {
            const std::string name = entry.path().filename().string();
            // The ".lock" file next to the socket is left out so socket_ names the socket itself;
            // with several matches, the last one the scan finds wins.
            if (name.starts_with("wayland-") && !name.ends_with(".lock")) socket_ = name;
            if (name.starts_with("sway-ipc.") && name.ends_with(".sock")) swaySocket_ = entry.path().string();
        }
        // A successful get_version shows the IPC socket is answering.
        return !socket_.empty() && !swaySocket_.empty() && run({"swaymsg", "-t", "get_version"});
    });
    if (!up) {
        // A short wait lets state() and standardError() show how sway ended.
        compositor_.waitExit(milliseconds(100));
        why_ = "sway (from PATH) did not come up; it " + compositor_.state() + ": " + compositor_.standardError();
        return false;
    }
    // sway must report exactly the requested size, e.g. 800x600, or the session is not ready.
    const std::optional<Rect> area = output();
    if (!area || area->width != width || area->height != height) {
        why_ = "sway's output is not " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    return true;
}

bool WaylandSession::startPointer() {
    std::vector<std::string> argv = environment();
    // The stage copies it where its user can run it when the build is out
    // of that user's reach.
    const char* copy = std::getenv("PIZZADROP_E2E_VIRTUAL_POINTER");
    argv.push_back(copy && *copy ? copy : PIZZADROP_VIRTUAL_POINTER);
    return pointer_.start(argv, runtimeDir_, "the virtual pointer", why_);
}

bool WaylandSession::startKeyboard() {
    // wtype makes its keyboard as it starts and keeps it while it sleeps.
    std::vector<std::string> argv = environment();
    // wtype sleeps for 86400000 milliseconds, 24 hours, keeping its keyboard in the seat all that
    // time.
    argv.insert(argv.end(), {"wtype", "-s", "86400000"});
    if (!keyboard_.start(argv, runtimeDir_, std::nullopt)) {
        why_ = "cannot start wtype";
        return false;
    }
    // Both devices are in the seat once it offers a pointer (1) and a keyboard (2).
    const bool both = waitUntil([&] {
        const std::optional<std::string> answer = run({"swaymsg", "-r", "-t", "get_seats"});
        const std::optional<Json> seats = answer ? JsonReader(*answer).document() : std::nullopt;
        // Exactly one seat, with capabilities 3: pointer (1) plus keyboard (2).
        return keyboard_.running() && seats && seats->items.size() == 1 &&
               seats->items.front().integer("capabilities") == 3;
    });
    if (!both) {
        keyboard_.waitExit(milliseconds(100));
        why_ = "the seat did not come to have a pointer and a keyboard; wtype " + keyboard_.state() + ": " +
               keyboard_.standardError();
    }
    return both;
}

bool WaylandSession::pointerCommand(const std::string& line) { return ready_ && pointer_.command(line); }

// nullopt if the tool cannot be started or does not exit with 0, a missing exit code included;
// otherwise its standard output.
std::optional<std::string> WaylandSession::run(const std::vector<std::string>& tool) {
    std::vector<std::string> argv = environment();
    argv.insert(argv.end(), tool.begin(), tool.end());
    Process process;
    if (!process.start(argv, runtimeDir_, std::nullopt)) return std::nullopt;
    const std::optional<int> code = process.waitExit();
    if (code != 0) return std::nullopt;
    return process.standardOutput();
}

bool WaylandSession::command(const std::string& text) {
    const std::optional<std::string> answer = run({"swaymsg", text});
    // Only the literal text with one space after the colon counts as a failure.
    return answer && answer->find("\"success\": false") == std::string::npos;
}

std::optional<Rect> WaylandSession::output() {
    const std::optional<std::string> answer = run({"swaymsg", "-r", "-t", "get_outputs"});
    if (!answer) return std::nullopt;
    const std::optional<Json> outputs = JsonReader(*answer).document();
    if (!outputs || outputs->items.size() != 1) return std::nullopt;
    return outputs->items.front().rect("rect");
}

// Waits until the logical size times the new scale equals the device size before the change: an
// 800-wide output at scale 1 must become 400 wide at scale 2. scale_ takes the new value even if
// the wait times out.
bool WaylandSession::setScale(int scale) {
    const std::optional<Rect> before = output();
    if (!before || !command("output HEADLESS-1 scale " + std::to_string(scale))) return false;
    const int width = before->width * scale_;
    const int height = before->height * scale_;
    scale_ = scale;
    return waitUntil([&] {
        const std::optional<Rect> now = output();
        return now && now->width * scale == width && now->height * scale == height;
    });
}

namespace {
// The program's own view of the session: its compositor and no SWAYSOCK.
std::vector<std::string> withoutSwaySocket(std::vector<std::string> argv) {
    // Removes every SWAYSOCK= word, so the program cannot reach sway's IPC.
    std::erase_if(argv, [](const std::string& word) { return word.starts_with("SWAYSOCK="); });
    return argv;
}
}  // namespace

// When the session is not ready, program_ is returned without being started.
Process& WaylandSession::launch(const std::string& program, const std::string& workDir,
                               const std::vector<std::string>& settings) {
    if (ready_) {
        program_.start(programArgv(withoutSwaySocket(environment()), program, settings), workDir, std::nullopt);
    }
    return program_;
}

Process& WaylandSession::launchAnother(const std::string& program, const std::string& workDir) {
    // Each call adds a Process, started or not, which lives until the session ends; the unique_ptr
    // keeps the returned reference valid as others_ grows.
    others_.push_back(std::make_unique<Process>());
    if (ready_) others_.back()->start(programArgv(withoutSwaySocket(environment()), program), workDir, std::nullopt);
    return *others_.back();
}

// The first matching window in tree order is taken; one that sway has not yet given a width counts
// as none.
std::optional<Toplevel> WaylandSession::toplevelOf(Process& process) {
    if (!ready_ || !process.running()) return std::nullopt;
    const std::optional<std::string> answer = run({"swaymsg", "-r", "-t", "get_tree"});
    if (!answer) return std::nullopt;
    const std::optional<Json> tree = JsonReader(*answer).document();
    if (!tree) return std::nullopt;
    std::vector<Toplevel> found;
    collectToplevels(*tree, process.pid(), found);
    if (found.empty() || found.front().area.width <= 0) return std::nullopt;
    return found.front();
}

// Counts the windows of program_ only; 0 when swaymsg fails or its answer cannot be parsed.
int WaylandSession::toplevelCount() {
    const std::optional<std::string> answer = run({"swaymsg", "-r", "-t", "get_tree"});
    const std::optional<Json> tree = answer ? JsonReader(*answer).document() : std::nullopt;
    if (!tree) return 0;
    std::vector<Toplevel> found;
    collectToplevels(*tree, program_.pid(), found);
    return static_cast<int>(found.size());
}

std::optional<Toplevel> WaylandSession::findToplevel(milliseconds timeout) {
    std::optional<Toplevel> found;
    // Polls toplevel() until it finds a window or the timeout passes; found keeps the last result.
    waitUntil([&] { return (found = toplevel()).has_value(); }, timeout);
    return found;
}

// With scale above 0 grim is told that scale, otherwise the session's scale_ is expected: at
// scale_ 2 a 100x50 area must decode to 200x100, and any other size gives an empty Picture.
Picture WaylandSession::readPixels(const Rect& area, int scale) {
    if (area.width <= 0 || area.height <= 0) return {};
    const std::string geometry = std::to_string(area.x) + "," + std::to_string(area.y) + " " +
                                 std::to_string(area.width) + "x" + std::to_string(area.height);
    std::vector<std::string> argv{"grim", "-t", "ppm", "-g", geometry};
    if (scale > 0) argv.insert(argv.end(), {"-s", std::to_string(scale)});
    argv.push_back("-");
    const std::optional<std::string> bytes = run(argv);
    if (!bytes) return {};
    if (scale <= 0) scale = scale_;
    Picture picture = decodePpm(*bytes);
    if (picture.width != area.width * scale || picture.height != area.height * scale) return {};
    return picture;
}

// The whole output at the session's current scale, or an empty Picture if grim fails.
Picture WaylandSession::screen() {
    const std::optional<std::string> bytes = run({"grim", "-t", "ppm", "-"});
    return bytes ? decodePpm(*bytes) : Picture{};
}

bool WaylandSession::movePointer(int x, int y) {
    const std::optional<Rect> layout = output();
    // Bounds include the far edge, so x equal to the width is accepted. The point goes relative to
    // the output's origin with the output's size: on (0, 0, 800, 600), (100, 50) sends "move 100
    // 50 800 600".
    if (!layout || x < 0 || y < 0 || x > layout->width || y > layout->height) return false;
    return pointerCommand("move " + std::to_string(x - layout->x) + " " + std::to_string(y - layout->y) + " " +
                          std::to_string(layout->width) + " " + std::to_string(layout->height));
}


bool WaylandSession::pressButton(int button) { return pointerCommand("press " + std::to_string(linuxButton(button))); }

bool WaylandSession::releaseButton(int button) {
    return pointerCommand("release " + std::to_string(linuxButton(button)));
}

bool WaylandSession::click(int x, int y, int button) {
    if (!movePointer(x, y) || !pressButton(button)) return false;
    // Holds the button for kHold, so at least one of the program's polls sees it down.
    std::this_thread::sleep_for(kHold);
    return releaseButton(button);
}

bool WaylandSession::turnWheel(int steps) { return pointerCommand("wheel " + std::to_string(steps)); }

// Modifiers are pressed in the given order and released in reverse: for {"shift", "ctrl"} and key
// k the words are -M shift -M ctrl -P k -s 60 -p k -m ctrl -m shift.
bool WaylandSession::tapKey(const std::string& keysym, std::initializer_list<const char*> modifiers) {
    std::vector<std::string> argv{"wtype"};
    for (const char* modifier : modifiers) argv.insert(argv.end(), {"-M", modifier});
    argv.insert(argv.end(), {"-P", keysym, "-s", std::to_string(kHold.count()), "-p", keysym});
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) argv.insert(argv.end(), {"-m", *it});
    return ready_ && run(argv).has_value();
}

bool WaylandSession::closeRequest() {
    // Asks sway to kill the windows whose pid is the program's.
    return ready_ && program_.running() && command("[pid=" + std::to_string(program_.pid()) + "] kill");
}

// ready_ goes false so later actions fail at once instead of calling the stopped compositor.
void WaylandSession::killCompositor() {
    compositor_.kill();
    ready_ = false;
}

std::string WaylandSession::saveScreenForTrail(const std::string& label) {
    const char* dir = std::getenv("PIZZADROP_TRAIL_DIR");
    if (!dir || !*dir || !ready_) return {};
    std::string name;
    // Each non-alphanumeric character becomes '-', so "drag & drop" becomes "drag---drop".
    for (const char c : label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    // The runtime directory's name keeps the files of separate sessions apart.
    const std::string path = std::string(dir) + "/" + name + "-sway-" + fs::path(runtimeDir_).filename().string() + ".png";
    return run({"grim", path}) ? path : std::string();
}

void WaylandSession::saveScreensForTrail(const std::string& label) {
    // Saves a picture for every live session and prints each path that was written.
    for (WaylandSession* session : openSessions()) {
        const std::string path = session->saveScreenForTrail(label);
        if (!path.empty()) std::fprintf(stderr, "sway's output as the failure left it: %s\n", path.c_str());
    }
}

}  // namespace pizzadrop::e2e
