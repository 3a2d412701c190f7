#pragma once

// What the KWin and mutter harnesses share: the compositor as an ordinary
// user inside a session bus of its own (dbus-run-session), which the
// harness's tools and the program reach through DBUS_SESSION_BUS_ADDRESS,
// and an input tool on that bus or socket taking numbered commands
// (command_pipe.h). kwin_session.h and mutter_session.h add what each
// compositor does on its own.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wayland/command_pipe.h"
#include "wayland/desktop.h"

namespace pizzadrop::e2e {

class BusSession : public Desktop {
public:
    ~BusSession() override;
    BusSession(const BusSession&) = delete;
    BusSession& operator=(const BusSession&) = delete;

    bool ready() const override { return ready_; }
    const std::string& why() const override { return why_; }
    Process& launch(const std::string& program, const std::string& workDir,
                    const std::vector<std::string>& settings = {}) override;
    Process& program() override { return program_; }

    // Another client in the session (a test's own pattern), as long as the
    // session lasts.
    Process& launchAnother(const std::vector<std::string>& argv);
    // Both input tools take a Linux button code, "press CODE" and
    // "release CODE".
    bool pressButton(int button) override;
    bool releaseButton(int button) override;

    // The compositor's own standard error, for failure messages.
    std::string log() { return compositor_.standardError(); }

protected:
    // A runtime directory named after name; settings go into the
    // environment of everything the session starts.
    BusSession(const std::string& name, std::vector<std::string> settings = {});

    // Starts the compositor's command (after the settings given, which it
    // alone sees) inside
    // dbus-run-session; true once the bus is up, the compositor has made
    // socket in the runtime directory and up() holds. Else why_ says so,
    // beginning with failure.
    bool startOnBus(const std::vector<std::string>& settings, const std::vector<std::string>& command,
                    const std::string& socket, const std::function<bool()>& up, const std::string& failure);
    // The harness's input tool of that name, called what in failure messages.
    bool startInput(const std::string& tool, const std::string& what);
    bool inputCommand(const std::string& line);
    // The key that codes gives for the keysym, as "verb CODE 1" (pressed)
    // then "verb CODE 0" (released); false for a keysym it lacks.
    bool tapKey(const std::string& verb, const std::map<std::string, int>& codes, const std::string& keysym);
    std::vector<std::string> environment() const;

    std::string runtimeDir_;
    std::string socket_;
    std::string bus_;  // DBUS_SESSION_BUS_ADDRESS
    bool ready_ = false;
    std::string why_;

private:
    std::vector<std::string> settings_;
    long compositorPid_ = 0;
    Process compositor_;  // dbus-run-session, the compositor its child
    CommandPipe input_;
    Process program_;
    std::vector<std::unique_ptr<Process>> others_;
};

}  // namespace pizzadrop::e2e
