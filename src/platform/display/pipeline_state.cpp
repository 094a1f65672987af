/*
 * Keeps a record of the pipeline state in step with the driver, so that GL is called only for a
 * real change. Each driver setter compares with the record, makes the call and stores the new
 * value; applyState takes a whole state through the same comparisons. readDriverState and
 * adoptDriverState go the other way, from the driver to the record. After code that sets these
 * switches directly, adoptDriverState has to run before the next setter, or a needed call may be
 * skipped.
 */
#include "platform/display/pipeline_state.h"

#include "platform/display/render_target.h"

namespace gfx {
namespace {

// The record of the target current on this thread; with no GL context current, a record of
// its own that no driver state stands behind.
PipelineState& record() {
    thread_local PipelineState none;
    display::RenderTarget* const target = display::currentTarget();
    return target != nullptr ? display::pipelineRecord(target) : none;
}

void setCapability(GLenum capability, bool on) {
    if (on) glEnable(capability);
    else glDisable(capability);
}

// Sets one switch when it differs from the record.
void change(bool& recorded, bool wanted, GLenum capability) {
    // `recorded` is a reference into the current record, so the assignment below is what makes the
    // next equal request cost nothing.
    if (recorded == wanted) return;
    setCapability(capability, wanted);
    recorded = wanted;
}

bool enabled(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }

}  // namespace

void applyState(const PipelineState& state) {
    PipelineState& now = record();
    // The comparison covers every field of PipelineState. A field added there needs a line below
    // too, or states differing in it would never become equal and this shortcut would stop working
    // for them.
    if (now == state) return;
    change(now.blend, state.blend, GL_BLEND);
    // Fetches the same record that `now` refers to, so the setters and the direct changes here
    // work on one object.
    setBlendFunction(state.blendSource, state.blendDestination);
    change(now.depthTest, state.depthTest, GL_DEPTH_TEST);
    setDepthWrite(state.depthWrite);
    change(now.cullBackFaces, state.cullBackFaces, GL_CULL_FACE);
    now.texturing = state.texturing;
    now.flatShading = state.flatShading;
    setColourWrite(state.colourWrite);
    now.lighting = state.lighting;
    change(now.scissor, state.scissor, GL_SCISSOR_TEST);
    change(now.polygonOffset, state.polygonOffset, GL_POLYGON_OFFSET_FILL);
    now.pointSize = state.pointSize;
}

const PipelineState& currentState() { return record(); }

PipelineState readDriverState() {
    // Starting from the record keeps texturing, flat shading, lighting and point size, which the
    // driver cannot report.
    PipelineState s = record();
    s.blend = enabled(GL_BLEND);
    GLint value = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &value);
    s.blendSource = GLenum(value);
    glGetIntegerv(GL_BLEND_DST_RGB, &value);
    s.blendDestination = GLenum(value);
    s.depthTest = enabled(GL_DEPTH_TEST);
    GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    // Fills only the first entry, whereas the colour mask below fills all four. Looking at red
    // alone is enough for masks set by setColourWrite, which writes four equal values.
    glGetBooleanv(GL_DEPTH_WRITEMASK, mask);
    s.depthWrite = mask[0] == GL_TRUE;
    s.cullBackFaces = enabled(GL_CULL_FACE);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    s.colourWrite = mask[0] == GL_TRUE;
    s.scissor = enabled(GL_SCISSOR_TEST);
    s.polygonOffset = enabled(GL_POLYGON_OFFSET_FILL);
    return s;
}

void adoptDriverState() { record() = readDriverState(); }

void setBlend(bool on) { change(record().blend, on, GL_BLEND); }

void setBlendFunction(GLenum source, GLenum destination) {
    PipelineState& now = record();
    // One GL call sets both factors, so they are compared as a pair and a change of either sends
    // both.
    if (now.blendSource == source && now.blendDestination == destination) return;
    glBlendFunc(source, destination);
    now.blendSource = source;
    now.blendDestination = destination;
}

void setDepthTest(bool on) { change(record().depthTest, on, GL_DEPTH_TEST); }

void setDepthWrite(bool on) {
    PipelineState& now = record();
    if (now.depthWrite == on) return;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    now.depthWrite = on;
}

void setCullBackFaces(bool on) { change(record().cullBackFaces, on, GL_CULL_FACE); }
void setTexturing(bool on) { record().texturing = on; }
void setFlatShading(bool on) { record().flatShading = on; }

void setColourWrite(bool on) {
    PipelineState& now = record();
    if (now.colourWrite == on) return;
    const GLboolean write = on ? GL_TRUE : GL_FALSE;
    glColorMask(write, write, write, write);
    now.colourWrite = on;
}

void setLighting(bool on) { record().lighting = on; }
void setScissor(bool on) { change(record().scissor, on, GL_SCISSOR_TEST); }
void setPolygonOffset(bool on) { change(record().polygonOffset, on, GL_POLYGON_OFFSET_FILL); }

void setPointSize(float size) { record().pointSize = size; }

}  // namespace gfx
