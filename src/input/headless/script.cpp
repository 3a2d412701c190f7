/*
 * Turns script text into a Script of actions. Each line loses everything from a '#' on and is
 * split at whitespace; the first word is a frame or a frame range, the second a verb, and the rest
 * that verb's arguments. Picture ranges go to pictures, key and close actions to keys, and the
 * pointer actions to pointer. Parsing stops at the first bad line, naming its number; the two
 * action lists are then ordered by frame.
 */
#include "input/headless/script.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <string_view>

namespace pizzadrop {
namespace {

struct NamedKey {
    std::string_view name;
    Key key;
    char32_t character;  // what the key types, as a layout gives it
};

// Names match exactly, case included. Space counts as Key::Other typing ' ', and keys with
// character 0 type nothing.
constexpr NamedKey kNamedKeys[] = {
    {"Escape", Key::Escape, 27},  {"Enter", Key::Enter, U'\r'},     {"Tab", Key::Tab, U'\t'},
    {"Backspace", Key::Backspace, 8}, {"Space", Key::Other, U' '},
    {"F1", Key::F1, 0},   {"F2", Key::F2, 0},   {"F3", Key::F3, 0},   {"F4", Key::F4, 0},
    {"F5", Key::F5, 0},   {"F6", Key::F6, 0},   {"F7", Key::F7, 0},   {"F8", Key::F8, 0},
    {"F9", Key::F9, 0},   {"F10", Key::F10, 0}, {"F11", Key::F11, 0}, {"F12", Key::F12, 0},
    {"Home", Key::Home, 0},   {"End", Key::End, 0},       {"PageUp", Key::PageUp, 0},
    {"PageDown", Key::PageDown, 0}, {"Insert", Key::Insert, 0}, {"Delete", Key::Delete, 0},
    {"Up", Key::Up, 0},       {"Down", Key::Down, 0},     {"Left", Key::Left, 0},
    {"Right", Key::Right, 0},
};

constexpr std::pair<std::string_view, int> kButtons[] = {
    {"left", 1}, {"right", 2}, {"middle", 4}, {"x1", 8}, {"x2", 16},
};

// True only when the whole word is a number that fits Number, so "12x", "" and a value out of
// range all fail.
template <typename Number>
bool number(std::string_view word, Number& value) {
    const auto [end, problem] = std::from_chars(word.data(), word.data() + word.size(), value);
    return problem == std::errc{} && end == word.data() + word.size();
}

// "40" gives 40 to 40 and "40-120" gives 40 to 120. "0", "120-40" and "-5" (an empty first half)
// are refused.
bool frames(std::string_view word, PictureFrames& range) {
    const std::size_t dash = word.find('-');
    if (dash == std::string_view::npos) {
        if (!number(word, range.first)) return false;
        range.last = range.first;
    } else if (!number(word.substr(0, dash), range.first) || !number(word.substr(dash + 1), range.last)) {
        return false;
    }
    return range.first >= 1 && range.first <= range.last;
}

bool keyNamed(std::string_view name, KeyPress& press) {
    for (const NamedKey& k : kNamedKeys) {
        if (k.name == name) {
            press.key = k.key;
            press.character = k.character;
            return true;
        }
    }
    // Any other single printable ASCII character names itself; "2" alone gets its own Key.
    if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F) {
        press.key = name == "2" ? Key::Digit2 : Key::Other;
        press.character = static_cast<char32_t>(name[0]);
        return true;
    }
    return false;
}

// One line's action; empty error when it is one.
std::string parseLine(const std::vector<std::string>& words, Script& script) {
    PictureFrames range;
    if (!frames(words[0], range)) return "a frame from 1 on, or a range of them such as 40-120";
    // A line that is only a frame has an empty verb and ends at the last error.
    const std::string_view verb = words.size() > 1 ? std::string_view(words[1]) : std::string_view();
    if (verb == "picture") {
        if (words.size() != 2) return "picture takes nothing more";
        script.pictures.push_back(range);
        return {};
    }
    if (range.last != range.first) return "only picture takes a range of frames";
    ScriptAction action;
    action.frame = range.first;
    const std::size_t args = words.size() - 2;
    if (verb == "move") {
        action.kind = ScriptAction::Kind::Move;
        // The count is checked before words[2] and words[3] are read, so a short line never
        // indexes past its words.
        if (args != 2 || !number(std::string_view(words[2]), action.x) || !number(std::string_view(words[3]), action.y))
            return "move takes x and y";
    } else if (verb == "leave") {
        action.kind = ScriptAction::Kind::Leave;
        if (args != 0) return "leave takes nothing more";
    } else if (verb == "press" || verb == "release") {
        action.kind = verb == "press" ? ScriptAction::Kind::Press : ScriptAction::Kind::Release;
        // words[2] is only looked at when there is exactly one argument; otherwise the search is
        // skipped and the line is refused.
        const auto* button = args != 1 ? std::end(kButtons)
                                       : std::find_if(std::begin(kButtons), std::end(kButtons),
                                                      [&](const auto& b) { return b.first == words[2]; });
        if (button == std::end(kButtons)) return std::string(verb) + " takes left, right, middle, x1 or x2";
        action.button = button->second;
    } else if (verb == "key") {
        action.kind = ScriptAction::Kind::Key;
        if (args != 1 || !keyNamed(words[2], action.key)) return "key takes a key's name or one printable character";
    } else if (verb == "close") {
        action.kind = ScriptAction::Kind::Close;
        if (args != 0) return "close takes nothing more";
    } else {
        return "move, leave, press, release, key, close or picture after the frame";
    }
    // Close shares the key list, so it is taken on the frame it names together with the keys. The
    // pointer list is taken one frame earlier, at frame <= frames + 1 in scriptFramesDrawn.
    const bool isKey = action.kind == ScriptAction::Kind::Key || action.kind == ScriptAction::Kind::Close;
    (isKey ? script.keys : script.pointer).push_back(action);
    return {};
}

}  // namespace

bool parseScript(const std::string& text, Script& script, std::string& error) {
    script = {};
    std::istringstream lines(text);
    std::string line;
    // Blank and comment-only lines are counted too, so the reported number is the line in the
    // file.
    for (int number = 1; std::getline(lines, line); ++number) {
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        if (words.empty()) continue;
        if (const std::string problem = parseLine(words, script); !problem.empty()) {
            error = "line " + std::to_string(number) + ": " + problem;
            return false;
        }
    }
    // Lines of one frame keep their order.
    const auto byFrame = [](const ScriptAction& a, const ScriptAction& b) { return a.frame < b.frame; };
    // Ordered by frame because scriptFramesDrawn walks each list once with a single cursor and
    // stops at the first later frame.
    std::stable_sort(script.pointer.begin(), script.pointer.end(), byFrame);
    std::stable_sort(script.keys.begin(), script.keys.end(), byFrame);
    return true;
}

}  // namespace pizzadrop
