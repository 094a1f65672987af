#pragma once
// The multi-step drawing operations of the show: projection effects (a mesh, its depth
// texture and a vertex/fragment program pair), a mesh drawn through such an effect with the
// light's texture projected onto it, the two-pass render (depth from the light, picture from
// the camera) into the offscreen target with its copy into a texture, and the feedback blur
// that accumulates a picture into a small glow texture.

#include "toolkit/geometry.h"

struct OffscreenTarget;
struct RenderContext;

// A look-at view: eye, centre and up, handed to gluLookAt in that order.
struct CameraView {
    Vec3Record eye;
    Vec3Record centre;
    Vec3Record up;
};

CameraView cameraView(const RenderContext& context);   // cameraEye, cameraCentre, cameraUp
CameraView lightView(const RenderContext& context);    // lightEye, lightCentre, lightUp

// What a pass draws; a plain function so that it can be handed along without an object.
using PassDrawer = void (*)(RenderContext& context);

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

// Depth pass from the light (only when depthDrawer is given, which then refreshes
// depthTexture), then the camera pass with sceneDrawer; with toOffscreen both run on the
// offscreen context and the picture is copied into outputTexture, otherwise the camera pass
// runs on the window's context. Leaves the offscreen context current.
void renderTwoPass(RenderContext& context, OffscreenTarget& target, PassDrawer depthDrawer,
                   PassDrawer sceneDrawer, int depthTexture, int depthSize, int programSlot,
                   const CameraView& camera, const CameraView& light, bool toOffscreen,
                   int outputSize, int outputTexture);

// Blends sourceTexture (alpha) over the slightly shrunken previous content of workTexture,
// then runs the blur program at programSlot over it iterations times, on the offscreen
// context at size x size. Leaves the offscreen context current.
void feedbackBlur(RenderContext& context, OffscreenTarget& target, int sourceTexture, int workTexture,
                  int size, double alpha, int iterations, int programSlot);

// The picture size of a resolution mode (1: 640 x 480, 2: 800 x 600, 3: 320 x 240).
struct PictureSize {
    int width;
    int height;
};
PictureSize pictureSize(int resolutionMode);
