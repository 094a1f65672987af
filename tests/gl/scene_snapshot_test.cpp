// What carries from one frame of the show to the next: the scene's snapshot (clocks, stars,
// fluid, dust, the shared generator, the flare camera) and the three pictures that feed back,
// the scene image and the two glows. Restored together, the frames drawn after them are those
// that followed the moment they were taken, to the byte; anything else that carried over (a
// clock, a table, a texture) would show as a difference. The seeks rely on that list: they
// restore the snapshot and draw the pictures again from black (blackOutFeedback).

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "platform/display/gl_entry_points.h"
#include "show/scene_slots.h"
#include "show/scene_snapshot.h"
#include "support/show_scene.h"
#include "toolkit/textures.h"

namespace {

using showscene::frameHeight;
using showscene::frameWidth;
using showscene::show;

constexpr double step = 1.0 / 60;

struct Picture {
    int slot;
    int side;
};
// The pictures that feed back; the scene image's side is that of the 800 x 600 picture's texture.
const Picture feedbackPictures[] = {
    {slots::sceneImageTexture, 1024}, {slots::glowTextureA, 128}, {slots::glowTextureB, 128}};

// A texture's RGB pixels, read through a framebuffer of its own as every kind of GL context
// reads them (RGBA), and put back as the show makes them (RGB).
std::vector<unsigned char> readTexture(const Picture& picture) {
    GLint readBefore = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBefore);
    GLuint framebuffer = 0;
    ext::glGenFramebuffers(1, &framebuffer);
    ext::glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    ext::glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                resolveTexture(renderContext(), picture.slot), 0);
    const size_t texels = size_t(picture.side) * picture.side;
    std::vector<unsigned char> rgba(texels * 4), rgb(texels * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, picture.side, picture.side, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    ext::glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readBefore));
    ext::glDeleteFramebuffers(1, &framebuffer);
    for (size_t k = 0; k < texels; ++k)
        for (int c = 0; c < 3; ++c) rgb[3 * k + c] = rgba[4 * k + c];
    return rgb;
}

void uploadTexture(const Picture& picture, const std::vector<unsigned char>& rgb) {
    GLint alignmentBefore = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignmentBefore);
    glBindTexture(GL_TEXTURE_2D, resolveTexture(renderContext(), picture.slot));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.side, picture.side, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignmentBefore);
}

// Draws frames of a 60 fps capture; returns the last one as the window shows it.
std::vector<unsigned char> drawFrames(int count) {
    for (int k = 0; k < count; ++k) {
        renderContext().textureBase = 0;
        show().scene->render(step, offscreenTarget(), renderContext(), show().inputs);
    }
    return gltest::readPixels(0, 0, frameWidth, frameHeight);
}

int differingBytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i];
    return count;
}

TEST(SceneSnapshot, WithTheFeedbackPicturesItBringsBackTheFramesThatFollowed) {
    ASSERT_TRUE(show().ready);
    MainScene& scene = *show().scene;
    SceneSnapshot snapshot;
    prepareSnapshot(snapshot, scene);
    // Three show times (the scene's raw clock), the last in the star flight, whose meshes show
    // the scene image of the frame before.
    for (const double time : {20.0, 62.0, 140.0}) {
        SCOPED_TRACE(time);
        while (scene.rawClock < time - 0.3) scene.advance(step, renderContext(), show().inputs);
        drawFrames(12);   // the pictures that feed back hold something of the frames before
        scene.fluidWorker.finish();
        takeSnapshot(scene, snapshot);
        std::vector<std::vector<unsigned char>> pictures;
        for (const Picture& picture : feedbackPictures) pictures.push_back(readTexture(picture));
        const std::vector<unsigned char> followed = drawFrames(3);

        scene.fluidWorker.finish();
        restoreSnapshot(snapshot, scene);
        for (size_t k = 0; k < pictures.size(); ++k) uploadTexture(feedbackPictures[k], pictures[k]);
        EXPECT_EQ(differingBytes(drawFrames(3), followed), 0);

        // In the star flight the scene image is one of them: drawn from black, the frames differ.
        if (time == 140.0) {
            scene.fluidWorker.finish();
            restoreSnapshot(snapshot, scene);
            for (size_t k = 1; k < pictures.size(); ++k) uploadTexture(feedbackPictures[k], pictures[k]);
            blackOutRenderTexture(renderContext(), slots::sceneImageTexture, 1024, 1024);
            EXPECT_GT(differingBytes(drawFrames(3), followed), 1000);
        }
        scene.fluidWorker.finish();
    }
}

}  // namespace
