// The speck batch and the facing quad batch on the real driver: specks drawn in one call must give the very pixels the
// matrix stack gives them drawn one by one through the drawing layer, also where they cut into other content's depth, cross the
// near plane or the edges of the view, face away under culling, or overflow the batch's room;
// and the batch leaves the GL state as drawing them one by one does.

#include <cmath>
#include <vector>

#include "gl_fixture.h"
#include "platform/display/matrix_stack.h"
#include "toolkit/geometry.h"
#include "toolkit/random.h"
#include "toolkit/speck_batch.h"

namespace {

// Specks spread through the cube -2..2 like the show's: large angles (the sparks turn by up to
// 160 S (r4 + 1) degrees at S past 150), axes of every kind, colours that also pass 1 and go
// below 0.
std::vector<Speck> randomSpecks(int count) {
    seedRandom(7);
    std::vector<Speck> specks;
    for (int i = 0; i < count; ++i) {
        Speck s;
        s.x = 4 * randomUnit() - 2;
        s.y = 4 * randomUnit() - 2;
        s.z = 4 * randomUnit() - 2;
        s.size = 0.05 + 0.25 * randomUnit();
        s.angle = 160 * 152.3 * (randomUnit() + 1);
        s.axisX = randomUnit() - 0.5;
        s.axisY = randomUnit() - 0.5;
        s.axisZ = randomUnit() - 0.5;
        // Some turn about a coordinate axis, either way, or about no axis at all.
        switch (i % 16) {
            case 0: s.axisY = s.axisZ = 0; break;
            case 1: s.axisX = s.axisZ = 0; break;
            case 2: s.axisX = s.axisY = 0; break;
            case 3: s.axisX = s.axisY = s.axisZ = 0; break;
            default: break;
        }
        const double bright = 1.6 * randomUnit() - 0.2;
        s.red = 0.2 * bright;
        s.green = 0.7 * bright;
        s.blue = 0.4 * bright;
        specks.push_back(s);
    }
    return specks;
}

// Quads one by one, each placed by the matrix stack and transformed by the driver: what the
// batch must draw.
void drawOneByOne(const std::vector<Speck>& specks) {
    for (const Speck& s : specks) {
        gfx::setColour(static_cast<float>(s.red), static_cast<float>(s.green), static_cast<float>(s.blue));
        gfx::pushMatrix();
        gfx::translate(s.x, s.y, s.z);
        gfx::scale(s.size, s.size, s.size);
        gfx::rotate(s.angle, s.axisX, s.axisY, s.axisZ);
        gfx::begin(gfx::Primitive::quads);
        gfx::vertex(-1, 0, -1);
        gfx::vertex(1, 0, -1);
        gfx::vertex(1, 0, 1);
        gfx::vertex(-1, 0, 1);
        gfx::end();
        gfx::popMatrix();
    }
}

void drawBatched(const std::vector<Speck>& specks, int capacity) {
    SpeckBatch batch(capacity);
    batch.begin();
    for (const Speck& s : specks) batch.add(s);
    batch.draw();
}

struct View {
    const char* name;
    void (*setUp)();
    bool cullBackFaces;
};

// A slanted wall through the middle of the specks that writes depth, so that specks cut into
// it, then the specks as the show draws them: added up, depth tested, writing no depth.
std::vector<unsigned char> picture(const View& view, void (*drawSpecks)()) {
    gltest::resetState();
    view.setUp();
    gfx::setDepthTest(true);
    gfx::setColour(0.1f, 0.1f, 0.1f);
    gfx::begin(gfx::Primitive::quads);
    gfx::vertex(-3, -3, -2);
    gfx::vertex(3, -3, 1);
    gfx::vertex(3, 3, 2);
    gfx::vertex(-3, 3, -1);
    gfx::end();
    gfx::applyState({.blend = true, .blendSource = GL_ONE, .blendDestination = GL_ONE, .depthTest = true,
                     .depthWrite = false, .cullBackFaces = view.cullBackFaces});
    drawSpecks();
    std::vector<unsigned char> pixels = gltest::readPixels(0, 0, gltest::windowWidth, gltest::windowHeight);
    gfx::applyState({});
    return pixels;
}

const std::vector<Speck>& testSpecks() {
    static const std::vector<Speck> specks = randomSpecks(3000);
    return specks;
}

int batchCapacity = 0;

// The one-by-one picture composes the matrix stack's matrices in double precision, the batch in
// single as the driver did: a few edge pixels and texels may fall the other way (a quarter of a
// percent of the window's channels at most), where a batch that turns, places, colours or
// textures a quad wrongly changes a large share of what it lights.
constexpr long edgeRoundings = long(gltest::windowWidth) * gltest::windowHeight * 4 / 400;

class SpeckBatchTest : public gltest::GlTest {};

// The state tests' view, with the matrices a batch must leave as it found them.
struct Matrices {
    gfx::Matrix4 modelView{};
    gfx::Matrix4 projection{};
};

Matrices programMatrices() {
    return {gfx::topMatrix(gfx::MatrixMode::modelView), gfx::topMatrix(gfx::MatrixMode::projection)};
}

Matrices setUpStateTestView() {
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::perspective(60, 4.0 / 3, 0.1, 100);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::lookAt(2.3, 1.1, 6.2, 0, 0, 0, 0, 1, 0);
    return programMatrices();
}

// After a draw: the matrices as before, the modelview the matrix mode.
void expectMatricesAsBefore(const Matrices& before) {
    const Matrices after = programMatrices();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(after.modelView.m[i], before.modelView.m[i]) << i;
        EXPECT_EQ(after.projection.m[i], before.projection.m[i]) << i;
    }
    EXPECT_EQ(gfx::currentMatrixMode(), gfx::MatrixMode::modelView);
}

long litPixelsInWindow() {
    const std::vector<unsigned char> pixels = gltest::readPixels(0, 0, gltest::windowWidth, gltest::windowHeight);
    long lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0;
    return lit;
}

TEST_F(SpeckBatchTest, DrawsThePixelsOfTheMatrixStack) {
    const View views[] = {
        {"camera outside the cube",
         [] {
             gfx::matrixMode(gfx::MatrixMode::projection);
             gfx::perspective(60, 4.0 / 3, 0.1, 100);
             gfx::matrixMode(gfx::MatrixMode::modelView);
             gfx::lookAt(2.3, 1.1, 6.2, 0, 0, 0, 0, 1, 0);
         },
         false},
        // Specks cross the near plane and every edge of the view.
        {"camera inside the cube, culling back faces",
         [] {
             gfx::matrixMode(gfx::MatrixMode::projection);
             gfx::perspective(75, 1, 0.01, 124);
             gfx::matrixMode(gfx::MatrixMode::modelView);
             gfx::lookAt(0.3, -0.2, 0.9, -1, 0.1, -0.5, 0.1, 1, 0);
         },
         true},
        {"orthographic",
         [] {
             gfx::matrixMode(gfx::MatrixMode::projection);
             gfx::ortho(-2.7, 2.7, -2, 2, -5, 5);
             gfx::matrixMode(gfx::MatrixMode::modelView);
             gfx::rotate(25, 1, 0.3, 0);
         },
         false},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        const std::vector<unsigned char> expected = picture(view, [] { drawOneByOne(testSpecks()); });
        long lit = 0;
        for (size_t i = 0; i < expected.size(); i += 4) lit += expected[i + 1] > 26;
        EXPECT_GT(lit, 10000) << "the specks must cover much of the view";
        // Room for all, and a batch that fills up and draws many times on the way.
        for (const int capacity : {4000, 7}) {
            SCOPED_TRACE(capacity);
            batchCapacity = capacity;
            const std::vector<unsigned char> got = picture(view, [] { drawBatched(testSpecks(), batchCapacity); });
            long differing = 0;
            for (size_t i = 0; i < got.size(); ++i) differing += got[i] != expected[i];
            EXPECT_LE(differing, edgeRoundings);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Under an identity projection the corners are the modelview applied to them, so the matrix
// stack itself is the oracle for every kind of axis, also those turned about by a shortcut. The
// batch turns in single precision as the driver did, the stack in double: a corner may differ
// by the rounding of the angle, no more (a turn the wrong way or about the wrong axis is off by
// the speck's size).
TEST_F(SpeckBatchTest, TurnsAsTheMatrixStack) {
    struct Case {
        const char* name;
        double axisX, axisY, axisZ;
    };
    const Case cases[] = {
        {"general", 0.3, -0.2, 0.45},     {"x axis", 0.7, 0, 0},  {"minus x axis", -0.2, 0, 0},
        {"y axis", 0, 3, 0},              {"minus y axis", 0, -0.4, 0}, {"z axis", 0, 0, 0.1},
        {"minus z axis", 0, 0, -2},       {"no axis", 0, 0, 0},   {"too short an axis", 0, 3e-5, 4e-5},
    };
    gfx::lookAt(2.3, 1.1, 6.2, 0, 0, 0, 0, 1, 0);
    constexpr float cornerX[4] = {-1, 1, 1, -1}, cornerZ[4] = {-1, -1, 1, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const double angle : {33.0, 24567.891, -41234.5}) {
            SCOPED_TRACE(angle);
            const Speck speck{.x = 0.4, .y = -1.3, .z = 0.9, .size = 0.07, .angle = angle, .axisX = c.axisX,
                              .axisY = c.axisY, .axisZ = c.axisZ};
            SpeckBatch batch(1);
            batch.begin();
            batch.add(speck);
            gfx::pushMatrix();
            gfx::translate(speck.x, speck.y, speck.z);
            gfx::scale(speck.size, speck.size, speck.size);
            gfx::rotate(speck.angle, speck.axisX, speck.axisY, speck.axisZ);
            const gfx::Matrix4 m = gfx::topMatrix(gfx::MatrixMode::modelView);
            gfx::popMatrix();
            for (int corner = 0; corner < 4; ++corner)
                for (int row = 0; row < 4; ++row) {
                    const double expected = m.m[row] * cornerX[corner] + m.m[8 + row] * cornerZ[corner] + m.m[12 + row];
                    EXPECT_NEAR(batch.positions()[corner * 4 + row], expected, 2e-6)
                        << "corner " << corner << ", row " << row;
                }
        }
    }
}

TEST_F(SpeckBatchTest, LeavesTheStateOfDrawingOneByOne) {
    const Matrices before = setUpStateTestView();

    SpeckBatch batch(16);
    // Nothing added: nothing drawn, the colour untouched.
    gfx::setColour(0.25, 0.5, 0.75);
    batch.begin();
    batch.draw();
    EXPECT_EQ(litPixelsInWindow(), 0);
    const float* colour = gfx::currentColour();
    EXPECT_EQ(colour[0], 0.25f);
    EXPECT_EQ(colour[2], 0.75f);

    batch.begin();
    batch.add({.size = 0.5, .angle = 40, .axisX = 1, .axisY = 0.5, .axisZ = 0.2, .red = 0.3, .green = 0.6, .blue = 0.9});
    batch.add({.x = 1, .size = 0.5, .angle = 70, .axisX = 0.5, .axisY = 1, .axisZ = 0.2, .red = 0.1, .green = 0.2,
               .blue = 0.3});
    EXPECT_EQ(batch.size(), 2);
    batch.draw();

    expectMatricesAsBefore(before);
    // The last speck's colour stays current, as its glColor3d left it.
    colour = gfx::currentColour();
    EXPECT_EQ(colour[0], 0.1f);
    EXPECT_EQ(colour[1], 0.2f);
    EXPECT_EQ(colour[2], 0.3f);
    EXPECT_EQ(colour[3], 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- facing quads

struct Glow {
    float x, y, z, red, green, blue;
};

// Glows spread through the cube -2..2 like the dust field's, in dim colours that add up.
const std::vector<Glow>& testGlows() {
    static const std::vector<Glow> glows = [] {
        seedRandom(11);
        std::vector<Glow> made;
        for (int i = 0; i < 600; ++i) {
            Glow g{};
            g.x = static_cast<float>(4 * randomUnit() - 2);
            g.y = static_cast<float>(4 * randomUnit() - 2);
            g.z = static_cast<float>(4 * randomUnit() - 2);
            g.red = static_cast<float>(0.08 * randomUnit());
            g.green = static_cast<float>(0.05 * randomUnit());
            g.blue = static_cast<float>(0.1 * randomUnit());
            made.push_back(g);
        }
        return made;
    }();
    return glows;
}

// A texture that differs across the quad in both directions, so that a corner given the wrong
// texture coordinates shows.
GLuint glowTexture() {
    static const GLuint texture = [] {
        std::vector<unsigned char> texels(32 * 32 * 3);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                unsigned char* t = &texels[size_t(3) * (y * 32 + x)];
                t[0] = static_cast<unsigned char>(8 * x);
                t[1] = static_cast<unsigned char>(8 * y);
                t[2] = static_cast<unsigned char>(255 - 4 * (x + y));
            }
        return gltest::defineRgbTexture(0, 32, 32, texels, GL_LINEAR);
    }();
    return texture;
}

// The quads' shape, and whether they share one colour set before them all (as the streaks
// do) instead of each setting its own (as the dust's glows do).
struct QuadShape {
    const char* name;
    double halfWidth, halfHeight;
    bool oneColour;
    long lit;   // pixels the quads light at least
};
QuadShape quadShape{"glows", 0.9, 0.9, false, 10000};
constexpr float sharedColour[3] = {0.22f, 0.6f, 0.25f};

// A facing quad one by one: the modelview's turn and scale dropped (its upper 3 x 3 made the
// identity, as the matrix was taken to single precision for it), then the quad's size.
void drawFacingQuadOneByOne(double halfWidth, double halfHeight) {
    gfx::Matrix4 m = gfx::topMatrix(gfx::MatrixMode::modelView);
    for (double& v : m.m) v = static_cast<float>(v);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) m.m[4 * c + r] = (r == c) ? 1.0 : 0.0;
    gfx::loadMatrix(m);
    gfx::scale(halfWidth, halfHeight, 0.0);
    gfx::begin(gfx::Primitive::quads);
    gfx::setTexCoord(0, 0), gfx::vertex(-1, -1, 0);
    gfx::setTexCoord(1, 0), gfx::vertex(1, -1, 0);
    gfx::setTexCoord(1, 1), gfx::vertex(1, 1, 0);
    gfx::setTexCoord(0, 1), gfx::vertex(-1, 1, 0);
    gfx::end();
}

void drawGlowsOneByOne() {
    if (quadShape.oneColour) gfx::setColour(0.22f, 0.6f, 0.25f);
    for (const Glow& g : testGlows()) {
        gfx::pushMatrix();
        gfx::translate(g.x, g.y, g.z);
        if (!quadShape.oneColour) gfx::setColour(g.red, g.green, g.blue);
        drawFacingQuadOneByOne(quadShape.halfWidth, quadShape.halfHeight);
        gfx::popMatrix();
    }
}

void drawGlowsBatched() {
    FacingQuadBatch batch(batchCapacity, quadShape.halfWidth, quadShape.halfHeight);
    batch.begin();
    for (const Glow& g : testGlows()) {
        if (quadShape.oneColour) batch.add(g.x, g.y, g.z, sharedColour[0], sharedColour[1], sharedColour[2]);
        else batch.add(g.x, g.y, g.z, g.red, g.green, g.blue);
    }
    batch.draw();
}

bool flatShading = false;

template <void (*drawGlows)()>
void drawTextured() {
    if (flatShading) gfx::setFlatShading(true);
    glBindTexture(GL_TEXTURE_2D, glowTexture());
    gfx::setTexturing(true);
    drawGlows();
    gfx::setTexturing(false);
    gfx::setFlatShading(false);
}

TEST_F(SpeckBatchTest, FacingQuadsDrawThePixelsOfTheMatrixStack) {
    const View views[] = {
        {"camera outside the cube",
         [] {
             gfx::matrixMode(gfx::MatrixMode::projection);
             gfx::perspective(60, 4.0 / 3, 0.1, 100);
             gfx::matrixMode(gfx::MatrixMode::modelView);
             gfx::lookAt(2.3, 1.1, 6.2, 0, 0, 0, 0, 1, 0);
         },
         false},
        // Quads cross the near plane and every edge of the view; a scaled, turned modelview
        // whose turn and scale the facing quads drop.
        {"camera inside the cube, scaled",
         [] {
             gfx::matrixMode(gfx::MatrixMode::projection);
             gfx::perspective(75, 1, 0.01, 124);
             gfx::matrixMode(gfx::MatrixMode::modelView);
             gfx::lookAt(0.3, -0.2, 0.9, -1, 0.1, -0.5, 0.1, 1, 0);
             gfx::scale(1.3, 0.7, 1.1);
             gfx::rotate(37, 0.2, 1, 0.4);
         },
         true},
        {"orthographic",
         [] {
             gfx::matrixMode(gfx::MatrixMode::projection);
             gfx::ortho(-2.7, 2.7, -2, 2, -5, 5);
             gfx::matrixMode(gfx::MatrixMode::modelView);
             gfx::rotate(25, 1, 0.3, 0);
         },
         false},
    };
    // Square glows in their own colours; long streaks a fraction of a pixel high, in one colour.
    const QuadShape shapes[] = {{"glows", 0.9, 0.9, false, 10000}, {"streaks", 4.9, 0.009, true, 1000}};
    // The driver splits a quad along one diagonal or the other, by the shading.
    for (const QuadShape& shape : shapes)
        for (const View& view : views)
            for (const bool flat : {false, true}) {
        SCOPED_TRACE(shape.name);
        SCOPED_TRACE(view.name);
        SCOPED_TRACE(flat ? "flat shading" : "smooth shading");
        quadShape = shape;
        flatShading = flat;
        const std::vector<unsigned char> expected = picture(view, drawTextured<drawGlowsOneByOne>);
        long lit = 0;
        for (size_t i = 0; i < expected.size(); i += 4) lit += expected[i] > 0 || expected[i + 1] > 0 || expected[i + 2] > 0;
        EXPECT_GT(lit, shape.lit) << "the quads must cover much of the view";
        for (const int capacity : {1000, 7}) {
            SCOPED_TRACE(capacity);
            batchCapacity = capacity;
            const std::vector<unsigned char> got = picture(view, drawTextured<drawGlowsBatched>);
            long differing = 0;
            for (size_t i = 0; i < got.size(); ++i) differing += got[i] != expected[i];
            EXPECT_LE(differing, edgeRoundings);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(SpeckBatchTest, FacingQuadsLeaveTheStateOfDrawingOneByOne) {
    const Matrices before = setUpStateTestView();

    FacingQuadBatch batch(16, 0.9, 0.9);
    // Nothing added: nothing drawn, colour and texture coordinates untouched.
    gfx::setColour(0.25, 0.5, 0.75);
    gfx::setTexCoord(0.5, 0.25);
    batch.begin();
    batch.draw();
    EXPECT_EQ(litPixelsInWindow(), 0);
    const float* colour = gfx::currentColour();
    const float* texCoord = gfx::currentTexCoord();
    EXPECT_EQ(colour[0], 0.25f);
    EXPECT_EQ(texCoord[0], 0.5f);

    batch.begin();
    batch.add(0, 0, 0, 0.3f, 0.6f, 0.9f);
    batch.add(1, 0.5f, -1, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(batch.size(), 2);
    batch.draw();

    expectMatricesAsBefore(before);
    // The last quad's colour and its last corner's texture coordinates stay current.
    colour = gfx::currentColour();
    texCoord = gfx::currentTexCoord();
    EXPECT_EQ(colour[0], 0.1f);
    EXPECT_EQ(colour[1], 0.2f);
    EXPECT_EQ(colour[2], 0.3f);
    EXPECT_EQ(texCoord[0], 0.0f);
    EXPECT_EQ(texCoord[1], 1.0f);
    EXPECT_EQ(texCoord[2], 0.0f);
    EXPECT_EQ(texCoord[3], 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Texel edges one texel apart, so that a texture coordinate a rounding off picks the next texel.
GLuint checkerTexture() {
    static const GLuint texture = [] {
        constexpr int side = 1024;
        std::vector<unsigned char> texels(size_t(side) * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) texels[size_t(y) * side + x] = ((x ^ y) & 1) != 0 ? 255 : 0;
        GLuint made = 0;
        glGenTextures(1, &made);
        glBindTexture(GL_TEXTURE_2D, made);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, side, side, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        return made;
    }();
    return texture;
}

// The quad's two triangles interpolate the same plane, so the split shows only as roundings of
// the texture coordinates, which now and then pick the neighbouring texel of a fine checker; the
// more so where the quad is clipped at an edge of the view. Quads within the view and quads
// across its edges must pick the texels the matrix stack's do.
TEST_F(SpeckBatchTest, FacingQuadsSplitAsTheDriverDoes) {
    gltest::resetState();
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::perspective(60, 4.0 / 3, 0.1, 100);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::lookAt(2.3, 1.1, 6.2, 0, 0, 0, 0, 1, 0);
    glBindTexture(GL_TEXTURE_2D, checkerTexture());
    gfx::setTexturing(true);
    seedRandom(5);
    long lit = 0, clipped = 0, differing = 0;
    for (int i = 0; i < 300; ++i) {
        const float x = static_cast<float>(12 * randomUnit() - 6), y = static_cast<float>(9 * randomUnit() - 4.5),
                    z = static_cast<float>(4 * randomUnit() - 2);
        glClear(GL_COLOR_BUFFER_BIT);
        gfx::pushMatrix();
        gfx::translate(x, y, z);
        drawFacingQuadOneByOne(1.5, 1.5);
        gfx::popMatrix();
        const std::vector<unsigned char> expected =
            gltest::readPixels(0, 0, gltest::windowWidth, gltest::windowHeight);
        glClear(GL_COLOR_BUFFER_BIT);
        FacingQuadBatch batch(1, 1.5, 1.5);
        batch.begin();
        batch.add(x, y, z, 1, 1, 1);
        batch.draw();
        const std::vector<unsigned char> got = gltest::readPixels(0, 0, gltest::windowWidth, gltest::windowHeight);
        const float* p = batch.positions();
        for (int corner = 0; corner < 4; ++corner)
            if (std::fabs(p[corner * 4]) > p[corner * 4 + 3] || std::fabs(p[corner * 4 + 1]) > p[corner * 4 + 3]) {
                ++clipped;
                break;
            }
        for (size_t k = 0; k < expected.size(); k += 4) {
            lit += expected[k] != 0;
            differing += got[k] != expected[k];
        }
    }
    gfx::setTexturing(false);
    EXPECT_GT(lit, 100000) << "the quads must cover much of the view";
    EXPECT_GT(clipped, 50) << "many quads must cross an edge of the view";
    EXPECT_LE(differing, lit / 400);   // as edgeRoundings: roundings of the double-precision stack
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
