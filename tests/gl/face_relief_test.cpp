// The face sequences show a face: in the scene image itself (everything the content draws,
// before the composition), the face's features must spread the luminance inside its disc, or
// the glow and the slices have nothing to carry. The scene runs in process on the real driver
// with the real assets, frame by frame up to the moment, as the show runs it.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/capture.h"
#include "capture/png_file.h"
#include "gl_fixture.h"
#include "runtime/frame_layout.h"
#include "show/main_scene.h"
#include "show/scene_slots.h"
#include "show/scene_timeline.h"
#include "support/scratch_folder.h"
#include "support/show_scene.h"
#include "toolkit/frame_inputs.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/render_context.h"
#include "toolkit/texture_loaders.h"
#include "toolkit/textures.h"
#include "support/shared_render_context.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int imageWidth = 800, imageHeight = 600;   // the part of the scene image the frame shows

RenderContext& context() { return renderContext(); }

using showscene::show;

// Rehearses up to shortly before the scene time, then draws frames up to it so that the
// fluid and the glows are what they are in the show.
void runToSceneTime(double sceneTime) {
    const double step = 1.0 / 30;
    while (show().scene->sceneTime < sceneTime - 0.5) show().scene->advance(step, context(), show().inputs);
    while (show().scene->sceneTime < sceneTime) {
        context().textureBase = 0;
        show().scene->render(step, offscreenTarget(), context(), show().inputs);
    }
}

// The lower-left 800 x 600 of the scene image texture, RGB, bottom row first.
std::vector<unsigned char> sceneImage() {
    int width = 0, height = 0;
    glBindTexture(GL_TEXTURE_2D, resolveTexture(context(), slots::sceneImageTexture));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::vector<unsigned char> picture;
    for (int y = 0; y < imageHeight; ++y)
        picture.insert(picture.end(), rgb.begin() + 3 * (static_cast<long>(y) * width),
                       rgb.begin() + 3 * (static_cast<long>(y) * width + imageWidth));
    return picture;
}

// How far the face quad's half-size reaches on screen in normalised device units: the faces'
// camera looks from (0, 0, z) at a quad of half-size 1 through the frame's field of view.
double faceHalfSizeOnScreen(double s) {
    const double f = s > 134 ? timeline::clamp(0.085 * (s - 134), 0, 1) : timeline::clamp(0.055 * (s - 21), 0, 1);
    const double z = s > 134 ? 1 - 0.7 * f : 1.35 - 0.7 * f;
    const double fov = (75 + timeline::fovOffsetAt(s)) * pi / 180;
    return 1 / (z * std::tan(fov / 2));
}

struct Spread {
    long pixels = 0;
    double mean = 0, deviation = 0;
};

// Luminance inside the centred disc of radius r (normalised device units), which the
// square projection stretches to an ellipse on the 800 x 600 picture.
Spread spreadInDisc(const std::vector<unsigned char>& rgb, double r) {
    Spread s;
    double sum = 0, squares = 0;
    for (int y = 0; y < imageHeight; ++y)
        for (int x = 0; x < imageWidth; ++x) {
            const double nx = (x + 0.5) / (imageWidth / 2.0) - 1, ny = (y + 0.5) / (imageHeight / 2.0) - 1;
            if (nx * nx + ny * ny > r * r) continue;
            const unsigned char* p = &rgb[(static_cast<size_t>(y) * imageWidth + x) * 3];
            const double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            sum += luma;
            squares += luma * luma;
            ++s.pixels;
        }
    s.mean = sum / static_cast<double>(s.pixels);
    s.deviation = std::sqrt(std::max(0.0, squares / static_cast<double>(s.pixels) - s.mean * s.mean));
    return s;
}

class FaceRelief : public gltest::GlTest {
protected:
    void SetUp() override {
        gltest::GlTest::SetUp();
        ASSERT_TRUE(show().ready) << "capture framebuffer could not be made";
        gltest::makeWindowCurrent();
    }
};

TEST_F(FaceRelief, FeaturesSpreadTheLuminanceInsideTheFacesDisc) {
    for (const double s : {30.0, 140.0}) {
        runToSceneTime(s);
        const std::vector<unsigned char> picture = sceneImage();
        std::string error;
        writePngFile(testsupport::scratchPath("face_scene_image_" + std::to_string(int(s)) + ".png").string(), imageWidth,
                     imageHeight, picture.data(), error, true);
        // Half the quad's half-size: inside the head's outline however the face has turned.
        const double r = 0.5 * faceHalfSizeOnScreen(s);
        const Spread spread = spreadInDisc(picture, r);
        std::printf("S = %.2f: disc of radius %.2f (%ld pixels), mean %.1f, standard deviation %.1f\n",
                    show().scene->sceneTime, r, spread.pixels, spread.mean, spread.deviation);
        EXPECT_GE(spread.deviation, 25) << "S = " << s;
        // A face, not a blown-out wash: the disc keeps its mid-tones.
        EXPECT_LT(spread.mean, 200) << "S = " << s;
    }
}

}  // namespace
