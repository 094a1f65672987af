// The speck batch on the real driver: specks drawn in one call must give the very pixels the
// matrix stack gives them one by one, also where they cut into other content's depth, cross the
// near plane or the edges of the view, face away under culling, or overflow the batch's room;
// and the batch leaves the GL state as drawing them one by one does.

#include <GL/glu.h>

#include <cmath>
#include <vector>

#include "gl_fixture.h"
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

void drawOneByOne(const std::vector<Speck>& specks) {
    for (const Speck& s : specks) {
        glColor3d(s.red, s.green, s.blue);
        glPushMatrix();
        glTranslated(s.x, s.y, s.z);
        glScaled(s.size, s.size, s.size);
        glRotated(s.angle, s.axisX, s.axisY, s.axisZ);
        glBegin(GL_QUADS);
        glVertex3d(-1, 0, -1);
        glVertex3d(1, 0, -1);
        glVertex3d(1, 0, 1);
        glVertex3d(-1, 0, 1);
        glEnd();
        glPopMatrix();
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
    glEnable(GL_DEPTH_TEST);
    glColor3d(0.1, 0.1, 0.1);
    glBegin(GL_QUADS);
    glVertex3d(-3, -3, -2);
    glVertex3d(3, -3, 1);
    glVertex3d(3, 3, 2);
    glVertex3d(-3, 3, -1);
    glEnd();
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    if (view.cullBackFaces) glEnable(GL_CULL_FACE);
    drawSpecks();
    glDepthMask(GL_TRUE);
    return gltest::readPixels(0, 0, gltest::windowWidth, gltest::windowHeight);
}

const std::vector<Speck>& testSpecks() {
    static const std::vector<Speck> specks = randomSpecks(3000);
    return specks;
}

int batchCapacity = 0;

class SpeckBatchTest : public gltest::GlTest {};

TEST_F(SpeckBatchTest, DrawsThePixelsOfTheMatrixStack) {
    const View views[] = {
        {"camera outside the cube",
         [] {
             glMatrixMode(GL_PROJECTION);
             gluPerspective(60, 4.0 / 3, 0.1, 100);
             glMatrixMode(GL_MODELVIEW);
             gluLookAt(2.3, 1.1, 6.2, 0, 0, 0, 0, 1, 0);
         },
         false},
        // Specks cross the near plane and every edge of the view.
        {"camera inside the cube, culling back faces",
         [] {
             glMatrixMode(GL_PROJECTION);
             gluPerspective(75, 1, 0.01, 124);
             glMatrixMode(GL_MODELVIEW);
             gluLookAt(0.3, -0.2, 0.9, -1, 0.1, -0.5, 0.1, 1, 0);
         },
         true},
        {"orthographic",
         [] {
             glMatrixMode(GL_PROJECTION);
             glOrtho(-2.7, 2.7, -2, 2, -5, 5);
             glMatrixMode(GL_MODELVIEW);
             glRotated(25, 1, 0.3, 0);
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
            EXPECT_EQ(differing, 0);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Under an identity projection the corners are the driver's modelview applied to them, so the
// matrix stack itself is the oracle for every kind of axis, also those the driver turns about
// by a shortcut. A rounding off anywhere in the turn shows as a corner that is not equal.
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
    gluLookAt(2.3, 1.1, 6.2, 0, 0, 0, 0, 1, 0);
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
            glPushMatrix();
            glTranslated(speck.x, speck.y, speck.z);
            glScaled(speck.size, speck.size, speck.size);
            glRotated(speck.angle, speck.axisX, speck.axisY, speck.axisZ);
            float m[16];
            glGetFloatv(GL_MODELVIEW_MATRIX, m);
            glPopMatrix();
            for (int corner = 0; corner < 4; ++corner)
                for (int row = 0; row < 4; ++row) {
                    const float expected = (m[row] * cornerX[corner] + m[8 + row] * cornerZ[corner]) + m[12 + row];
                    EXPECT_EQ(batch.positions()[corner * 4 + row], expected) << "corner " << corner << ", row " << row;
                }
        }
    }
}

TEST_F(SpeckBatchTest, LeavesTheStateOfDrawingOneByOne) {
    glMatrixMode(GL_PROJECTION);
    gluPerspective(60, 4.0 / 3, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    gluLookAt(2.3, 1.1, 6.2, 0, 0, 0, 0, 1, 0);
    float modelViewBefore[16], projectionBefore[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelViewBefore);
    glGetFloatv(GL_PROJECTION_MATRIX, projectionBefore);

    SpeckBatch batch(16);
    // Nothing added: nothing drawn, the colour untouched.
    glColor3d(0.25, 0.5, 0.75);
    batch.begin();
    batch.draw();
    const std::vector<unsigned char> empty = gltest::readPixels(0, 0, gltest::windowWidth, gltest::windowHeight);
    long lit = 0;
    for (size_t i = 0; i < empty.size(); i += 4) lit += empty[i] != 0 || empty[i + 1] != 0 || empty[i + 2] != 0;
    EXPECT_EQ(lit, 0);
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 0.25f);
    EXPECT_EQ(colour[2], 0.75f);

    batch.begin();
    batch.add({.size = 0.5, .angle = 40, .axisX = 1, .axisY = 0.5, .axisZ = 0.2, .red = 0.3, .green = 0.6, .blue = 0.9});
    batch.add({.x = 1, .size = 0.5, .angle = 70, .axisX = 0.5, .axisY = 1, .axisZ = 0.2, .red = 0.1, .green = 0.2,
               .blue = 0.3});
    EXPECT_EQ(batch.size(), 2);
    batch.draw();

    float modelViewAfter[16], projectionAfter[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelViewAfter);
    glGetFloatv(GL_PROJECTION_MATRIX, projectionAfter);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(modelViewAfter[i], modelViewBefore[i]) << i;
        EXPECT_EQ(projectionAfter[i], projectionBefore[i]) << i;
    }
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    // The last speck's colour stays current, as its glColor3d left it.
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 0.1f);
    EXPECT_EQ(colour[1], 0.2f);
    EXPECT_EQ(colour[2], 0.3f);
    EXPECT_EQ(colour[3], 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
