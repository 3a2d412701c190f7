// Reads what KWin's active output shows, at its native resolution (device
// pixels), through KWin's screenshot interface on the session bus
// (org.kde.KWin.ScreenShot2: CaptureActiveScreen, or with X Y WIDTH HEIGHT
// in logical pixels CaptureArea, which is much quicker for a small area),
// and writes it to standard output as a binary PPM. KWin writes the raw image into a pipe whose write
// end goes with the call, and answers with its width, height, stride and
// QImage format. KWin serves any caller when started with
// KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1.

#include <dbus/dbus.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

void appendBool(DBusMessageIter* dict, const char* key, dbus_bool_t value) {
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

struct Answer {
    std::uint32_t width = 0, height = 0, stride = 0, format = 0;
    std::string type;
};

bool readAnswer(DBusMessage* reply, Answer& answer) {
    DBusMessageIter top, dict;
    if (!dbus_message_iter_init(reply, &top) || dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_ARRAY) return false;
    dbus_message_iter_recurse(&top, &dict);
    while (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry, variant;
        dbus_message_iter_recurse(&dict, &entry);
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &variant);
        const int type = dbus_message_iter_get_arg_type(&variant);
        if (type == DBUS_TYPE_UINT32) {
            std::uint32_t value = 0;
            dbus_message_iter_get_basic(&variant, &value);
            if (!std::strcmp(key, "width")) answer.width = value;
            if (!std::strcmp(key, "height")) answer.height = value;
            if (!std::strcmp(key, "stride")) answer.stride = value;
            if (!std::strcmp(key, "format")) answer.format = value;
        } else if (type == DBUS_TYPE_STRING && !std::strcmp(key, "type")) {
            const char* value = nullptr;
            dbus_message_iter_get_basic(&variant, &value);
            answer.type = value;
        }
        dbus_message_iter_next(&dict);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 1 && argc != 5) {
        std::fprintf(stderr, "usage: %s [X Y WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (!bus) {
        std::fprintf(stderr, "kwin-screenshot: no session bus: %s\n", error.message);
        return 1;
    }
    int ends[2];
    if (pipe(ends) != 0) return 1;
    std::vector<unsigned char> data;
    std::thread reader([&] {
        unsigned char chunk[65536];
        for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) data.insert(data.end(), chunk, chunk + n);
    });

    DBusMessage* call = dbus_message_new_method_call("org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2",
                                                     "org.kde.KWin.ScreenShot2",
                                                     argc == 5 ? "CaptureArea" : "CaptureActiveScreen");
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(call, &args);
    if (argc == 5) {
        const std::int32_t x = std::atoi(argv[1]), y = std::atoi(argv[2]);
        const std::uint32_t width = static_cast<std::uint32_t>(std::atol(argv[3]));
        const std::uint32_t height = static_cast<std::uint32_t>(std::atol(argv[4]));
        dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &x);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &y);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &width);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &height);
    }
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    appendBool(&dict, "native-resolution", true);
    appendBool(&dict, "include-cursor", false);
    dbus_message_iter_close_container(&args, &dict);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UNIX_FD, &ends[1]);
    close(ends[1]);  // the message holds its own copy, and KWin another
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 20000, &error);
    dbus_message_unref(call);  // so that only KWin holds the write end now
    Answer answer;
    const bool answered = reply && readAnswer(reply, answer);
    if (reply) dbus_message_unref(reply);
    reader.join();
    close(ends[0]);
    if (!answered) {
        std::fprintf(stderr, "kwin-screenshot: %s\n", error.message ? error.message : "no answer");
        return 1;
    }
    const std::size_t needed = static_cast<std::size_t>(answer.stride) * answer.height;
    if (answer.type != "raw" || answer.width == 0 || answer.stride < 4 * answer.width || data.size() < needed) {
        std::fprintf(stderr, "kwin-screenshot: an image of type %s, %ux%u, stride %u, %zu bytes\n",
                     answer.type.c_str(), answer.width, answer.height, answer.stride, data.size());
        return 1;
    }
    // QImage's 32-bit formats: RGB32 (4), ARGB32 (5) and ARGB32 premultiplied
    // (6) are 0xAARRGGBB words in this machine's order; RGBX8888 (16),
    // RGBA8888 (17) and its premultiplied form (18) are bytes R, G, B, A.
    const bool words = answer.format >= 4 && answer.format <= 6;
    const bool bytes = answer.format >= 16 && answer.format <= 18;
    if (!words && !bytes) {
        std::fprintf(stderr, "kwin-screenshot: QImage format %u is not read here\n", answer.format);
        return 1;
    }
    std::printf("P6\n%u %u\n255\n", answer.width, answer.height);
    std::vector<unsigned char> line(3 * static_cast<std::size_t>(answer.width));
    for (std::uint32_t y = 0; y < answer.height; ++y) {
        const unsigned char* row = data.data() + static_cast<std::size_t>(y) * answer.stride;
        for (std::uint32_t x = 0; x < answer.width; ++x) {
            const unsigned char* p = row + 4 * static_cast<std::size_t>(x);
            if (words) {
                std::uint32_t word;
                std::memcpy(&word, p, 4);
                line[3 * x] = static_cast<unsigned char>(word >> 16);
                line[3 * x + 1] = static_cast<unsigned char>(word >> 8);
                line[3 * x + 2] = static_cast<unsigned char>(word);
            } else {
                line[3 * x] = p[0];
                line[3 * x + 1] = p[1];
                line[3 * x + 2] = p[2];
            }
        }
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
