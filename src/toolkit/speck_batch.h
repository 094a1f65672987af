#pragma once
// Tumbling specks drawn together. A speck is a square of half-size `size` in the xz plane at its
// own place, turned about its own axis, in one flat colour: what a translation, a scale, a turn
// and a GL_QUADS of the corners (-1, 0, -1), (1, 0, -1), (1, 0, 1), (-1, 0, 1) draw under the
// current model-view. Drawn one by one, every speck costs a matrix change and a draw of its own;
// the batch instead takes the model-view and projection in single precision, as the driver holds
// them, puts every corner through the single-precision arithmetic the driver applies (its steps
// of a translation, scale and turn, the modelview-projection product and the vertex transform)
// and draws all of them as clip-space positions in one call, under identity matrices. The
// corners' coordinates are exactly 0 or +-1, so the vertex transform's products are exact and
// only its order of additions remains: the positions are the ones the driver gives for the same
// steps, bit for bit.
//
// Each square goes in as two triangles, split as the driver splits the speck's quad drawn under
// the matrix stack: a quad within the view volume as the triangles of corners 0, 1, 2 and 0, 2,
// 3; a quad with a corner outside it, which the driver clips, as those of corners 0, 1, 3 and 1,
// 2, 3. The same quad given as clip-space positions (drawn as a quad, alone or in an array) is
// split along the other diagonal, and the depth and texture coordinates interpolated across the
// halves then differ by a rounding, enough to turn the depth test or pick another texel on a few
// pixels.
//
// The batch holds room for a fixed number of specks, made once; a speck added to a full batch
// first draws the specks so far, so nothing is allocated during a frame.
//
// FacingQuadBatch does the same for textured quads that face the screen: what a translation to
// the quad's place, drawFacingQuad(halfWidth, halfHeight) (the model-view's turning part made
// the identity, a scale by (halfWidth, halfHeight, 0), the unit quad with texture coordinates 0
// to 1) and glColor3f draw one by one. Its corners are +-1 in x and y and 0 in z, so the same
// arithmetic and the same split of each quad give the matrix stack's pixels.

#include <vector>

// One speck: centred at (x, y, z) in the modelview's space, scaled by `size`, turned by `angle`
// degrees about the axis, in one colour.
struct Speck {
    double x = 0, y = 0, z = 0;
    double size = 1;
    double angle = 0;
    double axisX = 0, axisY = 0, axisZ = 1;
    double red = 1, green = 1, blue = 1;
};

// What both batches below share: room for a fixed number of squares (their clip-space corners,
// corner colours and triangles), made once, and the matrices they are drawn under.
class ClipSpaceSquareBatch {
public:
    virtual ~ClipSpaceSquareBatch() = default;
    ClipSpaceSquareBatch(const ClipSpaceSquareBatch&) = delete;
    ClipSpaceSquareBatch& operator=(const ClipSpaceSquareBatch&) = delete;

    // Starts an empty batch under the current modelview and projection matrices.
    void begin();
    // Draws the squares added since begin() in one call, in the order they were added.
    virtual void draw() = 0;

    int size() const { return count_; }
    int capacity() const { return capacity_; }

    // The clip-space corner positions (x, y, z, w; four corners a square) so far, for tests.
    const float* positions() const { return positions_.data(); }

protected:
    explicit ClipSpaceSquareBatch(int capacity);
    // Before a square is added: a full batch draws what it has and starts again. False when
    // the batch has no room at all.
    bool makeRoom();
    // Adds a square in one colour: its corners (x, y[i], z[i]), x going -1, 1, 1, -1, through
    // the modelview-projection product mvp.
    void store(const float* mvp, const float (&y)[4], const float (&z)[4], const float (&colour)[3]);

    int capacity_ = 0;
    int count_ = 0;
    float modelView_[16] = {};
    float projection_[16] = {};
    std::vector<float> positions_;
    std::vector<float> colours_;
    std::vector<unsigned int> indices_;
};

class SpeckBatch : public ClipSpaceSquareBatch {
public:
    explicit SpeckBatch(int capacity) : ClipSpaceSquareBatch(capacity) {}

    void add(const Speck& speck);
    // Draws the specks added since begin() in one call, in the order they were added, and
    // leaves the current colour at the last speck's, as drawing them one by one does. Matrices,
    // matrix mode and client arrays are as they were.
    void draw() override;

    // The corner colours (r, g, b) of the specks added so far, for tests.
    const float* colours() const { return colours_.data(); }

private:
    double lastColour_[3] = {};
};

class FacingQuadBatch : public ClipSpaceSquareBatch {
public:
    // `textureSpan` below 1 draws only the middle of each quad: the square of that share of its
    // width and height, showing the same share of the texture around its centre at the place
    // the whole quad shows it. For a texture that adds nothing outside that middle, the picture
    // is the whole quad's up to the rounding of the smaller quad's corners, for fewer fragments.
    FacingQuadBatch(int capacity, double halfWidth, double halfHeight, double textureSpan = 1);

    // A quad at (x, y, z) in the modelview's space, in one colour.
    void add(float x, float y, float z, float red, float green, float blue);
    // Draws the quads added since begin() in one call, in the order they were added, and leaves
    // the current colour and texture coordinates at the last quad's last corner, as drawing them
    // one by one does (the whole quad's corner, (0, 1), whatever the texture span). Quads all of one colour are drawn in it as the current colour, as one by
    // one they are. Matrices, matrix mode and client arrays are as they were.
    void draw() override;

private:
    float halfWidth_ = 1;   // of the part drawn
    float halfHeight_ = 1;
    float lastColour_[3] = {};
    bool oneColour_ = true;   // every quad so far in lastColour_
    std::vector<float> texCoords_;
};
