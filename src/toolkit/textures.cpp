#include "toolkit/textures.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "platform/display/draw.h"
#include "platform/display/gl_entry_points.h"
#include "platform/display/pipeline_state.h"
#include "toolkit/render_context.h"

namespace {

// An upload sets the unpack state it needs and leaves the caller's behind, as it found it.
struct UnpackState {
    GLint alignment = 4;
    GLint rowLength = 0;
    UnpackState() {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    }
    ~UnpackState() {
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    }
};

// With the default 4-byte unpack alignment an RGB width that is not a multiple of 4 would make
// GL read past the end of the pixel buffer.
void texImagePacked(int width, int height, bool withAlpha, const unsigned char* pixels) {
    const UnpackState caller;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, withAlpha ? GL_RGBA8 : GL_RGB8, width, height, 0, withAlpha ? GL_RGBA : GL_RGB,
                 GL_UNSIGNED_BYTE, pixels);
}

// A framebuffer drawing depth only into the texture, bound for nothing afterwards but what was.
unsigned int makeDepthFramebuffer(unsigned int texture) {
    GLint drawBefore = 0, readBefore = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBefore);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBefore);
    GLuint framebuffer = 0;
    ext::glGenFramebuffers(1, &framebuffer);
    ext::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    ext::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    const GLenum none = GL_NONE;
    ext::glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const GLenum status = ext::glCheckFramebufferStatus(GL_FRAMEBUFFER);
    ext::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBefore));
    ext::glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBefore));
    if (status == GL_FRAMEBUFFER_COMPLETE) return framebuffer;
    std::fprintf(stderr, "depth texture framebuffer incomplete (status 0x%x)\n", status);
    ext::glDeleteFramebuffers(1, &framebuffer);
    return 0;
}

// Remembers the depth texture now in the slot with its framebuffer, in place of any earlier
// one of the slot.
void noteDepthFramebuffer(RenderContext& context, const unsigned int& slot, unsigned int framebuffer) {
    RenderContext::DepthFramebuffer* entry = nullptr;
    for (RenderContext::DepthFramebuffer& candidate : context.depthFramebuffers) {
        if (candidate.slot == &slot) {
            entry = &candidate;
            break;
        }
        if (entry == nullptr && candidate.slot == nullptr) entry = &candidate;
    }
    if (entry == nullptr) {
        std::fprintf(stderr, "more than %d depth textures: no framebuffer for another one\n",
                     RenderContext::depthFramebufferCount);
        if (framebuffer != 0) ext::glDeleteFramebuffers(1, &framebuffer);
        return;
    }
    if (entry->framebuffer != 0) ext::glDeleteFramebuffers(1, &entry->framebuffer);
    *entry = {&slot, slot, framebuffer};
}

// Drops the depth framebuffer of the slot, when its texture is replaced by one of another kind.
void forgetDepthFramebuffer(RenderContext& context, const unsigned int& slot) {
    for (RenderContext::DepthFramebuffer& entry : context.depthFramebuffers) {
        if (entry.slot != &slot) continue;
        if (entry.framebuffer != 0) ext::glDeleteFramebuffers(1, &entry.framebuffer);
        entry = {};
    }
}

}  // namespace

unsigned int& resolveTexture(RenderContext& context, int index) {
    // Indices from absoluteTextureIndex up are used as they are, and lower ones are offset by the
    // base: 5 with a base of 100 means slot 105. The sum is made in long long so that it cannot
    // overflow before the range check.
    const long long slot =
        index >= absoluteTextureIndex ? index : static_cast<long long>(context.textureBase) + index;
    if (slot < 0 || slot >= textureSlotCount || !context.textureIds) {
        static unsigned int scratch;
        // Cleared on each failed lookup, so binding a bad index binds texture 0 and a name stored
        // here earlier is not picked up.
        scratch = 0;
        return scratch;
    }
    return context.textureIds[slot];
}

void bindTexture(RenderContext& context, int index) {
    glBindTexture(GL_TEXTURE_2D, resolveTexture(context, index));
}

void createLinearTexture(RenderContext& context, int index, int width, int height, bool withAlpha,
                         const unsigned char* pixels) {
    unsigned int& slot = resolveTexture(context, index);
    // A texture made again in its slot replaces the one before (and a depth texture's framebuffer).
    if (slot != 0) {
        forgetDepthFramebuffer(context, slot);
        glDeleteTextures(1, &slot);
    }
    glGenTextures(1, &slot);
    glBindTexture(GL_TEXTURE_2D, slot);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    texImagePacked(width, height, withAlpha, pixels);
}

namespace {

// Black RGB pixels for width x height, from one buffer that only ever grows and is never
// written: it reaches the size of the largest render texture when the textures are set up, so
// blacking one out again (at every seek) allocates nothing.
const unsigned char* blackPixels(int width, int height) {
    static std::vector<unsigned char> black;
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    if (black.size() < size) black.assign(size, 0);
    return black.data();
}

}  // namespace

void createRenderTexture(RenderContext& context, int index, int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    createLinearTexture(context, index, width, height, false, blackPixels(width, height));
}

void blackOutRenderTexture(RenderContext& context, int index, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const unsigned char* const black = blackPixels(width, height);
    const UnpackState caller;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    bindTexture(context, index);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, black);
}

void createDepthTexture(RenderContext& context, int index, int size) {
    unsigned int& slot = resolveTexture(context, index);
    // A depth texture made again in its slot replaces the one before (its framebuffer goes with
    // noteDepthFramebuffer below).
    if (slot != 0) glDeleteTextures(1, &slot);
    glGenTextures(1, &slot);
    glBindTexture(GL_TEXTURE_2D, slot);
    const std::vector<GLuint> nearest(static_cast<std::size_t>(std::max(size, 0)) * std::max(size, 0), 0);
    {
        const UnpackState caller;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nearest.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Sampled through a sampler2D, which reads the depth values themselves: no comparison.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    noteDepthFramebuffer(context, slot, makeDepthFramebuffer(slot));
}

unsigned int depthTextureFramebuffer(RenderContext& context, int index) {
    const unsigned int& slot = resolveTexture(context, index);
    if (slot == 0) return 0;
    for (const RenderContext::DepthFramebuffer& entry : context.depthFramebuffers)
        if (entry.slot == &slot && entry.texture == slot) return entry.framebuffer;
    return 0;
}

void copyFramebufferToTexture(unsigned int textureName, int width, int height) {
    glBindTexture(GL_TEXTURE_2D, textureName);
    // This replaces texels only, so the texture must already have an image at least this large.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
}

void uploadRgbTexture(unsigned int textureName, int width, int height, const unsigned char* pixels) {
    glBindTexture(GL_TEXTURE_2D, textureName);
    texImagePacked(width, height, false, pixels);
}

void resetFlatState() {
    gfx::setBlend(false);
    gfx::setLighting(false);
    gfx::setTexturing(false);
    gfx::setColour(1.0f, 1.0f, 1.0f, 1.0f);
}
