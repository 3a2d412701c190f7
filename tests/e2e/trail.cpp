// The trail of a failed end-to-end test: at its first failed check, what each
// open X display shows is saved as a picture in PIZZADROP_TRAIL_DIR (when the
// test command gives one), while the program and its window are still there
// to be seen.

#include <gtest/gtest.h>

#include <string>

#include "xsession.h"

namespace pizzadrop::e2e {
namespace {

class Trail : public testing::EmptyTestEventListener {
    // The name is taken here: while a result is reported, Google Test holds
    // the lock that asking for the running test takes.
    void OnTestStart(const testing::TestInfo& test) override {
        saved_ = false;
        name_ = std::string(test.test_suite_name()) + "." + test.name();
    }
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (saved_ || !result.failed()) return;
        saved_ = true;
        XSession::saveScreensForTrail(name_);
    }
    bool saved_ = false;
    std::string name_ = "test";
};

const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new Trail);
    return true;
}();

}  // namespace
}  // namespace pizzadrop::e2e
