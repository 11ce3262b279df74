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
    SurfaceHandle surface_ = nullptr;
    GLContextHandle context_ = nullptr;
};

const Log CREATE_STEPS{"get-surface window", "choose surface", "set surface 3",
                       "create-context surface", "make-current surface context"};

TEST_F(GLContextTest, MakesAndReleasesInOrderWritingBothHandles) {
    ASSERT_TRUE(createGLContext(window_, &surface_, &context_));
    EXPECT_EQ(fake::state().log, CREATE_STEPS);
    EXPECT_EQ(surface_, getDrawingSurface(window_));
    EXPECT_NE(context_, nullptr);

    fake::state().log.clear();
    destroyGLContext(window_, surface_, context_);
    EXPECT_EQ(fake::state().log,
              (Log{"make-current null null", "delete context", "release window surface"}));
}

TEST_F(GLContextTest, AsksForADoubleBufferedRGBAWindowFormatWithDepthOnly) {
    ASSERT_TRUE(createGLContext(window_, &surface_, &context_));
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
    bool hasSurface;
    bool hasContext;
    Log destroyLog; // only what exists is released
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

const Log DROP_CURRENT{"make-current null null"};
const Log RELEASE_SURFACE{"make-current null null", "release window surface"};

class GLContextFailureTest : public GLContextTest,
                             public ::testing::WithParamInterface<FailCase> {};

TEST_P(GLContextFailureTest, StopsAtTheFailingStepAndReleasesOnlyWhatExists) {
    const FailCase& c = GetParam();
    fake::state().failAt = c.step;
    EXPECT_FALSE(createGLContext(window_, &surface_, &context_));
    EXPECT_EQ(fake::state().log, c.createLog);
    EXPECT_EQ(surface_ != nullptr, c.hasSurface);
    EXPECT_EQ(context_ != nullptr, c.hasContext);

    fake::state().log.clear();
    destroyGLContext(window_, surface_, context_);
    EXPECT_EQ(fake::state().log, c.destroyLog);
}

Log firstSteps(std::size_t count) {
    return Log(CREATE_STEPS.begin(), CREATE_STEPS.begin() + count);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, GLContextFailureTest,
    ::testing::Values(
        FailCase{"NoSurface", fake::Fail::SURFACE, firstSteps(1), false, false, DROP_CURRENT},
        FailCase{"NoFormat", fake::Fail::CHOOSE, firstSteps(2), true, false, RELEASE_SURFACE},
        FailCase{"FormatRefused", fake::Fail::SET, firstSteps(3), true, false, RELEASE_SURFACE},
        FailCase{"NoContext", fake::Fail::CREATE, firstSteps(4), true, false, RELEASE_SURFACE},
        FailCase{"NotMadeCurrent",
                 fake::Fail::CURRENT,
                 firstSteps(5),
                 true,
                 true,
                 {"make-current null null", "delete context", "release window surface"}}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

} // namespace
