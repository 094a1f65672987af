/*
 * Keeps shader programs and their parameter handles in two tables of the render context and lets
 * callers address them by slot number. Slot numbers pass through small range checks that turn a
 * bad one into a null handle or an early return before the shading layer is reached. An effect is
 * built by creating a shader context, then a program, then loading it. Parameters are fetched by
 * name into a cell before they are set, since the setters use whatever handle the cell holds. The
 * post-effect functions at the end chain these steps for a fragment program that runs behind the
 * fixed-function vertex stage.
 */
#include "toolkit/shader_effects.h"

#include <cstring>
#include <string>

#include "platform/shading/shading.h"
#include "toolkit/render_context.h"
#include "toolkit/textures.h"

namespace {

bool validProgramSlot(int programSlot) { return programSlot >= 0 && programSlot < programSlotCount; }

// Both indices are checked, since a parameter slot past its row would land in the row of another
// program.
bool validCell(int programSlot, int parameterSlot) {
    return validProgramSlot(programSlot) && parameterSlot >= 0 && parameterSlot < parameterSlotCount;
}

// Null stands for an empty slot as well as for one out of range, so callers cannot tell the two
// apart.
ShaderProgram* programAt(RenderContext& context, int programSlot) {
    return validProgramSlot(programSlot) ? context.programs[programSlot] : nullptr;
}

ShaderParameter* parameterAt(RenderContext& context, int programSlot, int parameterSlot) {
    return validCell(programSlot, parameterSlot) ? context.parameters[programSlot][parameterSlot] : nullptr;
}

// The show names its programs without extension; the stage decides which file is read.
std::string sourcePath(const char* path, const char* extension) {
    std::string file = path;
    const size_t length = std::strlen(extension);
    // The size test comes first because the subtraction is unsigned and would wrap for a name
    // shorter than the extension. For a vertex program "glow" becomes "glow.vert", "glow.vert"
    // stays as it is, and "glow.frag" becomes "glow.frag.vert".
    if (file.size() < length || file.compare(file.size() - length, length, extension) != 0) file += extension;
    return file;
}

void createProgram(RenderContext& context, const char* path, int programSlot, shading::Stage stage) {
    // Returns with the table unchanged, so a program already in another slot or this one stays in
    // place.
    if (!path || !validProgramSlot(programSlot)) return;
    const char* extension = stage == shading::Stage::vertex ? ".vert" : ".frag";
    // Uses the shader context current at this moment, so createShaderContext has to run earlier.
    // The temporary path string lives until the call returns.
    context.programs[programSlot] =
        shading::createProgramFromFile(context.shaderContext, sourcePath(path, extension).c_str(), stage);
}

void loadProgram(RenderContext& context, int programSlot, shading::Stage stage) {
    ShaderProgram* program = programAt(context, programSlot);
    // Makes repeated loads cheap: a compiled program goes straight on to the enabling of its
    // stage.
    if (!shading::isProgramCompiled(program)) shading::compileProgram(program);
    shading::enableStage(stage);
}

// The order matters: the fetch fills the cell, the set gives that handle its GL texture name, and
// the enable then binds that texture to the sampler's unit.
void bindDecal(RenderContext& context, int programSlot, int parameterSlot, const char* name, int textureIndex) {
    fetchParameter(context, programSlot, parameterSlot, name);
    setTextureParameter(context, programSlot, parameterSlot, resolveTexture(context, textureIndex));
    enableTextureParameter(context, programSlot, parameterSlot);
}

}  // namespace

void createShaderContext(RenderContext& context) {
    // The enable and disable functions below go by stage and do not read these two fields.
    context.vertexProfile = profileArbVertex;
    context.fragmentProfile = profileArbFragment;
    context.shaderContext = shading::createContext();
}

void createVertexProgram(RenderContext& context, const char* path, int programSlot) {
    createProgram(context, path, programSlot, shading::Stage::vertex);
}

void createFragmentProgram(RenderContext& context, const char* path, int programSlot) {
    createProgram(context, path, programSlot, shading::Stage::fragment);
}

void loadVertexProgram(RenderContext& context, int programSlot) {
    loadProgram(context, programSlot, shading::Stage::vertex);
}

void loadFragmentProgram(RenderContext& context, int programSlot) {
    loadProgram(context, programSlot, shading::Stage::fragment);
}

void fetchParameter(RenderContext& context, int programSlot, int parameterSlot, const char* name) {
    if (!validCell(programSlot, parameterSlot)) return;
    // The handle belongs to the program in the slot at this moment. Creating another program there
    // does not refresh the cells, so the names must be fetched again.
    context.parameters[programSlot][parameterSlot] = shading::namedParameter(context.programs[programSlot], name);
}

// Call this after the matrices are final and again whenever they change; renderTwoPass does so
// once for the light and once for the camera.
void setModelViewProjection(RenderContext& context, int programSlot, int parameterSlot) {
    shading::setStateMatrixParameter(parameterAt(context, programSlot, parameterSlot),
                                     shading::StateMatrix::modelViewProjection);
}

void setTextureMatrix(RenderContext& context, int programSlot, int parameterSlot) {
    shading::setStateMatrixParameter(parameterAt(context, programSlot, parameterSlot), shading::StateMatrix::texture);
}

void setParameter1(RenderContext& context, int programSlot, int parameterSlot, float value) {
    shading::setParameter1f(parameterAt(context, programSlot, parameterSlot), value);
}

void setParameter3(RenderContext& context, int programSlot, int parameterSlot, float x, float y, float z) {
    shading::setParameter3f(parameterAt(context, programSlot, parameterSlot), x, y, z);
}

void setNamedFloat(RenderContext& context, int programSlot, const char* name, double value) {
    // The name is looked up on each call because this one cell serves whatever name was asked for
    // last. It also displaces a "ModelViewObject" handle fetched for the same program.
    constexpr int scratchSlot = 14;
    fetchParameter(context, programSlot, scratchSlot, name);
    setParameter1(context, programSlot, scratchSlot, static_cast<float>(value));
}

// Takes a GL texture name, not a texture index of the context; bindDecal converts the index with
// resolveTexture first.
void setTextureParameter(RenderContext& context, int programSlot, int parameterSlot, unsigned int glTextureName) {
    shading::setTextureParameter(parameterAt(context, programSlot, parameterSlot), glTextureName);
}

void enableTextureParameter(RenderContext& context, int programSlot, int parameterSlot) {
    shading::enableTextureParameter(parameterAt(context, programSlot, parameterSlot));
}

void bindProgram(RenderContext& context, int programSlot) { shading::bindProgram(programAt(context, programSlot)); }

// Stage switches are not kept per RenderContext, which is why the parameter is unnamed in these
// four.
void enableVertexProfile(RenderContext&) { shading::enableStage(shading::Stage::vertex); }
void enableFragmentProfile(RenderContext&) { shading::enableStage(shading::Stage::fragment); }
void disableVertexProfile(RenderContext&) { shading::disableStage(shading::Stage::vertex); }
void disableFragmentProfile(RenderContext&) { shading::disableStage(shading::Stage::fragment); }

void enableProfiles(RenderContext& context) {
    enableFragmentProfile(context);
    enableVertexProfile(context);
}

void disableProfiles(RenderContext& context) {
    disableFragmentProfile(context);
    disableVertexProfile(context);
}

void createPostEffect(RenderContext& context, const char* path, int programSlot) {
    createShaderContext(context);
    enableFragmentProfile(context);
    createFragmentProgram(context, path, programSlot);
    loadFragmentProgram(context, programSlot);
    // loadFragmentProgram has enabled the stage again, so this has to come after it.
    disableFragmentProfile(context);
    disableVertexProfile(context);
}

void bindPostEffect(RenderContext& context, int programSlot, int textureIndex) {
    // With the vertex stage off, the fixed-function matrices place the geometry; feedbackBlur
    // depends on this for its billboards.
    disableVertexProfile(context);
    disableFragmentProfile(context);
    enableFragmentProfile(context);
    bindProgram(context, programSlot);
    bindDecal(context, programSlot, 7, "decal", textureIndex);
}

void bindPostEffect2(RenderContext& context, int programSlot, int textureIndex, int textureIndex2) {
    disableVertexProfile(context);
    enableFragmentProfile(context);
    bindProgram(context, programSlot);
    bindDecal(context, programSlot, 7, "decal", textureIndex);
    // A cell of its own keeps this handle from overwriting the one for "decal" in slot 7.
    bindDecal(context, programSlot, 8, "decal2", textureIndex2);
}

void setOptimalFragmentOptions(RenderContext&) {}
