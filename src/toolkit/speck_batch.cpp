#include "toolkit/speck_batch.h"
#include "platform/display/draw.h"
#include "platform/display/matrix_stack.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <numbers>

// The arithmetic below is the driver's, step for step, in single precision; it must be compiled
// without contracting a product and a sum into one fused operation (the build says so for this
// file), or the positions drift by a rounding from the matrix stack's.

namespace {

// Matrices are column-major, as GL keeps them: element (row, column) at [column * 4 + row].
float& at(float* m, int row, int column) { return m[column * 4 + row]; }
float at(const float* m, int row, int column) { return m[column * 4 + row]; }

// A translation: the translation column becomes m * (x, y, z, 1).
void translate(float* m, float x, float y, float z) {
    for (int row = 0; row < 4; ++row) m[12 + row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
}

// A scale: the first three columns scaled.
void scale(float* m, float x, float y, float z) {
    for (int row = 0; row < 4; ++row) {
        m[row] *= x;
        m[4 + row] *= y;
        m[8 + row] *= z;
    }
}

// product = a * b, each element summed from the first term to the last.
void multiply(const float* a, const float* b, float* product) {
    for (int row = 0; row < 4; ++row) {
        const float a0 = at(a, row, 0), a1 = at(a, row, 1), a2 = at(a, row, 2), a3 = at(a, row, 3);
        for (int column = 0; column < 4; ++column)
            at(product, row, column) =
                a0 * at(b, 0, column) + a1 * at(b, 1, column) + a2 * at(b, 2, column) + a3 * at(b, 3, column);
    }
}

// A turn, as the driver makes it in single precision: the angle turned into radians in double
// precision and rounded to single, its sine and cosine in single. An axis along a coordinate
// axis gets the plain turn in that plane; any other axis is normalised in single precision, and
// one too short to have a direction turns nothing.
void rotate(float* m, float angle, float x, float y, float z) {
    const float radians = static_cast<float>(angle * std::numbers::pi / 180.0);
    const float s = std::sin(radians), c = std::cos(radians);
    float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (x == 0 && y == 0 && z != 0) {
        at(r, 0, 0) = c;
        at(r, 1, 1) = c;
        at(r, 0, 1) = z < 0 ? s : -s;
        at(r, 1, 0) = z < 0 ? -s : s;
    } else if (x == 0 && z == 0 && y != 0) {
        at(r, 0, 0) = c;
        at(r, 2, 2) = c;
        at(r, 0, 2) = y < 0 ? -s : s;
        at(r, 2, 0) = y < 0 ? s : -s;
    } else if (y == 0 && z == 0 && x != 0) {
        at(r, 1, 1) = c;
        at(r, 2, 2) = c;
        at(r, 1, 2) = x < 0 ? s : -s;
        at(r, 2, 1) = x < 0 ? -s : s;
    } else {
        const float length = std::sqrt(x * x + y * y + z * z);
        if (length <= 1.0e-4F) return;
        x /= length;
        y /= length;
        z /= length;
        const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, yz = y * z, zx = z * x;
        const float xs = x * s, ys = y * s, zs = z * s, oneMinusC = 1.0F - c;
        at(r, 0, 0) = oneMinusC * xx + c;
        at(r, 0, 1) = oneMinusC * xy - zs;
        at(r, 0, 2) = oneMinusC * zx + ys;
        at(r, 1, 0) = oneMinusC * xy + zs;
        at(r, 1, 1) = oneMinusC * yy + c;
        at(r, 1, 2) = oneMinusC * yz - xs;
        at(r, 2, 0) = oneMinusC * zx - ys;
        at(r, 2, 1) = oneMinusC * yz + xs;
        at(r, 2, 2) = oneMinusC * zz + c;
    }
    float product[16];
    multiply(m, r, product);
    std::memcpy(m, product, sizeof product);
}

constexpr float cornerX[4] = {-1, 1, 1, -1};
constexpr float cornerZ[4] = {-1, -1, 1, 1};

// The vertex transform of corners (x, y, z, 1) whose coordinates are exactly 0 or +-1:
// x * column 0 + y * column 1 + z * column 2 + column 3, summed in that order. Each product is
// exact, so only the order of the additions matters.
void transformCorners(const float* mvp, const float (&x)[4], const float (&y)[4], const float (&z)[4],
                      float* position) {
    for (int corner = 0; corner < 4; ++corner)
        for (int row = 0; row < 4; ++row) {
            const float sum = mvp[row] * x[corner] + mvp[4 + row] * y[corner];
            position[corner * 4 + row] = (sum + mvp[8 + row] * z[corner]) + mvp[12 + row];
        }
}

// The indices of square number `square` (its corners' clip-space positions at `position`) as two
// triangles, split as the driver splits the quad it draws under the matrix stack: a quad within
// the view volume as the triangles of corners 0, 1, 2 and 0, 2, 3; a quad with a corner outside
// (clipped) as those of corners 0, 1, 3 and 1, 2, 3. The split decides how the depth and the
// texture coordinates round across the quad.
void splitSquare(const float* position, int square, unsigned int* indices) {
    bool outside = false;
    for (int corner = 0; corner < 4; ++corner) {
        const float* p = position + corner * 4;
        const float w = p[3];
        outside = outside || p[0] > w || -p[0] > w || p[1] > w || -p[1] > w || p[2] > w || -p[2] > w;
    }
    constexpr unsigned int within[6] = {0, 1, 2, 0, 2, 3};
    constexpr unsigned int clipped[6] = {0, 1, 3, 1, 2, 3};
    const unsigned int* split = outside ? clipped : within;
    for (int i = 0; i < 6; ++i) indices[i] = static_cast<unsigned int>(square * 4) + split[i];
}

// Draws `squares` squares of clip-space positions (and colours and texture coordinates, if
// given; without colours in the current colour) under identity matrices, leaving matrices,
// matrix mode and matrix stacks as they were.
void drawClipSpaceSquares(int squares, const float* positions, const float* colours, const float* texCoords,
                          const unsigned int* indices) {
    gfx::VertexArrays arrays;
    arrays.positions = positions;
    arrays.positionSize = 4;
    arrays.colours = colours;
    arrays.colourSize = 3;
    arrays.texCoords0 = texCoords;
    gfx::drawIndexedClipSpaceTriangles(arrays, squares * 4, indices, squares * 6);
}

}  // namespace

ClipSpaceSquareBatch::ClipSpaceSquareBatch(int capacity)
    : capacity_(capacity > 0 ? capacity : 0),
      positions_(static_cast<size_t>(capacity_) * 16),
      colours_(static_cast<size_t>(capacity_) * 12),
      indices_(static_cast<size_t>(capacity_) * 6) {}

void ClipSpaceSquareBatch::begin() {
    count_ = 0;
    const gfx::Matrix4& modelView = gfx::topMatrix(gfx::MatrixMode::modelView);
    const gfx::Matrix4& projection = gfx::topMatrix(gfx::MatrixMode::projection);
    for (int k = 0; k < 16; ++k) {
        modelView_[k] = static_cast<float>(modelView.m[k]);
        projection_[k] = static_cast<float>(projection.m[k]);
    }
}

bool ClipSpaceSquareBatch::makeRoom() {
    if (count_ == capacity_) {
        draw();
        count_ = 0;
    }
    return capacity_ > 0;
}

// The square's corners through the modelview-projection product, its two triangles and its one
// colour at every corner.
void ClipSpaceSquareBatch::store(const float* mvp, const float (&y)[4], const float (&z)[4],
                                 const float (&colour)[3]) {
    float* position = positions_.data() + static_cast<size_t>(count_) * 16;
    transformCorners(mvp, cornerX, y, z, position);
    splitSquare(position, count_, indices_.data() + static_cast<size_t>(count_) * 6);
    float* corners = colours_.data() + static_cast<size_t>(count_) * 12;
    for (int corner = 0; corner < 4; ++corner)
        for (int channel = 0; channel < 3; ++channel) corners[corner * 3 + channel] = colour[channel];
    ++count_;
}

void SpeckBatch::add(const Speck& speck) {
    if (!makeRoom()) return;
    float m[16];
    std::memcpy(m, modelView_, sizeof m);
    const float size = static_cast<float>(speck.size);
    translate(m, static_cast<float>(speck.x), static_cast<float>(speck.y), static_cast<float>(speck.z));
    scale(m, size, size, size);
    rotate(m, static_cast<float>(speck.angle), static_cast<float>(speck.axisX), static_cast<float>(speck.axisY),
           static_cast<float>(speck.axisZ));
    float mvp[16];
    multiply(projection_, m, mvp);

    constexpr float cornerY[4] = {0, 0, 0, 0};
    const float colour[3] = {static_cast<float>(speck.red), static_cast<float>(speck.green),
                             static_cast<float>(speck.blue)};
    store(mvp, cornerY, cornerZ, colour);
    lastColour_[0] = speck.red;
    lastColour_[1] = speck.green;
    lastColour_[2] = speck.blue;
}

void SpeckBatch::draw() {
    if (count_ == 0) return;
    drawClipSpaceSquares(count_, positions_.data(), colours_.data(), nullptr, indices_.data());
    gfx::setColour(lastColour_[0], lastColour_[1], lastColour_[2]);
}

FacingQuadBatch::FacingQuadBatch(int capacity, double halfWidth, double halfHeight, double textureSpan)
    : ClipSpaceSquareBatch(capacity),
      halfWidth_(static_cast<float>(halfWidth * textureSpan)),
      halfHeight_(static_cast<float>(halfHeight * textureSpan)),
      texCoords_(static_cast<size_t>(capacity_) * 8) {
    const float low = static_cast<float>(0.5 - 0.5 * textureSpan), high = static_cast<float>(0.5 + 0.5 * textureSpan);
    const float corners[8] = {low, low, high, low, high, high, low, high};
    for (size_t i = 0; i < texCoords_.size(); ++i) texCoords_[i] = corners[i % 8];
}

void FacingQuadBatch::add(float x, float y, float z, float red, float green, float blue) {
    if (!makeRoom()) return;
    // The translation; the turning part made the identity (floats all the way, so nothing
    // rounds); the scale, whose factors the driver takes in single precision.
    float m[16];
    std::memcpy(m, modelView_, sizeof m);
    translate(m, x, y, z);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row) at(m, row, column) = row == column ? 1.0F : 0.0F;
    scale(m, halfWidth_, halfHeight_, 0.0F);
    float mvp[16];
    multiply(projection_, m, mvp);

    constexpr float cornerY[4] = {-1, -1, 1, 1};
    constexpr float cornerZero[4] = {0, 0, 0, 0};
    const float colour[3] = {red, green, blue};
    if (count_ == 0) oneColour_ = true;
    else oneColour_ = oneColour_ && red == lastColour_[0] && green == lastColour_[1] && blue == lastColour_[2];
    store(mvp, cornerY, cornerZero, colour);
    lastColour_[0] = red;
    lastColour_[1] = green;
    lastColour_[2] = blue;
}

void FacingQuadBatch::draw() {
    if (count_ == 0) return;
    // Quads of one colour are drawn in it as the current colour, as one by one they would be: a
    // colour given per corner is interpolated across each triangle with the perspective
    // correction, which can round a constant colour to the next level.
    if (oneColour_) gfx::setColour(lastColour_[0], lastColour_[1], lastColour_[2]);
    drawClipSpaceSquares(count_, positions_.data(), oneColour_ ? nullptr : colours_.data(), texCoords_.data(),
                         indices_.data());
    gfx::setColour(lastColour_[0], lastColour_[1], lastColour_[2]);
    gfx::setTexCoord(0, 1);
}
