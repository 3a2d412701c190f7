// The page's pointer and key events turned into the mouse state and key
// codes that the polls read. The callbacks only decide what the page itself
// must not do with an event and queue it; the presentation pass applies it
// under the Screen lock, so a press and a release that come between two
// passes are seen together, as with a window's messages.

#include "input/web/html5_events.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>

#include <emscripten.h>

#include "input/input_events.h"
#include "input/keys.h"

// The page's side of the contacts, in contacts.js: listens to the pointer
// events of fingers and pens on the canvas named, or on none; and tells the
// page of a press that the scene saw.
extern "C" void pizzadrop_contacts_listen(const char* canvas);
extern "C" void pizzadrop_page_pressed();

namespace pizzadrop {
namespace {

constexpr int kExtraButtons = 8 | 16;  // the DOM's buttons use our bits, extra buttons included

std::unique_ptr<CodePage437> codePage;  // made with each canvas
const char* target = nullptr;           // the canvas's selector while it listens
PageWindow window;                      // the canvas's queue, map and focus while it listens

// The callbacks' own state, between the events themselves.
int heldFromCanvas = 0;  // buttons pressed over the canvas and not yet released

// The pass's state: the pointer's last position in Screen pixels, whether
// it is over the canvas, the buttons that the mouse holds, and the finger or
// pen that touches it.
bool overCanvas = false;
long pointerX = -1;
long pointerY = -1;
int mouseHeld = 0;
std::optional<int> contact;

// What the scene is to see of contacts, in order. The scene drops a pizza
// for a press that it sees come after a pointer without one, so a landing
// finger first shows where it is, as a mouse moves there before it is
// pressed. After each landing, press and lift the next step waits until the
// scene has polled: the browser holds the page's timers back for a while
// after a finger lands (it answers the touch first), and a finger lifted or
// slid away within that time is still seen down where it landed, once.
enum class Change { Land, Press, Move, Lift };
struct ContactStep {
    Change change;
    long x;
    long y;
};
std::deque<ContactStep> contactSteps;
std::optional<unsigned> changedAtPoll;  // the polls when the last landing, press or lift was applied

// The click that activates the page drops nothing, as the click that
// activates a desktop window: there the activation and its press reach the
// scene in one pass, so the scene first sees the button already held. A
// browser sends the two apart, a few milliseconds either way. A press just
// before the activation is released by it, as every activation releases the
// buttons; a press soon after it is held apart from what the scene sees
// until it is released. A press is timed by its own time stamp, which the
// browser gives it when it happens: on a busy machine Firefox has handed
// the page the activating press 200 ms after it happened, after the focus.
constexpr double kActivatingClickMs = 100;  // browsers have been seen to send the two up to 25 ms apart
double activatedAt = -kActivatingClickMs - 1;  // when the page last became active, in milliseconds
int heldApart = 0;  // the activating click's buttons, held but not shown to the scene

// The buttons as the scene's last poll read them (−1 for no pointer; a new
// scene has read none held), and the polls when the pass last looked.
int sceneButtons = 0;
unsigned lookedAtPoll = 0;

struct KeyName {
    std::string_view code;
    Key key;
};

// KeyboardEvent.code names the physical key, whatever the layout.
constexpr KeyName kKeys[] = {
    {"F1", Key::F1},     {"F2", Key::F2},       {"F3", Key::F3},         {"F4", Key::F4},
    {"F5", Key::F5},     {"F6", Key::F6},       {"F7", Key::F7},         {"F8", Key::F8},
    {"F9", Key::F9},     {"F10", Key::F10},     {"F11", Key::F11},       {"F12", Key::F12},
    {"Home", Key::Home}, {"ArrowUp", Key::Up},  {"PageUp", Key::PageUp}, {"ArrowLeft", Key::Left},
    {"ArrowRight", Key::Right}, {"End", Key::End}, {"ArrowDown", Key::Down}, {"PageDown", Key::PageDown},
    {"Insert", Key::Insert}, {"Delete", Key::Delete},
    {"Numpad0", Key::Keypad0}, {"Numpad1", Key::Keypad1}, {"Numpad2", Key::Keypad2},
    {"Numpad3", Key::Keypad3}, {"Numpad4", Key::Keypad4}, {"Numpad5", Key::Keypad5},
    {"Numpad6", Key::Keypad6}, {"Numpad7", Key::Keypad7}, {"Numpad8", Key::Keypad8},
    {"Numpad9", Key::Keypad9}, {"NumpadDecimal", Key::KeypadDecimal},
    {"NumpadDivide", Key::KeypadDivide}, {"NumpadEnter", Key::KeypadEnter},
    {"Tab", Key::Tab}, {"Enter", Key::Enter}, {"Escape", Key::Escape}, {"Backspace", Key::Backspace},
    {"Digit2", Key::Digit2},
};

// KeyboardEvent.key of keys that type a control character.
struct ControlKey {
    std::string_view key;
    char32_t character;
};
constexpr ControlKey kControlKeys[] = {
    {"Tab", U'\t'}, {"Enter", U'\r'}, {"Escape", 0x1B}, {"Backspace", U'\b'}, {"Delete", 0x7F},
};

// Keys whose browser default would act on the page: scroll it, move the
// focus away or leave the page.
constexpr std::string_view kPageKeys[] = {
    "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", " ", "Tab", "Backspace", "Escape",
    "PageUp", "PageDown", "Home", "End",
};

Key keyFor(std::string_view code) {
    for (const KeyName& k : kKeys)
        if (k.code == code) return k.key;
    return Key::Other;
}

// The one character that KeyboardEvent.key holds, or 0 when it names a key
// ("Shift", "ArrowUp", "Dead") instead.
char32_t singleCharacter(const char* utf8) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    if (s[0] == 0) return 0;
    int n = s[0] < 0x80 ? 1 : s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC0 ? 2 : 0;
    if (n == 0 || std::strlen(utf8) != static_cast<std::size_t>(n)) return 0;
    char32_t c = n == 1 ? s[0] : s[0] & (0x7F >> n);
    for (int i = 1; i < n; ++i) c = c << 6 | (s[i] & 0x3F);
    return c;
}

KeyPress pressFor(const EmscriptenKeyboardEvent& e) {
    KeyPress press;
    press.key = keyFor(e.code);
    press.shift = e.shiftKey;
    press.ctrl = e.ctrlKey;
    press.alt = e.altKey;
    for (const ControlKey& k : kControlKeys)
        if (k.key == e.key) press.character = k.character;
    if (press.key == Key::KeypadEnter) press.character = U'\r';
    // Keypad keys post by their position; with Num Lock their digit comes as
    // text, like every printable character.
    const bool keypad = press.key >= Key::Keypad0 && press.key <= Key::KeypadDivide;
    if (press.character == 0 && !keypad) press.character = singleCharacter(e.key);
    return press;
}

// What the press types as text: a printable character with no Ctrl, Alt or
// Meta held.
bool typesText(const EmscriptenKeyboardEvent& e) {
    const char32_t c = singleCharacter(e.key);
    return !e.ctrlKey && !e.altKey && !e.metaKey && c >= 0x20 && c != 0x7F;
}

int buttonBit(unsigned short button) {
    switch (button) {
        case 0: return 1;  // left
        case 1: return 4;  // middle
        case 2: return 2;  // right
        default: return 0;
    }
}

// Positions are kept as unsigned 16-bit values: a point left of or above the
// canvas becomes large, and is never reported since inside is then false.
int clientCoordinate(long v) { return static_cast<std::uint16_t>(v); }

// A mouse event's position comes in whole CSS pixels, cut down from where
// the pointer is; the middle of that pixel is the nearest guess. Where a CSS
// pixel is a Screen pixel or more it changes nothing; on a canvas shown
// smaller, it is the Screen pixel that the browser shows there.
constexpr double kMiddle = 0.5;

// When a press happened, on the clock of the times the page hears events:
// its own time stamp, or, from a browser whose stamps are on another clock
// (later than the page heard it, or none), when the page heard it.
double pressTime(const PageEvent& event) {
    const double stamp = event.mouse.timestamp;
    return stamp > 0 && stamp <= event.time ? stamp : event.time;
}

void queueMouse(int type, const EmscriptenMouseEvent& e) {
    PageEvent event;
    event.type = type;
    event.mouse = e;
    window.point(e.clientX + kMiddle, e.clientY + kMiddle, event.mouse.targetX, event.mouse.targetY);
    window.queue(event);
}

EM_BOOL onMouseDown(int type, const EmscriptenMouseEvent* e, void*) {
    heldFromCanvas |= buttonBit(e->button) | (e->buttons & kExtraButtons);
    window.focus();  // the press's own focusing is prevented with the rest
    queueMouse(type, *e);
    return EM_TRUE;  // no text selection, no middle-click scrolling, no dragging
}

EM_BOOL onMouseUp(int type, const EmscriptenMouseEvent* e, void*) {
    const bool ours = heldFromCanvas != 0;
    heldFromCanvas &= ~buttonBit(e->button) & (~kExtraButtons | e->buttons);
    queueMouse(type, *e);
    return ours ? EM_TRUE : EM_FALSE;  // the extra buttons' back and forward stay ours
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void*) {
    queueMouse(type, *e);
    return EM_FALSE;
}

EM_BOOL onWheel(int type, const EmscriptenWheelEvent* e, void*) {
    PageEvent event;
    event.type = type;
    event.wheel = *e;
    window.point(e->mouse.clientX + kMiddle, e->mouse.clientY + kMiddle, event.wheel.mouse.targetX,
                 event.wheel.mouse.targetY);
    window.queue(event);
    return EM_TRUE;  // the page does not scroll
}

EM_BOOL onKeyDown(int type, const EmscriptenKeyboardEvent* e, void*) {
    PageEvent event;
    event.type = type;
    event.key = *e;
    window.queue(event);
    if (isFullScreenKey(*e)) return EM_TRUE;
    // The browser's own shortcuts go on working.
    if (e->ctrlKey || e->altKey || e->metaKey) return EM_FALSE;
    for (const std::string_view key : kPageKeys)
        if (key == e->key) return EM_TRUE;
    return EM_FALSE;
}

// An extra button's press or release: both extra bits as the event reports
// them held.
int takeExtraButtons(int buttons, const EmscriptenMouseEvent& e) {
    return e.button > 2 ? (buttons & ~kExtraButtons) | (e.buttons & kExtraButtons) : buttons;
}

void pointerMoved(long x, long y) {
    pointerX = x;
    pointerY = y;
}

// Worked out afresh at every event, from where the pointer now is.
void workOutInside(int screenWidth, int screenHeight) {
    mouseState().inside =
        overCanvas && pointerX >= 0 && pointerY >= 0 && pointerX < screenWidth && pointerY < screenHeight;
}

bool isContactEvent(int type) { return type >= kContactDown && type <= kContactLift; }
bool isMouseEvent(int type) { return type != EMSCRIPTEN_EVENT_KEYDOWN && !isContactEvent(type); }

// One pointer at a time. A contact lands only while no other touches and no
// mouse button is held; after that only its own events count, and the
// mouse's none until the scene has seen it lift.
void takeContact(const PageEvent& event) {
    const ContactEvent& c = event.contact;
    switch (event.type) {
        case kContactDown:
            if (contact || mouseHeld != 0) return;
            contact = c.pointer;
            contactSteps.push_back({Change::Land, c.targetX, c.targetY});
            contactSteps.push_back({Change::Press, c.targetX, c.targetY});
            return;
        case kContactMove:
            if (contact == c.pointer) contactSteps.push_back({Change::Move, c.targetX, c.targetY});
            return;
        default:
            if (contact != c.pointer) return;
            contact.reset();
            contactSteps.push_back({Change::Lift, c.targetX, c.targetY});
            return;
    }
}

// The canvas's own events, and moves and releases anywhere in the page: a
// button held over the canvas keeps the pointer, so its release counts
// wherever it happens. Keys anywhere in the page: a click beside the canvas
// moves the focus off it, and the keys must not go with it. Without
// callbacks, every listener goes.
void listen(bool on) {
    emscripten_set_mousedown_callback(target, nullptr, EM_FALSE, on ? onMouseDown : nullptr);
    emscripten_set_mouseenter_callback(target, nullptr, EM_FALSE, on ? onMouse : nullptr);
    emscripten_set_mouseleave_callback(target, nullptr, EM_FALSE, on ? onMouse : nullptr);
    emscripten_set_wheel_callback(target, nullptr, EM_FALSE, on ? onWheel : nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, on ? onKeyDown : nullptr);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, on ? onMouse : nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, on ? onMouseUp : nullptr);
    pizzadrop_contacts_listen(on ? target : nullptr);
}

}  // namespace

void beginWindowInput(const char* canvas, const PageWindow& lent) {
    codePage = std::make_unique<CodePage437>();
    heldFromCanvas = 0;
    overCanvas = false;
    mouseHeld = 0;
    contact.reset();
    contactSteps.clear();
    changedAtPoll.reset();
    activatedAt = -kActivatingClickMs - 1;
    heldApart = 0;
    sceneButtons = 0;
    lookedAtPoll = mouseState().polls;
    target = canvas;
    window = lent;
    if (target) listen(true);  // no document: no events
}

void endWindowInput() {
    if (target) listen(false);
    target = nullptr;
    window = {};
    codePage.reset();
}

bool isInputEvent(int type) {
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
        case EMSCRIPTEN_EVENT_MOUSEUP:
        case EMSCRIPTEN_EVENT_MOUSEMOVE:
        case EMSCRIPTEN_EVENT_MOUSEENTER:
        case EMSCRIPTEN_EVENT_MOUSELEAVE:
        case EMSCRIPTEN_EVENT_WHEEL:
        case EMSCRIPTEN_EVENT_KEYDOWN:
        case kContactDown:
        case kContactMove:
        case kContactLift:
            return true;
        default:
            return false;
    }
}

bool isFullScreenKey(const EmscriptenKeyboardEvent& key) {
    const std::string_view code = key.code;
    return key.altKey && !key.ctrlKey && !key.metaKey && (code == "Enter" || code == "NumpadEnter");
}

void clearMouseButtons() {
    mouseState().buttons = 0;
    mouseHeld = 0;
    contactSteps.clear();  // what a contact was still to show is released too
    heldApart = 0;
}

void pageActivationChanged(bool active, double time) {
    clearMouseButtons();
    if (active) activatedAt = time;
}

void tellPageOfPresses(bool active) {
    const MouseState& mouse = mouseState();
    if (mouse.polls == lookedAtPoll) return;
    lookedAtPoll = mouse.polls;
    const int buttons = active && mouse.inside ? mouse.buttons : -1;
    if (buttons > 0 && sceneButtons == 0) pizzadrop_page_pressed();
    sceneButtons = buttons;
}

void advanceContact(int screenWidth, int screenHeight) {
    MouseState& mouse = mouseState();
    while (!contactSteps.empty()) {
        const ContactStep step = contactSteps.front();
        if (changedAtPoll == mouse.polls) return;  // the last change not seen yet
        contactSteps.pop_front();
        pointerMoved(step.x, step.y);
        switch (step.change) {
            case Change::Land: overCanvas = true; break;
            case Change::Press: mouse.buttons |= 1; break;
            case Change::Move: break;
            // A lifted finger is no pointer: nothing is over the canvas.
            case Change::Lift: overCanvas = false; mouse.buttons &= ~1; break;
        }
        workOutInside(screenWidth, screenHeight);
        // A landing and a move place the pointer; a press and a lift, like
        // the mouse's, do not.
        if (step.change == Change::Land || step.change == Change::Move) {
            mouse.x = clientCoordinate(step.x);
            mouse.y = clientCoordinate(step.y);
        }
        if (step.change != Change::Move) changedAtPoll = mouse.polls;
    }
}

bool inputSettled() {
    const KeyQueue& keys = keyQueue();
    return contactSteps.empty() && keys.readIndex == keys.writeIndex;
}

void queueContact(int phase, int pointer, double clientX, double clientY) {
    if (!target) return;  // not listening: no canvas to map the contact to
    PageEvent event;
    event.type = kContactDown + phase;
    event.contact.pointer = pointer;
    window.point(clientX, clientY, event.contact.targetX, event.contact.targetY);
    if (event.type == kContactDown) window.focus();  // as a press of the mouse does
    window.queue(event);
}

void handleInputEvent(const PageEvent& event, int screenWidth, int screenHeight) {
    if (isContactEvent(event.type)) {
        takeContact(event);
        advanceContact(screenWidth, screenHeight);
        return;
    }
    if (isMouseEvent(event.type) && (contact || !contactSteps.empty())) return;
    MouseState& mouse = mouseState();
    const EmscriptenMouseEvent& m = event.mouse;
    switch (event.type) {
        case EMSCRIPTEN_EVENT_MOUSEENTER: overCanvas = true; pointerMoved(m.targetX, m.targetY); break;
        case EMSCRIPTEN_EVENT_MOUSELEAVE: overCanvas = false; pointerMoved(m.targetX, m.targetY); break;
        case EMSCRIPTEN_EVENT_MOUSEDOWN: overCanvas = true; pointerMoved(m.targetX, m.targetY); break;
        case EMSCRIPTEN_EVENT_MOUSEMOVE:
        case EMSCRIPTEN_EVENT_MOUSEUP: pointerMoved(m.targetX, m.targetY); break;
        case EMSCRIPTEN_EVENT_WHEEL: pointerMoved(event.wheel.mouse.targetX, event.wheel.mouse.targetY); break;
        default: break;
    }
    workOutInside(screenWidth, screenHeight);

    switch (event.type) {
        case EMSCRIPTEN_EVENT_MOUSEMOVE:
            mouse.x = clientCoordinate(event.mouse.targetX);
            mouse.y = clientCoordinate(event.mouse.targetY);
            break;
        case EMSCRIPTEN_EVENT_MOUSEDOWN: {
            mouse.x = clientCoordinate(event.mouse.targetX);
            mouse.y = clientCoordinate(event.mouse.targetY);
            const int before = mouseHeld;
            mouseHeld = takeExtraButtons(mouseHeld | buttonBit(event.mouse.button), event.mouse);
            if (pressTime(event) - activatedAt <= kActivatingClickMs) heldApart |= mouseHeld & ~before;
            break;
        }
        case EMSCRIPTEN_EVENT_MOUSEUP:
            mouseHeld = takeExtraButtons(mouseHeld & ~buttonBit(event.mouse.button), event.mouse);
            heldApart &= mouseHeld;
            break;
        case EMSCRIPTEN_EVENT_WHEEL:
            // A step away from the user scrolls up: a negative delta.
            if (event.wheel.deltaY != 0) mouse.wheel += event.wheel.deltaY < 0 ? 1 : -1;
            if (event.wheel.deltaX != 0) mouse.horizontalWheel += event.wheel.deltaX < 0 ? 1 : -1;
            break;
        case EMSCRIPTEN_EVENT_KEYDOWN: {
            const PostedCodes posted = translateKeyPress(pressFor(event.key));
            for (int i = 0; i < posted.count; ++i) postKey(posted.codes[static_cast<std::size_t>(i)]);
            if (codePage && typesText(event.key)) codePage->convert(event.key.key, [](int byte) { postKey(byte); });
            break;
        }
        default:
            break;
    }
    if (isMouseEvent(event.type)) mouse.buttons = mouseHeld & ~heldApart;
}

}  // namespace pizzadrop

// The page's entry for contacts (contacts.js).
extern "C" EMSCRIPTEN_KEEPALIVE void pizzadrop_contact(int phase, int pointer, double clientX, double clientY) {
    pizzadrop::queueContact(phase, pointer, clientX, clientY);
}
