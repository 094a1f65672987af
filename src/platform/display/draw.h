#pragma once
// How the program hands vertices to the driver: from buffer objects, through a vertex array
// object, as generic attributes at the runtime's fixed locations (shading::Attribute), with
// the program the shading runtime picks for the pipeline state (platform/shading).
//
// The layer keeps, per target (render_target.h), the current colour, normal and texture
// coordinates that vertices take when a draw gives no array of their own, as immediate mode
// did. Vertices go into a streaming buffer of the GL context that is reused across frames: it is filled from
// the front and started over (the driver hands it fresh storage) when full, so drawing
// allocates nothing. Quads are drawn as the two triangles the driver drew for them, (0, 1, 2)
// and (0, 2, 3), or (0, 1, 3) and (1, 2, 3) under flat shading so that each triangle keeps the
// quad's last vertex as its provoking vertex; quad strips as (2, 0, 3) and (0, 1, 3) a quad. Strips and fans are drawn as triangle lists, so
// several primitives of one kind go in one draw. Points are put on the pixel grid of the
// viewport by the program (the square a driver without point sprites draws), so they light the
// same pixels on every kind of context.
//
// Each draw runs with the matrices on top of the stacks (gfx::topMatrix) and the pipeline
// state the current target is in (gfx::currentState).

namespace gfx {

enum class Primitive { points, lines, lineStrip, triangles, triangleStrip, triangleFan, quads, quadStrip };

// The current values, as immediate mode kept them (floats), one set per target.
struct CurrentValues {
    float colour[4] = {1, 1, 1, 1};
    float normal[3] = {0, 0, 1};
    float texCoord[4] = {0, 0, 0, 1};
};
void setColour(float red, float green, float blue, float alpha = 1.0f);
void setNormal(float x, float y, float z);
void setTexCoord(float s, float t, float r = 0.0f, float q = 1.0f);
const float* currentColour();     // 4 values
const float* currentNormal();     // 3 values
const float* currentTexCoord();   // 4 values

// Immediate mode: each vertex takes the current values when it is given; a value not set
// between begin and end is a constant of the primitive, as the driver took it. A primitive
// that does not close (a quad with fewer than four vertices) leaves out what is incomplete.
void begin(Primitive primitive);
void vertex(float x, float y, float z);
void end();

// Vertex data in the caller's memory, copied into the stream when drawn. An attribute without
// an array takes the current value; sizes are the number of floats a vertex.
struct VertexArrays {
    const float* positions = nullptr;
    int positionSize = 3;
    const float* colours = nullptr;
    int colourSize = 4;
    const float* normals = nullptr;   // 3 a vertex
    const float* texCoords0 = nullptr;
    int texCoord0Size = 2;
    const float* texCoords1 = nullptr;
    int texCoord1Size = 3;
};

// Draws vertices first .. first + count - 1 of the arrays as one primitive of that kind.
void drawArrays(Primitive primitive, const VertexArrays& arrays, int first, int count);

// Draws several primitives of one kind from the same arrays in one draw: primitive k is
// vertices firsts[k] .. firsts[k] + counts[k] - 1.
void drawArraysMulti(Primitive primitive, const VertexArrays& arrays, const int* firsts, const int* counts,
                     int primitives);

// Draws triangles whose corners are indices into the first vertexCount vertices of the arrays.
void drawIndexedTriangles(const VertexArrays& arrays, int vertexCount, const unsigned short* indices, int indexCount);
void drawIndexedTriangles(const VertexArrays& arrays, int vertexCount, const unsigned int* indices, int indexCount);

// Draws made on the current context so far (tests and the profile).
long drawCount();

// Takes the errors the driver has recorded on the current context and says each on stderr
// with what had just been done (`after`); the first few of a run only. Returns how many.
int reportDriverErrors(const char* after);

}  // namespace gfx
