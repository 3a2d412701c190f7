// The Wayland window behind the desktop's display thread
// (platform_window.h): a surface of the compositor's, shown from buffers in
// shared memory (wl_shm), its frame drawn by libdecor where the compositor
// draws none, and the seat's pointer and keyboard (input/wayland/). The
// connection is the display thread's alone: its events are read and handled
// in the pass, under the Screen lock.
//
// The compositor places the window; a client has no position and sets no
// display mode, so there is no full screen: each request for it is a switch
// that fails, and the window is rebuilt as it was.
//
// The desktop's scale is the outputs' the surface is on (the largest), or
// the compositor's preferred fractional scale for it; the display thread
// turns it into the factor f. The buffers are in device pixels, f × f a
// Screen pixel, mapped onto the output 1:1 (geometry.h): by the buffer scale
// where the output's scale is f, else through a viewport, with black padding
// where the output's pixel grid does not divide.

#include <dirent.h>
#include <fcntl.h>
#include <libdecor.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "display/display_thread.h"
#include "display/platform_window.h"
#include "display/scale.h"
#include "display/wayland/frames.h"
#include "display/wayland/geometry.h"
#include "display/wayland/session_inhibit.h"
#include "display/wayland/window.h"
#include "fractional-scale-v1-client-protocol.h"
#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "input/input.h"
#include "input/input_events.h"
#include "input/wayland/wayland_events.h"
#include "xdg-shell-client-protocol.h"

namespace pizzadrop::display {
namespace {

using wayland::pointerNumerator;
using wayland::SessionInhibit;
using wayland::SurfaceGeometry;
using wayland::surfaceGeometry;

// Buffers of one pool: the pass writes the free one while the compositor
// may still read the other, which it gives back once a later commit has
// taken its place. With neither free the marks wait for the next pass. Each
// is as large as the window, so a third would cost a megabyte and more for
// a pass that the next one makes up 10 ms later.
constexpr int kBufferCount = 2;
// How long a new window waits for the compositor's first configure.
constexpr auto kConfigureWait = std::chrono::seconds(5);
// wl_surface.damage_buffer came with version 4.
constexpr std::uint32_t kCompositorVersion = 4;
// The wheel's click steps (axis_discrete) and the pointer frames: version 5.
constexpr std::uint32_t kSeatVersion = 5;
// The output's scale came with version 2.
constexpr std::uint32_t kOutputVersion = 2;
// The pointer's picture, in pixels, unless XCURSOR_SIZE says.
constexpr int kCursorSize = 24;
// How long a pass waits for the compositor to ask for a frame before it
// commits anyway: a compositor that hides the window asks for none, and one
// that lost a request still sees the picture within this.
constexpr auto kFrameWait = std::chrono::seconds(1);
// The fractional-scale protocol's denominator.
constexpr int kScaleUnit = 120;
// What the session bus is told.
constexpr char kInhibitReason[] = "the toy is running";

// Set by start, constant until finish.
Screen* screen = nullptr;
std::string title;

// The connection and the compositor's globals, from start to finish.
wl_display* display = nullptr;
wl_registry* registry = nullptr;
wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
bool hasWmBase = false;  // xdg-shell: libdecor makes the toplevel through its own binding
wl_seat* seat = nullptr;
zwp_idle_inhibit_manager_v1* idleInhibitManager = nullptr;
wp_viewporter* viewporter = nullptr;
wp_fractional_scale_manager_v1* fractionalScaleManager = nullptr;
bool hasDecorationManager = false;  // the compositor draws frames itself
libdecor* decorContext = nullptr;
// The pointer's picture: the cursor theme's arrow (XCURSOR_THEME and
// XCURSOR_SIZE, as every Wayland client reads them).
wl_cursor_theme* cursorTheme = nullptr;
wl_surface* cursorSurface = nullptr;
int cursorScale = 0;  // the theme's pictures are for this output scale
// The compositor's preferred scale for the window, n/120; 0 before it said.
int preferredNumerator = 0;
// An output's scale or mode, the outputs the surface is on, or the preferred
// scale changed since the display thread last heard.
bool desktopChanged = false;
SessionInhibit sessionInhibit;

// An output's state as its last done made it; scale and mode come before.
struct Output {
    wl_output* output = nullptr;
    std::uint32_t name = 0;
    int scale = 1;
    Size mode;  // device pixels; 0 x 0 until known
    int pendingScale = 1;
    Size pendingMode;
};
std::vector<std::unique_ptr<Output>> outputs;

struct Buffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    bool busy = false;  // the compositor holds it until its release
};

// The window, while there is one.
struct Window {
    wl_surface* surface = nullptr;
    libdecor_frame* frame = nullptr;
    zwp_idle_inhibitor_v1* inhibitor = nullptr;
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractionalScale = nullptr;
    wl_callback* frameCallback = nullptr;  // asked with the last commit, not yet done
    std::chrono::steady_clock::time_point committedAt;
    bool configured = false;
    bool shown = false;  // its first frame is committed
    bool activated = false;                // as the compositor's last configure says
    bool reportedActive = false;           // as the display thread was last told
    bool wasFullScreenOrMaximised = false;  // in the last configure
    bool fullScreenAsked = false;
    std::vector<wl_output*> entered;
    int scale = 1;                   // f: device pixels a Screen pixel spans in the buffers
    int numerator = kScaleUnit;      // the output's n/120 the buffers were made for
    SurfaceGeometry geometry;        // of the buffers
    void* pool = nullptr;
    std::size_t poolBytes = 0;
    Buffer buffers[kBufferCount];
    wayland::Frames frames;  // what the buffers hold
};
Window win;
std::string openFailure;
bool screenSaverOff = false;

// The compositor is gone or broke the connection: nothing is left to put
// back on it. Say so in one line and end, as when the X server goes.
[[noreturn]] void connectionLost() {
    static constexpr char message[] = "pizzadrop: lost the connection to the display\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(1);
}

// Sends what waits to go out, reads what has come (waiting up to the
// timeout for it) and handles it: through libdecor, whose plugin may have
// a connection or events of its own to serve (GTK's).
void pump(int timeoutMs) {
    if (libdecor_dispatch(decorContext, timeoutMs) < 0 || wl_display_get_error(display) != 0) connectionLost();
    // What the read left queued (events read by another wait).
    if (wl_display_dispatch_pending(display) < 0) connectionLost();
}

void flush() {
    if (wl_display_flush(display) < 0 && errno != EAGAIN) connectionLost();
}

// The outputs.

void outputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    const char*, const char*, std::int32_t) {}
void outputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
    if (flags & WL_OUTPUT_MODE_CURRENT) static_cast<Output*>(data)->pendingMode = {width, height};
}
void outputDone(void* data, wl_output*) {
    Output& output = *static_cast<Output*>(data);
    if (output.scale == output.pendingScale && output.mode.width == output.pendingMode.width &&
        output.mode.height == output.pendingMode.height)
        return;
    output.scale = output.pendingScale;
    output.mode = output.pendingMode;
    desktopChanged = true;
}
void outputScale(void* data, wl_output*, std::int32_t factor) {
    static_cast<Output*>(data)->pendingScale = std::max(factor, 1);
}
void outputName(void*, wl_output*, const char*) {}
void outputDescription(void*, wl_output*, const char*) {}
const wl_output_listener outputListener{outputGeometry, outputMode,  outputDone,
                                        outputScale,    outputName, outputDescription};

// Of the outputs the surface is on, the one of the largest scale; before it
// is on any, of them all, which is the one output where there is one.
const Output* largestOutput() {
    const Output* largest = nullptr;
    for (const auto& known : outputs) {
        const bool on = std::find(win.entered.begin(), win.entered.end(), known->output) != win.entered.end();
        if (on && (!largest || known->scale > largest->scale)) largest = known.get();
    }
    if (!largest)
        for (const auto& known : outputs)
            if (!largest || known->scale > largest->scale) largest = known.get();
    return largest;
}

int wholeScale() {
    const Output* output = largestOutput();
    return output ? output->scale : 1;
}

// n/120 device pixels a logical pixel on the window's output: the preferred
// fractional scale where the compositor sent one and a viewport can map it,
// else the output's whole scale.
int outputNumerator() {
    if (preferredNumerator > 0 && viewporter) return preferredNumerator;
    return kScaleUnit * wholeScale();
}

// The desktop as the display thread hears it (platform_window.h): the
// compositor's frame, if any, is drawn around the window by the compositor
// and placed by it, so no borders count.
DesktopScale desktopScale() {
    DesktopScale desktop;
    desktop.scale = preferredNumerator > 0 ? static_cast<double>(preferredNumerator) / kScaleUnit : wholeScale();
    if (const Output* output = largestOutput()) desktop.workArea = output->mode;
    return desktop;
}

// The registry.

void registryGlobal(void*, wl_registry* from, std::uint32_t name, const char* interface, std::uint32_t version) {
    const std::string_view which = interface;
    if (which == wl_compositor_interface.name && version >= kCompositorVersion && !compositor) {
        compositor = static_cast<wl_compositor*>(wl_registry_bind(from, name, &wl_compositor_interface, kCompositorVersion));
    } else if (which == wl_shm_interface.name && !shm) {
        shm = static_cast<wl_shm*>(wl_registry_bind(from, name, &wl_shm_interface, 1));
    } else if (which == xdg_wm_base_interface.name) {
        hasWmBase = true;
    } else if (which == "zxdg_decoration_manager_v1") {
        hasDecorationManager = true;  // libdecor binds it itself
    } else if (which == wp_viewporter_interface.name && !viewporter) {
        viewporter = static_cast<wp_viewporter*>(wl_registry_bind(from, name, &wp_viewporter_interface, 1));
    } else if (which == wp_fractional_scale_manager_v1_interface.name && !fractionalScaleManager) {
        fractionalScaleManager = static_cast<wp_fractional_scale_manager_v1*>(
            wl_registry_bind(from, name, &wp_fractional_scale_manager_v1_interface, 1));
    } else if (which == wl_seat_interface.name && !seat) {
        seat = static_cast<wl_seat*>(wl_registry_bind(from, name, &wl_seat_interface, std::min(version, kSeatVersion)));
        wayland_input::attachSeat(seat);
    } else if (which == wl_output_interface.name && version >= kOutputVersion) {
        auto output = std::make_unique<Output>();
        output->name = name;
        output->output = static_cast<wl_output*>(wl_registry_bind(from, name, &wl_output_interface, kOutputVersion));
        wl_output_add_listener(output->output, &outputListener, output.get());
        outputs.push_back(std::move(output));
    } else if (which == zwp_idle_inhibit_manager_v1_interface.name && !idleInhibitManager) {
        idleInhibitManager = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(from, name, &zwp_idle_inhibit_manager_v1_interface, 1));
    }
}

void registryGlobalRemove(void*, wl_registry*, std::uint32_t name) {
    const auto gone = std::find_if(outputs.begin(), outputs.end(), [name](const auto& o) { return o->name == name; });
    if (gone == outputs.end()) return;
    std::erase(win.entered, (*gone)->output);
    wl_output_release((*gone)->output);
    outputs.erase(gone);
    desktopChanged = true;
}

const wl_registry_listener registryListener{registryGlobal, registryGlobalRemove};

// The surface.

void surfaceEnter(void*, wl_surface*, wl_output* output) {
    if (std::find(win.entered.begin(), win.entered.end(), output) == win.entered.end()) win.entered.push_back(output);
    desktopChanged = true;
}

void surfaceLeave(void*, wl_surface*, wl_output* output) {
    std::erase(win.entered, output);
    desktopChanged = true;
}

const wl_surface_listener surfaceListener{surfaceEnter, surfaceLeave};

void preferredScale(void*, wp_fractional_scale_v1*, std::uint32_t numerator) {
    if (numerator == 0 || static_cast<int>(numerator) == preferredNumerator) return;
    preferredNumerator = static_cast<int>(std::min<std::uint32_t>(numerator, 32 * kScaleUnit));
    desktopChanged = true;
}

const wp_fractional_scale_v1_listener fractionalScaleListener{preferredScale};

// The compositor asks for the next frame.
void frameDone(void*, wl_callback* callback, std::uint32_t) {
    wl_callback_destroy(callback);
    if (callback == win.frameCallback) win.frameCallback = nullptr;
}

const wl_callback_listener frameListener{frameDone};

// The buffers.

void bufferRelease(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener bufferListener{bufferRelease};

void destroyBuffers() {
    for (Buffer& buffer : win.buffers) {
        if (buffer.buffer) wl_buffer_destroy(buffer.buffer);
        buffer = {};
    }
    if (win.pool) munmap(win.pool, win.poolBytes);
    win.pool = nullptr;
    win.poolBytes = 0;
}

// Buffers of the Screen at the display thread's factor for the output's
// scale, black as a new window is: fresh shared memory reads as zeros, which
// XRGB shows black (the padding too), and a page is taken only once a pass
// writes it.
bool makeBuffers() {
    destroyBuffers();
    win.scale = windowScale();
    win.numerator = outputNumerator();
    win.geometry = surfaceGeometry({screen->width, screen->height}, win.scale, win.numerator, viewporter != nullptr);
    wayland_input::setPointerScale(pointerNumerator(win.geometry, win.numerator), win.scale);
    const int width = win.geometry.buffer.width;
    const int height = win.geometry.buffer.height;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    const int fd = memfd_create("pizzadrop", MFD_CLOEXEC);
    if (fd < 0) return false;
    const std::size_t poolBytes = bytes * kBufferCount;
    if (ftruncate(fd, static_cast<off_t>(poolBytes)) != 0) {
        close(fd);
        return false;
    }
    void* memory = mmap(nullptr, poolBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(poolBytes));
    close(fd);
    win.pool = memory;
    win.poolBytes = poolBytes;
    std::vector<std::uint32_t*> memories;
    for (int i = 0; i < kBufferCount; ++i) {
        Buffer& buffer = win.buffers[i];
        buffer.buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(bytes) * i, width, height, width * 4,
                                                  WL_SHM_FORMAT_XRGB8888);
        buffer.pixels = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(memory) + bytes * i);
        memories.push_back(buffer.pixels);
        wl_buffer_add_listener(buffer.buffer, &bufferListener, &buffer);
    }
    wl_shm_pool_destroy(pool);
    win.frames.reset(*screen, win.scale, std::move(memories), width);
    return true;
}

int freeBuffer() {
    for (int i = 0; i < kBufferCount; ++i)
        if (!win.buffers[i].busy) return i;
    return -1;
}

// The buffer with the geometry it was made for: its scale and viewport are
// set only together with it, as one commit takes them.
void attach(Buffer& buffer) {
    wl_surface_attach(win.surface, buffer.buffer, 0, 0);
    wl_surface_set_buffer_scale(win.surface, win.geometry.bufferScale);
    if (win.viewport) {
        if (win.geometry.viewport)
            wp_viewport_set_destination(win.viewport, win.geometry.logical.width, win.geometry.logical.height);
        else
            wp_viewport_set_destination(win.viewport, -1, -1);
    }
    buffer.busy = true;
}

// Commits what is attached, asking the compositor to say when it wants the
// next frame.
void commit() {
    if (win.frameCallback) wl_callback_destroy(win.frameCallback);
    win.frameCallback = wl_surface_frame(win.surface);
    wl_callback_add_listener(win.frameCallback, &frameListener, nullptr);
    wl_surface_commit(win.surface);
    win.committedAt = std::chrono::steady_clock::now();
    flush();
}

// Shows the first frame of a new window: black, its whole surface.
void showFirstFrame() {
    attach(win.buffers[0]);
    wl_surface_damage_buffer(win.surface, 0, 0, win.geometry.buffer.width, win.geometry.buffer.height);
    commit();
    win.shown = true;
}

// The frame's content is the surface's logical size, fixed.
void sizeFrame(bool commitNow) {
    const Size size = win.geometry.logical;
    libdecor_frame_set_min_content_size(win.frame, size.width, size.height);
    libdecor_frame_set_max_content_size(win.frame, size.width, size.height);
    if (!commitNow) return;
    libdecor_state* state = libdecor_state_new(size.width, size.height);
    libdecor_frame_commit(win.frame, state, nullptr);
    libdecor_state_free(state);
}

// The frame.

void frameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void*) {
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    if (libdecor_configuration_get_window_state(configuration, &state)) {
        // windowActive follows the toplevel's activated state alone. A
        // toplevel has no minimised state to hear: a compositor that
        // minimises a window takes its activation, and gives it back when
        // the window returns, so minimising ends and restores activity as
        // on the other desktops.
        win.activated = (state & LIBDECOR_WINDOW_STATE_ACTIVE) != 0;
        // Maximising and full screen are requests for full screen, as the
        // maximise box is on the other desktops; a window the compositor
        // makes that way from its start has asked for nothing.
        const bool large = (state & (LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_FULLSCREEN)) != 0;
        if (large && !win.wasFullScreenOrMaximised && win.configured) win.fullScreenAsked = true;
        win.wasFullScreenOrMaximised = large;
    }
    // The window keeps its size, whatever size the compositor offers.
    libdecor_state* size = libdecor_state_new(win.geometry.logical.width, win.geometry.logical.height);
    libdecor_frame_commit(frame, size, configuration);
    libdecor_state_free(size);
    win.configured = true;
    // The configure counts once the surface commits after it.
    if (win.shown) wl_surface_commit(win.surface);
}

void frameClose(libdecor_frame*, void*) { postKey(KEY_CLOSE); }  // the window stays; the program decides

void frameCommit(libdecor_frame*, void*) {
    if (win.surface) wl_surface_commit(win.surface);
}

void frameDismissPopup(libdecor_frame*, const char*, void*) {}

libdecor_frame_interface frameInterface = [] {
    libdecor_frame_interface calls{};
    calls.configure = frameConfigure;
    calls.close = frameClose;
    calls.commit = frameCommit;
    calls.dismiss_popup = frameDismissPopup;
    return calls;
}();

// libdecor's own errors (a compositor it cannot work with) end no program:
// the window then fails to open, or goes on undecorated.
void decorError(libdecor*, libdecor_error, const char* message) { openFailure = message ? message : "libdecor"; }

libdecor_interface decorInterface = [] {
    libdecor_interface calls{};
    calls.error = decorError;
    return calls;
}();

// The compositor's idle inhibitor for the surface; where it has none
// (GNOME), the session bus's.
void setInhibitor(bool on) {
    if (on && win.surface && idleInhibitManager && !win.inhibitor)
        win.inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(idleInhibitManager, win.surface);
    if (on && win.surface && !idleInhibitManager) sessionInhibit.hold(title, kInhibitReason);
    if (!on && win.inhibitor) {
        zwp_idle_inhibitor_v1_destroy(win.inhibitor);
        win.inhibitor = nullptr;
    }
    if (!on) sessionInhibit.release();
}

// The arrow of the cursor theme at the output's scale (a fractional one
// rounded up), or none when the theme has none: the compositor's picture
// then stays.
void dropCursor() {
    wayland_input::setCursor(nullptr, 0, 0);
    if (cursorSurface) wl_surface_destroy(cursorSurface);
    cursorSurface = nullptr;
    if (cursorTheme) wl_cursor_theme_destroy(cursorTheme);
    cursorTheme = nullptr;
    cursorScale = 0;
}

void loadCursor() {
    const int scale = std::max(1, (outputNumerator() + kScaleUnit - 1) / kScaleUnit);
    if (scale == cursorScale) return;
    dropCursor();
    cursorScale = scale;
    const char* sizeText = std::getenv("XCURSOR_SIZE");
    const int size = sizeText && std::atoi(sizeText) > 0 ? std::atoi(sizeText) : kCursorSize;
    cursorTheme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), size * scale, shm);
    wl_cursor* arrow = nullptr;
    for (const char* name : {"default", "left_ptr"})
        if (!arrow && cursorTheme) arrow = wl_cursor_theme_get_cursor(cursorTheme, name);
    if (!arrow || arrow->image_count == 0) return;
    const wl_cursor_image* image = arrow->images[0];
    wl_buffer* picture = wl_cursor_image_get_buffer(arrow->images[0]);
    if (!picture) return;
    // A picture that the scale does not divide is shown at scale 1, larger.
    const int pictureScale = image->width % scale == 0 && image->height % scale == 0 ? scale : 1;
    cursorSurface = wl_compositor_create_surface(compositor);
    wl_surface_attach(cursorSurface, picture, 0, 0);
    wl_surface_set_buffer_scale(cursorSurface, pictureScale);
    wl_surface_damage_buffer(cursorSurface, 0, 0, static_cast<std::int32_t>(image->width),
                             static_cast<std::int32_t>(image->height));
    wl_surface_commit(cursorSurface);
    wayland_input::setCursor(cursorSurface, static_cast<int>(image->hotspot_x) / pictureScale,
                             static_cast<int>(image->hotspot_y) / pictureScale);
}

// Whether libdecor has a plugin to draw a frame with: a library in its
// plugin folder, which LIBDECOR_PLUGIN_DIR names in place of the one it was
// built with.
bool decorPluginThere() {
    const char* folder = std::getenv("LIBDECOR_PLUGIN_DIR");
    if (!folder || !*folder) folder = PIZZADROP_LIBDECOR_PLUGIN_DIR;
    DIR* entries = opendir(folder);
    if (!entries) return false;
    bool found = false;
    while (const dirent* entry = readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name.size() > 3 && name.ends_with(".so")) found = true;
    }
    closedir(entries);
    return found;
}

// libdecor without a plugin says so on standard error, then leaves the frame
// to the compositor: where the compositor draws one, that is no news.
libdecor* newDecorContextQuietly() {
    const int saved = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    libdecor* context = libdecor_new(display, &decorInterface);
    if (saved >= 0 && nowhere >= 0) dup2(saved, STDERR_FILENO);
    if (saved >= 0) close(saved);
    if (nowhere >= 0) close(nowhere);
    return context;
}

void disconnect() {
    dropCursor();
    sessionInhibit.release();
    if (decorContext) libdecor_unref(decorContext);
    decorContext = nullptr;
    wayland_input::detachSeat();
    if (seat) wl_seat_release(seat);
    seat = nullptr;
    for (const auto& output : outputs) wl_output_release(output->output);
    outputs.clear();
    if (idleInhibitManager) zwp_idle_inhibit_manager_v1_destroy(idleInhibitManager);
    idleInhibitManager = nullptr;
    if (viewporter) wp_viewporter_destroy(viewporter);
    viewporter = nullptr;
    if (fractionalScaleManager) wp_fractional_scale_manager_v1_destroy(fractionalScaleManager);
    fractionalScaleManager = nullptr;
    hasDecorationManager = false;
    preferredNumerator = 0;
    desktopChanged = false;
    if (shm) wl_shm_destroy(shm);
    shm = nullptr;
    if (compositor) wl_compositor_destroy(compositor);
    compositor = nullptr;
    hasWmBase = false;
    if (registry) wl_registry_destroy(registry);
    registry = nullptr;
    if (display) wl_display_disconnect(display);
    display = nullptr;
}

// The back-end's functions, in the table's order.

bool start(Screen& target, const std::string& caption, std::string& error) {
    // Only a compositor that the environment names. A socket named relative
    // to no runtime folder is none; the client library would say so on
    // standard error.
    const char* socketName = std::getenv("WAYLAND_DISPLAY");
    const bool named = std::getenv("WAYLAND_SOCKET") ||
                       (socketName && (socketName[0] == '/' || std::getenv("XDG_RUNTIME_DIR")));
    if (!named) {
        error = "wayland not available";
        return false;
    }
    display = wl_display_connect(nullptr);
    if (!display) {
        error = "no Wayland compositor reachable";
        return false;
    }
    screen = &target;
    title = caption;
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    // The globals, then what they say of themselves (the outputs' scale, the
    // seat's capabilities).
    if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0) {
        error = "the Wayland compositor went away";
        disconnect();
        return false;
    }
    if (!compositor || !shm || !hasWmBase) {
        error = "the Wayland compositor offers no window for shared memory";
        disconnect();
        return false;
    }
    // A window without a frame would have no caption, nothing to move it by
    // and no boxes: where neither the compositor nor libdecor draws one, the
    // next window system is tried.
    const bool plugin = decorPluginThere();
    if (!plugin && !hasDecorationManager) {
        error = "the Wayland compositor draws no window frame and libdecor has no plugin for one"
                " (libdecor-0-plugin-1-cairo)";
        disconnect();
        return false;
    }
    decorContext = plugin ? libdecor_new(display, &decorInterface) : newDecorContextQuietly();
    if (!decorContext) {
        error = "libdecor cannot work with this Wayland compositor";
        disconnect();
        return false;
    }
    return true;
}

void finish() {
    disconnect();
    screen = nullptr;
}

bool screenSaverEnabled() { return !screenSaverOff; }

// Off while the window exists: the compositor's idle inhibitor for its
// surface, where the compositor has one.
void setScreenSaverEnabled(bool enabled) {
    screenSaverOff = !enabled;
    setInhibitor(screenSaverOff);
}

Area desktopArea() { return {0, 0, screen->width, screen->height}; }

void beginInput() { wayland_input::beginWindowInput(); }

void endInput() { wayland_input::endWindowInput(); }

void releaseMouseButtons() { wayland_input::clearMouseButtons(); }

std::vector<DisplayMode> displayModes() { return {}; }  // a client sets no display mode

// The compositor places the window: the point is not used.
bool openWindowed(Point) {
    win = {};
    openFailure.clear();
    win.surface = wl_compositor_create_surface(compositor);
    if (!win.surface) return false;
    wl_surface_add_listener(win.surface, &surfaceListener, nullptr);
    wayland_input::setWindowSurface(win.surface);
    if (viewporter) win.viewport = wp_viewporter_get_viewport(viewporter, win.surface);
    if (fractionalScaleManager) {
        win.fractionalScale = wp_fractional_scale_manager_v1_get_fractional_scale(fractionalScaleManager, win.surface);
        wp_fractional_scale_v1_add_listener(win.fractionalScale, &fractionalScaleListener, nullptr);
    }
    if (!makeBuffers()) {
        openFailure = "no shared memory for the window";
        return false;
    }
    win.frame = libdecor_decorate(decorContext, win.surface, &frameInterface, nullptr);
    if (!win.frame) {
        if (openFailure.empty()) openFailure = "libdecor cannot decorate the window";
        return false;
    }
    libdecor_frame_set_title(win.frame, title.c_str());
    libdecor_frame_set_app_id(win.frame, title.c_str());
    // A frame of fixed size, as on the other desktops: its least and most
    // size are the window's. It keeps the capability to resize all the
    // same, since libdecor's frame offers a maximise box only to a window
    // that may resize, and maximising is a request for full screen here.
    sizeFrame(false);
    setInhibitor(screenSaverOff);
    libdecor_frame_map(win.frame);
    const auto until = std::chrono::steady_clock::now() + kConfigureWait;
    while (!win.configured) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            openFailure = "the Wayland compositor did not show the window";
            return false;
        }
        pump(static_cast<int>(left.count()));
    }
    showFirstFrame();
    loadCursor();
    win.reportedActive = true;  // the display thread starts every window active
    return true;
}

bool openFullScreen(const DisplayMode&, bool) {
    openFailure = "Wayland sets no display mode";
    return false;
}

std::string openError() { return openFailure; }

Point framePosition() { return {}; }

void destroyWindow() {
    wayland_input::setWindowSurface(nullptr);
    setInhibitor(false);
    if (win.frame) libdecor_frame_unref(win.frame);
    win.frame = nullptr;
    if (win.frameCallback) wl_callback_destroy(win.frameCallback);
    win.frameCallback = nullptr;
    if (win.fractionalScale) wp_fractional_scale_v1_destroy(win.fractionalScale);
    win.fractionalScale = nullptr;
    if (win.viewport) wp_viewport_destroy(win.viewport);
    win.viewport = nullptr;
    destroyBuffers();
    if (win.surface) wl_surface_destroy(win.surface);
    win.surface = nullptr;
    win.entered.clear();
    win.configured = win.shown = false;
    flush();
}

// Takes the marked lines that differ from what the window shows into a
// free buffer and commits it with only their bands damaged. Nothing is
// committed when no marked line changed.
//
// Only once the compositor has asked for a frame since the last commit (or
// that request is overdue): until then the marks wait on the Screen, and the
// first pass after the request shows the latest picture.
bool commitLines() {
    const int index = freeBuffer();
    if (index < 0) return false;  // the compositor holds them all: the marks stay for the next pass
    if (!win.frames.present(*screen, index)) return true;
    attach(win.buffers[index]);
    for (const wayland::BufferRect& rect : win.frames.damage())
        wl_surface_damage_buffer(win.surface, rect.x, rect.y, rect.width, rect.height);
    commit();
    return true;
}

bool presentLines() {
    if (!win.shown) return false;
    if (win.frameCallback && std::chrono::steady_clock::now() - win.committedAt < kFrameWait) return false;
    return commitLines();
}

// The buffers made again at windowScale() for the output's scale, in place,
// and shown whole at once: the picture at its new size, never a frame of
// the old one stretched. False, with no buffers, when there is no shared
// memory for them.
bool remakeBuffers() {
    if (!makeBuffers()) return false;
    win.frames.redrawAll();
    // The frame's new size (the window geometry) goes with the commit of
    // the new buffer.
    sizeFrame(win.configured);
    commitLines();
    return true;
}

// Where the new buffers cannot be had, the display thread rebuilds the
// window, and falls back to the old factor when that fails too.
bool rescaleWindowed(Point) {
    if (!win.shown) return false;
    return remakeBuffers();
}

void handleMessages() {
    pump(0);
    wayland_input::repeatHeldKey();
    if (win.surface && win.activated != win.reportedActive) {
        win.reportedActive = win.activated;
        windowFocusChanged(win.activated);
    }
    // The switch rebuilds the window: after its events, never inside one.
    const bool fullScreenKey = wayland_input::takeFullScreenKey();
    if (fullScreenKey || std::exchange(win.fullScreenAsked, false)) {
        switchFullScreenIfActive();
        return;
    }
    // The desktop changed (an output's scale or mode, the outputs the
    // surface is on, the preferred scale): the display thread applies its
    // rule and rescales the window where the factor changes. Where only the
    // output's pixel grid changed, the buffers follow it here.
    if (win.shown && std::exchange(desktopChanged, false)) {
        desktopScaleChanged();
        // With the factor unchanged there is no old size to fall back to:
        // a window without buffers can show nothing, as one without its
        // compositor.
        if (win.shown && (win.scale != windowScale() || win.numerator != outputNumerator()) && !remakeBuffers())
            connectionLost();
        if (win.shown) loadCursor();
    }
}

}  // namespace

namespace wayland {

// The table the display thread calls (platform_window.h).
const WindowBackend backend{
    .name = "wayland",
    .start = start,
    .finish = finish,
    .screenSaverEnabled = screenSaverEnabled,
    .setScreenSaverEnabled = setScreenSaverEnabled,
    .desktopArea = desktopArea,
    .desktopScale = desktopScale,
    .beginInput = beginInput,
    .endInput = endInput,
    .releaseMouseButtons = releaseMouseButtons,
    .displayModes = displayModes,
    .openWindowed = openWindowed,
    .rescaleWindowed = rescaleWindowed,
    .openFullScreen = openFullScreen,
    .openError = openError,
    .framePosition = framePosition,
    .destroyWindow = destroyWindow,
    .presentLines = presentLines,
    .handleMessages = handleMessages,
};

}  // namespace wayland
}  // namespace pizzadrop::display
