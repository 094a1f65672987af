#include "toolkit/shader_effects.h"

// Placeholder bodies until the effect operations land.
void createShaderContext(RenderContext&) {}
void createVertexProgram(RenderContext&, const char*, int) {}
void createFragmentProgram(RenderContext&, const char*, int) {}
void loadVertexProgram(RenderContext&, int) {}
void loadFragmentProgram(RenderContext&, int) {}
void fetchParameter(RenderContext&, int, int, const char*) {}
void setModelViewProjection(RenderContext&, int, int) {}
void setTextureMatrix(RenderContext&, int, int) {}
void setParameter1(RenderContext&, int, int, float) {}
void setParameter3(RenderContext&, int, int, float, float, float) {}
void setNamedFloat(RenderContext&, int, const char*, const double*) {}
void setTextureParameter(RenderContext&, int, int, unsigned int) {}
void enableTextureParameter(RenderContext&, int, int) {}
void bindProgram(RenderContext&, int) {}
void enableVertexProfile(RenderContext&) {}
void enableFragmentProfile(RenderContext&) {}
void disableVertexProfile(RenderContext&) {}
void disableFragmentProfile(RenderContext&) {}
void enableProfiles(RenderContext&) {}
void disableProfiles(RenderContext&) {}
void createPostEffect(RenderContext&, const char*, int) {}
void bindPostEffect(RenderContext&, int, int) {}
void bindPostEffect2(RenderContext&, int, int, int) {}
void setOptimalFragmentOptions(RenderContext&) {}
