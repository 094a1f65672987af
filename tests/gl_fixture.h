#pragma once
// What gl tests share: one hidden SDL window with a GL compatibility context for the whole test
// program, an optional second context sharing its textures, and pixel read-back.
//
//   class MyTest : public gltest::GlTest {};
//   TEST_F(MyTest, Draws) { ...draw...; EXPECT_EQ(gltest::pixelAt(400, 300).r, 255); }
//
// Every test starts on the window's context with a known state (below). The window's default
// framebuffer is windowWidth x windowHeight; pixel coordinates are GL's, origin at the bottom left.

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/display/draw.h"
#include "platform/display/gl_entry_points.h"
#include "platform/display/pipeline_state.h"
#include "platform/display/sdl_window.h"
#include "toolkit/textures.h"

namespace gltest {

constexpr int windowWidth = 800;
constexpr int windowHeight = 600;

struct GlWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;         // the window's context
    SDL_GLContext sharedContext = nullptr;   // created by sharedContext(), shares textures
    std::string error;                       // why the window could not be made, if it could not
};

// The window, created hidden on first use and kept until the program ends.
inline GlWindow& glWindow() {
    static GlWindow w = [] {
        GlWindow made;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            made.error = std::string("SDL_Init: ") + SDL_GetError();
            return made;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        made.window = SDL_CreateWindow("gl test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       windowWidth, windowHeight,
                                       SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
        if (!made.window) {
            made.error = std::string("SDL_CreateWindow: ") + SDL_GetError();
            return made;
        }
        made.context = SDL_GL_CreateContext(made.window);
        if (!made.context) made.error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
        return made;
    }();
    return w;
}

// The window's context as the display layer sees it, so that code on the display layer (the
// offscreen target, the passes) can run in tests. The fixture keeps the display layer told of
// which context is current whenever it switches.
inline display::GlContext* windowDisplayContext() {
    static display::GlContext context{glWindow().window, glWindow().context, {}};
    return &context;
}

inline void makeWindowCurrent() {
    SDL_GL_MakeCurrent(glWindow().window, glWindow().context);
    display::noteCurrentContext(windowDisplayContext());
}

// A second context sharing textures and display lists with the window's, created on first use
// (with the window's context current) and made current on the same window. Null on failure.
inline SDL_GLContext sharedContext() {
    GlWindow& w = glWindow();
    if (!w.sharedContext && w.context) {
        makeWindowCurrent();
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        w.sharedContext = SDL_GL_CreateContext(w.window);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        makeWindowCurrent();
    }
    return w.sharedContext;
}

inline void makeSharedCurrent() {
    SDL_GL_MakeCurrent(glWindow().window, sharedContext());
    static display::GlContext context{glWindow().window, nullptr, {}};
    context.context = glWindow().sharedContext;
    display::noteCurrentContext(&context);
}

// The known state every test starts from on the current context: full-window viewport, identity
// matrices, no blending, depth test, culling, lighting or texturing, colour white, cleared black.
inline void resetState() {
    glViewport(0, 0, windowWidth, windowHeight);
    for (const GLenum mode : {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    for (const GLenum capability :
         {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_LIGHTING, GL_TEXTURE_2D, GL_ALPHA_TEST})
        glDisable(capability);
    glBindTexture(GL_TEXTURE_2D, 0);
    glShadeModel(GL_SMOOTH);
    glPointSize(1);
    glColor4f(1, 1, 1, 1);
    gfx::setColour(1, 1, 1, 1);
    gfx::setNormal(0, 0, 1);
    gfx::setTexCoord(0, 0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gfx::adoptDriverState();   // the state set above, behind the program's pipeline-state layer
    // The programs' inputs, which the layer alone keeps.
    gfx::setTexturing(false);
    gfx::setFlatShading(false);
    gfx::setLighting(false);
    gfx::setPointSize(1);
}

// Runs `draw` on the driver's own fixed-function pipeline, the reference some tests hold the
// program's drawing to: the program and vertex array that the drawing layer keeps in use are
// set aside for it and put back afterwards, and the program inputs of the layer's state
// (texturing, flat shading, lighting, point size) are the driver's switches meanwhile. Colours,
// matrices and state set inside go to the driver directly.
template <typename Draw>
void withDriverPipeline(Draw draw) {
    GLint program = 0, vertexArray = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    ext::glUseProgram(0);
    ext::glBindVertexArray(0);
    const gfx::PipelineState& state = gfx::currentState();
    if (state.texturing) glEnable(GL_TEXTURE_2D);
    if (state.lighting) glEnable(GL_LIGHTING);
    glShadeModel(state.flatShading ? GL_FLAT : GL_SMOOTH);
    glPointSize(state.pointSize);
    draw();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
    glPointSize(1);
    ext::glUseProgram(static_cast<GLuint>(program));
    ext::glBindVertexArray(static_cast<GLuint>(vertexArray));
}

// A pipeline state as one line, so that a test's failure shows every part of two states.
inline std::string describeState(const gfx::PipelineState& s) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "blend %d (0x%x, 0x%x), depth test %d, depth writes %d, cull %d, texturing %d, flat %d, "
                  "colour writes %d, lighting %d, scissor %d, polygon offset %d, point size %g",
                  s.blend, s.blendSource, s.blendDestination, s.depthTest, s.depthWrite, s.cullBackFaces, s.texturing,
                  s.flatShading, s.colourWrite, s.lighting, s.scissor, s.polygonOffset, double(s.pointSize));
    return line;
}

struct Rgba {
    unsigned char r = 0, g = 0, b = 0, a = 0;
};

// A w x h region of the current read buffer as RGBA bytes, bottom row first (GL order).
inline std::vector<unsigned char> readPixels(int x, int y, int w, int h) {
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

inline Rgba pixelAt(int x, int y) {
    const std::vector<unsigned char> p = readPixels(x, y, 1, 1);
    return Rgba{p[0], p[1], p[2], p[3]};
}

// Reads back the current read buffer's w x h lower-left region and writes it as a PNG, top row
// first, to look at what a test drew. Returns false when the file cannot be written.
inline bool writePng(const std::string& path, int w, int h) {
    const std::vector<unsigned char> pixels = readPixels(0, 0, w, h);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && setjmp(png_jmpbuf(png)) == 0;
    if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int row = h - 1; row >= 0; --row)
            png_write_row(png, const_cast<png_bytep>(&pixels[static_cast<size_t>(row) * w * 4]));
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

// Defines the texture `name` (made here when it is 0) as width x height RGB texels, row after
// row, through the program's own upload, with `filter` for minifying and magnifying, and
// leaves it bound; returns the name.
inline GLuint defineRgbTexture(GLuint name, int width, int height, const std::vector<unsigned char>& texels,
                               GLint filter) {
    if (name == 0) glGenTextures(1, &name);
    uploadRgbTexture(name, width, height, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    return name;
}

// Base fixture: fails (not skips) a test when there is no display, so a missing Xvfb is never
// mistaken for a pass.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override {
        const GlWindow& w = glWindow();
        ASSERT_TRUE(w.context) << "no GL context (run under xvfb-run): " << w.error;
        makeWindowCurrent();
        resetState();
    }
};

}  // namespace gltest
