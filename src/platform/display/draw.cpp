#include "platform/display/draw.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/display/gl_entry_points.h"
#include "platform/display/matrix_stack.h"
#include "platform/display/pipeline_state.h"
#include "platform/display/render_target.h"
#include "platform/shading/shading.h"

namespace gfx {
namespace {

// Room in each context's streams: the largest frame of the show fills a few of these; a
// single draw larger than a stream makes it grow once.
constexpr std::size_t vertexStreamBytes = std::size_t(8) << 20;
constexpr std::size_t indexStreamBytes = std::size_t(4) << 20;
constexpr std::size_t streamAlignment = 16;

// Room for the vertices of one immediate-mode primitive, kept across frames.
constexpr std::size_t immediateRoom = 4096;

// A buffer object filled from the front, orphaned and started over when a write does not fit.
// Each write is gathered in memory of the stream's own and handed to the driver with
// glBufferSubData: nothing is staged, so a driver that works on a thread of its own takes the
// bytes without making the program wait for it (and a page, where buffers cannot be staged,
// takes the same path).
struct Stream {
    GLenum target = GL_ARRAY_BUFFER;
    GLuint buffer = 0;
    std::size_t size = 0;
    std::size_t used = 0;
    std::vector<unsigned char> staging;
    std::size_t stagedOffset = 0;
    std::size_t stagedBytes = 0;

    // The buffer object's storage, and the memory writes are gathered in (once, and again
    // only when a draw outgrows the stream).
    void allocate(std::size_t bytes) {
        size = bytes;
        used = 0;
        ext::glBufferData(target, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
        if (staging.size() < size) staging.resize(size);
    }

    // Room for `bytes` at the next aligned offset; `offset` receives where they go in the buffer.
    void* write(std::size_t bytes, std::size_t& offset) {
        used = (used + streamAlignment - 1) / streamAlignment * streamAlignment;
        if (bytes > size) {
            allocate(std::max(bytes, 2 * size));
        } else if (used + bytes > size) {
            // Started over: fresh storage, so draws still reading the old bytes keep them.
            ext::glBufferData(target, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
            used = 0;
        }
        offset = used;
        used += bytes;
        stagedOffset = offset;
        stagedBytes = bytes;
        return staging.data();
    }

    // Hands the bytes written since write to the driver.
    void upload() {
        if (stagedBytes == 0) return;
        ext::glBufferSubData(target, static_cast<GLintptr>(stagedOffset), static_cast<GLsizeiptr>(stagedBytes),
                             staging.data());
        stagedBytes = 0;
    }
};

// One primitive being given vertex by vertex. Only the values set between its begin and end
// go with each vertex; the others are the current values, constant over the primitive.
struct Immediate {
    Primitive primitive = Primitive::triangles;
    bool open = false;
    bool colourSet = false, normalSet = false, texCoordSet = false;
    std::vector<float> positions, colours, normals, texCoords;

    Immediate() {
        positions.reserve(3 * immediateRoom);
        colours.reserve(4 * immediateRoom);
        normals.reserve(3 * immediateRoom);
        texCoords.reserve(4 * immediateRoom);
    }
    int count() const { return static_cast<int>(positions.size() / 3); }
    void clear() {
        positions.clear();
        colours.clear();
        normals.clear();
        texCoords.clear();
    }
};

// What the layer keeps per GL context (the current values are the target's).
struct ContextDraws {
    SDL_GLContext glContext = nullptr;
    GLuint vertexArray = 0;
    Stream vertices;
    Stream indices;
    bool arrayEnabled[shading::attributeCount] = {};
    Immediate immediate;
    long draws = 0;
};

// The record of the context current on this thread; made with the context's first draw.
ContextDraws* contextDraws() {
    static std::vector<std::unique_ptr<ContextDraws>> all;
    thread_local ContextDraws none;   // no context current: current values only
    const SDL_GLContext glContext = SDL_GL_GetCurrentContext();
    if (!glContext) return &none;
    for (const std::unique_ptr<ContextDraws>& record : all)
        if (record->glContext == glContext) return record.get();
    all.push_back(std::make_unique<ContextDraws>());   // once per context
    all.back()->glContext = glContext;
    return all.back().get();
}

// The current values of the target current on this thread; with no GL context current, a
// set of its own.
CurrentValues& values() {
    thread_local CurrentValues none;
    display::RenderTarget* const target = display::currentTarget();
    return target != nullptr ? display::currentValues(target) : none;
}

// The vertex array object and streams of the context, bound.
bool bindStreams(ContextDraws& record) {
    if (!record.glContext) return false;
    if (record.vertexArray == 0) {
        ext::glGenVertexArrays(1, &record.vertexArray);
        ext::glBindVertexArray(record.vertexArray);
        ext::glGenBuffers(1, &record.vertices.buffer);
        ext::glGenBuffers(1, &record.indices.buffer);
        record.vertices.target = GL_ARRAY_BUFFER;
        record.indices.target = GL_ELEMENT_ARRAY_BUFFER;
        ext::glBindBuffer(GL_ARRAY_BUFFER, record.vertices.buffer);
        ext::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, record.indices.buffer);
        record.vertices.allocate(vertexStreamBytes);
        record.indices.allocate(indexStreamBytes);
        // Point sizes come from the programs.
        if (shading::currentDialect() == shading::Dialect::desktop330) glEnable(GL_PROGRAM_POINT_SIZE);
        return true;
    }
    ext::glBindVertexArray(record.vertexArray);
    ext::glBindBuffer(GL_ARRAY_BUFFER, record.vertices.buffer);
    return true;
}

// The driver's primitive for a kind, and the number of indices it takes for `count` vertices.
GLenum drawnMode(Primitive primitive) {
    switch (primitive) {
        case Primitive::points: return GL_POINTS;
        case Primitive::lines:
        case Primitive::lineStrip: return GL_LINES;
        default: return GL_TRIANGLES;
    }
}

int indexCount(Primitive primitive, int count) {
    if (count <= 0) return 0;
    switch (primitive) {
        case Primitive::points: return count;
        case Primitive::lines: return count / 2 * 2;
        case Primitive::lineStrip: return count >= 2 ? 2 * (count - 1) : 0;
        case Primitive::triangles: return count / 3 * 3;
        case Primitive::triangleStrip:
        case Primitive::triangleFan: return count >= 3 ? 3 * (count - 2) : 0;
        case Primitive::quads: return count / 4 * 6;
        case Primitive::quadStrip: return count >= 4 ? (count / 2 - 1) * 6 : 0;
    }
    return 0;
}

// Writes the indices of one primitive of `count` vertices starting at vertex `base`, in the
// order the driver decomposed them, the provoking vertex last. The driver splits a smooth
// quad along its 0-2 diagonal and a flat one along 1-3, so that both triangles end in the
// quad's last vertex.
GLuint* writeIndices(Primitive primitive, bool flat, GLuint base, int count, GLuint* out) {
    const GLuint n = static_cast<GLuint>(std::max(count, 0));
    switch (primitive) {
        case Primitive::points:
            for (GLuint i = 0; i < n; ++i) *out++ = base + i;
            break;
        case Primitive::lines:
            for (GLuint i = 0; i + 1 < n; i += 2) *out++ = base + i, *out++ = base + i + 1;
            break;
        case Primitive::lineStrip:
            for (GLuint i = 0; i + 1 < n; ++i) *out++ = base + i, *out++ = base + i + 1;
            break;
        case Primitive::triangles:
            for (GLuint i = 0; i + 2 < n; i += 3) *out++ = base + i, *out++ = base + i + 1, *out++ = base + i + 2;
            break;
        case Primitive::triangleStrip:
            for (GLuint i = 0; i + 2 < n; ++i) {
                if (i % 2 == 0) *out++ = base + i, *out++ = base + i + 1;
                else *out++ = base + i + 1, *out++ = base + i;
                *out++ = base + i + 2;
            }
            break;
        case Primitive::triangleFan:
            for (GLuint i = 0; i + 2 < n; ++i) *out++ = base, *out++ = base + i + 1, *out++ = base + i + 2;
            break;
        case Primitive::quads:
            for (GLuint i = 0; i + 3 < n; i += 4) {
                if (flat) {
                    *out++ = base + i, *out++ = base + i + 1, *out++ = base + i + 3;
                    *out++ = base + i + 1, *out++ = base + i + 2, *out++ = base + i + 3;
                } else {
                    *out++ = base + i, *out++ = base + i + 1, *out++ = base + i + 2;
                    *out++ = base + i, *out++ = base + i + 2, *out++ = base + i + 3;
                }
            }
            break;
        case Primitive::quadStrip:
            for (GLuint i = 0; i + 3 < n; i += 2) {
                *out++ = base + i + 2, *out++ = base + i, *out++ = base + i + 3;
                *out++ = base + i, *out++ = base + i + 1, *out++ = base + i + 3;
            }
            break;
    }
    return out;
}

// Where a draw's positions are: in model space, put through the tops of the model-view and
// projection stacks, or in clip space already (identity matrices, whatever the stacks hold).
enum class Space { model, clip };

// Puts the program for the context's pipeline state into use with the matrices on top of
// the stacks. A colour without an array is the same at every vertex: it is taken as it is,
// not interpolated (which with the perspective correction can round it to the next level).
bool useProgram(bool constantColour, bool points, Space space) {
    const PipelineState& state = currentState();
    shading::FixedFunction fixed;
    fixed.lighting = state.lighting;
    fixed.flatShading = state.flatShading || constantColour;
    fixed.pointSize = state.pointSize;
    if (points) {
        // Points land on the pixel grid of the viewport, however the driver rasterises them.
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        for (int k = 0; k < 4; ++k) fixed.pointViewport[k] = static_cast<float>(viewport[k]);
    }
    if (state.texturing) {
        // Texturing with no texture bound on unit 0 leaves the colour as it is.
        GLint active = GL_TEXTURE0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        if (active != GL_TEXTURE0) ext::glActiveTexture(GL_TEXTURE0);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        if (active != GL_TEXTURE0) ext::glActiveTexture(static_cast<GLenum>(active));
        fixed.texturing = bound != 0;
    }
    const Matrix4 modelViewProjection = space == Space::clip
                                            ? identityMatrix
                                            : multiplied(topMatrix(MatrixMode::projection), topMatrix(MatrixMode::modelView));
    for (int k = 0; k < 16; ++k) fixed.modelViewProjection[k] = static_cast<float>(modelViewProjection.m[k]);
    const Matrix4& texture = topMatrix(MatrixMode::texture);
    for (int k = 0; k < 16; ++k) fixed.texture[k] = static_cast<float>(texture.m[k]);
    return shading::useProgramForDraw(fixed);
}

struct AttributeSource {
    const float* data;
    int size;
};

// Copies vertices first .. first + count - 1 of every given array into the stream, points
// the attributes at them and sets the current value of every attribute without an array.
void streamAttributes(ContextDraws& record, const VertexArrays& arrays, int first, int count) {
    const CurrentValues& current = values();
    const AttributeSource sources[shading::attributeCount] = {
        {arrays.positions, arrays.positionSize}, {arrays.colours, arrays.colourSize},
        {arrays.texCoords0, arrays.texCoord0Size}, {arrays.normals, 3}, {arrays.texCoords1, arrays.texCoord1Size}};
    std::size_t bytes = 0;
    for (const AttributeSource& source : sources)
        if (source.data) bytes += (static_cast<std::size_t>(count) * source.size * sizeof(float) + 15) / 16 * 16;
    std::size_t start = 0;
    auto* const staged = static_cast<unsigned char*>(record.vertices.write(bytes, start));
    std::size_t at = 0;
    for (unsigned int a = 0; a < shading::attributeCount; ++a) {
        const AttributeSource& source = sources[a];
        if (source.data) {
            const std::size_t length = static_cast<std::size_t>(count) * source.size * sizeof(float);
            std::memcpy(staged + at, source.data + static_cast<std::size_t>(first) * source.size, length);
            ext::glVertexAttribPointer(a, source.size, GL_FLOAT, GL_FALSE, 0,
                                       reinterpret_cast<const void*>(start + at));
            at += (length + 15) / 16 * 16;
            if (!record.arrayEnabled[a]) ext::glEnableVertexAttribArray(a);
            record.arrayEnabled[a] = true;
        } else {
            if (record.arrayEnabled[a]) ext::glDisableVertexAttribArray(a);
            record.arrayEnabled[a] = false;
            switch (a) {
                case shading::position: ext::glVertexAttrib4f(a, 0, 0, 0, 1); break;
                case shading::colour: ext::glVertexAttrib4fv(a, current.colour); break;
                case shading::texCoord0: ext::glVertexAttrib4fv(a, current.texCoord); break;
                case shading::normal: ext::glVertexAttrib4f(a, current.normal[0], current.normal[1], current.normal[2], 1); break;
                default: ext::glVertexAttrib4f(a, 0, 0, 0, 1); break;
            }
        }
    }
    record.vertices.upload();
}

// Draws the vertices range [first, first + count) of the arrays as the primitives `firsts`,
// `counts` (relative to the arrays), all of one kind.
void drawRange(Primitive primitive, const VertexArrays& arrays, int first, int count, const int* firsts,
               const int* counts, int primitives) {
    if (!arrays.positions || count <= 0) return;
    int indices = 0;
    for (int k = 0; k < primitives; ++k) indices += indexCount(primitive, counts[k]);
    if (indices == 0) return;
    ContextDraws& record = *contextDraws();
    if (!bindStreams(record) || !useProgram(arrays.colours == nullptr, primitive == Primitive::points, Space::model))
        return;
    streamAttributes(record, arrays, first, count);
    std::size_t offset = 0;
    auto* const staged =
        static_cast<GLuint*>(record.indices.write(static_cast<std::size_t>(indices) * sizeof(GLuint), offset));
    GLuint* out = staged;
    const bool flat = currentState().flatShading;
    for (int k = 0; k < primitives; ++k)
        out = writeIndices(primitive, flat, static_cast<GLuint>(firsts[k] - first), counts[k], out);
    record.indices.upload();
    glDrawElements(drawnMode(primitive), indices, GL_UNSIGNED_INT, reinterpret_cast<const void*>(offset));
    record.draws += 1;
}

template <typename Index>
void drawIndexed(const VertexArrays& arrays, int vertexCount, const Index* indices, int indexCount, Space space) {
    const int triangles = indexCount / 3 * 3;
    if (!arrays.positions || vertexCount <= 0 || triangles <= 0 || !indices) return;
    ContextDraws& record = *contextDraws();
    if (!bindStreams(record) || !useProgram(arrays.colours == nullptr, false, space)) return;
    streamAttributes(record, arrays, 0, vertexCount);
    std::size_t offset = 0;
    auto* const staged =
        static_cast<GLuint*>(record.indices.write(static_cast<std::size_t>(triangles) * sizeof(GLuint), offset));
    // An index past the vertices given would read outside them: such a triangle is left out.
    GLuint* out = staged;
    const GLuint limit = static_cast<GLuint>(vertexCount);
    for (int i = 0; i < triangles; i += 3) {
        const GLuint a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= limit || b >= limit || c >= limit) continue;
        *out++ = a, *out++ = b, *out++ = c;
    }
    const GLsizei kept = static_cast<GLsizei>(out - staged);
    record.indices.upload();
    if (kept > 0) glDrawElements(GL_TRIANGLES, kept, GL_UNSIGNED_INT, reinterpret_cast<const void*>(offset));
    record.draws += 1;
}

}  // namespace

void setColour(float red, float green, float blue, float alpha) {
    ContextDraws& record = *contextDraws();
    record.immediate.colourSet = record.immediate.colourSet || record.immediate.open;
    float* const colour = values().colour;
    colour[0] = red, colour[1] = green, colour[2] = blue, colour[3] = alpha;
}

void setNormal(float x, float y, float z) {
    ContextDraws& record = *contextDraws();
    record.immediate.normalSet = record.immediate.normalSet || record.immediate.open;
    float* const normal = values().normal;
    normal[0] = x, normal[1] = y, normal[2] = z;
}

void setTexCoord(float s, float t, float r, float q) {
    ContextDraws& record = *contextDraws();
    record.immediate.texCoordSet = record.immediate.texCoordSet || record.immediate.open;
    float* const texCoord = values().texCoord;
    texCoord[0] = s, texCoord[1] = t, texCoord[2] = r, texCoord[3] = q;
}

const float* currentColour() { return values().colour; }
const float* currentNormal() { return values().normal; }
const float* currentTexCoord() { return values().texCoord; }

void begin(Primitive primitive) {
    Immediate& immediate = contextDraws()->immediate;
    immediate.primitive = primitive;
    immediate.open = true;
    immediate.colourSet = immediate.normalSet = immediate.texCoordSet = false;
    immediate.clear();
}

void vertex(float x, float y, float z) {
    ContextDraws& record = *contextDraws();
    Immediate& immediate = record.immediate;
    if (!immediate.open) return;   // as a vertex outside begin and end is ignored
    const CurrentValues& current = values();
    const float position[3] = {x, y, z};
    immediate.positions.insert(immediate.positions.end(), position, position + 3);
    immediate.colours.insert(immediate.colours.end(), current.colour, current.colour + 4);
    immediate.normals.insert(immediate.normals.end(), current.normal, current.normal + 3);
    immediate.texCoords.insert(immediate.texCoords.end(), current.texCoord, current.texCoord + 4);
}

void end() {
    Immediate& immediate = contextDraws()->immediate;
    if (!immediate.open) return;
    immediate.open = false;
    VertexArrays arrays;
    arrays.positions = immediate.positions.data();
    if (immediate.colourSet) arrays.colours = immediate.colours.data();
    if (immediate.normalSet) arrays.normals = immediate.normals.data();
    if (immediate.texCoordSet) arrays.texCoords0 = immediate.texCoords.data();
    arrays.texCoord0Size = 4;
    drawArrays(immediate.primitive, arrays, 0, immediate.count());
    immediate.clear();
}

void drawArrays(Primitive primitive, const VertexArrays& arrays, int first, int count) {
    drawRange(primitive, arrays, first, count, &first, &count, 1);
}

void drawArraysMulti(Primitive primitive, const VertexArrays& arrays, const int* firsts, const int* counts,
                     int primitives) {
    if (primitives <= 0) return;
    int low = firsts[0], high = firsts[0];
    for (int k = 0; k < primitives; ++k) {
        if (counts[k] <= 0) continue;
        low = std::min(low, firsts[k]);
        high = std::max(high, firsts[k] + counts[k]);
    }
    drawRange(primitive, arrays, low, high - low, firsts, counts, primitives);
}

void drawIndexedTriangles(const VertexArrays& arrays, int vertexCount, const unsigned short* indices, int indexCount) {
    drawIndexed(arrays, vertexCount, indices, indexCount, Space::model);
}

void drawIndexedTriangles(const VertexArrays& arrays, int vertexCount, const unsigned int* indices, int indexCount) {
    drawIndexed(arrays, vertexCount, indices, indexCount, Space::model);
}

void drawIndexedClipSpaceTriangles(const VertexArrays& arrays, int vertexCount, const unsigned int* indices,
                                   int indexCount) {
    drawIndexed(arrays, vertexCount, indices, indexCount, Space::clip);
}

long drawCount() { return contextDraws()->draws; }

int reportDriverErrors(const char* after) {
    if (!SDL_GL_GetCurrentContext()) return 0;
    static int reported = 0;
    constexpr int reportsShown = 10;
    int errors = 0;
    // A lost context keeps answering with an error: a bounded number of reads.
    for (GLenum error = glGetError(); error != GL_NO_ERROR && errors < 16; error = glGetError()) {
        ++errors;
        if (reported++ < reportsShown)
            std::fprintf(stderr, "zenthar: GL error 0x%04x after %s\n", static_cast<unsigned int>(error), after);
    }
    return errors;
}

}  // namespace gfx
