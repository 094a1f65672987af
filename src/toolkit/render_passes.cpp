#include "toolkit/render_passes.h"

#include <GL/gl.h>

#include <algorithm>

#include "platform/display/gl_entry_points.h"
#include "platform/display/draw.h"
#include "platform/display/matrix_stack.h"
#include "platform/display/pipeline_state.h"
#include "toolkit/frame_pipeline.h"
#include "toolkit/mesh_display.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/render_context.h"
#include "toolkit/shader_effects.h"
#include "toolkit/textures.h"

namespace {

// Parameter slots of a projection pair's vertex program.
constexpr int cameraPosParameter = 1;
constexpr int lightPosParameter = 2;
constexpr int modelViewProjParameter = 5;
constexpr int modelViewLightProjParameter = 6;
// Shares its cell with the scratch slot of setNamedFloat, so such a call on the same program
// replaces the handle fetched for this name.
constexpr int modelViewObjectParameter = 14;

// Vertical field of view in degrees, before fovOffset is added. The depth pass and the light
// projection must use the same angle, or the projected coordinates would miss the texels the depth
// was drawn to.
constexpr double viewAngle = 75.0;

void lookAt(const CameraView& view) {
    gfx::lookAt(view.eye.x, view.eye.y, view.eye.z, view.centre.x, view.centre.y, view.centre.z,
                view.up.x, view.up.y, view.up.z);
}

// The camera projection of every pass, on the projection matrix.
void loadCameraProjection(const RenderContext& context) {
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::loadIdentity();
    gfx::perspective(viewAngle + context.fovOffset, 1.0, context.nearPlane, context.farPlane);
    gfx::matrixMode(gfx::MatrixMode::modelView);
}

// bias * perspective * look-at(light) on the texture matrix, handed to the program as
// "ModelViewLightProj"; the modelview matrix is current again afterwards.
void loadLightProjection(RenderContext& context, int programSlot, const CameraView& light) {
    gfx::matrixMode(gfx::MatrixMode::texture);
    gfx::loadIdentity();
    gfx::translate(0.5, 0.5, 0.5);
    gfx::scale(0.5, 0.5, 0.5);
    gfx::perspective(viewAngle + context.fovOffset, 1.0, context.nearPlane, context.farPlane);
    lookAt(light);
    setTextureMatrix(context, programSlot, modelViewLightProjParameter);
    gfx::matrixMode(gfx::MatrixMode::modelView);
}

void resetTextureMatrix() {
    gfx::matrixMode(gfx::MatrixMode::texture);
    gfx::loadIdentity();
    gfx::matrixMode(gfx::MatrixMode::modelView);
}

// Looks both names up again on each call, since createProjectionEffect does not fetch these two
// cells. CameraPos is the context's cameraEye, not the eye of a camera view handed to the drawing
// function.
void setEyePositions(RenderContext& context, int programSlot, const CameraView& light) {
    fetchParameter(context, programSlot, cameraPosParameter, "CameraPos");
    setParameter3(context, programSlot, cameraPosParameter, static_cast<float>(context.cameraEye.x),
                  static_cast<float>(context.cameraEye.y), static_cast<float>(context.cameraEye.z));
    fetchParameter(context, programSlot, lightPosParameter, "LightPos");
    setParameter3(context, programSlot, lightPosParameter, static_cast<float>(light.eye.x),
                  static_cast<float>(light.eye.y), static_cast<float>(light.eye.z));
}

void bindProgramPair(RenderContext& context, int programSlot) {
    bindProgram(context, programSlot);
    bindProgram(context, programSlot + 1);
}

// The depth pass: depth only, offset so that the camera pass's own surfaces pass the shadow
// test, back faces culled.
constexpr gfx::PipelineState depthPassState{.depthTest = true, .depthWrite = true, .cullBackFaces = true,
                                            .flatShading = true, .colourWrite = false, .polygonOffset = true};
// The camera pass: opaque, depth tested, back faces culled, untextured until a block says.
constexpr gfx::PipelineState cameraPassState{.depthTest = true, .depthWrite = true, .cullBackFaces = true,
                                             .flatShading = true};
// The feedback blur: textured, no depth; the scissor as the caller asks.
constexpr gfx::PipelineState blurState{.blendSource = GL_SRC_ALPHA, .blendDestination = GL_ONE_MINUS_SRC_ALPHA,
                                       .depthWrite = true, .texturing = true, .flatShading = true};

// Clears the buffers only within the lower-left width x height pixels (and within the scissor
// box, when the scissor is on): nothing outside the pass's viewport is drawn there or read
// back later. The scissor box is left as it was.
void clearLowerLeft(GLbitfield buffers, int width, int height) {
    GLint box[4] = {0, 0, width, height};
    GLint scissor[4] = {0, 0, 0, 0};
    const bool scissored = gfx::currentState().scissor;
    if (scissored) {
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
        const GLint x0 = std::max(0, scissor[0]), y0 = std::max(0, scissor[1]);
        const GLint x1 = std::min(width, scissor[0] + scissor[2]), y1 = std::min(height, scissor[1] + scissor[3]);
        box[0] = x0;
        box[1] = y0;
        box[2] = std::max(0, x1 - x0);
        box[3] = std::max(0, y1 - y0);
    }
    glScissor(box[0], box[1], box[2], box[3]);
    gfx::setScissor(true);
    glClear(buffers);
    gfx::setScissor(scissored);
    if (scissored) glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
}

}  // namespace

CameraView cameraView(const RenderContext& context) {
    return {context.cameraEye, context.cameraCentre, context.cameraUp};
}

CameraView lightView(const RenderContext& context) {
    return {context.lightEye, context.lightCentre, context.lightUp};
}

PictureSize pictureSize(const RenderContext& context) {
    switch (context.resolutionMode) {
    case 1: return {640, 480};
    case 3: return {320, 240};
    // Takes mode 2 and also any value without a case of its own.
    default: return {scaledPixels(context, 800), scaledPixels(context, 600)};
    }
}

bool createProjectionEffect(RenderContext& context, const char* vertexFile, const char* fragmentFile,
                            const char* meshFile, int meshSlot, int depthTexture, int depthSize,
                            int programSlot) {
    // The mesh is the one step whose failure is reported, and it comes first, so on false no
    // texture or program has been created here.
    if (!loadMesh(context, meshSlot, 1.0, meshFile)) return false;
    ext::glActiveTextureARB(GL_TEXTURE0_ARB);
    createDepthTexture(context, depthTexture, depthSize);
    // Has to precede the two programs, which are created in context.shaderContext.
    createShaderContext(context);
    createVertexProgram(context, vertexFile, programSlot);
    createFragmentProgram(context, fragmentFile, programSlot + 1);
    // The lookup reads the program table, so it can only follow the creation of the vertex
    // program.
    fetchParameter(context, programSlot, modelViewProjParameter, "ModelViewProj");
    fetchParameter(context, programSlot, modelViewLightProjParameter, "ModelViewLightProj");
    fetchParameter(context, programSlot, modelViewObjectParameter, "ModelViewObject");
    loadVertexProgram(context, programSlot);
    loadFragmentProgram(context, programSlot + 1);
    // Loading a program enables its stage; without these two calls, later fixed-function drawing
    // would run through the new pair.
    disableFragmentProfile(context);
    disableVertexProfile(context);
    return true;
}

void drawProjectedMesh(RenderContext& context, int meshSlot, int decalTexture, int lightTexture,
                       int programSlot, const CameraView& camera, const CameraView& light,
                       double phase) {
    gfx::pushMatrix();
    gfx::loadIdentity();
    lookAt(camera);
    disableProfiles(context);
    gfx::setTexturing(true);
    gfx::setColourWrite(true);
    bindProgramPair(context, programSlot);
    enableFragmentProfile(context);
    enableVertexProfile(context);
    setEyePositions(context, programSlot, light);
    loadLightProjection(context, programSlot, light);

    gfx::pushMatrix();
    setModelViewProjection(context, programSlot, modelViewProjParameter);
    const unsigned int decalName = resolveTexture(context, decalTexture);
    const unsigned int lightName = resolveTexture(context, lightTexture);
    drawMesh(context, meshSlot, meshDrawLit | meshDrawTextured | meshDrawMaterialTextures, phase,
             decalName, lightName, programSlot);
    gfx::popMatrix();

    disableFragmentProfile(context);
    disableVertexProfile(context);
    gfx::popMatrix();
    resetTextureMatrix();
}

void renderTwoPass(RenderContext& context, OffscreenTarget& target, const TwoPassRender& pass) {
    const int depthSize = pass.depthSize;
    const int programSlot = pass.programSlot;
    // Depth pass, from the light, on the offscreen target: straight into the depth texture,
    // through its framebuffer, within the lower-left depthSize x depthSize pixels.
    makeOffscreenCurrent(target);
    gfx::applyState(depthPassState);
    gfx::pushMatrix();
    glViewport(0, 0, depthSize, depthSize);
    // Without a depth drawer (or a depth texture to draw into) nothing is drawn here, the depth
    // texture stays as it is and the camera pass clears depth itself.
    const unsigned int depthFramebuffer = pass.depthDrawer ? depthTextureFramebuffer(context, pass.depthTexture) : 0;
    if (depthFramebuffer != 0) {
        drawIntoFramebuffer(depthFramebuffer);
        clearLowerLeft(GL_DEPTH_BUFFER_BIT, depthSize, depthSize);
    }
    loadCameraProjection(context);
    gfx::loadIdentity();
    glPolygonOffset(5.0f, 5.0f);
    lookAt(pass.light);
    bindProgramPair(context, programSlot);
    enableVertexProfile(context);
    disableFragmentProfile(context);   // depth comes from the vertex program alone
    gfx::pushMatrix();
    setModelViewProjection(context, programSlot, modelViewProjParameter);
    if (depthFramebuffer != 0) pass.depthDrawer(context);
    gfx::popMatrix();
    disableVertexProfile(context);
    bindTexture(context, pass.depthTexture);
    if (depthFramebuffer != 0) drawIntoSurface(target);
    gfx::popMatrix();

    // Where the camera pass draws.
    const PictureSize picture = pictureSize(context);
    const bool picturePart = pass.outputSize == 640 || pass.outputSize == 800;
    // Offscreen, the camera pass draws into the viewport and the copy reads the output's part.
    const int copyWidth = picturePart ? picture.width : pass.outputSize;
    const int copyHeight = picturePart ? picture.height : pass.outputSize;
    const int viewWidth = pass.outputSize <= 600 ? pass.outputSize : picture.width;
    const int viewHeight = pass.outputSize <= 600 ? pass.outputSize : picture.height;
    if (pass.toOffscreen) {
        glViewport(0, 0, viewWidth, viewHeight);
    } else {
        makeMainCurrent(context, target);
    }

    // Camera pass.
    gfx::applyState(cameraPassState);
    bindProgramPair(context, programSlot);
    enableFragmentProfile(context);
    enableVertexProfile(context);
    gfx::pushMatrix();
    if (pass.toOffscreen)
        clearLowerLeft(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, std::max(viewWidth, copyWidth),
                       std::max(viewHeight, copyHeight));
    else glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadCameraProjection(context);
    gfx::loadIdentity();
    lookAt(pass.camera);
    loadLightProjection(context, programSlot, pass.light);
    setEyePositions(context, programSlot, pass.light);
    gfx::pushMatrix();
    setModelViewProjection(context, programSlot, modelViewProjParameter);
    if (pass.sceneDrawer) pass.sceneDrawer(context);
    gfx::popMatrix();
    disableFragmentProfile(context);
    disableVertexProfile(context);
    gfx::popMatrix();
    resetTextureMatrix();

    if (pass.toOffscreen) {
        // The window frame in flight may still sample the output texture.
        pipeline::awaitWindowFrame();
        copyFramebufferToTexture(resolveTexture(context, pass.outputTexture), copyWidth, copyHeight);
    }
}

void feedbackBlur(RenderContext& context, OffscreenTarget& target, int sourceTexture, int workTexture,
                  int size, double alpha, int iterations, int programSlot, bool scissored) {
    makeOffscreenCurrent(target);
    glViewport(0, 0, size, size);
    gfx::PipelineState state = blurState;
    state.scissor = scissored;
    gfx::applyState(state);
    clearLowerLeft(GL_COLOR_BUFFER_BIT, size, size);
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::loadIdentity();
    gfx::perspective(65.0, 1.0, 0.01, 124.0);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::loadIdentity();
    gfx::setColour(1, 1, 1);
    gfx::lookAt(0, 2.03, 0, 0, 0, 0, 1, 0, 0);
    disableProfiles(context);

    // The previous result, slightly smaller than the view (a half-size of 1.295 fills it).
    bindTexture(context, workTexture);
    drawBillboard(0, 1.275, 1.275);

    gfx::setBlend(true);
    gfx::setColour(1, 1, 1, alpha);
    bindTexture(context, sourceTexture);
    drawScreenCopyQuad(screenCopyPictureOf(context), context.copySize, 0, 1.295, 1.295);
    gfx::setBlend(false);

    const unsigned int workName = resolveTexture(context, workTexture);
    pipeline::awaitWindowFrame();   // the window frame in flight may still sample the work texture
    copyFramebufferToTexture(workName, size, size);
    bindPostEffect(context, programSlot, workTexture);
    for (int i = 0; i < iterations; ++i) {
        drawBillboard(0, 1.295, 1.295);
        copyFramebufferToTexture(workName, size, size);
    }
    disableProfiles(context);
}
