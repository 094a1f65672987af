#include "toolkit/vertex_batch.h"

#include <GL/gl.h>

#include <cstddef>
#include <vector>

#include "platform/display/gl_entry_points.h"

namespace {

// The collected vertices with every attribute immediate mode would have given them, and the
// primitives as ranges of them.
struct BatchArrays {
    std::vector<float> positions;   // 3 a vertex
    std::vector<float> colours;     // 4 a vertex
    std::vector<float> normals;     // 3 a vertex
    std::vector<float> texCoords;   // 2 a vertex
    std::vector<GLenum> modes;      // a primitive
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
    std::vector<GLint> runFirsts;   // one run of a mode, as handed to glMultiDrawArrays
    std::vector<GLsizei> runCounts;

    // The current values, as GL holds them: floats.
    float colour[4] = {1, 1, 1, 1};
    float normal[3] = {0, 0, 1};
    float texCoord[2] = {0, 0};
    // Which attributes the batch set: only those need arrays.
    bool colourSet = false, normalSet = false, texCoordSet = false;
    // Whether the collected vertices differ in colour (else the current colour serves).
    bool colourVaries = false;
    int vertices = 0;
    bool open = false;   // between begin and end

    void clear() {
        positions.clear();
        colours.clear();
        normals.clear();
        texCoords.clear();
        modes.clear();
        firsts.clear();
        counts.clear();
        colourSet = normalSet = texCoordSet = colourVaries = false;
        vertices = 0;
    }
};

BatchArrays& sharedArrays() {
    static BatchArrays arrays;
    return arrays;
}

bool sameColour(const float* a, const float* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Takes GL's current values, which the vertices get until the batch sets its own.
void readCurrentValues(BatchArrays& arrays) {
    glGetFloatv(GL_CURRENT_COLOR, arrays.colour);
    glGetFloatv(GL_CURRENT_NORMAL, arrays.normal);
    // Texture unit 0 is the active unit outside the passes that bind program textures.
    float texCoord[4];
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
    arrays.texCoord[0] = texCoord[0];
    arrays.texCoord[1] = texCoord[1];
}

}  // namespace

VertexBatch::VertexBatch() {
    BatchArrays& arrays = sharedArrays();
    arrays.clear();
    readCurrentValues(arrays);
}

VertexBatch::~VertexBatch() {
    draw();
}

void VertexBatch::colour(double red, double green, double blue) {
    BatchArrays& arrays = sharedArrays();
    arrays.colour[0] = static_cast<float>(red);
    arrays.colour[1] = static_cast<float>(green);
    arrays.colour[2] = static_cast<float>(blue);
    arrays.colour[3] = 1.0f;
    arrays.colourSet = true;
}

void VertexBatch::begin(unsigned int mode) {
    BatchArrays& arrays = sharedArrays();
    arrays.modes.push_back(mode);
    arrays.firsts.push_back(arrays.vertices);
    arrays.counts.push_back(0);
    arrays.open = true;
}

void VertexBatch::texCoord(float u, float v) {
    BatchArrays& arrays = sharedArrays();
    arrays.texCoord[0] = u;
    arrays.texCoord[1] = v;
    arrays.texCoordSet = true;
}

void VertexBatch::normal(const Vec3Record& n) {
    BatchArrays& arrays = sharedArrays();
    arrays.normal[0] = static_cast<float>(n.x);
    arrays.normal[1] = static_cast<float>(n.y);
    arrays.normal[2] = static_cast<float>(n.z);
    arrays.normalSet = true;
}

void VertexBatch::vertex(const Vec3Record& p) {
    BatchArrays& arrays = sharedArrays();
    if (!arrays.open) return;   // as GL ignores vertices outside begin and end
    arrays.positions.insert(arrays.positions.end(),
                            {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    if (arrays.vertices > 0 && !sameColour(arrays.colour, &arrays.colours[arrays.colours.size() - 4]))
        arrays.colourVaries = true;
    arrays.colours.insert(arrays.colours.end(), arrays.colour, arrays.colour + 4);
    arrays.normals.insert(arrays.normals.end(), arrays.normal, arrays.normal + 3);
    arrays.texCoords.insert(arrays.texCoords.end(), arrays.texCoord, arrays.texCoord + 2);
    arrays.vertices += 1;
    arrays.counts.back() += 1;
}

void VertexBatch::end() { sharedArrays().open = false; }

void VertexBatch::draw() {
    BatchArrays& arrays = sharedArrays();
    if (arrays.vertices > 0) {
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, arrays.positions.data());
        if (arrays.colourVaries) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, 0, arrays.colours.data());
        } else {
            glColor4fv(arrays.colours.data());
        }
        if (arrays.normalSet) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, 0, arrays.normals.data());
        }
        if (arrays.texCoordSet) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, arrays.texCoords.data());
        }
        // One draw for each run of primitives of one mode; empty primitives draw nothing.
        const std::size_t primitives = arrays.modes.size();
        for (std::size_t start = 0; start < primitives;) {
            std::size_t stop = start;
            arrays.runFirsts.clear();
            arrays.runCounts.clear();
            for (; stop < primitives && arrays.modes[stop] == arrays.modes[start]; ++stop) {
                if (arrays.counts[stop] == 0) continue;
                arrays.runFirsts.push_back(arrays.firsts[stop]);
                arrays.runCounts.push_back(arrays.counts[stop]);
            }
            if (!arrays.runCounts.empty())
                ext::glMultiDrawArrays(arrays.modes[start], arrays.runFirsts.data(), arrays.runCounts.data(),
                                       static_cast<GLsizei>(arrays.runCounts.size()));
            start = stop;
        }
        glPopClientAttrib();
    }
    // The current values end where the emitted ones left them, as after glEnd, whatever the
    // arrays left behind.
    if (arrays.colourSet) glColor4fv(arrays.colour);
    if (arrays.normalSet) glNormal3fv(arrays.normal);
    if (arrays.texCoordSet) glTexCoord2fv(arrays.texCoord);
    arrays.clear();
}
