// The toy as a package installs it: started by the command a user runs, it
// shows the kitchen table from the pictures that the package put in place and
// ends on Escape with code 0. scripts/test-package.sh says what to start:
// PIZZADROP_E2E_PROGRAM and PIZZADROP_E2E_LAUNCHER as for the end-to-end
// tests, and PIZZADROP_PACKAGE_WORKDIR, the folder to start it in (none: the
// launcher's own choice). What the window must show comes from ImageMagick's
// reading of the repository's background, which the package carries byte
// for byte.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "xsession.h"

namespace pizzadrop::e2e {
namespace {

constexpr const char* kCaption = "pizzadrop";
// An emulated program, or one in a root of its own with a cold disk cache,
// starts and draws well below native speed.
constexpr std::chrono::milliseconds kSlowPatience{30000};

std::string workDir() {
    const char* chosen = std::getenv("PIZZADROP_PACKAGE_WORKDIR");
    return chosen ? chosen : "";
}

TEST(InstalledToy, ShowsTheTableAtRestFromThePackagesPicturesAndEndsOnEscapeWithCodeZero) {
    const Picture background = decodePicture((std::filesystem::path(PIZZADROP_DATA_DIR) / "background.bmp").string());
    ASSERT_FALSE(background.empty()) << "ImageMagick could not read the background";
    XSession session;
    ASSERT_TRUE(session.ready()) << session.why();
    Process& program = session.launch(programUnderTest(), workDir());
    const WindowId window = session.findWindow(kCaption, kSlowPatience);
    ASSERT_NE(window, 0u) << "no window named " << kCaption << " appeared; the program " << program.state()
                          << ", standard error: " << program.standardError();

    const Picture expected = restingPicture(background);
    std::string complaint;
    EXPECT_TRUE(waitUntil(
        [&] {
            complaint = difference(session.readWindow(window), expected);
            return complaint.empty();
        },
        kSlowPatience))
        << complaint;

    session.focus(window);
    ASSERT_TRUE(session.tapKey("Escape"));
    const std::optional<int> code = program.waitExit(kSlowPatience);
    ASSERT_TRUE(code) << "still running after Escape";
    EXPECT_EQ(*code, 0) << "standard error: " << program.standardError();
    EXPECT_EQ(program.standardOutput() + program.standardError(), "") << "it prints nothing";
}

}  // namespace
}  // namespace pizzadrop::e2e
