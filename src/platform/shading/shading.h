#pragma once
// The program runtime: separate vertex and fragment programs compiled from GLSL files, bound
// and enabled per stage, with parameters fetched by name.
//
// GLSL links both stages into one program object, so the runtime keeps, per target the show
// draws into (platform/display/render_target.h), the bound program and the enable flag of
// each stage, and puts into use the program object that links the two (a fixed-function
// stand-in takes the place of a disabled or empty stage; with both stages off the target
// runs true fixed function). Every pair a new
// program can form with the programs already created is linked when it is created, never
// while the show runs. Parameter values live in the parameter objects and are uploaded to
// whichever linked program is in use. A file that is missing or does not compile leaves
// no usable program; its log goes to stderr and every call on it does nothing. A pair that
// fails to link has its log printed once and draws as fixed function.
//
// Handles are plain pointers, null meaning none; every operation accepts null.

struct ShaderContext;
struct ShaderProgram;
struct ShaderParameter;

namespace shading {

enum class Stage { vertex, fragment };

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
// Captures the GL matrix now (the texture matrix of the active texture unit).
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

// The GL program object in use on the current target as the runtime sees it (0 = fixed function).
unsigned int programInUse();

}  // namespace shading
