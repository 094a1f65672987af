#pragma once
// The global uniform, varying, in and out declarations of a GLSL source, in the order they
// appear.
// The runtime needs them beyond what the driver reports: parameters are looked up by name
// whatever the driver optimised away, samplers take texture units in declaration order, and
// a fragment program's varyings (its "in" declarations) tell its vertex stand-in what to write.

#include <string>
#include <vector>

namespace shading {

enum class Storage { uniform, varying, input, output };
enum class ValueKind { float1, float2, float3, float4, matrix4, sampler, other };

struct Declaration {
    Storage storage = Storage::uniform;
    std::string type;    // "vec3", "sampler2D", ...
    std::string name;    // as the source spells it
    int arraySize = 0;   // 0: not an array
};

std::vector<Declaration> scanDeclarations(const std::string& source);

ValueKind valueKind(const std::string& type);

// GL_TEXTURE_2D and so on for a sampler type; 0 for anything else.
unsigned int samplerTarget(const std::string& type);

}  // namespace shading
