// The pipeline-state layer on the real driver: a whole state applied from any other is what
// the driver then holds, and each target keeps its own record, so that switching between
// the window's and the offscreen target never hands a state from one to the other.

#include <GL/gl.h>

#include "gl_fixture.h"
#include "platform/display/pipeline_state.h"

namespace {

class PipelineState : public gltest::GlTest {};

const gfx::PipelineState states[] = {
    {},
    {.blend = true, .blendSource = GL_ONE, .blendDestination = GL_ONE, .depthTest = true, .depthWrite = false,
     .texturing = true, .flatShading = true},
    {.blend = true, .blendSource = GL_SRC_ALPHA, .blendDestination = GL_ONE_MINUS_SRC_ALPHA, .cullBackFaces = true,
     .scissor = true},
    {.depthTest = true, .cullBackFaces = true, .colourWrite = false, .lighting = true, .polygonOffset = true,
     .pointSize = 2.5f},
};

TEST_F(PipelineState, AWholeStateFromAnyOtherIsWhatTheDriverHolds) {
    for (const gfx::PipelineState& from : states) {
        for (const gfx::PipelineState& to : states) {
            gfx::applyState(from);
            gfx::applyState(to);
            EXPECT_EQ(gltest::describeState(gfx::readDriverState()), gltest::describeState(to))
                << "from " << gltest::describeState(from);
            EXPECT_EQ(gltest::describeState(gfx::currentState()), gltest::describeState(to));
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    }
    gfx::applyState({});
}

TEST_F(PipelineState, EachTargetKeepsItsOwnRecord) {
    const gfx::PipelineState& windowState = states[1];
    const gfx::PipelineState& otherState = states[3];
    gltest::makeWindowCurrent();
    gfx::applyState(windowState);
    gltest::makeOtherTargetCurrent();
    gfx::adoptDriverState();   // whatever the other target was left in
    gfx::applyState(otherState);
    EXPECT_EQ(gltest::describeState(gfx::readDriverState()), gltest::describeState(otherState));
    gltest::makeWindowCurrent();
    EXPECT_EQ(gltest::describeState(gfx::currentState()), gltest::describeState(windowState));
    EXPECT_EQ(gltest::describeState(gfx::readDriverState()), gltest::describeState(windowState));
    // Applying the window's state again changes nothing in either target.
    gfx::applyState(windowState);
    gltest::makeOtherTargetCurrent();
    EXPECT_EQ(gltest::describeState(gfx::readDriverState()), gltest::describeState(otherState));
    gfx::applyState({});
    gltest::makeWindowCurrent();
    gfx::applyState({});
}

}  // namespace
