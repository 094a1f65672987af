#include "platform/shading/shading.h"

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display/matrix_stack.h"
#include "platform/shading/declarations.h"
#include "platform/shading/gl_functions.h"
#include "platform/system/input_file.h"

struct ShaderParameter {
    ShaderProgram* program = nullptr;
    std::string name;
    shading::ValueKind kind = shading::ValueKind::other;
    int textureUnit = -1;                // samplers only
    unsigned int textureTarget = 0;      // samplers only: GL_TEXTURE_2D, ...
    float value[16] = {};
    unsigned int textureName = 0;        // samplers only
    std::uint64_t version = 0;           // 0: never set, nothing to upload
};

struct ShaderProgram {
    shading::Stage stage = shading::Stage::vertex;
    std::string path;
    std::string source;
    unsigned int shader = 0;
    bool compiled = false;
    bool compileTried = false;
    std::vector<std::unique_ptr<ShaderParameter>> parameters;   // in declaration order
    std::vector<shading::Declaration> varyings;
    unsigned int standInVertexShader = 0;   // fragment programs: writes their varyings
};

struct ShaderContext {
    std::vector<std::unique_ptr<ShaderProgram>> programs;
};

namespace shading {
namespace {

// One parameter's place in one linked program, and the value last uploaded there.
struct UniformBinding {
    ShaderParameter* parameter = nullptr;
    int location = -1;
    std::uint64_t uploadedVersion = 0;
};

// A vertex and a fragment program linked together; null stands for the fixed-function
// stand-in of that stage.
struct LinkedPair {
    const ShaderProgram* vertex = nullptr;
    const ShaderProgram* fragment = nullptr;
    unsigned int program = 0;
    bool usable = false;
    std::vector<UniformBinding> bindings;
};

// What one GL context has bound and enabled.
struct StageState {
    SDL_GLContext glContext = nullptr;
    ShaderProgram* vertex = nullptr;
    ShaderProgram* fragment = nullptr;
    bool vertexEnabled = false;
    bool fragmentEnabled = false;
    LinkedPair* inUse = nullptr;   // null: program 0
};

struct Runtime {
    std::vector<std::unique_ptr<ShaderContext>> contexts;
    std::vector<ShaderProgram*> usablePrograms;
    std::vector<std::unique_ptr<LinkedPair>> pairs;
    std::vector<StageState> stageStates;
    unsigned int standInFragmentShader = 0;
    int links = 0;
    int failures = 0;   // programs that cannot be read or compiled, and pairs that do not link
    std::uint64_t lastVersion = 0;
};

Runtime& runtime() {
    static Runtime theRuntime;   // a function-local static: usable from other static constructors
    return theRuntime;
}

// Stands in for fixed-function vertex processing under a fragment program: transforms as the
// fixed pipeline does and passes colour and the first two texture coordinate sets.
const char* const standInVertexBody =
    "void main() {\n"
    "    gl_Position = ftransform();\n"
    "    gl_FrontColor = gl_Color;\n"
    "    gl_BackColor = gl_Color;\n"
    "    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;\n"
    "    gl_TexCoord[1] = gl_TextureMatrix[1] * gl_MultiTexCoord1;\n";

// Stands in for fixed-function fragment processing under a vertex program: the interpolated
// colour (the depth pass only needs depth).
const char* const standInFragmentSource =
    "#version 120\n"
    "void main() {\n"
    "    gl_FragColor = gl_Color;\n"
    "}\n";

bool hasCurrentGlContext() { return SDL_GL_GetCurrentContext() != nullptr; }

std::string shaderLog(unsigned int shader) {
    int length = 0;
    gl::glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return {};
    std::string log(static_cast<size_t>(length), '\0');
    gl::glGetShaderInfoLog(shader, length, nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    return log;
}

std::string programLog(unsigned int program) {
    int length = 0;
    gl::glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return {};
    std::string log(static_cast<size_t>(length), '\0');
    gl::glGetProgramInfoLog(program, length, nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    return log;
}

// Compiles one shader object; prints the log of a failure, and of a success with warnings.
unsigned int compileShader(unsigned int type, const std::string& source, const std::string& what) {
    const unsigned int shader = gl::glCreateShader(type);
    if (shader == 0) {
        std::fprintf(stderr, "shader %s: the driver cannot create a shader object\n", what.c_str());
        return 0;
    }
    const char* text = source.c_str();
    gl::glShaderSource(shader, 1, &text, nullptr);
    gl::glCompileShader(shader);
    int status = 0;
    gl::glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    const std::string log = shaderLog(shader);
    if (!status) {
        std::fprintf(stderr, "shader %s: compile failed\n%s\n", what.c_str(), log.c_str());
        gl::glDeleteShader(shader);
        return 0;
    }
    if (!log.empty()) std::fprintf(stderr, "shader %s: compiled with warnings\n%s\n", what.c_str(), log.c_str());
    return shader;
}

unsigned int standInFragmentShader() {
    Runtime& r = runtime();
    if (r.standInFragmentShader == 0)
        r.standInFragmentShader = compileShader(GL_FRAGMENT_SHADER, standInFragmentSource, "(fixed-function fragment stand-in)");
    return r.standInFragmentShader;
}

// The vertex stand-in for one fragment program also writes every varying that program
// reads, so that the pair links.
std::string standInVertexSource(const ShaderProgram& fragment) {
    std::string source = "#version 120\n";
    for (const Declaration& varying : fragment.varyings)
        source += "varying " + varying.type + " " + varying.name + ";\n";
    source += standInVertexBody;
    for (const Declaration& varying : fragment.varyings)
        if (varying.arraySize == 0) source += "    " + varying.name + " = " + varying.type + "(0.0);\n";
    source += "}\n";
    return source;
}

StageState* currentStageState() {
    const SDL_GLContext glContext = SDL_GL_GetCurrentContext();
    if (!glContext) return nullptr;
    Runtime& r = runtime();
    for (StageState& state : r.stageStates)
        if (state.glContext == glContext) return &state;
    r.stageStates.push_back(StageState{});   // once per GL context
    r.stageStates.back().glContext = glContext;
    return &r.stageStates.back();
}

void upload(UniformBinding& binding) {
    const ShaderParameter& parameter = *binding.parameter;
    binding.uploadedVersion = parameter.version;
    if (binding.location < 0) return;
    switch (parameter.kind) {
        case ValueKind::float1: gl::glUniform1fv(binding.location, 1, parameter.value); break;
        case ValueKind::float2: gl::glUniform2fv(binding.location, 1, parameter.value); break;
        case ValueKind::float3: gl::glUniform3fv(binding.location, 1, parameter.value); break;
        case ValueKind::float4: gl::glUniform4fv(binding.location, 1, parameter.value); break;
        case ValueKind::matrix4: gl::glUniformMatrix4fv(binding.location, 1, GL_FALSE, parameter.value); break;
        case ValueKind::sampler:
        case ValueKind::other: break;
    }
}

void uploadChanged(LinkedPair& pair) {
    for (UniformBinding& binding : pair.bindings)
        if (binding.uploadedVersion != binding.parameter->version) upload(binding);
}

LinkedPair* findPair(const ShaderProgram* vertex, const ShaderProgram* fragment) {
    for (const std::unique_ptr<LinkedPair>& pair : runtime().pairs)
        if (pair->vertex == vertex && pair->fragment == fragment) return pair.get();
    return nullptr;
}

// Puts into use the program object that links what the current context has bound and
// enabled. Never links: a pair that was not linked at creation runs fixed function.
void applyStageState(StageState& state) {
    LinkedPair* wanted = nullptr;
    if (state.vertexEnabled || state.fragmentEnabled) {
        const ShaderProgram* vertex = state.vertexEnabled ? state.vertex : nullptr;
        const ShaderProgram* fragment = state.fragmentEnabled ? state.fragment : nullptr;
        if (vertex || fragment) wanted = findPair(vertex, fragment);
        if (wanted && !wanted->usable) wanted = nullptr;
    }
    state.inUse = wanted;
    gl::glUseProgram(wanted ? wanted->program : 0);
    if (wanted) uploadChanged(*wanted);
}

void restoreProgramInUse() {
    StageState* state = currentStageState();
    gl::glUseProgram(state && state->inUse ? state->inUse->program : 0);
}

void addBindings(LinkedPair& pair, const ShaderProgram* program) {
    if (!program) return;
    for (const std::unique_ptr<ShaderParameter>& parameter : program->parameters) {
        UniformBinding binding;
        binding.parameter = parameter.get();
        binding.location = gl::glGetUniformLocation(pair.program, parameter->name.c_str());
        pair.bindings.push_back(binding);
    }
}

void linkPair(const ShaderProgram* vertex, const ShaderProgram* fragment) {
    Runtime& r = runtime();
    if (findPair(vertex, fragment)) return;
    const unsigned int vertexShader = vertex ? vertex->shader : fragment->standInVertexShader;
    const unsigned int fragmentShader = fragment ? fragment->shader : standInFragmentShader();
    if (vertexShader == 0 || fragmentShader == 0) return;

    auto pair = std::make_unique<LinkedPair>();
    pair->vertex = vertex;
    pair->fragment = fragment;
    pair->program = gl::glCreateProgram();
    gl::glAttachShader(pair->program, vertexShader);
    gl::glAttachShader(pair->program, fragmentShader);
    gl::glLinkProgram(pair->program);
    ++r.links;

    int status = 0;
    gl::glGetProgramiv(pair->program, GL_LINK_STATUS, &status);
    const std::string log = programLog(pair->program);
    const std::string what = (vertex ? vertex->path : std::string("(fixed-function vertex)")) + " with " +
                             (fragment ? fragment->path : std::string("(fixed-function fragment)"));
    if (!status) {
        std::fprintf(stderr, "shader link of %s failed\n%s\n", what.c_str(), log.c_str());
        ++r.failures;
        r.pairs.push_back(std::move(pair));   // remembered as unusable, so it is never retried
        return;
    }
    if (!log.empty()) std::fprintf(stderr, "shader link of %s: warnings\n%s\n", what.c_str(), log.c_str());
    pair->usable = true;
    addBindings(*pair, vertex);
    addBindings(*pair, fragment);

    // A sampler's unit is fixed for the life of the program object.
    gl::glUseProgram(pair->program);
    for (const UniformBinding& binding : pair->bindings)
        if (binding.parameter->kind == ValueKind::sampler && binding.location >= 0)
            gl::glUniform1i(binding.location, binding.parameter->textureUnit);
    uploadChanged(*pair);
    restoreProgramInUse();
    r.pairs.push_back(std::move(pair));
}

// Every pair the new program can form: with the stand-in and with every usable program of
// the other stage.
void linkPairsOf(ShaderProgram& program) {
    Runtime& r = runtime();
    if (program.stage == Stage::vertex) {
        linkPair(&program, nullptr);
        for (const ShaderProgram* other : r.usablePrograms)
            if (other->stage == Stage::fragment) linkPair(&program, other);
    } else {
        linkPair(nullptr, &program);
        for (const ShaderProgram* other : r.usablePrograms)
            if (other->stage == Stage::vertex) linkPair(other, &program);
    }
    r.usablePrograms.push_back(&program);
}

void collectDeclarations(ShaderProgram& program) {
    const std::vector<Declaration> declarations = scanDeclarations(program.source);
    int nextUnit = 0;
    for (const Declaration& declaration : declarations) {
        if (declaration.storage == Storage::varying) {
            program.varyings.push_back(declaration);
            continue;
        }
        auto parameter = std::make_unique<ShaderParameter>();
        parameter->program = &program;
        parameter->name = declaration.name;
        parameter->kind = declaration.arraySize == 0 ? valueKind(declaration.type) : ValueKind::other;
        if (parameter->kind == ValueKind::sampler) {
            parameter->textureUnit = nextUnit++;
            parameter->textureTarget = samplerTarget(declaration.type);
        }
        program.parameters.push_back(std::move(parameter));
    }
}

ShaderParameter* usableParameter(ShaderParameter* parameter, ValueKind kind) {
    if (!parameter || parameter->kind != kind || !parameter->program->compiled) return nullptr;
    return parameter;
}

// Records a new value and uploads it at once when its program is part of the program in use.
// Setting the value a parameter already holds changes nothing: a uniform upload between two
// draws costs the driver a flush, and the slices set the same value over and over.
void setValue(ShaderParameter& parameter, const float* value, int count) {
    if (parameter.version != 0 && std::memcmp(parameter.value, value, sizeof(float) * static_cast<size_t>(count)) == 0)
        return;
    std::memcpy(parameter.value, value, sizeof(float) * static_cast<size_t>(count));
    parameter.version = ++runtime().lastVersion;
    StageState* state = currentStageState();
    if (!state || !state->inUse) return;
    for (UniformBinding& binding : state->inUse->bindings)
        if (binding.parameter == &parameter) upload(binding);
}

}  // namespace

ShaderContext* createContext() {
    Runtime& r = runtime();
    r.contexts.push_back(std::make_unique<ShaderContext>());
    return r.contexts.back().get();
}

ShaderProgram* createProgramFromFile(ShaderContext* context, const char* path, Stage stage) {
    if (!context || !path) return nullptr;
    std::string problem;
    std::FILE* const file = os::openInputFile(path, &problem);
    if (file == nullptr) {
        std::fprintf(stderr, "shader %s: cannot read the file: %s\n", path, problem.c_str());
        ++runtime().failures;
        return nullptr;
    }
    std::ostringstream text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.write(buffer, std::streamsize(got));
    std::fclose(file);

    auto program = std::make_unique<ShaderProgram>();
    program->stage = stage;
    program->path = path;
    program->source = text.str();
    ShaderProgram* const created = program.get();
    context->programs.push_back(std::move(program));
    compileProgram(created);
    return created;
}

bool isProgramCompiled(const ShaderProgram* program) { return program && program->compiled; }

void compileProgram(ShaderProgram* program) {
    if (!program || program->compileTried || !hasCurrentGlContext()) return;
    program->compileTried = true;
    const bool vertex = program->stage == Stage::vertex;
    program->shader = compileShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, program->source, program->path);
    if (program->shader == 0) {
        ++runtime().failures;
        return;
    }
    collectDeclarations(*program);
    if (!vertex) {
        program->standInVertexShader = compileShader(GL_VERTEX_SHADER, standInVertexSource(*program),
                                                     "(fixed-function vertex stand-in for " + program->path + ")");
    }
    program->compiled = true;
    linkPairsOf(*program);
}

ShaderParameter* namedParameter(ShaderProgram* program, const char* name) {
    if (!program || !name || !program->compiled) return nullptr;
    for (const std::unique_ptr<ShaderParameter>& parameter : program->parameters)
        if (parameter->name == name) return parameter.get();
    return nullptr;
}

void bindProgram(ShaderProgram* program) {
    if (!program || !program->compiled) return;
    StageState* state = currentStageState();
    if (!state) return;
    (program->stage == Stage::vertex ? state->vertex : state->fragment) = program;
    applyStageState(*state);
}

void enableStage(Stage stage) {
    StageState* state = currentStageState();
    if (!state) return;
    (stage == Stage::vertex ? state->vertexEnabled : state->fragmentEnabled) = true;
    applyStageState(*state);
}

void disableStage(Stage stage) {
    StageState* state = currentStageState();
    if (!state) return;
    (stage == Stage::vertex ? state->vertexEnabled : state->fragmentEnabled) = false;
    applyStageState(*state);
}

void setParameter1f(ShaderParameter* parameter, float x) {
    parameter = usableParameter(parameter, ValueKind::float1);
    if (!parameter) return;
    const float value[1] = {x};
    setValue(*parameter, value, 1);
}

void setParameter3f(ShaderParameter* parameter, float x, float y, float z) {
    parameter = usableParameter(parameter, ValueKind::float3);
    if (!parameter) return;
    const float value[3] = {x, y, z};
    setValue(*parameter, value, 3);
}

void setStateMatrixParameter(ShaderParameter* parameter, StateMatrix matrix) {
    parameter = usableParameter(parameter, ValueKind::matrix4);
    if (!parameter || !hasCurrentGlContext()) return;
    gfx::Matrix4 chosen = gfx::identityMatrix;
    switch (matrix) {
        case StateMatrix::modelView: chosen = gfx::topMatrix(gfx::MatrixMode::modelView); break;
        case StateMatrix::projection: chosen = gfx::topMatrix(gfx::MatrixMode::projection); break;
        case StateMatrix::texture: chosen = gfx::topMatrix(gfx::MatrixMode::texture); break;
        case StateMatrix::modelViewProjection:
            chosen = gfx::multiplied(gfx::topMatrix(gfx::MatrixMode::projection),
                                     gfx::topMatrix(gfx::MatrixMode::modelView));
            break;
    }
    float value[16];
    for (int k = 0; k < 16; ++k) value[k] = static_cast<float>(chosen.m[k]);
    setValue(*parameter, value, 16);
}

void setTextureParameter(ShaderParameter* parameter, unsigned int glTextureName) {
    parameter = usableParameter(parameter, ValueKind::sampler);
    if (parameter) parameter->textureName = glTextureName;
}

void enableTextureParameter(ShaderParameter* parameter) {
    parameter = usableParameter(parameter, ValueKind::sampler);
    if (!parameter || !hasCurrentGlContext()) return;
    gl::glActiveTexture(GL_TEXTURE0 + static_cast<unsigned int>(parameter->textureUnit));
    glBindTexture(parameter->textureTarget, parameter->textureName);
    gl::glActiveTexture(GL_TEXTURE0);
}

int failedPrograms() { return runtime().failures; }

int linkCount() { return runtime().links; }

unsigned int programInUse() {
    const StageState* state = currentStageState();
    return state && state->inUse ? state->inUse->program : 0;
}

}  // namespace shading
