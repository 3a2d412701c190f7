// The program started where one of its pictures is something no picture
// reader should trust: a directory, a pipe nobody writes to, an endless
// device, a file it may not read, an empty file, or a sparse file whose
// header promises gigabytes. Whatever it finds, its window comes up at once,
// the frame loop runs with that picture left out, and Escape ends it with
// code 0 and nothing printed.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>

#include "xsession.h"

namespace pizzadrop::e2e {
namespace {

using std::chrono::milliseconds;

constexpr const char* kCaption = "pizzadrop";
const std::filesystem::path kData = PIZZADROP_DATA_DIR;

// What a child that could not be started ends with.
constexpr int kCannotStart = 127;
// A picture that held the program up would show as no window, no picture
// or no end within the tests' patience. How long the window took is a
// figure, printed and recorded, not a bound: on a busy machine Wine's start
// alone once took 11.8 s, for a directory, which the program refuses at once.

enum class Stand { Directory, Fifo, DevZero, DevUrandom, Unreadable, Empty, HugeSparse };

struct Hostile {
    const char* name;
    Stand stand;
};

void PrintTo(const Hostile& h, std::ostream* out) { *out << h.name; }

const Hostile kHostiles[] = {
    {"Directory", Stand::Directory},
    {"Fifo", Stand::Fifo},
    {"LinkToDevZero", Stand::DevZero},
    {"LinkToDevUrandom", Stand::DevUrandom},
    {"Unreadable", Stand::Unreadable},
    {"Empty", Stand::Empty},
    {"HugeSparse", Stand::HugeSparse},
};

void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 24-bit BMP header for 30000 × 70000 pixels, 6.3 GB of rows, over a
// 2 GiB file of nothing: sparse, so it takes no room on disk.
bool writeHugeSparseBmp(const std::string& path) {
    constexpr std::uint32_t kWide = 30000;
    constexpr std::uint32_t kTall = 70000;
    constexpr off_t kFileBytes = off_t{1} << 31;
    std::string header = "BM";
    putLittleEndian(header, static_cast<std::uint32_t>(kFileBytes), 4);
    putLittleEndian(header, 0, 4);
    putLittleEndian(header, 54, 4);  // rows right after the headers
    putLittleEndian(header, 40, 4);
    putLittleEndian(header, kWide, 4);
    putLittleEndian(header, kTall, 4);
    putLittleEndian(header, 1, 2);
    putLittleEndian(header, 24, 2);
    putLittleEndian(header, 0, 4);  // no compression
    putLittleEndian(header, 0, 4);  // row bytes: too many to say in 32 bits
    putLittleEndian(header, 2835, 4);
    putLittleEndian(header, 2835, 4);
    putLittleEndian(header, 0, 4);
    putLittleEndian(header, 0, 4);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size()) &&
                         ftruncate(fd, kFileBytes) == 0;
    return close(fd) == 0 && written;
}

// Puts the hostile thing where the picture belongs. Empty when done, else why not.
std::string plant(Stand stand, const std::filesystem::path& where) {
    std::error_code error;
    std::filesystem::remove(where, error);
    switch (stand) {
        case Stand::Directory:
            std::filesystem::create_directory(where, error);
            break;
        case Stand::Fifo:
            if (mkfifo(where.c_str(), 0644) != 0) return "mkfifo failed";
            break;
        case Stand::DevZero:
            std::filesystem::create_symlink("/dev/zero", where, error);
            break;
        case Stand::DevUrandom:
            std::filesystem::create_symlink("/dev/urandom", where, error);
            break;
        case Stand::Unreadable:
            std::filesystem::copy_file(kData / where.filename(), where, error);
            if (!error) std::filesystem::permissions(where, std::filesystem::perms::none, error);
            break;
        case Stand::Empty:
            std::filesystem::copy_file(kData / where.filename(), where, error);
            if (!error) std::filesystem::resize_file(where, 0, error);
            break;
        case Stand::HugeSparse:
            if (!writeHugeSparseBmp(where.string())) return "cannot write the sparse file";
            break;
    }
    return error ? error.message() : "";
}

// Permission bits do not stop root from reading, so a test that runs as root
// starts the program as nobody instead; nullopt with why set if it cannot.
std::optional<Account> accountThatCannotRead(const std::string& workDir, std::string& why) {
    if (geteuid() != 0) return std::nullopt;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) {
        why = "running as root and there is no user nobody to run the program as";
        return std::nullopt;
    }
    std::error_code error;
    std::filesystem::permissions(workDir,
                                 std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add, error);
    if (error) why = "cannot open the working directory to nobody: " + error.message();
    return Account{nobody->pw_uid, nobody->pw_gid};
}

long long millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start).count();
}

class HostileTest : public testing::TestWithParam<std::tuple<std::string, Hostile>> {};

TEST_P(HostileTest, WindowComesUpAtOnceThePictureIsLeftOutAndEscapeEndsWithZero) {
    const auto& [file, hostile] = GetParam();
    const bool backgroundBroken = file == "background.bmp";
    const Picture background = decodePicture((kData / "background.bmp").string());
    ASSERT_FALSE(background.empty()) << "ImageMagick did not decode background.bmp";

    TempDir workDir;
    ASSERT_FALSE(workDir.path().empty());
    const std::filesystem::path dir = workDir.path();
    for (const char* picture : {"background.bmp", "pizza.bmp"}) {
        ASSERT_TRUE(std::filesystem::copy_file(kData / picture, dir / picture));
    }
    ASSERT_EQ(plant(hostile.stand, dir / file), "");
    std::optional<Account> account;
    if (hostile.stand == Stand::Unreadable) {
        std::string why;
        account = accountThatCannotRead(workDir.path(), why);
        if (!why.empty()) GTEST_SKIP() << why;
    }

    XSession session;
    ASSERT_TRUE(session.ready()) << session.why();
    const auto launched = std::chrono::steady_clock::now();
    session.launch(programUnderTest(), workDir.path(), account);
    const WindowId window = session.findWindow(kCaption, kPatience + launchAllowance());
    const long long windowAfter = millisecondsSince(launched);
    if (window == 0 && account && session.program().waitExit() == kCannotStart) {
        GTEST_SKIP() << "nobody cannot reach the program or its working directory";
    }
    ASSERT_NE(window, 0u) << "no window; the program " << session.program().state()
                          << ", standard error: " << session.program().standardError();
    std::cout << "[   time   ] window after " << windowAfter << " ms\n";
    RecordProperty("window_ms", std::to_string(windowAfter));

    // Without its background nothing is drawn over the black of a new
    // window; without its pizza the table settles as it always does.
    const Picture expected =
        backgroundBroken ? Picture{kClientWidth, kClientHeight,
                                   std::vector<std::uint32_t>(std::size_t{kClientWidth} * kClientHeight, 0)}
                         : restingPicture(background);
    std::string complaint;
    EXPECT_TRUE(waitUntil([&] { return (complaint = difference(session.readWindow(window), expected)).empty(); }))
        << complaint;
    std::cout << "[   time   ] picture after " << millisecondsSince(launched) << " ms\n";

    session.focus(window);
    ASSERT_TRUE(session.tapKey("Escape"));
    const std::optional<int> code = session.program().waitExit();
    ASSERT_TRUE(code) << "still running after Escape";
    std::cout << "[   time   ] ended after " << millisecondsSince(launched) << " ms\n";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(session.program().standardOutput(), "");
    EXPECT_EQ(session.program().standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(Pictures, HostileTest,
                         testing::Combine(testing::Values(std::string("background.bmp"), std::string("pizza.bmp")),
                                          testing::ValuesIn(kHostiles)),
                         [](const testing::TestParamInfo<HostileTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param) == "background.bmp" ? "Background" : "Pizza") +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace pizzadrop::e2e
