// When the Wayland window steps aside for the next back-end (X11): the
// environment names no compositor it can reach, or names SDL's window. Its
// start must then fail at once, with its reason and nothing on standard
// error, and leave nothing behind for the next start; SDL's window asked
// for leaves it out of the list altogether.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/platform_window.h"
#include "display/sdl/window.h"
#include "display/wayland/window.h"

namespace pizzadrop::display {
namespace {

constexpr const char* kVariables[] = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"};

// Sets the variables for one case and puts the process's own back after it.
class Environment {
public:
    Environment() {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~Environment() {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                setenv(kVariables[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    std::vector<std::optional<std::string>> saved_;
};

struct StartCase {
    const char* name;
    const char* waylandDisplay;  // nullptr: unset
    const char* runtimeDir;
    const char* reason;
};

TEST(WaylandStart, StepsAsideWhenNoCompositorIsNamedOrReachable) {
    const StartCase cases[] = {
        {"nothing named", nullptr, "/tmp", "wayland not available"},
        {"a socket name without a runtime folder", "wayland-0", nullptr, "wayland not available"},
        {"a socket that is not there", "/nonexistent/wayland-socket", nullptr, "no Wayland compositor reachable"},
        {"a runtime folder without the socket", "pizzadrop-none", "/nonexistent", "no Wayland compositor reachable"},
    };
    Screen screen;
    screen.width = 415;
    screen.height = 600;
    for (const StartCase& c : cases) {
        const Environment environment;
        if (c.waylandDisplay) setenv("WAYLAND_DISPLAY", c.waylandDisplay, 1);
        if (c.runtimeDir) setenv("XDG_RUNTIME_DIR", c.runtimeDir, 1);
        std::string error;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(wayland::backend.start(screen, "pizzadrop", error)) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
}

// SDL_VIDEODRIVER naming one of SDL's drivers asks for SDL's window alone;
// naming Wayland's, or nothing, leaves both in their order.
TEST(LinuxBackEnds, SdlsDriverAskedForLeavesOnlySdlsWindow) {
    const struct {
        const char* videoDriver;  // nullptr: unset
        std::vector<const WindowBackend*> listed;
    } cases[] = {
        {nullptr, {&wayland::backend, &sdl::backend}},
        {"", {&wayland::backend, &sdl::backend}},
        {"wayland", {&wayland::backend, &sdl::backend}},
        {"x11", {&sdl::backend}},
        {"dummy", {&sdl::backend}},
    };
    for (const auto& c : cases) {
        const Environment environment;
        if (c.videoDriver) setenv("SDL_VIDEODRIVER", c.videoDriver, 1);
        const auto listed = windowBackends();
        EXPECT_EQ(std::vector<const WindowBackend*>(listed.begin(), listed.end()), c.listed)
            << (c.videoDriver ? c.videoDriver : "unset");
    }
}

}  // namespace
}  // namespace pizzadrop::display
