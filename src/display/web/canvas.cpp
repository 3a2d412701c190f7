// The page's back-end: the Screen shows in a canvas through its 2D context.
// The page has one thread, and the browser's event loop plays the display
// thread: a presentation pass copies the marked lines into the canvas and
// then handles the page events queued since the last pass. A pass runs when
// one is asked for, as soon as the running task has done its work: at the
// end of the frame's own task when the scene lets go of the Screen, so each
// frame shows as soon as it is drawn, and right after a page event. The
// scene gives the thread back only in its pause, never between lockScreen
// and unlockScreen, so a pass never finds the Screen locked. At rest, where
// the next frame would change nothing, the frames' timer keeps its rhythm
// without waking the program until a page event comes.
// Without a document (node, which runs the unit tests) the Screen has no
// canvas: passes present nowhere and no event comes, as with SDL's dummy
// driver.

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <vector>

#include "display/display_thread.h"
#include "display/web/pause_then.h"
#include "input/input_events.h"
#include "input/web/html5_events.h"

// The page's side, in canvas.js.
extern "C" {
int pizzadrop_canvas_open(int width, int height);  // 1 with a canvas, 0 without a document
void pizzadrop_canvas_close();
void pizzadrop_canvas_present(const void* rgba, int firstLine, int lines, int width);
void pizzadrop_canvas_point(double clientX, double clientY, long* xy);
void pizzadrop_canvas_focus();
void pizzadrop_canvas_fit();
void pizzadrop_canvas_toggle_full_screen();
int pizzadrop_page_active();
void pizzadrop_pass_soon();  // a pass once the running task has ended; one however often asked
void pizzadrop_frame_timer(int milliseconds);  // pizzadrop_frame_task after that long
void pizzadrop_frames_rest(int on);  // the timer keeps its rhythm but brings no frame until a pass is asked
}

namespace pizzadrop {
namespace display {
namespace {

constexpr const char* kCanvas = "#screen";
constexpr std::uint32_t kOpaque = 0xFF000000u;  // the page never shows through the canvas

Screen* screen = nullptr;
bool hasCanvas = false;

// The frame that the frames' timer brings next, and whether one is running:
// its task ends with the pass it asked for. And whether the frame said that
// the next would change nothing, given the same input.
void (*nextFrame)() = nullptr;
bool inFrame = false;
bool passWanted = false;
bool nextChangesNothing = false;

// Pixels as the canvas shows them, R, G, B and an opaque alpha a pixel; a
// pass sends the canvas only the bands whose lines changed here.
std::vector<std::uint32_t> shown;
std::vector<PageEvent> pending;   // queued by the page's callbacks
std::vector<PageEvent> handling;  // the pass's copy

std::uint32_t expand5(std::uint32_t v) { return v << 3 | v >> 2; }
std::uint32_t expand6(std::uint32_t v) { return v << 2 | v >> 4; }

// R, G, B and alpha bytes, as a little-endian word.
std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return kOpaque | b << 16 | g << 8 | r; }

// Converts line y into what the canvas shows; false when it already showed
// exactly that. At rest the scene redraws an unchanging picture every frame:
// comparing first spares the canvas an update each pass.
bool convertLine(int y) {
    const std::uint8_t* source = screen->pixels.data() + static_cast<std::size_t>(y) * screen->pitch;
    std::uint32_t* target = shown.data() + static_cast<std::size_t>(y) * screen->width;
    const int width = screen->width;
    std::uint32_t differs = 0;
    const auto put = [&](int x, std::uint32_t v) {
        differs |= target[x] ^ v;
        target[x] = v;
    };
    // One loop for each depth, so that the usual one, 32 bits, is a plain
    // loop over words.
    if (screen->bytesPerPixel == 4) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t p;
            __builtin_memcpy(&p, source + x * 4, 4);
            put(x, kOpaque | (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF));
        }
    } else if (screen->bytesPerPixel == 2) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = source[x * 2] | source[x * 2 + 1] << 8;
            put(x, screen->depth == 15 ? rgba(expand5(p >> 10 & 31), expand5(p >> 5 & 31), expand5(p & 31))
                                       : rgba(expand5(p >> 11), expand6(p >> 5 & 63), expand5(p & 31)));
        }
    } else {
        // Palette pixels show through the Screen's colour table (0x00BBGGRR).
        for (int x = 0; x < width; ++x) put(x, kOpaque | (screen->palette[source[x] & screen->colourMask] & 0xFFFFFF));
    }
    return differs != 0;
}

// One update of the canvas a pass, from the first changed line to the last:
// each update costs the browser a fixed price, whatever its height.
void presentMarkedLines() {
    int first = -1;
    int last = -1;
    for (int y = 0; y < screen->height; ++y) {
        if (!screen->changedLines[static_cast<std::size_t>(y)]) continue;
        screen->changedLines[static_cast<std::size_t>(y)] = 0;
        if (!convertLine(y)) continue;
        if (first < 0) first = y;
        last = y;
    }
    if (first >= 0 && hasCanvas)
        pizzadrop_canvas_present(shown.data() + static_cast<std::size_t>(first) * screen->width, first,
                                 last - first + 1, screen->width);
    passPresented(*screen);
}

// Only a change counts: WebKit sends the window's focus twice, and the
// second must not release the press that came with the first.
void pageFocusChanged(double time) {
    const bool active = pizzadrop_page_active() != 0;
    if (active == windowActive()) return;
    activationChanged(*screen, active);  // the next pass redraws the whole canvas
    pageActivationChanged(active, time);
}

void handleEvent(const PageEvent& event) {
    switch (event.type) {
        case EMSCRIPTEN_EVENT_FOCUS:
        case EMSCRIPTEN_EVENT_BLUR:
        case EMSCRIPTEN_EVENT_VISIBILITYCHANGE:
            pageFocusChanged(event.time);
            return;
        case EMSCRIPTEN_EVENT_FULLSCREENCHANGE:
        case EMSCRIPTEN_EVENT_RESIZE:
            pizzadrop_canvas_fit();
            markAllLines(*screen);
            return;
        case EMSCRIPTEN_EVENT_KEYDOWN:
            if (isFullScreenKey(event.key)) {
                // The key press still counts as the user's gesture that the
                // browser asks for before it goes full screen.
                if (windowActive()) pizzadrop_canvas_toggle_full_screen();
                return;
            }
            break;
        default:
            break;
    }
    if (isInputEvent(event.type)) handleInputEvent(event, screen->width, screen->height);
}

// The page's events, queued for the next pass, which is asked for.
void queuePageEvent(const PageEvent& event) {
    pending.push_back(event);
    pending.back().time = emscripten_get_now();
    pizzadrop_pass_soon();
}

void canvasPoint(double clientX, double clientY, long& x, long& y) {
    long xy[2] = {-1, -1};
    if (hasCanvas) pizzadrop_canvas_point(clientX, clientY, xy);
    x = xy[0];
    y = xy[1];
}

void focusCanvas() {
    if (hasCanvas) pizzadrop_canvas_focus();
}

// Activation, size and full-screen events: the pass needs only their type.
template <typename Event>
EM_BOOL onWindow(int type, const Event*, void*) {
    PageEvent event;
    event.type = type;
    queuePageEvent(event);
    return EM_FALSE;
}

void listenToPage(bool on) {
    const auto focus = on ? onWindow<EmscriptenFocusEvent> : nullptr;
    const auto ui = on ? onWindow<EmscriptenUiEvent> : nullptr;
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, focus);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, focus);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, ui);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE,
                                             on ? onWindow<EmscriptenVisibilityChangeEvent> : nullptr);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE,
                                             on ? onWindow<EmscriptenFullscreenChangeEvent> : nullptr);
}

// One presentation pass; true when it showed nothing new and handled no
// event, so that the input that the next frame reads is what the last read.
// A pass asked before the Screen closed finds none.
bool presentationPass() {
    if (!screen || screen->locked) return false;  // the scene never yields holding the lock; be sure
    const std::lock_guard hold(screenLock());
    const bool skipped = passSkips(*screen);
    if (!skipped) presentMarkedLines();
    tellPageOfPresses(windowActive());
    advanceContact(screen->width, screen->height);
    handling.swap(pending);
    const bool heard = !handling.empty();
    for (const PageEvent& event : handling) handleEvent(event);
    handling.clear();
    return skipped && !heard;
}

}  // namespace

void screenReleased() {
    if (inFrame) {
        passWanted = true;
    } else {
        pizzadrop_pass_soon();
    }
}

void pauseThen(int milliseconds, void (*frame)(), bool changesNothing) {
    nextFrame = frame;
    nextChangesNothing = changesNothing;
    pizzadrop_frame_timer(milliseconds);
}

bool startDisplayThread(Screen& target, const std::string&, bool fullScreen, int, std::string& error) {
    // The browser goes full screen only at a user's key press or click.
    if (fullScreen) {
        error = "a page cannot start in full screen";
        return false;
    }
    screen = &target;
    hasCanvas = pizzadrop_canvas_open(target.width, target.height) != 0;
    shown.assign(static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height), kOpaque);
    pending.clear();
    {
        const std::lock_guard hold(screenLock());
        beginWindowInput(hasCanvas ? kCanvas : nullptr, PageWindow{queuePageEvent, canvasPoint, focusCanvas});
        setWindowActive(!hasCanvas || pizzadrop_page_active() != 0);
    }
    if (hasCanvas) listenToPage(true);
    return true;
}

void stopDisplayThread() {
    if (!screen) return;
    if (hasCanvas) listenToPage(false);
    {
        const std::lock_guard hold(screenLock());
        setWindowActive(false);
        endWindowInput();
    }
    if (hasCanvas) pizzadrop_canvas_close();
    pending.clear();
    nextFrame = nullptr;  // a frame waiting at rest finds no Screen to draw on
    pizzadrop_frames_rest(0);
    screen = nullptr;
    hasCanvas = false;
}

}  // namespace display
}  // namespace pizzadrop

// One presentation pass, as asked for.
extern "C" EMSCRIPTEN_KEEPALIVE void pizzadrop_presentation_pass() { pizzadrop::display::presentationPass(); }

// A frame, brought by the frames' timer, in a task of its own that ends with
// the pass the frame asked for: one call into the program a frame, where a
// microtask after it would be a second. The frame asks for its pause before
// it returns, so the pass runs during the pause, as a display thread's
// would. At rest, where the next frame would change nothing, its pass shows
// nothing and no input is on its way, the timer goes on without calling
// here until a page event asks for a pass.
extern "C" EMSCRIPTEN_KEEPALIVE void pizzadrop_frame_task() {
    using namespace pizzadrop::display;
    void (*const frame)() = nextFrame;
    nextFrame = nullptr;
    if (!frame) return;
    inFrame = true;
    nextChangesNothing = false;
    frame();  // Escape ends the program here, and nothing after it runs
    inFrame = false;
    bool quiet = true;
    if (passWanted) {
        passWanted = false;
        quiet = presentationPass();
    }
    if (nextChangesNothing && quiet && pizzadrop::inputSettled()) pizzadrop_frames_rest(1);
}
