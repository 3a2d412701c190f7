#pragma once

// What the input tools on a Wayland socket (virtual_pointer.cpp,
// kwin_fake_input.cpp) share besides their commands (tool_commands.h): a
// command counts as carried out once the compositor has taken its requests,
// a round trip after it.

#include <wayland-client.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tool_commands.h"

namespace pizzadrop::e2e {

// The compositor that WAYLAND_DISPLAY names, or nullptr with a word on it
// from the tool.
inline wl_display* connectDisplay(const char* tool) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) std::fprintf(stderr, "%s: no Wayland compositor to connect to\n", tool);
    return display;
}

// answerCommands with a round trip after each command that send, true when
// it knows the line, has made into requests.
inline int answerCommandsOnceTaken(int fd, wl_display* display, const char* tool,
                                   const std::function<bool(const std::string& line)>& send) {
    return answerCommands(fd, [&](const std::string& line) -> std::optional<bool> {
        const bool known = send(line);
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "%s: the compositor went away\n", tool);
            return std::nullopt;
        }
        return known;
    });
}

}  // namespace pizzadrop::e2e
