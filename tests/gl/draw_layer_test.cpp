// The drawing layer on the driver: each primitive kind, with and without flat shading and
// texturing through a texture matrix, drawn from immediate mode, must give the pixels of the
// triangles the driver's fixed function cut it into (measured on a compatibility context: the
// diagonal of each quad, the order of a strip's corners, the provoking vertex last), drawn as
// a plain triangle list; points light the squares the driver's own points lit. Also what the
// layer keeps itself: current values per target, an overfull stream, bad indices, the programs
// in both source forms.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "platform/display/draw.h"
#include "platform/display/gl_entry_points.h"
#include "platform/display/matrix_stack.h"
#include "platform/shading/shading.h"

namespace {

struct Vertex {
    float x, y, z;
    float r, g, b, a;
    float s, t;
};

struct Shape {
    const char* what;
    gfx::Primitive primitive;
    std::vector<Vertex> vertices;
    // The triangles the driver drew for it, smooth and flat, as corners into `vertices`.
    std::vector<int> smooth, flat;
};

// A quad strip bent out of its plane and skewed, so that which diagonal splits each quad shows
// in the texture and the colours.
std::vector<Vertex> bentStrip() {
    std::vector<Vertex> v;
    for (int k = 0; k <= 6; ++k) {
        const float x = -0.9f + 0.3f * k;
        const float lift = 0.25f * std::sin(1.3f * k);
        const float shade = 0.15f * k;
        v.push_back({x, -0.5f + lift, 0.4f * lift, 1 - shade, shade, 0.3f, 1, k / 6.0f, 0});
        v.push_back({x + 0.1f * k * 0.2f, 0.4f + 0.5f * lift, -0.3f * lift, shade, 0.2f, 1 - shade, 1, k / 6.0f, 1});
    }
    return v;
}

// The quad strip's quads k: corners 2k, 2k + 1, 2k + 3, 2k + 2, drawn as (2k + 2, 2k, 2k + 3)
// and (2k, 2k + 1, 2k + 3), smooth or flat.
std::vector<int> quadStripTriangles(int vertices) {
    std::vector<int> corners;
    for (int i = 0; i + 3 < vertices; i += 2) corners.insert(corners.end(), {i + 2, i, i + 3, i, i + 1, i + 3});
    return corners;
}

std::vector<Shape> shapes() {
    const Vertex a{-0.8f, -0.7f, 0, 1, 0, 0, 1, 0, 0}, b{0.7f, -0.9f, 0.2f, 0, 1, 0, 1, 1, 0},
        c{0.9f, 0.8f, -0.3f, 0, 0, 1, 1, 1, 1}, d{-0.6f, 0.5f, 0.1f, 1, 1, 0, 1, 0, 1};
    const Vertex e{-0.2f, -0.1f, 0.5f, 0.5f, 0.2f, 0.9f, 1, 0.3f, 0.6f};
    const std::vector<Vertex> strip = bentStrip();
    const std::vector<int> stripTriangles = quadStripTriangles(static_cast<int>(strip.size()));
    return {
        // A smooth quad is cut along its 0-2 diagonal, a flat one along 1-3 (both ending in 3).
        {"skewed quads", gfx::Primitive::quads, {a, b, c, d, e, a, b, e},
         {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, {0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7}},
        {"bent quad strip", gfx::Primitive::quadStrip, strip, stripTriangles, stripTriangles},
        {"triangle strip", gfx::Primitive::triangleStrip, {a, b, d, c, e}, {0, 1, 2, 2, 1, 3, 2, 3, 4},
         {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {"triangle fan", gfx::Primitive::triangleFan, {e, a, b, c, d}, {0, 1, 2, 0, 2, 3, 0, 3, 4},
         {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {"triangles, a corner short", gfx::Primitive::triangles, {a, b, c, e, d}, {0, 1, 2}, {0, 1, 2}},
    };
}

GLuint checkerTexture() {
    std::vector<unsigned char> texels(16 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            unsigned char* t = &texels[static_cast<size_t>(y * 16 + x) * 3];
            const bool on = (x / 4 + y / 4) % 2 == 0;
            t[0] = on ? 240 : 30, t[1] = static_cast<unsigned char>(x * 15), t[2] = static_cast<unsigned char>(y * 15);
        }
    return gltest::defineRgbTexture(0, 16, 16, texels, GL_LINEAR);
}

// The triangles the driver cut the shape into, as a triangle list from arrays.
void drawAsTriangles(const Shape& shape, const gfx::PipelineState& state) {
    const std::vector<int>& corners = state.flatShading ? shape.flat : shape.smooth;
    std::vector<float> positions, colours, texCoords;
    for (const int k : corners) {
        const Vertex& v = shape.vertices[static_cast<size_t>(k)];
        positions.insert(positions.end(), {v.x, v.y, v.z});
        colours.insert(colours.end(), {v.r, v.g, v.b, v.a});
        texCoords.insert(texCoords.end(), {v.s, v.t});
    }
    gfx::VertexArrays arrays;
    arrays.positions = positions.data();
    arrays.colours = colours.data();
    arrays.texCoords0 = texCoords.data();
    gfx::applyState(state);
    gfx::drawArrays(gfx::Primitive::triangles, arrays, 0, static_cast<int>(corners.size()));
    gfx::applyState({});
}

void drawWithLayer(const Shape& shape, const gfx::PipelineState& state) {
    gfx::applyState(state);
    gfx::begin(shape.primitive);
    for (const Vertex& v : shape.vertices) {
        gfx::setColour(v.r, v.g, v.b, v.a);
        gfx::setTexCoord(v.s, v.t);
        gfx::vertex(v.x, v.y, v.z);
    }
    gfx::end();
    gfx::applyState({});
}

// How far two pictures of the window are apart: the largest channel difference and how many
// channels differ by more than one level.
struct Difference {
    int largest = 0;
    int overOne = 0;
};

Difference compare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    Difference d;
    for (size_t i = 0; i < a.size(); ++i) {
        const int delta = std::abs(int(a[i]) - int(b[i]));
        d.largest = std::max(d.largest, delta);
        if (delta > 1) ++d.overOne;
    }
    return d;
}

class DrawLayer : public gltest::GlTest {};

TEST_F(DrawLayer, EveryPrimitiveKindGivesThePixelsOfTheDriversTriangles) {
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::perspective(60, 4.0 / 3.0, 0.5, 10);
    gfx::matrixMode(gfx::MatrixMode::texture);
    gfx::translate(0.25f, -0.1f, 0);
    gfx::rotate(20, 0, 0, 1);
    gfx::scale(1.5f, 1.2f, 1);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::translate(0.1f, 0, -2.2f);
    gfx::rotate(25, 1, 0.4f, 0);
    const GLuint texture = checkerTexture();

    struct Variant {
        const char* what;
        gfx::PipelineState state;
    };
    const Variant variants[] = {
        {"smooth colours", {}},
        {"flat colours", {.flatShading = true}},
        {"texture through the texture matrix", {.texturing = true}},
        {"flat and textured", {.texturing = true, .flatShading = true}},
    };
    for (const Shape& shape : shapes()) {
        for (const Variant& variant : variants) {
            glBindTexture(GL_TEXTURE_2D, texture);
            glClear(GL_COLOR_BUFFER_BIT);
            drawAsTriangles(shape, variant.state);
            const std::vector<unsigned char> cut = gltest::readPixels(0, 0, gltest::windowWidth, gltest::windowHeight);
            glClear(GL_COLOR_BUFFER_BIT);
            drawWithLayer(shape, variant.state);
            const std::vector<unsigned char> layer = gltest::readPixels(0, 0, gltest::windowWidth, gltest::windowHeight);
            const Difference d = compare(cut, layer);
            // Interpolation may round the other way now and then; a split along the other
            // diagonal or a colour from the wrong vertex moves whole regions.
            EXPECT_LE(d.largest, 2) << shape.what << ", " << variant.what;
            EXPECT_LE(d.overOne, 40) << shape.what << ", " << variant.what;
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << shape.what << ", " << variant.what;
        }
    }
    glDeleteTextures(1, &texture);
}

// A point lights the square of its size rounded to whole pixels (a half down), centred in the pixel its
// position falls in (odd sizes) or on the pixel corner nearest to it (even sizes), wherever in
// the pixel it falls and however the driver rasterises points: a sprite placed exactly would
// shift by a pixel with the fraction, and a point a pixel off moves a speck of dust.
TEST_F(DrawLayer, PointsLightTheSquareOfTheirPixelGrid) {
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::ortho(0, gltest::windowWidth, 0, gltest::windowHeight, -1, 1);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    for (const float size : {1.0f, 1.4f, 1.5f, 1.6f, 2.0f, 2.5f, 2.7f, 3.0f, 3.5f, 4.0f, 5.0f}) {
        gfx::PipelineState state{.flatShading = true};
        state.pointSize = size;
        gfx::applyState(state);
        const int side = std::max(1, static_cast<int>(std::ceil(size - 0.5f)));   // a half rounds down
        // Fractions all over the pixel, its edges and corners included, and a hair from its
        // edges: the driver takes positions to 1/256 pixel before it puts the square on the grid.
        const float fractions[] = {0, 0.01f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.76f, 0.875f, 0.997f, 0.999f, 0.9985f, 0.0015f};
        for (const float fx : fractions)
        for (const float fy : fractions) {
            const float x = 100.0f + fx, y = 200.0f + fy;
            glClear(GL_COLOR_BUFFER_BIT);
            gfx::setColour(1, 1, 1);
            gfx::begin(gfx::Primitive::points);
            gfx::vertex(x, y, 0);
            gfx::end();
            const auto low = [&](float at) {
                at = std::floor(at * 256 + 0.5f) / 256;
                return side % 2 == 1 ? static_cast<int>(std::floor(at)) - side / 2
                                     : static_cast<int>(std::floor(at + 0.5f)) - side / 2;
            };
            const int left = low(x), bottom = low(y);
            const std::vector<unsigned char> got = gltest::readPixels(84, 184, 32, 32);
            int wrong = 0;
            for (int row = 0; row < 32; ++row)
                for (int column = 0; column < 32; ++column) {
                    const int px = 84 + column, py = 184 + row;
                    const bool inside = px >= left && px < left + side && py >= bottom && py < bottom + side;
                    wrong += (got[size_t(row * 32 + column) * 4] == 255) != inside;
                }
            EXPECT_EQ(wrong, 0) << "size " << size << " at (" << x << ", " << y << ")";
        }
    }
    gfx::applyState({});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The current values live per target, as the show relies on, and survive draws: what one
// target sets never reaches the vertices drawn into another.
TEST_F(DrawLayer, CurrentValuesBelongToTheirTarget) {
    gfx::setColour(0.2f, 0.4f, 0.6f, 1.0f);
    gfx::setTexCoord(0.5f, 0.25f);
    gfx::setNormal(0, 1, 0);
    gltest::makeOtherTargetCurrent();
    gfx::setColour(1, 0, 0, 0.5f);
    gfx::setTexCoord(0, 1);
    gltest::makeWindowCurrent();
    const float* colour = gfx::currentColour();
    EXPECT_EQ(colour[0], 0.2f);
    EXPECT_EQ(colour[2], 0.6f);
    EXPECT_EQ(colour[3], 1.0f);
    EXPECT_EQ(gfx::currentTexCoord()[0], 0.5f);
    EXPECT_EQ(gfx::currentTexCoord()[3], 1.0f);
    EXPECT_EQ(gfx::currentNormal()[1], 1.0f);
    // A quad with no colour of its own takes the window's colour, not the other target's.
    glClear(GL_COLOR_BUFFER_BIT);
    gfx::begin(gfx::Primitive::quads);
    gfx::vertex(-1, -1, 0);
    gfx::vertex(1, -1, 0);
    gfx::vertex(1, 1, 0);
    gfx::vertex(-1, 1, 0);
    gfx::end();
    const gltest::Rgba drawn = gltest::pixelAt(gltest::windowWidth / 2, gltest::windowHeight / 2);
    EXPECT_NEAR(drawn.r, 51, 1);
    EXPECT_NEAR(drawn.g, 102, 1);
    EXPECT_NEAR(drawn.b, 153, 1);
    gltest::makeOtherTargetCurrent();
    EXPECT_EQ(gfx::currentColour()[0], 1.0f);
    EXPECT_EQ(gfx::currentColour()[3], 0.5f);
    EXPECT_EQ(gfx::currentTexCoord()[1], 1.0f);
    gfx::setColour(1, 1, 1);
    gltest::makeWindowCurrent();
    gfx::setColour(1, 1, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Vertex data beyond the room of a stream, again and again, and indices that point past the
// vertices given: whole pictures, nothing read from outside, no GL error.
TEST_F(DrawLayer, OverfullStreamsAndBadIndicesDrawOnlyWhatIsThere) {
    // 400 000 points (16 bytes each with colours) overflow the vertex stream in one draw.
    std::vector<float> positions, colours;
    constexpr int points = 400000;
    positions.reserve(3 * points);
    for (int k = 0; k < points; ++k) {
        positions.insert(positions.end(), {-0.5f + (k % 800) / 1600.0f, -0.5f + (k / 800) / 1000.0f, 0});
        colours.insert(colours.end(), {0, 1, 0});
    }
    gfx::VertexArrays arrays;
    arrays.positions = positions.data();
    arrays.colours = colours.data();
    arrays.colourSize = 3;
    for (int round = 0; round < 3; ++round) gfx::drawArrays(gfx::Primitive::points, arrays, 0, points);
    EXPECT_EQ(gltest::pixelAt(300, 225).g, 255);
    EXPECT_EQ(gltest::pixelAt(100, 225).g, 0);

    glClear(GL_COLOR_BUFFER_BIT);
    const float square[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    gfx::VertexArrays quad;
    quad.positions = square;
    const unsigned short indices[] = {0, 1, 2, 0, 2, 3, 0, 2, 9, 7, 1, 2};
    gfx::setColour(1, 0, 0);
    gfx::drawIndexedTriangles(quad, 4, indices, 12);
    EXPECT_EQ(gltest::pixelAt(400, 300).r, 255);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    gfx::setColour(1, 1, 1);
}

// A frame that leaves an error behind is said, with what was done last.
TEST_F(DrawLayer, DriverErrorsAreSaidAndTaken) {
    EXPECT_EQ(gfx::reportDriverErrors("nothing"), 0);
    glEnable(0x7fff);   // no such capability
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(gfx::reportDriverErrors("the test's frame"), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("GL error 0x0500 after the test's frame"), std::string::npos) << said;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Every program in both source forms, compiled by the driver on a context of that kind: a 3.3
// core-profile context and an OpenGL ES 3.0 one (Mesa offers both on llvmpipe).
TEST(DrawLayerSources, EveryProgramCompilesAsGlsl330CoreAndAsGlslEs300) {
    ASSERT_TRUE(gltest::glWindow().context) << gltest::glWindow().error;   // SDL's video, set up
    std::vector<shading::SourceFile> sources = shading::sourceFiles(ZENTHAR_BUILD_DIR "/cgeffects");
    ASSERT_EQ(sources.size(), 9u);
    for (const shading::SourceFile& own : shading::ownSources()) sources.push_back(own);
    for (const shading::SourceFile& file : shading::sourceFiles(ZENTHAR_BUILD_DIR "/cgeffects"))
        if (file.stage == shading::Stage::fragment) {
            shading::SourceFile standIn = shading::ownSources(file.text).back();
            standIn.name += " " + file.name;
            sources.push_back(standIn);
        }
    const struct {
        shading::Dialect dialect;
        int profile, major, minor;
        const char* version;   // what the context's version string holds
    } contexts[] = {
        {shading::Dialect::desktop330, SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, "Core Profile"},
        {shading::Dialect::es300, SDL_GL_CONTEXT_PROFILE_ES, 3, 0, "OpenGL ES 3"},
    };
    for (const auto& kind : contexts) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kind.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kind.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kind.minor);
        SDL_Window* window = SDL_CreateWindow("source forms", 0, 0, 64, 64, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_GLContext context = SDL_GL_CreateContext(window);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        ASSERT_NE(context, nullptr) << kind.version << ": " << SDL_GetError();
        const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        EXPECT_NE(version.find(kind.version), std::string::npos) << version;
        // Looked up on this context, not through the program's table of the window's.
        const auto create = reinterpret_cast<GLuint(APIENTRY*)(GLenum)>(SDL_GL_GetProcAddress("glCreateShader"));
        const auto source = reinterpret_cast<void(APIENTRY*)(GLuint, GLsizei, const GLchar* const*, const GLint*)>(
            SDL_GL_GetProcAddress("glShaderSource"));
        const auto compile = reinterpret_cast<void(APIENTRY*)(GLuint)>(SDL_GL_GetProcAddress("glCompileShader"));
        const auto status =
            reinterpret_cast<void(APIENTRY*)(GLuint, GLenum, GLint*)>(SDL_GL_GetProcAddress("glGetShaderiv"));
        const auto info = reinterpret_cast<void(APIENTRY*)(GLuint, GLsizei, GLsizei*, GLchar*)>(
            SDL_GL_GetProcAddress("glGetShaderInfoLog"));
        for (const shading::SourceFile& file : sources) {
            const std::string text = shading::withPreamble(kind.dialect, file.stage, file.text);
            const GLuint shader = create(file.stage == shading::Stage::vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
            const char* chars = text.c_str();
            source(shader, 1, &chars, nullptr);
            compile(shader);
            GLint compiled = 0;
            status(shader, GL_COMPILE_STATUS, &compiled);
            char log[2048] = "";
            info(shader, sizeof log, nullptr, log);
            EXPECT_TRUE(compiled) << kind.version << ", " << file.name << "\n" << log;
        }
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
    }
    gltest::makeWindowCurrent();
}

}  // namespace
