#pragma once
// The places the show draws into, all in the window's one GL context: the window target (the
// window itself, or the framebuffer object a capture or a picture apart from the window draws
// into) and framebuffer targets (the offscreen target). GL keeps one set of state for the
// context; what the drawing into a target relies on finding as it left it is kept per target
// and put back when the target becomes current, so that state set while drawing into one
// target never reaches the drawing into another:
//   - the framebuffers bound for drawing and reading (a target's own framebuffer, or one it
//     binds for a while, such as a depth texture's),
//   - the layer's pipeline-state record (pipeline_state.h) and the program in use,
//   - the layer's matrix stacks and matrix mode (matrix_stack.h),
//   - the layer's current colour, normal and texture coordinates (draw.h),
//   - viewport and scissor box,
//   - the depth function, dithering, the clear colour, the polygon offset, the pack alignment
//     and the 2D textures bound on the first texture units.
// Everything else is the context's, shared by the targets.

namespace gfx {
struct PipelineState;
struct MatrixStacks;
struct CurrentValues;
}

namespace display {

struct RenderTarget;   // opaque

// The window's target: current from the moment the window's GL context is.
RenderTarget* windowTarget();

// The target current on this thread, or null when no GL context is.
RenderTarget* currentTarget();

// Makes the target current, with the state it was left in; nothing when it is current already.
void makeTargetCurrent(RenderTarget* target);

// A width x height framebuffer object drawing into a colour texture (RGBA8) and a depth texture
// (24-bit depth, 8-bit stencil), made in the current context and as a new target with the state
// a new GL context starts with (its viewport the whole framebuffer). The current target stays
// current. Null when no context is current, or (said on stderr) when the framebuffer is
// incomplete.
// The target lives until releaseFramebufferTarget.
RenderTarget* createFramebufferTarget(int width, int height);

// Ends a target made by createFramebufferTarget: with a context current its framebuffer and
// textures are deleted (without one they went with their context), and the window's target
// becomes current if this one was. Null is ignored.
void releaseFramebufferTarget(RenderTarget* target);

// What a framebuffer target was made with: its framebuffer and textures, and its size.
struct FramebufferTargetParts {
    unsigned int framebuffer = 0;
    unsigned int colourTexture = 0;
    unsigned int depthTexture = 0;
    int width = 0;
    int height = 0;
};
FramebufferTargetParts framebufferTargetParts(const RenderTarget* target);

// The layer's pipeline-state record of a target.
gfx::PipelineState& pipelineRecord(RenderTarget* target);

// The layer's matrix stacks of a target.
gfx::MatrixStacks& matrixStacks(RenderTarget* target);

// The layer's current vertex values of a target.
gfx::CurrentValues& currentValues(RenderTarget* target);

// Called when the window's GL context has been made: the window target becomes current, with
// the pipeline-state record, matrix stacks and current values of a new context.
void startWindowTarget();

}  // namespace display
