/*
 * Lets several targets take turns on a GL context, each finding its state as it left it.
 * makeTargetCurrent saves the driver's state in the target being left, restores what the other one
 * kept and leaves the pipeline switches to applyState. Matrices and vertex values need no copying,
 * since the other modules reach them through currentTarget. createFramebufferTarget makes a target
 * without switching to it, and releaseFramebufferTarget destroys it; the window's target is a
 * static object and is not deleted.
 */
#include "platform/display/render_target.h"

#include <cstdio>
#include <initializer_list>

#include "platform/display/draw.h"
#include "platform/display/gl_context.h"
#include "platform/display/gl_entry_points.h"
#include "platform/display/matrix_stack.h"
#include "platform/display/pipeline_state.h"

namespace display {
namespace {

// Sizes the kept bindings and both loops over them. A texture bound to a higher unit is neither
// saved nor restored by a switch.
constexpr int boundTextureUnits = 4;   // the units the show's programs sample

// The driver state a target keeps apart from the others (see the header), as a new context
// has it.
struct DriverState {
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    GLint program = 0;
    // The zero sizes are filled in later: createFramebufferTarget writes its own, and the window's
    // are read from the driver when it is left.
    GLint viewport[4] = {0, 0, 0, 0};
    GLint scissorBox[4] = {0, 0, 0, 0};
    GLint depthFunction = GL_LESS;
    bool dither = true;
    GLfloat clearColour[4] = {0, 0, 0, 0};
    GLfloat polygonOffset[2] = {0, 0};   // factor, units
    GLint packAlignment = 4;
    GLint activeTexture = GL_TEXTURE0;
    GLint textures[boundTextureUnits] = {};
};

}  // namespace

struct RenderTarget {
    gfx::PipelineState pipeline;   // what the layer has set while drawing into it
    gfx::MatrixStacks matrices;    // the layer's matrix stacks while drawing into it
    gfx::CurrentValues values;     // the layer's current vertex values while drawing into it
    DriverState driver;            // kept while another target is current
    FramebufferTargetParts parts;  // a framebuffer target's own framebuffer and textures
};

namespace {

RenderTarget theWindowTarget;
// Per thread, as GL's current context is, while the window target it starts at is one object for
// all threads. It is never null; currentTarget gives null when no context is current.
thread_local RenderTarget* current = &theWindowTarget;

// Exact comparison is enough: a needless difference costs one redundant GL call and nothing else.
bool same(const GLfloat* a, const GLfloat* b, int count) {
    for (int k = 0; k < count; ++k)
        if (a[k] != b[k]) return false;
    return true;
}

bool same(const GLint* a, const GLint* b, int count) {
    for (int k = 0; k < count; ++k)
        if (a[k] != b[k]) return false;
    return true;
}

// Reads the state the driver is in.
void takeDriverState(DriverState& s) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox);
    // Has to be read before the loop, which moves the active unit.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    for (int unit = 0; unit < boundTextureUnits; ++unit) {
        ext::glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.textures[unit]);
    }
    // Leaves unit 0 active, not the unit just recorded, so restoreDriverState cannot rely on
    // `activeTexture` to tell where the driver is.
    ext::glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunction);
    s.dither = glIsEnabled(GL_DITHER) == GL_TRUE;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColour);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &s.polygonOffset[0]);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &s.polygonOffset[1]);
    glGetIntegerv(GL_PACK_ALIGNMENT, &s.packAlignment);
}

// Puts the driver, which is in state `now`, into state `wanted`.
void restoreDriverState(const DriverState& wanted, const DriverState& now) {
    // Draw and read bindings are kept apart because a target may be left with two different
    // framebuffers bound.
    if (wanted.drawFramebuffer != now.drawFramebuffer)
        ext::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(wanted.drawFramebuffer));
    if (wanted.readFramebuffer != now.readFramebuffer)
        ext::glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(wanted.readFramebuffer));
    if (wanted.program != now.program) ext::glUseProgram(static_cast<GLuint>(wanted.program));
    if (!same(wanted.viewport, now.viewport, 4))
        glViewport(wanted.viewport[0], wanted.viewport[1], wanted.viewport[2], wanted.viewport[3]);
    if (!same(wanted.scissorBox, now.scissorBox, 4))
        glScissor(wanted.scissorBox[0], wanted.scissorBox[1], wanted.scissorBox[2], wanted.scissorBox[3]);
    for (int unit = 0; unit < boundTextureUnits; ++unit) {
        if (wanted.textures[unit] == now.textures[unit]) continue;
        ext::glActiveTexture(GL_TEXTURE0 + unit);
        // A texture deleted since the state was kept (made again in its slot) is bound as none.
        const GLuint name = static_cast<GLuint>(wanted.textures[unit]);
        // If texture 7 was kept and has since been deleted, glIsTexture says no and 0 is bound.
        // Binding the dead name would make an empty texture or raise an error, depending on the
        // context's profile.
        glBindTexture(GL_TEXTURE_2D, name != 0 && !glIsTexture(name) ? 0 : name);
    }
    // Set without comparing, because both takeDriverState and the loop above may have moved the
    // active unit.
    ext::glActiveTexture(static_cast<GLenum>(wanted.activeTexture));
    if (wanted.depthFunction != now.depthFunction) glDepthFunc(static_cast<GLenum>(wanted.depthFunction));
    if (wanted.dither != now.dither) {
        if (wanted.dither) glEnable(GL_DITHER);
        else glDisable(GL_DITHER);
    }
    if (!same(wanted.clearColour, now.clearColour, 4))
        glClearColor(wanted.clearColour[0], wanted.clearColour[1], wanted.clearColour[2], wanted.clearColour[3]);
    if (!same(wanted.polygonOffset, now.polygonOffset, 2)) glPolygonOffset(wanted.polygonOffset[0], wanted.polygonOffset[1]);
    if (wanted.packAlignment != now.packAlignment) glPixelStorei(GL_PACK_ALIGNMENT, wanted.packAlignment);
}

}  // namespace

RenderTarget* windowTarget() { return &theWindowTarget; }

// Callers take null as the sign to use a record of their own, so no target is changed while there
// is no driver behind it.
RenderTarget* currentTarget() { return currentContext() != nullptr ? current : nullptr; }

void makeTargetCurrent(RenderTarget* target) {
    if (target == nullptr || target == current || currentContext() == nullptr) return;
    RenderTarget& leaving = *current;
    // Comes before any change, since it serves twice: as what the leaving target gets back later
    // and as the state restoreDriverState compares with.
    takeDriverState(leaving.driver);
    restoreDriverState(target->driver, leaving.driver);
    // The driver's pipeline state is the leaving target's; the layer changes what differs.
    const gfx::PipelineState wanted = target->pipeline;
    // applyState trusts the record, so the record must first say what the driver is really in. If
    // the target left has blending on and this one wants it off, the record now says on, and
    // applyState disables it and stores off. With the target's old record in place the call would
    // be skipped.
    target->pipeline = leaving.pipeline;
    // Must come before applyState, which finds its record through currentTarget and would
    // otherwise change the one being left.
    current = target;
    gfx::applyState(wanted);
}

RenderTarget* createFramebufferTarget(int width, int height) {
    if (currentContext() == nullptr || width <= 0 || height <= 0) return nullptr;
    // The bindings that creation disturbs are noted here and put back below, so the current target
    // notices nothing.
    GLint drawBefore = 0, readBefore = 0, textureBefore = 0, activeBefore = GL_TEXTURE0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBefore);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBefore);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeBefore);
    ext::glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &textureBefore);

    FramebufferTargetParts parts;
    parts.width = width;
    parts.height = height;
    GLuint textures[2] = {0, 0};
    glGenTextures(2, textures);
    parts.colourTexture = textures[0];
    parts.depthTexture = textures[1];
    // Sampled unfiltered, should anything sample them; drawn into at their one level.
    const auto defineTexture = [&](GLuint name, GLenum internalFormat, GLenum format, GLenum type) {
        glBindTexture(GL_TEXTURE_2D, name);
        // GL's default minifying filter reads mipmaps, and with level 0 alone the texture would
        // then count as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The null pointer reserves storage without filling it, so the contents are undefined
        // until something clears or draws them.
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format, type, nullptr);
    };
    defineTexture(parts.colourTexture, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    defineTexture(parts.depthTexture, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    // The binding belongs to unit 0, so it goes back while that unit is still active; the caller's
    // unit follows.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureBefore));
    ext::glActiveTexture(static_cast<GLenum>(activeBefore));

    ext::glGenFramebuffers(1, &parts.framebuffer);
    // This binds for drawing and reading at once, which is why two bindings are restored below.
    ext::glBindFramebuffer(GL_FRAMEBUFFER, parts.framebuffer);
    ext::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, parts.colourTexture, 0);
    ext::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, parts.depthTexture, 0);
    // Asks about the framebuffer bound now, so it has to precede the restoring. The restoring in
    // turn precedes the test of the result, so a failure leaves the bindings as they were too.
    const GLenum status = ext::glCheckFramebufferStatus(GL_FRAMEBUFFER);
    ext::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBefore));
    ext::glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBefore));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "framebuffer of %d x %d incomplete (status 0x%x)\n", width, height, status);
        ext::glDeleteFramebuffers(1, &parts.framebuffer);
        glDeleteTextures(2, textures);
        return nullptr;
    }

    RenderTarget* const target = new RenderTarget;
    target->parts = parts;
    DriverState& s = target->driver;
    // Nothing is bound yet; the first makeTargetCurrent finds these values and binds the
    // framebuffer. The rest stays as a new context has it, with no program and no textures.
    s.drawFramebuffer = s.readFramebuffer = static_cast<GLint>(parts.framebuffer);
    s.viewport[2] = s.scissorBox[2] = width;
    s.viewport[3] = s.scissorBox[3] = height;
    return target;
}

// Takes over the target, which must not be used afterwards. Null and the window's target are
// ignored.
void releaseFramebufferTarget(RenderTarget* target) {
    if (target == nullptr || target == &theWindowTarget) return;
    if (currentContext() != nullptr) {
        // Switching first gives the window its full state back before the framebuffer goes.
        // Deleting a bound framebuffer would make GL fall back to binding 0 by itself.
        if (current == target) makeTargetCurrent(&theWindowTarget);
        GLuint textures[2] = {target->parts.colourTexture, target->parts.depthTexture};
        ext::glDeleteFramebuffers(1, &target->parts.framebuffer);
        glDeleteTextures(2, textures);
    }
    // Still needed when no context is current, because makeTargetCurrent does nothing then and
    // `current` would point at freed memory.
    if (current == target) current = &theWindowTarget;
    delete target;
}

FramebufferTargetParts framebufferTargetParts(const RenderTarget* target) {
    // A copy of the names only: the textures and framebuffer still belong to the target and go
    // with it.
    return target != nullptr ? target->parts : FramebufferTargetParts{};
}

// Here and in the two functions below the target must not be null, and the reference lasts only as
// long as the target.
gfx::PipelineState& pipelineRecord(RenderTarget* target) { return target->pipeline; }

gfx::MatrixStacks& matrixStacks(RenderTarget* target) { return target->matrices; }

gfx::CurrentValues& currentValues(RenderTarget* target) { return target->values; }

// Makes no GL call: it assumes a context fresh from creation, whose state the default records
// describe. Only the calling thread's `current` goes back to the window.
void startWindowTarget() {
    theWindowTarget.pipeline = {};
    theWindowTarget.matrices = {};
    theWindowTarget.values = {};
    theWindowTarget.driver = DriverState{};
    current = &theWindowTarget;
}

}  // namespace display
