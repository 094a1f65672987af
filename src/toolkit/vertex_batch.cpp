#include "toolkit/vertex_batch.h"

#include <cstddef>
#include <vector>

#include "platform/display/draw.h"

namespace {

// Room for the largest block of the show (the tangle: 40 warm and 40 cold ribbons of up to 400
// vertices each) and for the primitives of the strands and vines (650 strips each). A batch
// that outgrows it draws what it holds and goes on; only a single primitive larger than the
// room makes it grow.
constexpr std::size_t roomForVertices = 32768;
constexpr std::size_t roomForPrimitives = 4096;

// The collected vertices with every attribute immediate mode would have given them, and the
// primitives as ranges of them.
struct BatchArrays {
    std::vector<float> positions;   // 3 a vertex
    std::vector<float> colours;     // 4 a vertex
    std::vector<float> normals;     // 3 a vertex
    std::vector<float> texCoords;   // 2 a vertex
    std::vector<gfx::Primitive> modes;   // a primitive
    std::vector<int> firsts;
    std::vector<int> counts;
    std::vector<float> primitiveColours;   // 4 a primitive: the colour current at its begin
    std::vector<int> runFirsts;   // one run of a kind, drawn at once
    std::vector<int> runCounts;
    std::size_t vertexRoom = roomForVertices;

    // The current values, as the drawing layer holds them: floats.
    float colour[4] = {1, 1, 1, 1};
    float normal[3] = {0, 0, 1};
    float texCoord[2] = {0, 0};
    // Which attributes the batch set: only those need arrays.
    bool colourSet = false, normalSet = false, texCoordSet = false;
    // Whether a colour was set inside a primitive: immediate mode then hands the driver a colour
    // per vertex. Otherwise each primitive has the colour current at its begin, drawn as a
    // constant, not interpolated across it.
    bool colourInside = false;
    int vertices = 0;
    bool open = false;   // between begin and end

    BatchArrays() {
        reserveVertices(roomForVertices);
        for (auto* list : {&firsts, &runFirsts}) list->reserve(roomForPrimitives);
        for (auto* list : {&counts, &runCounts}) list->reserve(roomForPrimitives);
        modes.reserve(roomForPrimitives);
        primitiveColours.reserve(4 * roomForPrimitives);
    }

    void reserveVertices(std::size_t room) {
        vertexRoom = room;
        positions.reserve(3 * room);
        colours.reserve(4 * room);
        normals.reserve(3 * room);
        texCoords.reserve(2 * room);
    }

    // Forgets the vertices and primitives; the current values stay.
    void forgetPrimitives() {
        positions.clear();
        colours.clear();
        normals.clear();
        texCoords.clear();
        modes.clear();
        firsts.clear();
        counts.clear();
        primitiveColours.clear();
        vertices = 0;
    }

    // Starts a new batch.
    void clear() {
        forgetPrimitives();
        colourSet = normalSet = texCoordSet = colourInside = false;
    }
};

// Made when the program starts, so that no frame allocates it.
BatchArrays sharedArrays;

bool sameColour(const float* a, const float* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Whether primitives a and b can go into one draw.
bool drawnAlike(const BatchArrays& arrays, std::size_t a, std::size_t b) {
    return arrays.modes[a] == arrays.modes[b] &&
           (arrays.colourInside || sameColour(&arrays.primitiveColours[4 * a], &arrays.primitiveColours[4 * b]));
}

// Takes the current values, which the vertices get until the batch sets its own.
void readCurrentValues(BatchArrays& arrays) {
    const float* const colour = gfx::currentColour();
    for (int k = 0; k < 4; ++k) arrays.colour[k] = colour[k];
    const float* const normal = gfx::currentNormal();
    for (int k = 0; k < 3; ++k) arrays.normal[k] = normal[k];
    arrays.texCoord[0] = gfx::currentTexCoord()[0];
    arrays.texCoord[1] = gfx::currentTexCoord()[1];
}

// Draws the first `primitives` primitives: one draw for each run of one mode and, unless the
// colour comes with every vertex, one colour.
void drawPrimitives(BatchArrays& arrays, std::size_t primitives) {
    if (arrays.vertices == 0 || primitives == 0) return;
    gfx::VertexArrays drawn;
    drawn.positions = arrays.positions.data();
    if (arrays.colourInside) drawn.colours = arrays.colours.data();
    if (arrays.normalSet) drawn.normals = arrays.normals.data();
    if (arrays.texCoordSet) drawn.texCoords0 = arrays.texCoords.data();
    for (std::size_t start = 0; start < primitives;) {
        std::size_t stop = start;
        arrays.runFirsts.clear();
        arrays.runCounts.clear();
        for (; stop < primitives && drawnAlike(arrays, start, stop); ++stop) {
            if (arrays.counts[stop] == 0) continue;   // as glBegin and glEnd alone draw nothing
            arrays.runFirsts.push_back(arrays.firsts[stop]);
            arrays.runCounts.push_back(arrays.counts[stop]);
        }
        if (!arrays.colourInside) {
            const float* colour = &arrays.primitiveColours[4 * start];
            gfx::setColour(colour[0], colour[1], colour[2], colour[3]);
        }
        if (!arrays.runCounts.empty())
            gfx::drawArraysMulti(arrays.modes[start], drawn, arrays.runFirsts.data(), arrays.runCounts.data(),
                                 static_cast<int>(arrays.runCounts.size()));
        start = stop;
    }
}

template <typename T>
void dropFront(std::vector<T>& list, std::size_t count) {
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
}

// Makes room for one more vertex of the open primitive: draws the primitives before it and
// moves its vertices to the front, or grows when it fills the room on its own.
void makeRoom(BatchArrays& arrays) {
    const std::size_t open = arrays.modes.size() - 1;
    const std::size_t first = static_cast<std::size_t>(arrays.firsts[open]);
    if (first == 0) {
        arrays.reserveVertices(2 * arrays.vertexRoom);
        return;
    }
    drawPrimitives(arrays, open);
    dropFront(arrays.positions, 3 * first);
    dropFront(arrays.colours, 4 * first);
    dropFront(arrays.normals, 3 * first);
    dropFront(arrays.texCoords, 2 * first);
    dropFront(arrays.modes, open);
    dropFront(arrays.firsts, open);
    dropFront(arrays.counts, open);
    dropFront(arrays.primitiveColours, 4 * open);
    arrays.firsts[0] = 0;
    arrays.vertices -= static_cast<int>(first);
}

}  // namespace

VertexBatch::VertexBatch() {
    BatchArrays& arrays = sharedArrays;
    arrays.clear();
    readCurrentValues(arrays);
}

VertexBatch::~VertexBatch() { draw(); }

void VertexBatch::colour(double red, double green, double blue) {
    BatchArrays& arrays = sharedArrays;
    arrays.colour[0] = static_cast<float>(red);
    arrays.colour[1] = static_cast<float>(green);
    arrays.colour[2] = static_cast<float>(blue);
    arrays.colour[3] = 1.0f;
    arrays.colourSet = true;
    if (arrays.open) arrays.colourInside = true;
}

void VertexBatch::begin(gfx::Primitive mode) {
    BatchArrays& arrays = sharedArrays;
    if (arrays.modes.size() == roomForPrimitives) {
        drawPrimitives(arrays, arrays.modes.size());
        arrays.forgetPrimitives();
    }
    arrays.modes.push_back(mode);
    arrays.firsts.push_back(arrays.vertices);
    arrays.counts.push_back(0);
    arrays.primitiveColours.insert(arrays.primitiveColours.end(), arrays.colour, arrays.colour + 4);
    arrays.open = true;
}

void VertexBatch::texCoord(float u, float v) {
    BatchArrays& arrays = sharedArrays;
    arrays.texCoord[0] = u;
    arrays.texCoord[1] = v;
    arrays.texCoordSet = true;
}

void VertexBatch::normal(const Vec3Record& n) {
    BatchArrays& arrays = sharedArrays;
    arrays.normal[0] = static_cast<float>(n.x);
    arrays.normal[1] = static_cast<float>(n.y);
    arrays.normal[2] = static_cast<float>(n.z);
    arrays.normalSet = true;
}

void VertexBatch::vertex(const Vec3Record& p) {
    BatchArrays& arrays = sharedArrays;
    if (!arrays.open) return;   // as GL ignores vertices outside begin and end
    if (static_cast<std::size_t>(arrays.vertices) == arrays.vertexRoom) makeRoom(arrays);
    const float position[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    arrays.positions.insert(arrays.positions.end(), position, position + 3);
    arrays.colours.insert(arrays.colours.end(), arrays.colour, arrays.colour + 4);
    arrays.normals.insert(arrays.normals.end(), arrays.normal, arrays.normal + 3);
    arrays.texCoords.insert(arrays.texCoords.end(), arrays.texCoord, arrays.texCoord + 2);
    arrays.vertices += 1;
    arrays.counts.back() += 1;
}

void VertexBatch::end() { sharedArrays.open = false; }

void VertexBatch::draw() {
    BatchArrays& arrays = sharedArrays;
    drawPrimitives(arrays, arrays.modes.size());
    // The current values end where the emitted ones left them, as after glEnd, whatever the
    // arrays left behind.
    if (arrays.colourSet) gfx::setColour(arrays.colour[0], arrays.colour[1], arrays.colour[2], arrays.colour[3]);
    if (arrays.normalSet) gfx::setNormal(arrays.normal[0], arrays.normal[1], arrays.normal[2]);
    if (arrays.texCoordSet) gfx::setTexCoord(arrays.texCoord[0], arrays.texCoord[1]);
    arrays.clear();
}
