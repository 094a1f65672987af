/*
 * Tracks which context is current on each thread, builds framebuffer objects, copies one into the
 * window and creates offscreen surfaces with a context of their own. The thread's pointer has to
 * change together with SDL's current context, since creating a surface takes its window from that
 * pointer and uses it to find the way back to the caller.
 */
#include "platform/display/gl_context.h"

#include <cstdio>

#include "platform/display/gl_entry_points.h"
#include "platform/display/pipeline_state.h"
#include "platform/display/sdl_window.h"

namespace display {
namespace {

thread_local GlContext* current = nullptr;

// Builds the surface's framebuffer object in the context current now (the surface's own).
bool createFramebuffer(OffscreenSurface& surface) {
    // Framebuffer objects are not shared between contexts, even sharing ones, so this has to run
    // with the surface's own context current.
    surface.framebuffer = createDrawingFramebuffer(surface.width, surface.height);
    if (surface.framebuffer == 0) return false;
    glViewport(0, 0, surface.width, surface.height);
    return true;
}

}  // namespace

unsigned int createDrawingFramebuffer(int width, int height) {
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {0, 0};
    ext::glGenFramebuffers(1, &framebuffer);
    ext::glGenRenderbuffers(2, renderbuffers);
    // GL_FRAMEBUFFER binds for drawing and reading at once, and the binding is still in place on
    // return.
    ext::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    ext::glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    ext::glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    ext::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    ext::glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    ext::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    ext::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    ext::glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const GLenum status = ext::glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // If the driver lacks the status call, its slot yields 0, which counts as incomplete here too.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "framebuffer of %d x %d incomplete (status 0x%x)\n", width, height, status);
        return 0;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return framebuffer;
}

void showFramebufferInWindow(unsigned int framebuffer, int width, int height, const WindowPlacement& placement,
                             void (*drawOver)()) {
    ext::glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    ext::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The draw buffer belongs to the bound framebuffer, so GL_BACK is set for the window only.
    glDrawBuffer(GL_BACK);
    // The clear and the blit in the default state: no scissor, every channel written.
    gfx::applyState({});
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The blit is cut by the scissor: a picture taller than its frame shows only the frame's rows.
    gfx::setScissor(true);
    glScissor(placement.clipX, placement.clipY, placement.clipWidth, placement.clipHeight);
    const bool sameSize = placement.width == width && placement.height == height;
    // The blit takes corners, not sizes: x 100 with width 640 covers columns 100 to 739. A 640 x
    // 480 picture placed at 1280 x 960 is filtered linearly.
    ext::glBlitFramebuffer(0, 0, width, height, placement.x, placement.y, placement.x + placement.width,
                           placement.y + placement.height, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    // Lifted before drawOver runs, so that what it draws is not cut to the picture's frame.
    gfx::setScissor(false);
    if (drawOver != nullptr) drawOver();
    ext::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
}

// Only records the pointer and makes no SDL call, so the context must already be current on this
// thread.
void noteCurrentContext(GlContext* context) { current = context; }

GlContext* currentContext() { return current; }

bool makeCurrent(GlContext* context) {
    // The pointer moves only after SDL succeeds, so a refusal leaves the earlier context recorded.
    if (context == nullptr || SDL_GL_MakeCurrent(context->window, context->context) != 0) return false;
    current = context;
    return true;
}

bool createOffscreenSurface(int width, int height, OffscreenSurface& surface) {
    GlContext* const caller = current;
    if (caller == nullptr || width <= 0 || height <= 0) return false;
    // SDL reads this attribute when a context is created and shares objects with the one then
    // current. It is set back at once so that later contexts do not share by accident.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext const shared = SDL_GL_CreateContext(caller->window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (shared == nullptr) {
        std::fprintf(stderr, "offscreen context: %s\n", SDL_GetError());
        makeCurrent(caller);
        return false;
    }
    // Lives as long as the process: the surface is never released.
    GlContext* const context = new GlContext{caller->window, shared, {}, {}};
    // SDL_GL_CreateContext has already made the new context current, so only the pointer has to
    // follow before the framebuffer is built.
    current = context;
    surface.context = context;
    surface.width = width;
    surface.height = height;
    const bool complete = createFramebuffer(surface);
    // The caller gets its own context back whether or not the framebuffer was complete.
    makeCurrent(caller);
    return complete;
}

}  // namespace display
