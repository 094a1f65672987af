// The texture table, the texture kinds and the offscreen target on the real driver.

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "gl_fixture.h"
#include "toolkit/geometry.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/render_context.h"
#include "toolkit/textures.h"
#include "support/shared_render_context.h"

namespace {

// Textures are created, filled and copied through the toolkit, then the driver is asked for the
// bound name, the texels and the parameters. Table indices below 85000 are shifted by textureBase
// and higher ones are absolute, while uploadRgbTexture takes a GL name directly. The read helpers
// work on whatever texture is bound, so a bind, or a call that leaves its texture bound, has to
// come first. TearDown sets textureBase back to 0 so that a plain index such as 500 means slot 500
// in the next test.
class Textures : public gltest::GlTest {
protected:
    RenderContext& context = renderContext();
    void TearDown() override { context.textureBase = 0; }
};

// Three bytes a texel in tightly packed rows, the bottom row first as GL returns them. Coordinates
// are not checked.
struct TextureImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
};

TextureImage readBoundTexture() {
    TextureImage image;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
    image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0xAB);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gltest::getTextureImage(GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
    return image;
}

GLuint boundTexture() {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return static_cast<GLuint>(name);
}

TEST_F(Textures, IndicesBelow85000GoThroughTextureBase) {
    context.textureBase = 100;
    // Emptying the three slots first means that a name found in one of them afterwards was put
    // there by this test. Index 84999 with base 100 belongs in slot 85099, while 85000 ignores the
    // base.
    context.textureIds[84999] = context.textureIds[85099] = context.textureIds[85000] = 0;
    createRenderTexture(context, 84999, 4, 4);
    EXPECT_NE(context.textureIds[85099], 0u);
    EXPECT_EQ(context.textureIds[84999], 0u);
    createRenderTexture(context, 85000, 4, 4);
    EXPECT_NE(context.textureIds[85000], 0u);
    EXPECT_NE(context.textureIds[85000], context.textureIds[85099]);

    bindTexture(context, 84999);
    EXPECT_EQ(boundTexture(), context.textureIds[85099]);
    bindTexture(context, 85000);
    EXPECT_EQ(boundTexture(), context.textureIds[85000]);
    // Comparing addresses shows that the caller gets the table slot itself, so a name written
    // through the reference lands in the table.
    EXPECT_EQ(&resolveTexture(context, 84999), &context.textureIds[85099]);
    EXPECT_EQ(&resolveTexture(context, 85000), &context.textureIds[85000]);
}

TEST_F(Textures, IndicesOutsideTheTableResolveToAnEmptyScratchSlot) {
    const unsigned int* const first = &context.textureIds[0];
    const unsigned int* const end = first + textureSlotCount;
    struct Case {
        int base, index;
    };
    // The sums are -1, -40, the first slot past the end, and 3000010. The last case is the largest
    // int, which is above 85000 and so takes no base.
    for (const Case c : {Case{0, -1}, Case{-50, 10}, Case{0, textureSlotCount}, Case{2999990, 20},
                         Case{0, 2147483647}}) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << ", index " << c.index);
        context.textureBase = c.base;
        unsigned int& slot = resolveTexture(context, c.index);
        EXPECT_TRUE(&slot < first || &slot >= end);
        createRenderTexture(context, c.index, 2, 2);   // lands in the scratch slot
        // The creation just before may have left a name in the scratch slot, so it has to be
        // emptied when it is handed out again. Otherwise one bad index would show the texture made
        // through another.
        EXPECT_EQ(resolveTexture(context, c.index), 0u);
        bindTexture(context, c.index);
        EXPECT_EQ(boundTexture(), 0u);
    }
}

TEST_F(Textures, RenderTexturesHaveTheRequestedSizeAndStartBlack) {
    struct Case {
        int width, height;
    };
    // The odd sizes have rows that are not 4-byte aligned.
    for (const Case c : {Case{256, 64}, Case{64, 256}, Case{5, 3}, Case{1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // Slot 500 serves all the sizes in turn, so each creation must also replace the previous
        // image's dimensions.
        createRenderTexture(context, 500, c.width, c.height);
        bindTexture(context, 500);
        const TextureImage image = readBoundTexture();
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(std::count(image.rgb.begin(), image.rgb.end(), 0), static_cast<long>(image.rgb.size()));
        GLint minFilter = 0, magFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_EQ(minFilter, GL_LINEAR);
        EXPECT_EQ(magFilter, GL_LINEAR);
    }
}

// A texture made again in its slot replaces the one before, which is deleted (whatever kind it
// was: a depth texture goes with its framebuffer); a name taken out of the slot first lives on.
TEST_F(Textures, TextureMadeAgainInItsSlotDeletesTheOneBefore) {
    const unsigned char pixel[4] = {10, 20, 30, 40};
    createLinearTexture(context, 505, 1, 1, false, pixel);
    const GLuint first = resolveTexture(context, 505);
    createRenderTexture(context, 506, 4, 4);   // names taken in between
    createLinearTexture(context, 505, 1, 1, true, pixel);
    const GLuint second = resolveTexture(context, 505);
    EXPECT_TRUE(second == first || !glIsTexture(first));
    bindTexture(context, 505);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1);

    createRenderTexture(context, 505, 8, 8);
    EXPECT_TRUE(resolveTexture(context, 505) == second || !glIsTexture(second));

    createDepthTexture(context, 507, 8);
    const GLuint depthTexture = resolveTexture(context, 507);
    const unsigned int depthFramebuffer = depthTextureFramebuffer(context, 507);
    ASSERT_NE(depthFramebuffer, 0u);
    createRenderTexture(context, 507, 4, 4);
    EXPECT_TRUE(resolveTexture(context, 507) == depthTexture || !glIsTexture(depthTexture));
    EXPECT_FALSE(ext::glIsFramebuffer(depthFramebuffer));
    EXPECT_EQ(depthTextureFramebuffer(context, 507), 0u);

    const GLuint kept = std::exchange(resolveTexture(context, 505), 0u);
    createRenderTexture(context, 505, 4, 4);
    EXPECT_NE(resolveTexture(context, 505), kept);
    EXPECT_TRUE(glIsTexture(kept));
    glDeleteTextures(1, &kept);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A lit texture blacked out is black again, whether it is smaller or larger than any blacked
// out before (the odd width has rows that are not 4-byte aligned).
TEST_F(Textures, BlackingOutMakesAnyLitTextureBlack) {
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{3, 3}, Case{1500, 1100}, Case{3, 3}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::vector<unsigned char> lit(static_cast<size_t>(c.width) * c.height * 3, 0xFF);
        createLinearTexture(context, 505, c.width, c.height, false, lit.data());
        blackOutRenderTexture(context, 505, c.width, c.height);
        bindTexture(context, 505);
        const TextureImage image = readBoundTexture();
        EXPECT_EQ(std::count(image.rgb.begin(), image.rgb.end(), 0), static_cast<long>(image.rgb.size()));
    }
}

TEST_F(Textures, CopyingTheFrameFillsOnlyTheLowerLeftRegion) {
    // The texture is larger than the copied 800 x 600 area, and its untouched part must keep the
    // black it was created with.
    createRenderTexture(context, 501, 1024, 1024);
    // Dividing by 255 makes the clear colour land exactly on the bytes 10, 200 and 30 in an 8-bit
    // colour buffer.
    glClearColor(10 / 255.0f, 200 / 255.0f, 30 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    copyFramebufferToTexture(resolveTexture(context, 501), 800, 600);
    EXPECT_EQ(boundTexture(), resolveTexture(context, 501));
    const TextureImage image = readBoundTexture();
    ASSERT_EQ(image.width, 1024);
    long inside = 0, outside = 0, wrong = 0;
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) {
            const unsigned char* p = image.at(x, y);
            // Column 799 and row 599 are the last ones copied. A correct result has 480000 texels
            // inside and 568576 outside.
            const bool copied = x < 800 && y < 600;
            const bool ok = copied ? (p[0] == 10 && p[1] == 200 && p[2] == 30) : (p[0] == 0 && p[1] == 0 && p[2] == 0);
            (copied ? inside : outside) += ok;
            wrong += !ok;
        }
    EXPECT_EQ(wrong, 0) << inside << " copied texels right, " << outside << " untouched texels black";
}

TEST_F(Textures, UploadReplacesTheTextureWhole) {
    GLuint name = 0;
    glGenTextures(1, &name);
    struct Case {
        int width, height;
    };
    // The caller's unpack alignment, not the default, is what the upload must leave behind.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    for (const Case c : {Case{64, 64}, Case{3, 2}}) {   // the fluid image, and unaligned rows
        SCOPED_TRACE(c.width);
        std::vector<unsigned char> pixels(static_cast<size_t>(c.width) * c.height * 3);
        for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<unsigned char>(k * 7 + 1);
        uploadRgbTexture(name, c.width, c.height, pixels.data());
        EXPECT_EQ(boundTexture(), name);
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 8);
        const TextureImage image = readBoundTexture();
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.rgb, pixels);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glDeleteTextures(1, &name);
}

// A new depth texture holds depth 0 whatever the current depth buffer holds (what copying a
// fresh one gave it before), compares nothing (programs read its depths through a sampler2D);
// its framebuffer draws into it and leaves the current one bound. Made again in its slot it
// replaces the one before, which is deleted with its framebuffer.
TEST_F(Textures, DepthTextureStartsAtZeroWithAFramebufferOfItsOwn) {
    gltest::setClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    gltest::setClearDepth(1.0);
    createDepthTexture(context, 502, 16);
    EXPECT_EQ(boundTexture(), resolveTexture(context, 502));
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
    GLint width = 0, format = 0, compareMode = 0, compareFunc = 0, wrapS = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, &compareMode);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, &compareFunc);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    EXPECT_EQ(width, 16);
    EXPECT_TRUE(format == GL_DEPTH_COMPONENT || format == GL_DEPTH_COMPONENT24 ||
                format == GL_DEPTH_COMPONENT16 || format == GL_DEPTH_COMPONENT32)
        << std::hex << format;
    EXPECT_EQ(compareMode, GL_NONE);
    EXPECT_EQ(compareFunc, GL_LEQUAL);
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    std::vector<float> depth(16 * 16, -1.0f);
    gltest::getTextureImage(GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    EXPECT_EQ(*std::min_element(depth.begin(), depth.end()), 0.0f);
    EXPECT_EQ(*std::max_element(depth.begin(), depth.end()), 0.0f);

    // Cleared through its framebuffer within the lower-left 8 x 8: the rest keeps 0.
    const unsigned int depthFramebuffer = depthTextureFramebuffer(context, 502);
    ASSERT_NE(depthFramebuffer, 0u);
    drawIntoFramebuffer(depthFramebuffer);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 8);
    gltest::setClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    gltest::setClearDepth(1.0);
    glDisable(GL_SCISSOR_TEST);
    drawIntoFramebuffer(0);
    gltest::getTextureImage(GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    EXPECT_NEAR(depth[0], 0.25f, 1e-6);
    EXPECT_NEAR(depth[7 * 16 + 7], 0.25f, 1e-6);
    EXPECT_EQ(depth[8], 0.0f);
    EXPECT_EQ(depth[255], 0.0f);

    // Made again: the texture and framebuffer before are gone (or their names are the new ones').
    const GLuint firstTexture = resolveTexture(context, 502);
    createRenderTexture(context, 504, 4, 4);   // names taken in between
    createDepthTexture(context, 502, 8);
    const GLuint secondTexture = resolveTexture(context, 502);
    const unsigned int secondFramebuffer = depthTextureFramebuffer(context, 502);
    EXPECT_TRUE(secondTexture == firstTexture || !glIsTexture(firstTexture));
    EXPECT_TRUE(secondFramebuffer == depthFramebuffer || !ext::glIsFramebuffer(depthFramebuffer));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 8);

    // A slot without a depth texture has no framebuffer; a new texture in the slot drops it.
    EXPECT_EQ(depthTextureFramebuffer(context, 503), 0u);
    createRenderTexture(context, 502, 4, 4);
    EXPECT_EQ(depthTextureFramebuffer(context, 502), 0u);
}

TEST_F(Textures, ResetFlatState) {
    gfx::applyState({.blend = true, .texturing = true, .lighting = true});
    gfx::setColour(0.1f, 0.2f, 0.3f, 0.4f);
    resetFlatState();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(gfx::currentState().texturing);
    EXPECT_FALSE(gfx::currentState().lighting);
    const float* colour = gfx::currentColour();
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[3], 1.0f);
}

}  // namespace
