#include "toolkit/render_passes.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "platform/display/gl_entry_points.h"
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
constexpr int modelViewObjectParameter = 14;

constexpr double viewAngle = 75.0;

void lookAt(const CameraView& view) {
    gluLookAt(view.eye.x, view.eye.y, view.eye.z, view.centre.x, view.centre.y, view.centre.z,
              view.up.x, view.up.y, view.up.z);
}

// The camera projection of every pass, on the projection matrix.
void loadCameraProjection(const RenderContext& context) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(viewAngle + context.fovOffset, 1.0, context.nearPlane, context.farPlane);
    glMatrixMode(GL_MODELVIEW);
}

// bias * perspective * look-at(light) on the texture matrix, handed to the program as
// "ModelViewLightProj"; the modelview matrix is current again afterwards.
void loadLightProjection(RenderContext& context, int programSlot, const CameraView& light) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslated(0.5, 0.5, 0.5);
    glScaled(0.5, 0.5, 0.5);
    gluPerspective(viewAngle + context.fovOffset, 1.0, context.nearPlane, context.farPlane);
    lookAt(light);
    setTextureMatrix(context, programSlot, modelViewLightProjParameter);
    glMatrixMode(GL_MODELVIEW);
}

void resetTextureMatrix() {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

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
    default: return {scaledPixels(context, 800), scaledPixels(context, 600)};
    }
}

bool createProjectionEffect(RenderContext& context, const char* vertexFile, const char* fragmentFile,
                            const char* meshFile, int meshSlot, int depthTexture, int depthSize,
                            int programSlot) {
    if (!loadMesh(context, meshSlot, 1.0, meshFile)) return false;
    ext::glActiveTextureARB(GL_TEXTURE0_ARB);
    createDepthTexture(context, depthTexture, depthSize);
    createShaderContext(context);
    createVertexProgram(context, vertexFile, programSlot);
    createFragmentProgram(context, fragmentFile, programSlot + 1);
    fetchParameter(context, programSlot, modelViewProjParameter, "ModelViewProj");
    fetchParameter(context, programSlot, modelViewLightProjParameter, "ModelViewLightProj");
    fetchParameter(context, programSlot, modelViewObjectParameter, "ModelViewObject");
    loadVertexProgram(context, programSlot);
    loadFragmentProgram(context, programSlot + 1);
    disableFragmentProfile(context);
    disableVertexProfile(context);
    return true;
}

void drawProjectedMesh(RenderContext& context, int meshSlot, int decalTexture, int lightTexture,
                       int programSlot, const CameraView& camera, const CameraView& light,
                       double phase) {
    glPushMatrix();
    glLoadIdentity();
    lookAt(camera);
    disableProfiles(context);
    glEnable(GL_TEXTURE_2D);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    bindProgramPair(context, programSlot);
    enableFragmentProfile(context);
    enableVertexProfile(context);
    setEyePositions(context, programSlot, light);
    loadLightProjection(context, programSlot, light);

    glPushMatrix();
    setModelViewProjection(context, programSlot, modelViewProjParameter);
    const unsigned int decalName = resolveTexture(context, decalTexture);
    const unsigned int lightName = resolveTexture(context, lightTexture);
    drawMesh(context, meshSlot, meshDrawLit | meshDrawTextured | meshDrawMaterialTextures, phase,
             decalName, lightName, programSlot);
    glPopMatrix();

    disableFragmentProfile(context);
    disableVertexProfile(context);
    glPopMatrix();
    resetTextureMatrix();
}

void renderTwoPass(RenderContext& context, OffscreenTarget& target, const TwoPassRender& pass) {
    const int depthSize = pass.depthSize;
    const int programSlot = pass.programSlot;
    // Depth pass, from the light, on the offscreen context.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    makeOffscreenCurrent(target);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glPushMatrix();
    glViewport(0, 0, depthSize, depthSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    loadCameraProjection(context);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glPolygonOffset(5.0f, 5.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
    lookAt(pass.light);
    glDisable(GL_TEXTURE_2D);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    bindProgramPair(context, programSlot);
    enableVertexProfile(context);
    disableFragmentProfile(context);   // depth comes from the vertex program alone
    glPushMatrix();
    setModelViewProjection(context, programSlot, modelViewProjParameter);
    if (pass.depthDrawer) pass.depthDrawer(context);
    glPopMatrix();
    disableVertexProfile(context);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    bindTexture(context, pass.depthTexture);
    if (pass.depthDrawer) glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, depthSize, depthSize);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPopMatrix();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Where the camera pass draws.
    const PictureSize picture = pictureSize(context);
    if (pass.toOffscreen) {
        if (pass.outputSize <= 600) glViewport(0, 0, pass.outputSize, pass.outputSize);
        else glViewport(0, 0, picture.width, picture.height);
    } else {
        makeMainCurrent(context, target);
    }

    // Camera pass.
    glDisable(GL_BLEND);
    bindProgramPair(context, programSlot);
    enableFragmentProfile(context);
    enableVertexProfile(context);
    glEnable(GL_CULL_FACE);
    glPushMatrix();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadCameraProjection(context);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    lookAt(pass.camera);
    loadLightProjection(context, programSlot, pass.light);
    glDisable(GL_TEXTURE_2D);
    setEyePositions(context, programSlot, pass.light);
    glPushMatrix();
    setModelViewProjection(context, programSlot, modelViewProjParameter);
    if (pass.sceneDrawer) pass.sceneDrawer(context);
    glPopMatrix();
    disableFragmentProfile(context);
    disableVertexProfile(context);
    glPopMatrix();
    resetTextureMatrix();
    glEnable(GL_TEXTURE_2D);

    if (pass.toOffscreen) {
        const bool picturePart = pass.outputSize == 640 || pass.outputSize == 800;
        const int width = picturePart ? picture.width : pass.outputSize;
        const int height = picturePart ? picture.height : pass.outputSize;
        copyFramebufferToTexture(resolveTexture(context, pass.outputTexture), width, height);
    }

    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
}

void feedbackBlur(RenderContext& context, OffscreenTarget& target, int sourceTexture, int workTexture,
                  int size, double alpha, int iterations, int programSlot) {
    makeOffscreenCurrent(target);
    glViewport(0, 0, size, size);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(65.0, 1.0, 0.01, 124.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHT0);
    glDisable(GL_DEPTH_TEST);
    glColor3d(1, 1, 1);
    gluLookAt(0, 2.03, 0, 0, 0, 0, 1, 0, 0);
    disableProfiles(context);

    // The previous result, slightly smaller than the view (a half-size of 1.295 fills it).
    bindTexture(context, workTexture);
    drawBillboard(0, 1.275, 1.275);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4d(1, 1, 1, alpha);
    bindTexture(context, sourceTexture);
    drawScreenCopyQuad(context.copySize, 0, 1.295, 1.295);
    glDisable(GL_BLEND);

    const unsigned int workName = resolveTexture(context, workTexture);
    copyFramebufferToTexture(workName, size, size);
    bindPostEffect(context, programSlot, workTexture);
    for (int i = 0; i < iterations; ++i) {
        drawBillboard(0, 1.295, 1.295);
        copyFramebufferToTexture(workName, size, size);
    }
    glEnable(GL_DEPTH_TEST);
    disableProfiles(context);
}
