#include "platform/shading/shading.h"

// Placeholder bodies until the runtime lands.
struct ShaderContext {};
struct ShaderProgram {};
struct ShaderParameter {};

namespace shading {

ShaderContext* createContext() { return nullptr; }
ShaderProgram* createProgramFromFile(ShaderContext*, const char*, Stage) { return nullptr; }
bool isProgramCompiled(const ShaderProgram*) { return false; }
void compileProgram(ShaderProgram*) {}
Stage programStage(const ShaderProgram*) { return Stage::vertex; }
ShaderParameter* namedParameter(ShaderProgram*, const char*) { return nullptr; }
void bindProgram(ShaderProgram*) {}
void enableStage(Stage) {}
void disableStage(Stage) {}
void setParameter1f(ShaderParameter*, float) {}
void setParameter3f(ShaderParameter*, float, float, float) {}
void setStateMatrixParameter(ShaderParameter*, StateMatrix) {}
void setTextureParameter(ShaderParameter*, unsigned int) {}
void enableTextureParameter(ShaderParameter*) {}
int linkCount() { return 0; }
unsigned int programInUse() { return 0; }

}  // namespace shading
