#pragma once

// The program under a private weston on its headless back-end, drawn with
// pixman, as an ordinary user: weston draws no frame of its own, so the
// window's frame is libdecor's. Its pixels come from weston-screenshooter,
// which weston serves only when started with --debug. weston has no way to
// inject input, so a test ends the program by a signal.

#include "wayland/desktop.h"

namespace pizzadrop::e2e {

class WestonSession : public Desktop {
public:
    // One output of width x height logical pixels at the whole scale given.
    WestonSession(int width, int height, int scale);
    ~WestonSession() override;
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    bool ready() const override { return ready_; }
    const std::string& why() const override { return why_; }
    std::string name() const override { return "weston"; }
    Process& launch(const std::string& program, const std::string& workDir,
                    const std::vector<std::string>& settings = {}) override;
    Process& program() override { return program_; }
    Picture screen() override;
    bool movePointer(int, int) override { return false; }
    bool pressButton(int) override { return false; }
    bool releaseButton(int) override { return false; }
    bool typeKey(const std::string&) override { return false; }

    // weston's own standard error, for failure messages.
    std::string log() { return compositor_.standardError(); }

private:
    std::vector<std::string> environment() const;

    std::string runtimeDir_;
    std::string socket_;
    Process compositor_;
    Process program_;
    long shots_ = 0;
    bool ready_ = false;
    std::string why_;
};

}  // namespace pizzadrop::e2e
