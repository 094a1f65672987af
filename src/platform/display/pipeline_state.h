#pragma once
// The fixed pipeline state a draw runs with, described whole and applied by one function.
// Every block and pass of the show says the whole state it draws with (a PipelineState) and
// hands it to applyState, which changes in the driver only what differs from the state the
// current target is in: the layer keeps that state per target (render_target.h), so nothing is queried
// and nothing is set twice. What a block changes for one draw inside it goes through the
// single setters below, which keep the record true as well; nothing else in the program sets
// these pieces of state.
//
// Texturing, flat shading, lighting and the point size are inputs of the programs a draw runs
// (platform/shading), not switches of the driver: they live in the record alone, and the
// drawing layer hands them to the programs with each draw.

#include <GL/gl.h>

namespace gfx {

struct PipelineState {
    bool blend = false;
    GLenum blendSource = GL_ONE;
    GLenum blendDestination = GL_ZERO;
    bool depthTest = false;
    bool depthWrite = true;
    bool cullBackFaces = false;
    bool texturing = false;      // 2D texturing on unit 0 (a program input)
    bool flatShading = false;    // a program input
    bool colourWrite = true;
    bool lighting = false;       // a program input
    bool scissor = false;
    bool polygonOffset = false;  // on filled polygons
    float pointSize = 1.0f;      // a program input

    bool operator==(const PipelineState&) const = default;
};

// Puts the current context into `state`, changing only what differs.
void applyState(const PipelineState& state);

// The state the current context is in, as the layer has set it.
const PipelineState& currentState();

// The same, read back from the driver: what tests compare, and what the layer takes over
// after code that set state behind it (adoptDriverState). The program inputs are the record's.
PipelineState readDriverState();
void adoptDriverState();

// Single changes inside a block.
void setBlend(bool on);
void setBlendFunction(GLenum source, GLenum destination);
void setDepthTest(bool on);
void setDepthWrite(bool on);
void setCullBackFaces(bool on);
void setTexturing(bool on);
void setFlatShading(bool on);
void setColourWrite(bool on);
void setLighting(bool on);
void setScissor(bool on);
void setPolygonOffset(bool on);
void setPointSize(float size);

}  // namespace gfx
