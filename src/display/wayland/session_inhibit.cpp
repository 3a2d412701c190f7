/*
 * Holds off the screen saver through a private session-bus connection that stays open as long as
 * the inhibit does. hold finds the bus, connects, and asks org.freedesktop.ScreenSaver where that
 * name has an owner, else the portal. The first route keeps a cookie and the second keeps a
 * request path, and release uses whichever was set (an empty request_ means the ScreenSaver)
 * before closing the connection. Each call that waits for a reply waits at most kCallTimeoutMs.
 */
#include "display/wayland/session_inhibit.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace pizzadrop::display::wayland {
namespace {

constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalInhibit = "org.freedesktop.portal.Inhibit";
constexpr const char* kPortalRequest = "org.freedesktop.portal.Request";
constexpr std::uint32_t kInhibitIdle = 8;  // the portal's flag for the session going idle
// How long a call may take before the screen saver is left as it is.
constexpr int kCallTimeoutMs = 2000;

// The header keeps the connection as void*; this gives it back its type.
DBusConnection* as(void* connection) { return static_cast<DBusConnection*>(connection); }

// The session bus's address: the one given, else its socket in the runtime
// folder; empty when there is neither (libdbus would then try to start a
// bus of its own).
std::string sessionBusAddress() {
    // A variable that is set but empty counts as unset.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    // Only an existing socket is used: XDG_RUNTIME_DIR=/run/user/1000 gives
    // unix:path=/run/user/1000/bus.
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
    return "unix:path=" + socket;
}

// A connection of the inhibit's own, registered on the bus.
DBusConnection* connect(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    // Registering on the bus gives the connection its unique name, which is needed before it can
    // call anyone. A private connection must be closed before its last unref, so the failure path
    // does both.
    if (bus && !dbus_bus_register(bus, &error)) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        bus = nullptr;
    }
    dbus_error_free(&error);
    return bus;
}

bool hasOwner(DBusConnection* bus, const char* name) {
    DBusError error;
    dbus_error_init(&error);
    // A failed query counts as no owner.
    const bool owned = dbus_bus_name_has_owner(bus, name, &error);
    dbus_error_free(&error);
    return owned;
}

// Sends the call and waits for its answer; null when there is none.
DBusMessage* call(DBusConnection* bus, DBusMessage* message) {
    if (!message) return nullptr;
    DBusError error;
    dbus_error_init(&error);
    // A timeout or an error reply gives null. The message is unreffed either way, so callers hand
    // over their reference.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, message, kCallTimeoutMs, &error);
    dbus_message_unref(message);
    dbus_error_free(&error);
    return reply;
}

// A call whose answer does not matter, sent before the connection closes.
void send(DBusConnection* bus, DBusMessage* message) {
    if (!message) return;
    dbus_connection_send(bus, message, nullptr);
    dbus_message_unref(message);
    // Flushed at once, because release closes the connection right after sending.
    dbus_connection_flush(bus);
}

bool screenSaverInhibit(DBusConnection* bus, const char* application, const char* reason, unsigned& cookie) {
    DBusMessage* message = dbus_message_new_method_call(kScreenSaver, kScreenSaverPath, kScreenSaver, "Inhibit");
    if (!message) return false;
    // libdbus takes the addresses of the string pointers, not the strings.
    dbus_message_append_args(message, DBUS_TYPE_STRING, &application, DBUS_TYPE_STRING, &reason, DBUS_TYPE_INVALID);
    DBusMessage* reply = call(bus, message);
    if (!reply) return false;
    dbus_uint32_t value = 0;
    DBusError error;
    dbus_error_init(&error);
    const bool read = dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID);
    dbus_error_free(&error);
    dbus_message_unref(reply);
    // A reply without a uint32 leaves the cookie 0 and returns false.
    cookie = value;
    return read;
}

bool portalInhibit(DBusConnection* bus, const char* reason, std::string& request) {
    DBusMessage* message = dbus_message_new_method_call(kPortal, kPortalPath, kPortalInhibit, "Inhibit");
    if (!message) return false;
    // The portal's first argument names a parent window; this one is left empty.
    const char* window = "";
    const dbus_uint32_t flags = kInhibitIdle;
    DBusMessageIter args;
    dbus_message_iter_init_append(message, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &window);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &flags);
    DBusMessageIter options;
    DBusMessageIter entry;
    DBusMessageIter value;
    const char* key = "reason";
    // The options are an a{sv} dictionary holding one entry, "reason" mapped to a string variant.
    // The containers are closed innermost first.
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
    dbus_message_iter_open_container(&options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &value);
    dbus_message_iter_append_basic(&value, DBUS_TYPE_STRING, &reason);
    dbus_message_iter_close_container(&entry, &value);
    dbus_message_iter_close_container(&options, &entry);
    dbus_message_iter_close_container(&args, &options);
    DBusMessage* reply = call(bus, message);
    if (!reply) return false;
    const char* handle = nullptr;
    DBusError error;
    dbus_error_init(&error);
    const bool read = dbus_message_get_args(reply, &error, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID);
    dbus_error_free(&error);
    // handle points into the reply, so it is copied before the reply is unreffed.
    if (read) request = handle;
    dbus_message_unref(reply);
    return read;
}

}  // namespace

bool SessionInhibit::hold(const std::string& application, const std::string& reason) {
    if (connection_) return true;
    const std::string address = sessionBusAddress();
    if (address.empty()) return false;
    DBusConnection* bus = connect(address);
    if (!bus) return false;
    // The bus going away ends the inhibit, never the program.
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    bool granted = false;
    // An empty request_ is what marks the ScreenSaver route for release, so it is cleared before
    // either attempt.
    request_.clear();
    if (hasOwner(bus, kScreenSaver))
        granted = screenSaverInhibit(bus, application.c_str(), reason.c_str(), cookie_);
    else if (hasOwner(bus, kPortal))
        granted = portalInhibit(bus, reason.c_str(), request_);
    // When the inhibit is refused the connection is dropped, so held() stays false.
    if (!granted) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        return false;
    }
    connection_ = bus;
    return true;
}

void SessionInhibit::release() {
    if (!connection_) return;
    DBusConnection* bus = as(connection_);
    // If the bus has already gone, the inhibit ended with it, and only the connection is closed.
    if (dbus_connection_get_is_connected(bus)) {
        if (request_.empty()) {
            DBusMessage* message = dbus_message_new_method_call(kScreenSaver, kScreenSaverPath, kScreenSaver, "UnInhibit");
            const dbus_uint32_t cookie = cookie_;
            if (message) dbus_message_append_args(message, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
            // UnInhibit waits for its reply (up to the timeout), while the portal's Close below is
            // sent without waiting.
            if (DBusMessage* reply = call(bus, message)) dbus_message_unref(reply);
        } else {
            send(bus, dbus_message_new_method_call(kPortal, request_.c_str(), kPortalRequest, "Close"));
        }
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    connection_ = nullptr;
    // The state is reset so that the next hold starts fresh.
    cookie_ = 0;
    request_.clear();
}

}  // namespace pizzadrop::display::wayland
