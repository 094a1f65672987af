#pragma once
// What gl tests share: one hidden SDL window with a GL context of the kind the program asks for
// (display::requestedContextKind: a 3.3 core profile, or OpenGL ES 3.0 when
// ZENTHAR_GL=es) for the whole test program, a second target in it besides the window's, and
// pixel read-back.
//
//   class MyTest : public gltest::GlTest {};
//   TEST_F(MyTest, Draws) { ...draw...; EXPECT_EQ(gltest::pixelAt(400, 300).r, 255); }
//
// Every test starts on the window's target with a known state (below). The window's default
// framebuffer is windowWidth x windowHeight; pixel coordinates are GL's, origin at the bottom left.

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/draw.h"
#include "platform/display/gl_entry_points.h"
#include "platform/display/matrix_stack.h"
#include "platform/display/pipeline_state.h"
#include "platform/display/render_target.h"
#include "platform/display/sdl_window.h"
#include "platform/display/window.h"
#include "toolkit/textures.h"

namespace gltest {

constexpr int windowWidth = 800;
constexpr int windowHeight = 600;

// True when the tests run on an OpenGL ES 3.0 context (ZENTHAR_GL=es), the program's other
// context kind, which lacks some of what the 3.3 core profile has.
inline bool onEs() {
    const char* const asked = std::getenv("ZENTHAR_GL");
    return asked != nullptr && std::string(asked) == "es";
}

// Skips the rest of a test on ES with the reason.
#define GLTEST_SKIP_ON_ES(reason) \
    if (::gltest::onEs()) GTEST_SKIP() << "not on OpenGL ES: " << (reason)

struct GlWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;         // the window's context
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
        display::requestContextKind();   // the program's: a 3.3 core profile unless ZENTHAR_GL says otherwise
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
// offscreen target, the passes) can run in tests.
inline display::GlContext* windowDisplayContext() {
    static display::GlContext context{glWindow().window, glWindow().context};
    return &context;
}

// The window's context current, and in it the window's target.
inline void makeWindowCurrent() {
    SDL_GL_MakeCurrent(glWindow().window, glWindow().context);
    display::noteCurrentContext(windowDisplayContext());
    display::makeTargetCurrent(display::windowTarget());
}

// A second target in the window's context: a framebuffer of the window's size, made on first
// use. Null on failure.
inline display::RenderTarget* otherTarget() {
    static display::RenderTarget* const target = [] {
        makeWindowCurrent();
        return display::createFramebufferTarget(windowWidth, windowHeight);
    }();
    return target;
}

inline void makeOtherTargetCurrent() { display::makeTargetCurrent(otherTarget()); }

// The known state every test starts from on the current target: full-window viewport, identity
// matrices, no blending, depth test, culling, lighting or texturing, colour white, cleared black.
inline void resetState() {
    glViewport(0, 0, windowWidth, windowHeight);
    using gfx::MatrixMode;
    for (const MatrixMode mode : {MatrixMode::projection, MatrixMode::texture, MatrixMode::modelView}) {
        gfx::matrixMode(mode);
        while (gfx::stackDepth(mode) > 1) gfx::popMatrix();
        gfx::loadIdentity();
    }
    for (const GLenum capability : {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE}) glDisable(capability);
    glBindTexture(GL_TEXTURE_2D, 0);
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

// The whole state of the current target as one line: the pipeline state read back from the
// driver and every other part the targets keep apart (framebuffers, program, viewport and
// scissor box, the layer's matrix mode and its stacks' depths and tops, depth function,
// dithering, clear colour, the layer's current colour, normal and texture coordinates, the
// texture bound on unit 0), so that a switch that leaks any part shows it.
inline std::string describeTargetState() {
    std::string line = describeState(gfx::readDriverState());
    char part[160];
    const auto integers = [&](const char* name, GLenum what, int count) {
        GLint v[4] = {0, 0, 0, 0};
        glGetIntegerv(what, v);
        line += std::string(", ") + name;
        for (int k = 0; k < count; ++k) {
            std::snprintf(part, sizeof part, " %d", v[k]);
            line += part;
        }
    };
    const auto floats = [&](const char* name, GLenum what, int count) {
        GLfloat v[16] = {};
        glGetFloatv(what, v);
        line += std::string(", ") + name;
        for (int k = 0; k < count; ++k) {
            std::snprintf(part, sizeof part, " %g", double(v[k]));
            line += part;
        }
    };
    integers("draw framebuffer", GL_DRAW_FRAMEBUFFER_BINDING, 1);
    integers("read framebuffer", GL_READ_FRAMEBUFFER_BINDING, 1);
    integers("program", GL_CURRENT_PROGRAM, 1);
    integers("viewport", GL_VIEWPORT, 4);
    integers("scissor box", GL_SCISSOR_BOX, 4);
    using gfx::MatrixMode;
    std::snprintf(part, sizeof part, ", matrix mode %d", static_cast<int>(gfx::currentMatrixMode()));
    line += part;
    const std::pair<const char*, MatrixMode> stacks[] = {
        {"modelview", MatrixMode::modelView}, {"projection", MatrixMode::projection}, {"texture matrix", MatrixMode::texture}};
    for (const auto& [name, mode] : stacks) {
        std::snprintf(part, sizeof part, ", %s depth %d,", name, gfx::stackDepth(mode));
        line += part;
        for (const double v : gfx::topMatrix(mode).m) {
            std::snprintf(part, sizeof part, " %.17g", v);
            line += part;
        }
    }
    integers("depth function", GL_DEPTH_FUNC, 1);
    line += glIsEnabled(GL_DITHER) ? ", dither" : ", no dither";
    floats("clear colour", GL_COLOR_CLEAR_VALUE, 4);
    const auto layerValues = [&](const char* name, const float* v, int count) {
        line += std::string(", ") + name;
        for (int k = 0; k < count; ++k) {
            std::snprintf(part, sizeof part, " %g", double(v[k]));
            line += part;
        }
    };
    layerValues("colour", gfx::currentColour(), 4);
    layerValues("normal", gfx::currentNormal(), 3);
    layerValues("texture coordinates", gfx::currentTexCoord(), 4);
    integers("texture", GL_TEXTURE_BINDING_2D, 1);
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
