#include "platform/shading/shading.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display/matrix_stack.h"
#include "platform/display/render_target.h"
#include "platform/shading/declarations.h"
#include "platform/shading/gl_functions.h"
#include "platform/system/input_file.h"

struct ShaderParameter {
    ShaderProgram* program = nullptr;
    std::string name;
    std::string glslName;                // as the source declares it
    shading::ValueKind kind = shading::ValueKind::other;
    int textureUnit = -1;                // samplers only
    unsigned int textureTarget = 0;      // samplers only: GL_TEXTURE_2D, ...
    float value[16] = {};
    unsigned int textureName = 0;        // samplers only
    std::uint64_t version = 0;           // 0: never set, nothing to upload
};

// Parameters and varyings are filled from the source after a successful compile. Each parameter is
// an allocation of its own, so the handles given to callers and the pointers in the bindings
// survive growth of the vector.
struct ShaderProgram {
    shading::Stage stage = shading::Stage::vertex;
    std::string path;
    std::string source;
    unsigned int shader = 0;
    bool compiled = false;
    // Set just before the compile starts, so it stays true after a failure, whereas compiled turns
    // true only after a success.
    bool compileTried = false;
    std::vector<std::unique_ptr<ShaderParameter>> parameters;   // in declaration order
    std::vector<shading::Declaration> varyings;
    unsigned int standInVertexShader = 0;   // fragment programs: writes their varyings
};

// Pairs and stage states point at these programs without owning them, so a program has to stay in
// this list for as long as the runtime is used.
struct ShaderContext {
    std::vector<std::unique_ptr<ShaderProgram>> programs;
};

namespace shading {
namespace {

// One parameter's place in one linked program, and the value last uploaded there.
struct UniformBinding {
    ShaderParameter* parameter = nullptr;
    // -1 when the linked program has no active uniform of that name, for example because the
    // linker dropped an unused one.
    int location = -1;
    // Compared with the parameter's version. Both start at 0, so a parameter that was never set
    // causes no upload.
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
    // The uniforms of our own stages (-1 where the pair has no such uniform) and what was
    // uploaded to them last.
    int modelViewProjectionLocation = -1;
    int textureMatrixLocation = -1;
    int pointSizeLocation = -1;
    int pointViewportLocation = -1;
    float modelViewProjection[16] = {};
    float texture[16] = {};
    float pointSize = 0.0f;
    float pointViewport[4] = {};
    bool standardUploaded = false;
};

// Our own stages for one fixed-function state: 2 x 2 vertex and 2 x 2 fragment shaders,
// and the 8 pairs they form.
constexpr int fixedVariants = 8;
int fixedIndex(bool lighting, bool texturing, bool flatShading) {
    return (lighting ? 4 : 0) + (texturing ? 2 : 0) + (flatShading ? 1 : 0);
}

// What one target has bound and enabled.
struct StageState {
    const display::RenderTarget* target = nullptr;
    ShaderProgram* vertex = nullptr;
    ShaderProgram* fragment = nullptr;
    bool vertexEnabled = false;
    bool fragmentEnabled = false;
    LinkedPair* inUse = nullptr;   // null: our own pair for the draw's state
    unsigned int programObject = 0;   // what glUseProgram was last given on this context
};

struct Runtime {
    std::vector<std::unique_ptr<ShaderContext>> contexts;
    std::vector<ShaderProgram*> usablePrograms;
    std::vector<std::unique_ptr<LinkedPair>> pairs;
    std::vector<StageState> stageStates;
    unsigned int standInFragmentShader = 0;
    unsigned int fixedVertexShaders[4] = {};     // [lighting * 2 + flat]
    unsigned int fixedFragmentShaders[4] = {};   // [texturing * 2 + flat]
    std::unique_ptr<LinkedPair> fixedPairs[fixedVariants];
    bool fixedBuilt = false;
    bool fixedUsable = false;
    bool dialectKnown = false;
    Dialect dialect = Dialect::desktop330;
    int links = 0;
    int failures = 0;   // programs that cannot be read or compiled, and pairs that do not link
    // One counter for the values of all parameters: the first value set gets 1, the next change 2,
    // whichever parameter it belongs to. 0 stays reserved for "never set".
    std::uint64_t lastVersion = 0;
};

Runtime& runtime() {
    static Runtime theRuntime;   // a function-local static: usable from other static constructors
    return theRuntime;
}

// Our vertex stage: transforms as the fixed pipeline does, takes the lit colour or the
// vertex colour (clamped to 0..1, as the fixed pipeline hands colours on) and the first
// texture coordinate set through the texture matrix, and sizes points. Points drawn with a
// viewport (pointViewport's width above 0) are the square of the point size rounded to whole
// pixels (a half down), its centre on the pixel grid: in the middle of the pixel the point
// falls in for odd sizes, on the nearest pixel corner for even sizes, its position taken to
// 1/256 pixel first, as the rasteriser's fixed point takes it; so a point lights the same pixels whether
// the driver rasterises it as a sprite placed exactly or as a square snapped to the grid. SHADING is `flat` or
// empty (smooth); LIGHTING, when defined, gives the colour the fixed pipeline lights a vertex with in
// the show's light state: no light switched on, the default material and the default scene
// ambient (0.2 x 0.2 per channel, the material's alpha 0.8).
const char* const fixedVertexBody =
    "in vec4 vertexPosition;\n"
    "in vec4 vertexColour;\n"
    "in vec4 vertexTexCoord0;\n"
    "in vec4 vertexTexCoord1;\n"
    "uniform mat4 modelViewProjectionMatrix;\n"
    "uniform mat4 textureMatrix;\n"
    "uniform float pointSize;\n"
    "uniform vec4 pointViewport;\n"
    "SHADING out vec4 shadedColour;\n"
    "out vec4 texCoord0;\n"
    "out vec4 texCoord1;\n"
    "VARYINGS\n"
    "void main() {\n"
    "    gl_Position = modelViewProjectionMatrix * vertexPosition;\n"
    "    gl_PointSize = pointSize;\n"
    "    if (pointViewport.z > 0.0 && gl_Position.w > 0.0) {\n"
    "        float size = max(ceil(pointSize - 0.5), 1.0);\n"
    "        vec2 halfSize = 0.5 * pointViewport.zw;\n"
    "        vec2 window = gl_Position.xy * (1.0 / gl_Position.w) * halfSize + (pointViewport.xy + halfSize);\n"
    "        window = roundEven(window * 256.0) / 256.0;\n"
    "        vec2 centre = mod(size, 2.0) == 1.0 ? floor(window) + 0.5 : floor(window + 0.5);\n"
    "        gl_Position.xy = (centre - (pointViewport.xy + halfSize)) / halfSize * gl_Position.w;\n"
    "        gl_PointSize = size;\n"
    "    }\n"
    "#ifdef LIGHTING\n"
    "    shadedColour = vec4(0.04, 0.04, 0.04, 0.8);\n"
    "#else\n"
    "    shadedColour = clamp(vertexColour, 0.0, 1.0);\n"
    "#endif\n"
    "    texCoord0 = textureMatrix * vertexTexCoord0;\n"
    "    texCoord1 = vertexTexCoord1;\n"
    "ZEROS\n"
    "}\n";

// Our fragment stage: the colour, modulated by the texture on unit 0 when TEXTURING is
// defined (the coordinates divided by their q, as the fixed pipeline does).
const char* const fixedFragmentBody =
    "SHADING in vec4 shadedColour;\n"
    "#ifdef TEXTURING\n"
    "in vec4 texCoord0;\n"
    "uniform sampler2D colourMap;\n"
    "#endif\n"
    "void main() {\n"
    "#ifdef TEXTURING\n"
    "    fragColour = shadedColour * textureProj(colourMap, texCoord0.xyw);\n"
    "#else\n"
    "    fragColour = shadedColour;\n"
    "#endif\n"
    "}\n";

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string fixedSource(const char* body, const std::string& defines, bool flat, const std::string& varyings = "",
                        const std::string& zeros = "") {
    std::string source = defines + body;
    replaceAll(source, "SHADING", flat ? "flat" : "");
    replaceAll(source, "VARYINGS", varyings);
    replaceAll(source, "ZEROS", zeros);
    return source;
}

bool hasCurrentGlContext() { return SDL_GL_GetCurrentContext() != nullptr; }

// GL counts the terminating zero in the length, so 1 means an empty log. A length of 12 gives a
// buffer of 12 bytes, and the final resize cuts it to the 11 characters before the zero.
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
unsigned int compileShader(unsigned int type, const std::string& body, const std::string& what) {
    const std::string source =
        withPreamble(currentDialect(), type == GL_VERTEX_SHADER ? Stage::vertex : Stage::fragment, body);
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

// Under a show vertex program: the interpolated colour (the depth pass only needs depth).
unsigned int standInFragmentShader() {
    Runtime& r = runtime();
    if (r.standInFragmentShader == 0)
        r.standInFragmentShader = compileShader(GL_FRAGMENT_SHADER, fixedSource(fixedFragmentBody, "", false),
                                                "(our fragment stage)");
    return r.standInFragmentShader;
}

bool isOwnVarying(const std::string& name) { return name == "shadedColour" || name == "texCoord0" || name == "texCoord1"; }

// Under a show fragment program: our vertex stage, which also writes every varying that
// program reads beyond its own three (as zero), so that the pair links.
std::string standInVertexSource(const ShaderProgram& fragment) {
    std::string varyings;
    std::string zeros;
    for (const Declaration& varying : fragment.varyings) {
        if (isOwnVarying(varying.name)) continue;
        varyings += "out " + varying.type + " " + varying.name +
                    (varying.arraySize > 0 ? "[" + std::to_string(varying.arraySize) + "]" : "") + ";\n";
        if (varying.arraySize == 0) zeros += "    " + varying.name + " = " + varying.type + "(0.0);\n";
    }
    return fixedSource(fixedVertexBody, "", false, varyings, zeros);
}

StageState* currentStageState() {
    const display::RenderTarget* const target = display::currentTarget();
    if (!target) return nullptr;
    Runtime& r = runtime();
    for (StageState& state : r.stageStates)
        if (state.target == target) return &state;
    r.stageStates.push_back(StageState{});   // once per target
    r.stageStates.back().target = target;
    return &r.stageStates.back();
}

// Writes to the program object in use, so the binding's pair must be the one last given to
// glUseProgram.
void upload(UniformBinding& binding) {
    const ShaderParameter& parameter = *binding.parameter;
    // Recorded even when the uniform has no location, otherwise uploadChanged would come back to
    // this binding on every state change.
    binding.uploadedVersion = parameter.version;
    if (binding.location < 0) return;
    switch (parameter.kind) {
        case ValueKind::float1: gl::glUniform1fv(binding.location, 1, parameter.value); break;
        case ValueKind::float2: gl::glUniform2fv(binding.location, 1, parameter.value); break;
        case ValueKind::float3: gl::glUniform3fv(binding.location, 1, parameter.value); break;
        case ValueKind::float4: gl::glUniform4fv(binding.location, 1, parameter.value); break;
        case ValueKind::matrix4: gl::glUniformMatrix4fv(binding.location, 1, GL_FALSE, parameter.value); break;
        // Samplers carry a texture unit, which linkPair sets once, and kind other has no setter,
        // so neither has a value to send.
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

// Puts into use the program object that links what the current target has bound and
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
}

void restoreProgramInUse() {
    StageState* state = currentStageState();
    gl::glUseProgram(state ? state->programObject : 0);
}

void addBindings(LinkedPair& pair, const ShaderProgram* program) {
    if (!program) return;
    for (const std::unique_ptr<ShaderParameter>& parameter : program->parameters) {
        UniformBinding binding;
        binding.parameter = parameter.get();
        binding.location = gl::glGetUniformLocation(pair.program, parameter->glslName.c_str());
        pair.bindings.push_back(binding);
    }
}

// Links two shader objects with the attribute locations every program has; the log of a
// failure is printed and the pair is kept unusable, so it is never retried.
void linkShaders(LinkedPair& pair, unsigned int vertexShader, unsigned int fragmentShader, const std::string& what) {
    Runtime& r = runtime();
    pair.program = gl::glCreateProgram();
    gl::glAttachShader(pair.program, vertexShader);
    gl::glAttachShader(pair.program, fragmentShader);
    static const char* const attributeNames[attributeCount] = {"vertexPosition", "vertexColour", "vertexTexCoord0",
                                                               "vertexNormal", "vertexTexCoord1"};
    for (unsigned int a = 0; a < attributeCount; ++a) ext::glBindAttribLocation(pair.program, a, attributeNames[a]);
    gl::glLinkProgram(pair.program);
    ++r.links;

    int status = 0;
    gl::glGetProgramiv(pair.program, GL_LINK_STATUS, &status);
    const std::string log = programLog(pair.program);
    if (!status) {
        std::fprintf(stderr, "shader link of %s failed\n%s\n", what.c_str(), log.c_str());
        ++r.failures;
        return;
    }
    if (!log.empty()) std::fprintf(stderr, "shader link of %s: warnings\n%s\n", what.c_str(), log.c_str());
    pair.usable = true;
    pair.modelViewProjectionLocation = gl::glGetUniformLocation(pair.program, "modelViewProjectionMatrix");
    pair.textureMatrixLocation = gl::glGetUniformLocation(pair.program, "textureMatrix");
    pair.pointSizeLocation = gl::glGetUniformLocation(pair.program, "pointSize");
    pair.pointViewportLocation = gl::glGetUniformLocation(pair.program, "pointViewport");
    const int colourMap = gl::glGetUniformLocation(pair.program, "colourMap");
    if (colourMap >= 0) {
        gl::glUseProgram(pair.program);
        gl::glUniform1i(colourMap, 0);
        restoreProgramInUse();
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
    const std::string what = (vertex ? vertex->path : std::string("(our vertex stage)")) + " with " +
                             (fragment ? fragment->path : std::string("(our fragment stage)"));
    linkShaders(*pair, vertexShader, fragmentShader, what);
    if (!pair->usable) {
        r.pairs.push_back(std::move(pair));   // remembered as unusable, so it is never retried
        return;
    }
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

// Our own pairs for every fixed-function state, built once, the first time a program is
// created or a draw needs one.
void buildFixedPrograms() {
    Runtime& r = runtime();
    if (r.fixedBuilt || !hasCurrentGlContext()) return;
    r.fixedBuilt = true;
    for (int lit = 0; lit < 2; ++lit)
        for (int flat = 0; flat < 2; ++flat)
            r.fixedVertexShaders[lit * 2 + flat] =
                compileShader(GL_VERTEX_SHADER, fixedSource(fixedVertexBody, lit ? "#define LIGHTING\n" : "", flat),
                              "(our vertex stage)");
    for (int textured = 0; textured < 2; ++textured)
        for (int flat = 0; flat < 2; ++flat)
            r.fixedFragmentShaders[textured * 2 + flat] = compileShader(
                GL_FRAGMENT_SHADER, fixedSource(fixedFragmentBody, textured ? "#define TEXTURING\n" : "", flat),
                "(our fragment stage)");
    r.fixedUsable = true;
    for (int lit = 0; lit < 2; ++lit)
        for (int textured = 0; textured < 2; ++textured)
            for (int flat = 0; flat < 2; ++flat) {
                auto pair = std::make_unique<LinkedPair>();
                const unsigned int vertexShader = r.fixedVertexShaders[lit * 2 + flat];
                const unsigned int fragmentShader = r.fixedFragmentShaders[textured * 2 + flat];
                if (vertexShader != 0 && fragmentShader != 0)
                    linkShaders(*pair, vertexShader, fragmentShader, "(our vertex stage) with (our fragment stage)");
                if (!pair->usable) {
                    if (vertexShader == 0 || fragmentShader == 0) ++r.failures;
                    r.fixedUsable = false;
                }
                r.fixedPairs[fixedIndex(lit, textured, flat)] = std::move(pair);
            }
}

void uploadStandard(LinkedPair& pair, const FixedFunction& state) {
    const bool first = !pair.standardUploaded;
    pair.standardUploaded = true;
    if (pair.modelViewProjectionLocation >= 0 &&
        (first || std::memcmp(pair.modelViewProjection, state.modelViewProjection, sizeof pair.modelViewProjection))) {
        std::memcpy(pair.modelViewProjection, state.modelViewProjection, sizeof pair.modelViewProjection);
        gl::glUniformMatrix4fv(pair.modelViewProjectionLocation, 1, GL_FALSE, pair.modelViewProjection);
    }
    if (pair.textureMatrixLocation >= 0 && (first || std::memcmp(pair.texture, state.texture, sizeof pair.texture))) {
        std::memcpy(pair.texture, state.texture, sizeof pair.texture);
        gl::glUniformMatrix4fv(pair.textureMatrixLocation, 1, GL_FALSE, pair.texture);
    }
    if (pair.pointSizeLocation >= 0 && (first || pair.pointSize != state.pointSize)) {
        pair.pointSize = state.pointSize;
        ext::glUniform1f(pair.pointSizeLocation, pair.pointSize);
    }
    if (pair.pointViewportLocation >= 0 &&
        (first || std::memcmp(pair.pointViewport, state.pointViewport, sizeof pair.pointViewport))) {
        std::memcpy(pair.pointViewport, state.pointViewport, sizeof pair.pointViewport);
        ext::glUniform4fv(pair.pointViewportLocation, 1, pair.pointViewport);
    }
}

// Every pair the new program can form: with the stand-in and with every usable program of
// the other stage.
void linkPairsOf(ShaderProgram& program) {
    Runtime& r = runtime();
    buildFixedPrograms();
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
        const bool read = declaration.storage == Storage::varying ||
                          (program.stage == Stage::fragment && declaration.storage == Storage::input);
        if (read) program.varyings.push_back(declaration);
        if (declaration.storage != Storage::uniform) continue;
        auto parameter = std::make_unique<ShaderParameter>();
        parameter->program = &program;
        parameter->glslName = declaration.name;
        parameter->name = declaration.name;
        if (parameter->name.size() > 1 && parameter->name.back() == '_') parameter->name.pop_back();
        parameter->kind = declaration.arraySize == 0 ? valueKind(declaration.type) : ValueKind::other;
        if (parameter->kind == ValueKind::sampler) {
            parameter->textureUnit = nextUnit++;
            parameter->textureTarget = samplerTarget(declaration.type);
            // A 1D sampler samples a 2D texture of height 1 on ES (see withPreamble).
            if (parameter->textureTarget == GL_TEXTURE_1D && currentDialect() == Dialect::es300)
                parameter->textureTarget = GL_TEXTURE_2D;
        }
        program.parameters.push_back(std::move(parameter));
    }
}

// The common gate of the setters: a null handle, a different kind or a program that is not
// compiled all come out as null, which the callers treat as nothing to do.
ShaderParameter* usableParameter(ShaderParameter* parameter, ValueKind kind) {
    if (!parameter || parameter->kind != kind || !parameter->program->compiled) return nullptr;
    return parameter;
}

// Records a new value, which the next draw with its program uploads. Setting the value a parameter already holds changes nothing: a uniform upload between two
// draws costs the driver a flush, and the slices set the same value over and over.
void setValue(ShaderParameter& parameter, const float* value, int count) {
    if (parameter.version != 0 && std::memcmp(parameter.value, value, sizeof(float) * static_cast<size_t>(count)) == 0)
        return;
    std::memcpy(parameter.value, value, sizeof(float) * static_cast<size_t>(count));
    parameter.version = ++runtime().lastVersion;
}

}  // namespace

Dialect currentDialect() {
    Runtime& r = runtime();
    if (!r.dialectKnown && hasCurrentGlContext()) {
        const char* const version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        r.dialect = version != nullptr && std::strncmp(version, "OpenGL ES", 9) == 0 ? Dialect::es300 : Dialect::desktop330;
        r.dialectKnown = true;
    }
    return r.dialect;
}

std::string withPreamble(Dialect dialect, Stage stage, const std::string& source) {
    // ES gives samplers of shadow and 3D textures no default precision, and has no 1D
    // textures: a 1D sampler is a 2D texture of height 1 there. lineTexture() looks a 1D
    // texture up at s in either form.
    const bool es = dialect == Dialect::es300;
    std::string text = es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                            "precision highp sampler2DShadow;\nprecision highp sampler3D;\n"
                          : "#version 330 core\n";
    if (source.find("sampler1D") != std::string::npos) {
        if (es) text += "#define sampler1D sampler2D\n#define sampler1DShadow sampler2DShadow\n";
        text += es ? "vec4 lineTexture(sampler1D map, float s) { return texture(map, vec2(s, 0.5)); }\n"
                   : "vec4 lineTexture(sampler1D map, float s) { return texture(map, s); }\n";
    }
    if (stage == Stage::fragment) text += "out vec4 fragColour;\n";
    text += "#line 1\n";
    text += source;
    return text;
}

std::vector<SourceFile> ownSources(const std::string& fragmentProgram) {
    std::vector<SourceFile> sources;
    for (int lit = 0; lit < 2; ++lit)
        for (int flat = 0; flat < 2; ++flat)
            sources.push_back({std::string("our vertex stage") + (lit ? ", lit" : "") + (flat ? ", flat" : ""),
                               Stage::vertex, fixedSource(fixedVertexBody, lit ? "#define LIGHTING\n" : "", flat)});
    for (int textured = 0; textured < 2; ++textured)
        for (int flat = 0; flat < 2; ++flat)
            sources.push_back(
                {std::string("our fragment stage") + (textured ? ", textured" : "") + (flat ? ", flat" : ""),
                 Stage::fragment, fixedSource(fixedFragmentBody, textured ? "#define TEXTURING\n" : "", flat)});
    if (!fragmentProgram.empty()) {
        ShaderProgram fragment;
        fragment.stage = Stage::fragment;
        for (const Declaration& declaration : scanDeclarations(fragmentProgram))
            if (declaration.storage == Storage::input || declaration.storage == Storage::varying)
                fragment.varyings.push_back(declaration);
        sources.push_back({"our vertex stage for a fragment program", Stage::vertex, standInVertexSource(fragment)});
    }
    return sources;
}

std::vector<SourceFile> sourceFiles(const std::string& folder) {
    std::vector<SourceFile> files;
    std::error_code error;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".vert" && extension != ".frag") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files.push_back({entry.path().filename().string(), extension == ".vert" ? Stage::vertex : Stage::fragment,
                         text.str()});
    }
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
    return files;
}

bool useProgramForDraw(const FixedFunction& fixed) {
    StageState* state = currentStageState();
    if (!state) return false;
    buildFixedPrograms();
    Runtime& r = runtime();
    LinkedPair* pair = state->inUse;
    if (!pair) {
        if (!r.fixedUsable) return false;
        pair = r.fixedPairs[fixedIndex(fixed.lighting, fixed.texturing, fixed.flatShading)].get();
    }
    if (state->programObject != pair->program) {
        gl::glUseProgram(pair->program);
        state->programObject = pair->program;
    }
    uploadChanged(*pair);
    uploadStandard(*pair, fixed);
    return true;
}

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
    // The preamble alone would compile: a file with nothing in it is no program.
    if (program->source.find_first_not_of(" \t\r\n") == std::string::npos) {
        std::fprintf(stderr, "shader %s: compile failed\nthe file holds no program\n", program->path.c_str());
        ++runtime().failures;
        return;
    }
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

// The name has to match the declaration exactly. Before a successful compile there are no
// declarations to search, so the result is null.
ShaderParameter* namedParameter(ShaderProgram* program, const char* name) {
    if (!program || !name || !program->compiled) return nullptr;
    for (const std::unique_ptr<ShaderParameter>& parameter : program->parameters)
        if (parameter->name == name) return parameter.get();
    return nullptr;
}

// A null or uncompiled program leaves the earlier binding in place, so binding null does not
// unbind. The program affects drawing only once its stage is enabled.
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

// Only remembers the name. No version is taken, because the sampler uniform holds the unit and not
// the texture; the binding happens in enableTextureParameter, which must be called again after a
// change.
void setTextureParameter(ShaderParameter* parameter, unsigned int glTextureName) {
    parameter = usableParameter(parameter, ValueKind::sampler);
    if (parameter) parameter->textureName = glTextureName;
}

void enableTextureParameter(ShaderParameter* parameter) {
    parameter = usableParameter(parameter, ValueKind::sampler);
    if (!parameter || !hasCurrentGlContext()) return;
    // glBindTexture acts on the active unit, so the unit is selected first. A sampler with unit 2
    // binds on GL_TEXTURE0 + 2.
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
