#pragma once
// The multi-step drawing operations of the show: projection effects (a mesh, its depth
// texture and a vertex/fragment program pair), a mesh drawn through such an effect with the
// light's texture projected onto it, the two-pass render (depth from the light, picture from
// the camera) into the offscreen target with its copy into a texture, and the feedback blur
// that accumulates a picture into a small glow texture.

#include "toolkit/geometry.h"

struct OffscreenTarget;
struct RenderContext;

// A look-at view: eye, centre and up, handed to gfx::lookAt in that order.
struct CameraView {
    Vec3Record eye;
    Vec3Record centre;
    Vec3Record up;
};

CameraView cameraView(const RenderContext& context);   // cameraEye, cameraCentre, cameraUp
CameraView lightView(const RenderContext& context);    // lightEye, lightCentre, lightUp

// What a pass draws: a function and the object it draws for, so that the drawing of a scene
// can be handed along without a global. It holds no copy of the object, which must outlive
// the pass; an empty drawer draws nothing.
struct PassDrawer {
    void (*draw)(RenderContext& context, const void* subject) = nullptr;
    const void* subject = nullptr;

    explicit operator bool() const { return draw != nullptr; }
    void operator()(RenderContext& context) const { draw(context, subject); }
};

// A drawer that calls callable(context).
template <typename Callable>
PassDrawer passDrawer(const Callable& callable) {
    return {[](RenderContext& context, const void* subject) { (*static_cast<const Callable*>(subject))(context); },
            &callable};
}
template <typename Callable>
PassDrawer passDrawer(const Callable&& callable) = delete;   // it would outlive a temporary

// Loads the mesh into meshSlot, creates the depthSize x depthSize depth texture at
// depthTexture, the vertex program at programSlot and the fragment program at programSlot + 1.
// False when a texture the mesh names cannot be loaded.
[[nodiscard]] bool createProjectionEffect(RenderContext& context, const char* vertexFile, const char* fragmentFile,
                            const char* meshFile, int meshSlot, int depthTexture, int depthSize,
                            int programSlot);

// Draws the mesh with the program pair at programSlot, programSlot + 1, seen from camera and
// lit (texture-projected) from light. Leaves both profiles disabled.
void drawProjectedMesh(RenderContext& context, int meshSlot, int decalTexture, int lightTexture,
                       int programSlot, const CameraView& camera, const CameraView& light,
                       double phase);

// What a two-pass render draws, and where.
struct TwoPassRender {
    PassDrawer depthDrawer;   // drawn from the light; none leaves depthTexture as it is
    PassDrawer sceneDrawer;   // drawn from the camera
    int depthTexture = 0;
    int depthSize = 0;        // the depth pass's square viewport and copy
    int programSlot = 0;      // the projection pair at programSlot, programSlot + 1
    CameraView camera;
    CameraView light;
    bool toOffscreen = false;   // the camera pass too on the offscreen context, copied out
    int outputSize = 0;         // 640 or 800: the picture of the resolution mode; else square
    int outputTexture = 0;
};

// Depth pass from the light (only when a depth drawer is given, which then refreshes the
// depth texture), then the camera pass with the scene drawer, each in its own whole pipeline
// state; with toOffscreen both run on the offscreen context and the picture is copied into
// the output texture, otherwise the camera pass runs on the window's context. Leaves the
// offscreen context current.
void renderTwoPass(RenderContext& context, OffscreenTarget& target, const TwoPassRender& pass);

// Blends sourceTexture (alpha) over the slightly shrunken previous content of workTexture,
// then runs the blur program at programSlot over it iterations times, on the offscreen
// context at size x size; scissored, within the offscreen context's scissor box. Leaves the
// offscreen context current.
void feedbackBlur(RenderContext& context, OffscreenTarget& target, int sourceTexture, int workTexture,
                  int size, double alpha, int iterations, int programSlot, bool scissored = false);

// The picture size of the context's resolution mode (1: 640 x 480, 2: 800 x 600 at the
// context's pixel scale, 3: 320 x 240).
struct PictureSize {
    int width;
    int height;
};
PictureSize pictureSize(const RenderContext& context);
