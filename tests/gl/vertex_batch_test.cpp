// The vertex batch against the drawing layer's immediate mode on the real driver: the same
// primitives emitted both ways give the same pixels, byte for byte, and leave the same current
// colour, normal and texture coordinate behind.

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gl_fixture.h"
#include "platform/display/matrix_stack.h"
#include "toolkit/spline_path.h"
#include "toolkit/vertex_batch.h"

namespace {

const double pi = 3.14159265358979323846;

// Sets the colour of the vertices that follow: the layer's current colour in immediate mode, the batch's own
// colour in a batch.
using ColourSetter = void (*)(VertexSink&, double, double, double);

void immediateColour(VertexSink&, double r, double g, double b) { gfx::setColour(r, g, b); }
void batchColour(VertexSink& sink, double r, double g, double b) {
    static_cast<VertexBatch&>(sink).colour(r, g, b);
}

SplinePath coil(int points, double radius, double lift) {
    SplinePath path;
    for (int k = 0; k < points; ++k) {
        const double a = 2 * pi * k / points;
        addPoint(path, makeVec3(radius * std::cos(a), radius * std::sin(a) + lift, 0.7 * std::sin(3 * a)),
                 makeVec3(0.1 + 0.06 * std::cos(2 * a), 0, 0));
    }
    return path;
}

// Ribbons in changing colours, as the tangle draws them: textured quad strips under additive
// blending, each strip its own colour.
void colouredRibbons(VertexSink& sink, ColourSetter colour) {
    for (int m = 0; m < 12; ++m) {
        SplinePath path = coil(14, 1.2 + 0.13 * m, 0.05 * m);
        colour(sink, 0.11 + 0.07 * m, 0.3 - 0.02 * m, 1.0 / (m + 3));
        drawRibbon(makeVec3(0, 0.05, 0.03), path, 0, 1, 0, 1, 90 + 7 * m, 0.04 + 0.01 * m, sink);
    }
}

// Lit tubes: triangle strips with a normal per vertex, in the current colour.
void litTubes(VertexSink& sink, ColourSetter) {
    for (int m = 0; m < 3; ++m) {
        SplinePath path = coil(11, 1.0 + 0.6 * m, 0);
        drawTube(path, makeVec3(0, 0, 1), 0, 10.5, 40, 5 + 3 * m, sink);
    }
}

// Rays: separate quads with the colour changing inside each, two vertices at one point.
void shadedQuads(VertexSink& sink, ColourSetter colour) {
    for (int i = 0; i < 9; ++i) {
        const double a = 0.37 * i, beta = 0.2 + 0.09 * i;
        sink.begin(gfx::Primitive::quads);
        colour(sink, beta, beta, beta);
        sink.vertex(makeVec3(0, 0, 0));
        sink.vertex(makeVec3(0, 0, 0));
        colour(sink, 0.02 * beta, 0.5 * beta, 0.035 * beta);
        sink.vertex(makeVec3(3 * std::sin(a) + 0.3, 3 * std::cos(a), -0.5));
        sink.vertex(makeVec3(3 * std::sin(a) - 0.3, 3 * std::cos(a), 0.5));
        sink.end();
    }
}

// Primitives of several modes one after another, an empty one and a too short strip among
// them, the colour never set: the vertices take the colour current before the batch.
void mixedModes(VertexSink& sink, ColourSetter) {
    SplinePath path = coil(9, 2.0, 0);
    drawRibbon(makeVec3(0, 0.1, 0), path, 0, 1, 0, 1, 50, 0.1, sink);
    sink.begin(gfx::Primitive::quadStrip);
    sink.end();
    drawTube(path, makeVec3(0, 0, 1), 0, 8, 20, 6, sink);
    sink.begin(gfx::Primitive::triangleStrip);
    sink.vertex(makeVec3(0, 0, 0));
    sink.vertex(makeVec3(1, 1, 0));
    sink.end();
    drawRibbonSpan(makeVec3(0, 0.2, 0), path, 0, 3, 0, 1, 60, 10, 40, 0.2, sink);
    drawTube(path, makeVec3(0, 1, 0), 1, 6, 12, 4, sink);
}

// More vertices and primitives than a batch holds at once, and one strip longer than that on
// its own.
void moreThanFits(VertexSink& sink, ColourSetter colour) {
    for (int m = 0; m < 40; ++m) {
        SplinePath path = coil(20, 0.5 + 0.06 * m, 0);
        colour(sink, 0.03 + 0.01 * m, 0.02, 0.05);
        drawRibbon(makeVec3(0, 0.02, 0), path, 0, 1, 0, 1, 1000, 0.01, sink);
    }
    SplinePath path = coil(30, 2.6, 0);
    colour(sink, 0.4, 0.3, 0.2);
    drawRibbon(makeVec3(0, 0.03, 0), path, 0, 1, 0, 1, 20000, 0.02, sink);
    drawTube(path, makeVec3(0, 0, 1), 0, 29, 4500, 3, sink);
}

GLuint patternTexture() {
    std::vector<unsigned char> texels(64 * 64 * 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            unsigned char* t = &texels[3 * (y * 64 + x)];
            t[0] = static_cast<unsigned char>(4 * x);
            t[1] = static_cast<unsigned char>((x ^ y) * 4);
            t[2] = static_cast<unsigned char>(255 - 3 * y);
        }
    return gltest::defineRgbTexture(0, 64, 64, texels, GL_LINEAR);
}

struct CurrentValues {
    GLfloat colour[4], normal[3], texCoord[4];
};

CurrentValues currentValues() {
    CurrentValues v{};
    std::copy_n(gfx::currentColour(), 4, v.colour);
    std::copy_n(gfx::currentNormal(), 3, v.normal);
    std::copy_n(gfx::currentTexCoord(), 4, v.texCoord);
    return v;
}

void expectSameValues(const CurrentValues& a, const CurrentValues& b) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.colour[i], b.colour[i]) << "colour " << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.normal[i], b.normal[i]) << "normal " << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.texCoord[i], b.texCoord[i]) << "texture coordinate " << i;
}

class VertexBatches : public gltest::GlTest {};

TEST_F(VertexBatches, DrawTheSamePixelsAndLeaveTheSameCurrentValuesAsImmediateMode) {
    const GLuint texture = patternTexture();
    struct Case {
        const char* name;
        void (*emit)(VertexSink&, ColourSetter);
        bool lit, textured;
    };
    const Case cases[] = {
        {"coloured ribbons", colouredRibbons, false, true},
        {"lit tubes", litTubes, true, false},
        {"quads shaded inside", shadedQuads, false, false},
        {"mixed modes", mixedModes, true, true},
        {"more than fits at once", moreThanFits, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> pictures[2];
        CurrentValues after[2];
        for (int batched = 0; batched < 2; ++batched) {
            gltest::resetState();
            gfx::matrixMode(gfx::MatrixMode::projection);
            gfx::perspective(60, 800.0 / 600.0, 0.5, 50);
            gfx::matrixMode(gfx::MatrixMode::modelView);
            gfx::lookAt(0.7, -1.3, 6, 0, 0, 0, 0, 1, 0);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_FALSE);
            if (c.lit) gfx::setLighting(true);
            if (c.textured) {
                glBindTexture(GL_TEXTURE_2D, texture);
                gfx::setTexturing(true);
            }
            // Current values the first vertices take before the primitives set their own.
            gfx::setColour(0.6, 0.25, 0.4);
            gfx::setNormal(0, 0.6, 0.8);
            gfx::setTexCoord(0.3f, 0.7f);
            if (batched) {
                VertexBatch batch;
                c.emit(batch, batchColour);
            } else {
                c.emit(immediateModeSink(), immediateColour);
            }
            after[batched] = currentValues();
            pictures[batched] = gltest::readPixels(0, 0, gltest::windowWidth, gltest::windowHeight);
            glDepthMask(GL_TRUE);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        long lit = 0, differing = 0;
        for (std::size_t i = 0; i < pictures[0].size(); i += 4) {
            lit += pictures[0][i] + pictures[0][i + 1] + pictures[0][i + 2] > 0;
            differing += pictures[0][i] != pictures[1][i] || pictures[0][i + 1] != pictures[1][i + 1] ||
                         pictures[0][i + 2] != pictures[1][i + 2];
        }
        EXPECT_GT(lit, 2000) << "the case draws something to compare";
        EXPECT_EQ(differing, 0) << "pixels that differ from immediate mode";
        expectSameValues(after[0], after[1]);
    }
    glDeleteTextures(1, &texture);
}

TEST_F(VertexBatches, DrawnAtAChangeOfStateTheyGoOnInTheColourTheyHad) {
    // A block that changes state between its primitives draws what it has collected first.
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::ortho(-4, 4, -3, 3, -10, 10);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    const std::vector<unsigned char> grey(8 * 8 * 3, 128);
    const GLuint texture = gltest::defineRgbTexture(0, 8, 8, grey, GL_NEAREST);
    SplinePath left, right;
    for (int k = 0; k < 8; ++k) {
        addPoint(left, makeVec3(-2, 2.5 - 0.7 * k, 0));
        addPoint(right, makeVec3(2, 2.5 - 0.7 * k, 0));
    }
    {
        VertexBatch batch;
        batch.colour(1, 0, 0);
        drawRibbon(makeVec3(0.5, 0, 0), left, 0, 1, 0, 1, 40, 1, batch);
        batch.draw();
        gfx::setTexturing(true);   // reaches the right ribbon only
        drawRibbon(makeVec3(0.5, 0, 0), right, 0, 1, 0, 1, 40, 1, batch);
    }
    const gltest::Rgba l = gltest::pixelAt(200, 300), r = gltest::pixelAt(600, 300);
    EXPECT_EQ(l.r, 255);
    EXPECT_EQ(l.g, 0);
    EXPECT_NEAR(r.r, 128, 1);   // red, modulated by the grey texture
    EXPECT_EQ(r.g, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &texture);
}

}  // namespace
