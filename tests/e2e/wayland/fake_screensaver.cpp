// A stand-in for the desktop's screen saver on a session bus of a test's
// own: it owns org.freedesktop.ScreenSaver and answers Inhibit and UnInhibit
// on /org/freedesktop/ScreenSaver, printing each call as a line:
//
//   inhibit COOKIE APPLICATION | REASON
//   uninhibit COOKIE
//
// and "ready" once it owns the name. Other calls get an error.

#include <dbus/dbus.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// Serves calls until the bus connection is lost: dbus_connection_read_write with a timeout of -1
// blocks until there is I/O and returns false only once the connection is gone, which ends the
// loop with exit code 0.
int main() {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (!bus) {
        std::fprintf(stderr, "fake-screensaver: no session bus: %s\n", error.message);
        return 1;
    }
    // DO_NOT_QUEUE makes the request fail at once instead of waiting in line when another
    // connection already owns the name, so any reply but primary owner exits 1 before "ready" is
    // printed.
    const int owned = dbus_bus_request_name(bus, "org.freedesktop.ScreenSaver", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        std::fprintf(stderr, "fake-screensaver: cannot own org.freedesktop.ScreenSaver\n");
        return 1;
    }
    // Standard output into a pipe is fully buffered, so each line is flushed at once to let a
    // reader waiting for "ready" see it.
    std::printf("ready\n");
    std::fflush(stdout);
    // Cookies start at 1 and rise by one with each Inhibit that is answered: the first gets 1, the
    // second 2; UnInhibit prints whatever cookie it is given.
    std::uint32_t next = 1;
    while (dbus_connection_read_write(bus, -1)) {
        // Every queued message is popped and answered before the outer loop blocks again.
        for (DBusMessage* message; (message = dbus_connection_pop_message(bus));) {
            // Signals, replies and errors are dropped without an answer, since only a method call
            // can be replied to.
            if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) {
                dbus_message_unref(message);
                continue;
            }
            DBusMessage* reply = nullptr;
            const char* application = nullptr;
            const char* reason = nullptr;
            std::uint32_t cookie = 0;
            // A message with no path is compared as the empty string, so it falls through to the
            // error reply.
            const bool ours = std::strcmp(dbus_message_get_path(message) ? dbus_message_get_path(message) : "",
                                          "/org/freedesktop/ScreenSaver") == 0;
            // A call whose arguments are not exactly two strings fails dbus_message_get_args (its
            // error is discarded by passing nullptr) and so also gets the UnknownMethod error; the
            // two strings point into the message and stay usable until it is unreferenced.
            if (ours && dbus_message_is_method_call(message, "org.freedesktop.ScreenSaver", "Inhibit") &&
                dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &application, DBUS_TYPE_STRING, &reason,
                                      DBUS_TYPE_INVALID)) {
                cookie = next++;
                std::printf("inhibit %u %s | %s\n", cookie, application, reason);
                reply = dbus_message_new_method_return(message);
                dbus_message_append_args(reply, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
            } else if (ours && dbus_message_is_method_call(message, "org.freedesktop.ScreenSaver", "UnInhibit") &&
                       dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID)) {
                std::printf("uninhibit %u\n", cookie);
                reply = dbus_message_new_method_return(message);
            } else {
                reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "not served here");
            }
            // Flushed before the reply goes out, so a test that reads the output after its call
            // returns already finds the line.
            std::fflush(stdout);
            // Each method call gets exactly one answer, a method return or an error.
            dbus_connection_send(bus, reply, nullptr);
            dbus_message_unref(reply);
            dbus_message_unref(message);
        }
    }
    return 0;
}
