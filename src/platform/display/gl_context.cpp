#include "platform/display/gl_context.h"

#include <cstdio>

#include "platform/display/gl_entry_points.h"
#include "platform/display/sdl_window.h"

namespace display {
namespace {

thread_local GlContext* current = nullptr;

// Builds the surface's framebuffer object in the context current now (the surface's own).
bool createFramebuffer(OffscreenSurface& surface) {
    GLuint renderbuffers[2] = {0, 0};
    ext::glGenFramebuffers(1, &surface.framebuffer);
    ext::glGenRenderbuffers(2, renderbuffers);
    ext::glBindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer);
    ext::glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    ext::glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, surface.width, surface.height);
    ext::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    ext::glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    ext::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, surface.width, surface.height);
    ext::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    ext::glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const GLenum status = ext::glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "offscreen framebuffer incomplete (status 0x%x)\n", status);
        return false;
    }
    glViewport(0, 0, surface.width, surface.height);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return true;
}

}  // namespace

void noteCurrentContext(GlContext* context) { current = context; }

GlContext* currentContext() { return current; }

bool makeCurrent(GlContext* context) {
    if (context == nullptr || SDL_GL_MakeCurrent(context->window, context->context) != 0) return false;
    current = context;
    return true;
}

bool createOffscreenSurface(int width, int height, OffscreenSurface& surface) {
    GlContext* const caller = current;
    if (caller == nullptr || width <= 0 || height <= 0) return false;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext const shared = SDL_GL_CreateContext(caller->window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (shared == nullptr) {
        std::fprintf(stderr, "offscreen context: %s\n", SDL_GetError());
        makeCurrent(caller);
        return false;
    }
    // Lives as long as the process: the surface is never released.
    GlContext* const context = new GlContext{caller->window, shared};
    current = context;
    surface.context = context;
    surface.width = width;
    surface.height = height;
    const bool complete = createFramebuffer(surface);
    makeCurrent(caller);
    return complete;
}

}  // namespace display
