#pragma once
// Shader effects: the render context's program table (slot 0..999) and parameter table
// (program slot x parameter slot 0..15), the thin operations on them, and the recipes that
// create and bind post-process effects.
//
// Parameter slots by convention: 1 "CameraPos", 2 "LightPos", 5 "ModelViewProj",
// 6 "ModelViewLightProj", 7 "decal", 8 "decal2" / "texture", 9 "light" / "texture2",
// 14 "ModelViewObject" or the scratch cell of setNamedFloat.
//
// Program files may be named without extension: vertex programs then read "<path>.vert",
// fragment programs "<path>.frag". Slots outside the tables and empty slots are ignored.

struct RenderContext;

// A fresh shader context for the programs created next (earlier ones stay valid).
void createShaderContext(RenderContext& context);

void createVertexProgram(RenderContext& context, const char* path, int programSlot);
void createFragmentProgram(RenderContext& context, const char* path, int programSlot);
// Compiles the program if it is not compiled yet and enables its stage.
void loadVertexProgram(RenderContext& context, int programSlot);
void loadFragmentProgram(RenderContext& context, int programSlot);

// Looks the name up in the program and stores the parameter (or none) in the cell.
void fetchParameter(RenderContext& context, int programSlot, int parameterSlot, const char* name);

// Capture the current modelview-projection / texture matrix into the cell's parameter.
void setModelViewProjection(RenderContext& context, int programSlot, int parameterSlot);
void setTextureMatrix(RenderContext& context, int programSlot, int parameterSlot);
void setParameter1(RenderContext& context, int programSlot, int parameterSlot, float value);
void setParameter3(RenderContext& context, int programSlot, int parameterSlot, float x, float y, float z);
// Fetches the name into parameter slot 14 of the row and sets it; a name the program lacks
// changes nothing.
void setNamedFloat(RenderContext& context, int programSlot, const char* name, double value);

// Sampler parameters: the GL texture name to bind, and binding it to the sampler's unit.
void setTextureParameter(RenderContext& context, int programSlot, int parameterSlot, unsigned int glTextureName);
void enableTextureParameter(RenderContext& context, int programSlot, int parameterSlot);

void bindProgram(RenderContext& context, int programSlot);
void enableVertexProfile(RenderContext& context);
void enableFragmentProfile(RenderContext& context);
void disableVertexProfile(RenderContext& context);
void disableFragmentProfile(RenderContext& context);
// Fragment first, then vertex, in both.
void enableProfiles(RenderContext& context);
void disableProfiles(RenderContext& context);

// A fragment program at the slot in a context of its own; leaves both profiles disabled.
void createPostEffect(RenderContext& context, const char* path, int programSlot);
// Fixed-function vertex stage, the slot's fragment program with texture index t as "decal"
// (and t2 as "decal2"). Leaves the fragment profile enabled.
void bindPostEffect(RenderContext& context, int programSlot, int textureIndex);
void bindPostEffect2(RenderContext& context, int programSlot, int textureIndex, int textureIndex2);

// Called once when the GL context is first set up; nothing to tune on this runtime.
void setOptimalFragmentOptions(RenderContext& context);
