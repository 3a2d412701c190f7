// The screen saver held off over the session bus, where the compositor has
// no idle inhibitor (GNOME): against a bus of its own (dbus-daemon) with a
// stand-in for the desktop's screen saver or for the desktop portal, the
// inhibit asks for the right thing and gives back exactly what it got, and
// without a bus or an owner it does nothing and says nothing.

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "display/wayland/session_inhibit.h"

namespace pizzadrop::display::wayland {
namespace {

// A private session bus for one case, and the process's own bus put back
// after it.
class Bus {
public:
    // Starts a daemon of its own, forked so that pclose returns once the launcher exits, and reads
    // the first line as the bus address and the second as its pid. If popen fails or no address
    // comes back, the environment is left alone and up() is false.
    Bus() {
        if (const char* own = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = own;
        FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!daemon) return;
        char line[512];
        // strcspn cuts the line at its newline, so the address stored and exported carries no line
        // end.
        if (std::fgets(line, sizeof line, daemon)) address_ = std::string(line, std::strcspn(line, "\n"));
        if (std::fgets(line, sizeof line, daemon)) pid_ = std::atoi(line);
        pclose(daemon);
        if (!address_.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    // Stops the daemon, then puts back the address the process had, or unsets it if there was
    // none, so later cases and tests reach their own bus.
    ~Bus() {
        if (pid_ > 0) kill(pid_, SIGTERM);
        if (saved_)
            setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
    bool up() const { return !address_.empty() && pid_ > 0; }
    const std::string& address() const { return address_; }

private:
    std::optional<std::string> saved_;
    std::string address_;
    int pid_ = 0;
};

// One call the stand-in heard: its member and its arguments as text.
struct Heard {
    std::string path;
    std::string member;
    std::vector<std::string> arguments;
};

// Owns one well-known name on the bus and answers the inhibit calls of the
// screen saver (a cookie) or of the portal (a request object), as the
// desktop's own services do, writing down every call.
class StandIn {
public:
    // Registers on the bus, then asks for the name with DO_NOT_QUEUE, so a name already taken
    // fails at once instead of waiting in the queue. Only a primary owner counts as owned, and
    // only then is the serving thread started.
    StandIn(const std::string& address, const char* name) {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (connection_ && dbus_bus_register(connection_, &error) &&
            dbus_bus_request_name(connection_, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
            owned_ = true;
        dbus_error_free(&error);
        if (owned_) serving_ = std::thread([this] { serve(); });
    }
    // The flag is cleared and the thread joined before the connection closes, because serve() uses
    // the connection; the 20 ms read timeout bounds how long the join waits.
    ~StandIn() {
        running_ = false;
        if (serving_.joinable()) serving_.join();
        if (connection_) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    bool owned() const { return owned_; }
    // Returns a copy taken under the lock, because the serving thread may append to the list at
    // the same time.
    std::vector<Heard> heard() {
        const std::lock_guard hold(mutex_);
        return heard_;
    }

private:
    // Each pass waits up to 20 ms for traffic, then drains every queued message. Only method calls
    // are answered; signals from the bus itself are dropped.
    void serve() {
        while (running_) {
            dbus_connection_read_write(connection_, 20);
            while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
                if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) answer(message);
                dbus_message_unref(message);
            }
        }
    }

    // The call is recorded before the reply is sent, so a caller holding the reply already finds
    // it in heard(). Every method call gets a reply, which is empty unless the member is Inhibit.
    void answer(DBusMessage* message) {
        Heard call{dbus_message_get_path(message) ? dbus_message_get_path(message) : "",
                   dbus_message_get_member(message) ? dbus_message_get_member(message) : "", {}};
        DBusMessageIter args;
        if (dbus_message_iter_init(message, &args)) read(args, call.arguments);
        {
            const std::lock_guard hold(mutex_);
            heard_.push_back(call);
        }
        DBusMessage* reply = dbus_message_new_method_return(message);
        // The path decides which service is answering. Inhibit on the screen saver path returns
        // cookie 4711, which the first test expects back in UnInhibit. Inhibit on any other path
        // returns a request object, on which the second test expects Close.
        if (call.member == "Inhibit" && call.path == "/org/freedesktop/ScreenSaver") {
            const dbus_uint32_t cookie = 4711;
            dbus_message_append_args(reply, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
        } else if (call.member == "Inhibit") {
            const char* request = "/org/freedesktop/portal/desktop/request/1_7/t";
            dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &request, DBUS_TYPE_INVALID);
        }
        dbus_connection_send(connection_, reply, nullptr);
        dbus_message_unref(reply);
        // Flushes so the reply leaves before the loop waits 20 ms in read_write again.
        dbus_connection_flush(connection_);
    }

    // Strings, numbers and dictionaries, flattened: "reason=..." for an entry.
    static void read(DBusMessageIter& at, std::vector<std::string>& out) {
        // Reads every argument at one level. Containers recurse and their parts are joined with
        // "=", and arrays are wrapped in braces. The portal's options map {reason: variant "the
        // toy is running"} becomes the entry "reason=the toy is running", then "{reason=the toy is
        // running}". Types not handled here become "?".
        do {
            switch (dbus_message_iter_get_arg_type(&at)) {
                case DBUS_TYPE_STRING:
                case DBUS_TYPE_OBJECT_PATH: {
                    const char* text = nullptr;
                    dbus_message_iter_get_basic(&at, &text);
                    out.emplace_back(text);
                    break;
                }
                case DBUS_TYPE_UINT32: {
                    dbus_uint32_t value = 0;
                    dbus_message_iter_get_basic(&at, &value);
                    out.push_back(std::to_string(value));
                    break;
                }
                case DBUS_TYPE_ARRAY:
                case DBUS_TYPE_DICT_ENTRY:
                case DBUS_TYPE_VARIANT: {
                    DBusMessageIter inner;
                    dbus_message_iter_recurse(&at, &inner);
                    std::vector<std::string> parts;
                    // An empty container is not read: inside the do-while its INVALID type would
                    // give "?" instead of nothing, so an empty array shows as "{}".
                    if (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID) read(inner, parts);
                    std::string joined;
                    for (const std::string& part : parts) joined += (joined.empty() ? "" : "=") + part;
                    out.push_back(dbus_message_iter_get_arg_type(&at) == DBUS_TYPE_ARRAY ? "{" + joined + "}" : joined);
                    break;
                }
                default:
                    out.emplace_back("?");
            }
        } while (dbus_message_iter_next(&at));
    }

    // Set once in the constructor and used afterwards only by the serving thread.
    DBusConnection* connection_ = nullptr;
    bool owned_ = false;
    // Written by the destructor and read by the serving thread, hence atomic.
    std::atomic<bool> running_{true};
    std::thread serving_;
    // Guards heard_ between the serving thread and heard().
    std::mutex mutex_;
    std::vector<Heard> heard_;
};

// The screen saver comes first, so the portal is owned but never asked. A second hold while
// already held still succeeds, and exactly two calls prove it sent no second Inhibit.
TEST(SessionInhibit, TheScreenSaverIsAskedByNameAndGivenBackItsCookie) {
    const Bus bus;
    ASSERT_TRUE(bus.up()) << "no dbus-daemon";
    StandIn saver(bus.address(), "org.freedesktop.ScreenSaver");
    StandIn portal(bus.address(), "org.freedesktop.portal.Desktop");  // second choice: never asked
    ASSERT_TRUE(saver.owned() && portal.owned());
    {
        SessionInhibit inhibit;
        ASSERT_TRUE(inhibit.hold("pizzadrop", "the toy is running"));
        EXPECT_TRUE(inhibit.held());
        EXPECT_TRUE(inhibit.hold("pizzadrop", "the toy is running")) << "a second hold while held";
        inhibit.release();
        EXPECT_FALSE(inhibit.held());
    }
    // Read without polling: the case relies on release having got its UnInhibit recorded before it
    // returned.
    const std::vector<Heard> calls = saver.heard();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].member, "Inhibit");
    EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"pizzadrop", "the toy is running"}));
    EXPECT_EQ(calls[1].member, "UnInhibit");
    EXPECT_EQ(calls[1].arguments, (std::vector<std::string>{"4711"}));
    EXPECT_TRUE(portal.heard().empty());
}

// The inhibit is released when it is destroyed. The Close is not waited for, so the test polls up
// to 200 times at 10 ms, about two seconds, until two calls are heard.
TEST(SessionInhibit, WithoutTheScreenSaverThePortalIsAskedAndItsRequestClosed) {
    const Bus bus;
    ASSERT_TRUE(bus.up()) << "no dbus-daemon";
    StandIn portal(bus.address(), "org.freedesktop.portal.Desktop");
    ASSERT_TRUE(portal.owned());
    {
        SessionInhibit inhibit;
        ASSERT_TRUE(inhibit.hold("pizzadrop", "the toy is running"));
    }  // the window goes: released with it
    // The close is sent without waiting for its answer.
    std::vector<Heard> calls;
    for (int i = 0; i < 200 && calls.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        calls = portal.heard();
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].path, "/org/freedesktop/portal/desktop");
    EXPECT_EQ(calls[0].member, "Inhibit");
    // An empty parent window, flags as the number 8, and the options map holding the reason.
    EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"", "8", "{reason=the toy is running}"}));
    EXPECT_EQ(calls[1].path, "/org/freedesktop/portal/desktop/request/1_7/t");
    EXPECT_EQ(calls[1].member, "Close");
}

// First a live bus that no service owns, then no bus at all. Both must fail without writing
// anything to standard error.
TEST(SessionInhibit, NoBusOrNoOwnerIsNothingAndSaysNothing) {
    {
        const Bus bus;
        ASSERT_TRUE(bus.up()) << "no dbus-daemon";
        SessionInhibit inhibit;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(inhibit.hold("pizzadrop", "the toy is running")) << "a bus without either service";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(inhibit.held());
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> savedRuntime = runtime ? std::optional<std::string>(runtime) : std::nullopt;
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> savedAddress = address ? std::optional<std::string>(address) : std::nullopt;
    // With no address set and the runtime folder pointing nowhere, the client finds no bus to
    // connect to.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
    SessionInhibit inhibit;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(inhibit.hold("pizzadrop", "the toy is running")) << "no bus at all";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    if (savedRuntime) setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
    // The address is put back only if one was set, because the unsetenv above has already left it
    // unset otherwise.
    if (savedAddress) setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress->c_str(), 1);
}

}  // namespace
}  // namespace pizzadrop::display::wayland
