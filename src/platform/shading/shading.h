#pragma once
// The program runtime: separate vertex and fragment programs compiled from GLSL files, bound
// and enabled per stage, with parameters fetched by name.
//
// GLSL links both stages into one program object, so the runtime keeps, per target the show
// draws into (platform/display/render_target.h), the bound program and the enable flag of
// each stage, and a draw runs the program object that links the two. Our own programs for
// what the fixed-function pipeline did (colour, texture modulate with the texture matrix, the
// lit colour, flat shading, sized points) take the place of a disabled or empty stage; with both stages off a draw runs our own pair for its
// state. Every pair a new program can form with the programs already created is linked when
// it is created, never while the show runs. Parameter values live in the parameter objects
// and are uploaded to the linked program a draw runs. A file that is missing or does not
// compile leaves no usable program; its log goes to stderr and every call on it does
// nothing. A pair that fails to link has its log printed once and draws as if neither stage
// were enabled.
//
// Every source, ours and the show's, is written in one form that compiles as GLSL 3.30 core
// and as GLSL ES 3.00: the runtime puts a preamble before it (the #version line, default
// precision on ES, the fragment colour output `fragColour`; for a source with 1D samplers,
// `lineTexture(map, s)` to look them up, and on ES, which has no 1D textures, those samplers
// as 2D samplers of textures of height 1). A vertex stage reads the
// attributes vertexPosition, vertexColour, vertexTexCoord0, vertexNormal and vertexTexCoord1
// (the locations in `Attribute`) and hands on `shadedColour`, `texCoord0` and `texCoord1`. A uniform
// may end in one underscore that its parameter name does not have, for a name GLSL reserves
// (`texture_` is the parameter "texture").
//
// Handles are plain pointers, null meaning none; every operation accepts null.

#include <string>
#include <vector>

struct ShaderContext;
struct ShaderProgram;
struct ShaderParameter;

namespace shading {

enum class Stage { vertex, fragment };

// The attribute locations every program is linked with.
enum Attribute : unsigned int { position = 0, colour = 1, texCoord0 = 2, normal = 3, texCoord1 = 4 };
constexpr unsigned int attributeCount = 5;

// The language the sources are compiled as: chosen from the current context's GL version
// string the first time a source is compiled.
enum class Dialect { desktop330, es300 };
Dialect currentDialect();

// The source the driver compiles for a source file of the given stage.
std::string withPreamble(Dialect dialect, Stage stage, const std::string& source);

// A source as the runtime compiles it, before the preamble.
struct SourceFile {
    std::string name;
    Stage stage = Stage::vertex;
    std::string text;
};

// Our own stages in every variant; with a show fragment program's source, our vertex stage
// written for it as well.
std::vector<SourceFile> ownSources(const std::string& fragmentProgram = "");

// The show's program files in a folder (*.vert, *.frag), read whole, by name.
std::vector<SourceFile> sourceFiles(const std::string& folder);

// What a draw asks of the stages that no show program takes, and the matrices it is drawn
// with (column-major floats, as GL takes them).
struct FixedFunction {
    bool lighting = false;
    bool texturing = false;     // modulate by the texture on unit 0
    bool flatShading = false;
    float pointSize = 1.0f;
    // For points: the viewport (x, y, width, height) they are put on the pixel grid of; a
    // width of 0 for every other primitive.
    float pointViewport[4] = {0, 0, 0, 0};
    float modelViewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float texture[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Puts into use on the current context the program a draw with this state runs: the bound
// and enabled show programs with ours in place of a disabled stage, or our pair for the
// state. Uploads what changed since that program last drew. False when no program can draw
// (no GL context, or our own programs failed to build, which has been reported).
bool useProgramForDraw(const FixedFunction& state);

// The GL matrices a state-matrix parameter can capture.
enum class StateMatrix { modelViewProjection, modelView, projection, texture };

// A context groups the programs created in it. Touches no GL, so it can be created before
// any GL context exists. Contexts are never destroyed.
ShaderContext* createContext();

// Reads, compiles and links a program (a GL context must be current). Null when the file
// cannot be read; a program that fails to compile is returned but unusable.
ShaderProgram* createProgramFromFile(ShaderContext* context, const char* path, Stage stage);

bool isProgramCompiled(const ShaderProgram* program);
// Compiles a program that has not been compiled yet; a failed compile is not retried.
void compileProgram(ShaderProgram* program);

// The parameter the program declares under this name, or null.
ShaderParameter* namedParameter(ShaderProgram* program, const char* name);

// Per target: the program of its stage and the enable flag of each stage.
void bindProgram(ShaderProgram* program);
void enableStage(Stage stage);
void disableStage(Stage stage);

// Values. A setter that does not fit the parameter's declared kind does nothing.
void setParameter1f(ShaderParameter* parameter, float x);
void setParameter3f(ShaderParameter* parameter, float x, float y, float z);
// Captures the matrix now (the texture matrix of texture unit 0).
void setStateMatrixParameter(ShaderParameter* parameter, StateMatrix matrix);

// Sampler parameters: each sampler of a program owns the texture unit of its place among the
// program's samplers in declaration order, from unit 0. Enabling binds the texture set last
// to that unit and leaves unit 0 active.
void setTextureParameter(ShaderParameter* parameter, unsigned int glTextureName);
void enableTextureParameter(ShaderParameter* parameter);

// Programs that could not be read or compiled and pairs that did not link, so far: the
// pictures drawn with them would be wrong.
int failedPrograms();

// Number of program links performed so far (all of them happen while programs are created).
int linkCount();

// The linked show program the enabled stages of the current target select (0 = none: draws
// run our own programs for their state).
unsigned int programInUse();

}  // namespace shading
