// The script's actions turned into the mouse state and key codes that the
// polls read, as a window's events would be. Runs on the display thread,
// under the Screen lock, except loadInputScript.

#include "input/headless/headless_events.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "input/headless/script.h"
#include "input/input.h"
#include "input/input_events.h"
#include "input/keys.h"

namespace pizzadrop {
namespace {

Script script;
bool scripted = false;
std::size_t nextPointer = 0;  // the first action not yet taken
std::size_t nextKey = 0;
std::unique_ptr<CodePage437> codePage;  // made with each window

void takePointer(const ScriptAction& action, int width, int height) {
    MouseState& mouse = mouseState();
    switch (action.kind) {
        case ScriptAction::Kind::Move:
            mouse.x = action.x;
            mouse.y = action.y;
            mouse.inside = action.x >= 0 && action.y >= 0 && action.x < width && action.y < height;
            break;
        case ScriptAction::Kind::Leave: mouse.inside = false; break;
        case ScriptAction::Kind::Press: mouse.buttons |= action.button; break;
        case ScriptAction::Kind::Release: mouse.buttons &= ~action.button; break;
        default: break;
    }
}

void takeKey(const ScriptAction& action) {
    if (action.kind == ScriptAction::Kind::Close) {
        postKey(KEY_CLOSE);
        return;
    }
    const PostedCodes posted = translateKeyPress(action.key);
    for (int i = 0; i < posted.count; ++i) postKey(posted.codes[static_cast<std::size_t>(i)]);
    // Printable characters come as the text a layout types, as on a desktop.
    const char32_t c = action.key.character;
    if (c >= U' ' && c < 0x7F && codePage) {
        const char text[2] = {static_cast<char>(c), '\0'};
        codePage->convert(text, [](int byte) { postKey(byte); });
    }
}

}  // namespace

bool loadInputScript(std::string& error) {
    script = {};
    nextPointer = 0;
    nextKey = 0;
    const char* path = std::getenv("PIZZADROP_HEADLESS_SCRIPT");
    scripted = path && *path;
    if (!scripted) return true;  // no user: the toy rests
    std::ifstream file(path);
    std::ostringstream text;
    if (!(file && text << file.rdbuf())) {
        error = std::string("cannot read the script ") + path;
        return false;
    }
    if (!parseScript(text.str(), script, error)) {
        error = std::string(path) + ", " + error;
        return false;
    }
    return true;
}

bool inputScripted() { return scripted; }

void headless_input::beginWindowInput() {
    codePage = std::make_unique<CodePage437>();
    mouseState().inside = false;
}

void headless_input::endWindowInput() { codePage.reset(); }

void headless_input::clearMouseButtons() { mouseState().buttons = 0; }

void scriptFramesDrawn(std::uint64_t frames, int width, int height) {
    for (; nextPointer < script.pointer.size() && script.pointer[nextPointer].frame <= frames + 1; ++nextPointer)
        takePointer(script.pointer[nextPointer], width, height);
    for (; nextKey < script.keys.size() && script.keys[nextKey].frame <= frames; ++nextKey)
        takeKey(script.keys[nextKey]);
}

bool scriptWantsPicture(std::uint64_t frame) {
    for (const PictureFrames& range : script.pictures)
        if (frame >= range.first && frame <= range.last) return true;
    return false;
}

}  // namespace pizzadrop
