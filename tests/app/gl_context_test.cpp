/*
 * Checks how an OpenGL context is made on a window and released again, by the order of platform
 * calls in the event log and by the two handles written back. The fixture opens a fresh window and
 * empties the log, so that a test sees the context's steps alone. The failure tests stop creation
 * at one chosen step, then pass whatever handles were written to destroyGLContext: a failed
 * creation leaves its cleanup to the caller.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/gl_context.h"
#include "fake_platform.h"

namespace {

using Log = std::vector<std::string>;

MessageResult quietProc(WindowHandle, std::uint32_t, MessageParam, MessageParam) {
    return 0;
}

class GLContextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        window_ = fake::makeWindow(quietProc);
        ASSERT_NE(window_, nullptr);
        fake::state().log.clear();
    }

    WindowHandle window_ = nullptr;
    DeviceContextHandle deviceContext_ = nullptr;
    RenderContextHandle renderContext_ = nullptr;
};

const Log CREATE_STEPS{"get-dc window", "choose dc", "set dc 3", "create-context dc",
                       "make-current dc context"};

TEST_F(GLContextTest, MakesAndReleasesInOrderWritingBothHandles) {
    ASSERT_TRUE(createGLContext(window_, &deviceContext_, &renderContext_));
    EXPECT_EQ(fake::state().log, CREATE_STEPS);
    // Asking for the device context is itself a logged call, so this comes after the log has been
    // compared and before it is cleared for the release.
    EXPECT_EQ(deviceContext_, getDeviceContext(window_));
    EXPECT_NE(renderContext_, nullptr);

    fake::state().log.clear();
    destroyGLContext(window_, deviceContext_, renderContext_);
    // The context is made not current before it is deleted, and the device context it was made
    // from goes last.
    EXPECT_EQ(fake::state().log,
              (Log{"make-current null null", "delete context", "release window dc"}));
}

TEST_F(GLContextTest, AsksForADoubleBufferedRGBAWindowFormatWithDepthOnly) {
    ASSERT_TRUE(createGLContext(window_, &deviceContext_, &renderContext_));
    // Both the choice and the setting see the same request.
    ASSERT_EQ(fake::state().requests.size(), 2u);
    for (const PixelFormatRequest& request : fake::state().requests) {
        EXPECT_EQ(request.flags, PF_DOUBLEBUFFER | PF_DRAW_TO_WINDOW | PF_SUPPORT_OPENGL);
        EXPECT_EQ(request.pixelType, PF_TYPE_RGBA);
        EXPECT_EQ(request.colorBits, 24);
        EXPECT_EQ(request.depthBits, 16);
        EXPECT_EQ(request.alphaBits, 0);
        EXPECT_EQ(request.stencilBits, 0);
        EXPECT_EQ(request.accumBits, 0);
    }
}

struct FailCase {
    const char* name;
    fake::Fail step;
    Log createLog; // the steps tried, the failing one last
    bool hasDeviceContext;
    bool hasContext;
    Log destroyLog; // only what exists is released
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

// Dropping the current context is logged even when no handle exists; the other releases depend on
// which handle is non-null.
const Log DROP_CURRENT{"make-current null null"};
const Log RELEASE_DC{"make-current null null", "release window dc"};

// WithParamInterface adds only the parameter, so the window and the empty log still come from
// GLContextTest::SetUp. TestWithParam would bring in a second Test base.
class GLContextFailureTest : public GLContextTest,
                             public ::testing::WithParamInterface<FailCase> {};

TEST_P(GLContextFailureTest, StopsAtTheFailingStepAndReleasesOnlyWhatExists) {
    const FailCase& c = GetParam();
    fake::state().failAt = c.step;
    EXPECT_FALSE(createGLContext(window_, &deviceContext_, &renderContext_));
    EXPECT_EQ(fake::state().log, c.createLog);
    // The handles must tell the caller what to release, so a device context obtained before the
    // failure has to be written back although the call returns false.
    EXPECT_EQ(deviceContext_ != nullptr, c.hasDeviceContext);
    EXPECT_EQ(renderContext_ != nullptr, c.hasContext);

    fake::state().log.clear();
    destroyGLContext(window_, deviceContext_, renderContext_);
    EXPECT_EQ(fake::state().log, c.destroyLog);
}

// The count includes the failing step, since a step is logged even when it fails: firstSteps(2) is
// "get-dc window", "choose dc". It must not exceed the five entries of CREATE_STEPS, or the range
// would run past the end.
Log firstSteps(std::size_t count) {
    return Log(CREATE_STEPS.begin(), CREATE_STEPS.begin() + count);
}

// The last case differs from the one before it: the context was created and only making it current
// failed, so both handles are set and the release is the full one.
INSTANTIATE_TEST_SUITE_P(
    Steps, GLContextFailureTest,
    ::testing::Values(
        FailCase{"NoDeviceContext", fake::Fail::DEVICE_CONTEXT, firstSteps(1), false, false,
                 DROP_CURRENT},
        FailCase{"NoFormat", fake::Fail::CHOOSE, firstSteps(2), true, false, RELEASE_DC},
        FailCase{"FormatRefused", fake::Fail::SET, firstSteps(3), true, false, RELEASE_DC},
        FailCase{"NoContext", fake::Fail::CREATE, firstSteps(4), true, false, RELEASE_DC},
        FailCase{"NotMadeCurrent",
                 fake::Fail::CURRENT,
                 firstSteps(5),
                 true,
                 true,
                 {"make-current null null", "delete context", "release window dc"}}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

} // namespace
