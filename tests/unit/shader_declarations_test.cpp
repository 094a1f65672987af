// The declaration scanner of the program runtime: which global uniforms, varyings, ins and outs
// a GLSL source declares, in order, whatever comments, bodies and initialisers surround them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shading/declarations.h"

namespace {

// "u type name" / "v type name[size]" per declaration, in order.
std::vector<std::string> scanned(const std::string& source) {
    // Flattening each declaration to a line of text lets one vector comparison check order, count,
    // storage, type, name and array size together.
    std::vector<std::string> out;
    for (const shading::Declaration& d : shading::scanDeclarations(source)) {
        // The last branch takes every storage that is not uniform, varying or input, so a new
        // enumerator would be printed as an output until it gets its own case.
        const char* storage = d.storage == shading::Storage::uniform   ? "u "
                              : d.storage == shading::Storage::varying ? "v "
                              : d.storage == shading::Storage::input   ? "i "
                                                                       : "o ";
        std::string line = storage + d.type + " " + d.name;
        // An arraySize of 0 marks a plain variable, so it is written without brackets.
        if (d.arraySize > 0) line += "[" + std::to_string(d.arraySize) + "]";
        out.push_back(line);
    }
    return out;
}

TEST(ShaderDeclarations, FindsGlobalUniformsAndVaryingsInOrder) {
    // Each row isolates one difficulty. In `a = vec3(1.0, 2.0, 3.0), b` the commas inside the
    // parentheses must not split the list, and the precision qualifier is dropped from the type.
    // An array size belongs to its own name, so `m[4], n` gives an array and a plain matrix. The
    // struct member `uniformity` checks that the keyword is matched as a whole word, and `y[0]`
    // that a zero-sized array is rejected without losing the valid declaration after it.
    const struct {
        const char* what;
        const char* source;
        std::vector<std::string> expected;
    } cases[] = {
        {"plain declarations, samplers in their order",
         "#version 120\nuniform sampler2D decal2;\nuniform sampler2D decal;\nvarying vec4 lightCoord;\n"
         "void main() { gl_FragColor = vec4(0.0); }\n",
         {"u sampler2D decal2", "u sampler2D decal", "v vec4 lightCoord"}},
        {"several names, qualifiers, arrays and initialisers with commas",
         "uniform highp vec3 a = vec3(1.0, 2.0, 3.0), b;\ncentroid varying float c[2];\nuniform mat4 m[4], n;\n",
         {"u vec3 a", "u vec3 b", "v float c[2]", "u mat4 m[4]", "u mat4 n"}},
        {"comments, directives, attributes, constants and function bodies say nothing",
         "// uniform float lineComment;\n/* uniform float blockComment;\n */\n#define LOUD uniform float fromMacro;\n"
         "attribute vec4 position;\nconst float k = 1.0;\nstruct Light { vec3 where; float uniformity; };\n"
         "float helper(float x) { float y = x; return y; }\nuniform float alpha3;\n",
         {"u float alpha3"}},
        {"declarations after a function",
         "void f() { if (true) { } }\nuniform sampler2D light;\n", {"u sampler2D light"}},
        {"malformed declarations are skipped, not guessed",
         "uniform;\nuniform float;\nuniform float x[;\nuniform float y[0];\nuniform vec2 ok;\nuniform float 3z;\n",
         {"u vec2 ok"}},
        {"an unterminated comment or body ends the source",
         "uniform float before;\n/* uniform float inside;", {"u float before"}},
        {"an unclosed body", "uniform float before;\nvoid main() { uniform float inside;", {"u float before"}},
        {"ins and outs, with interpolation qualifiers; a local `in` of a function says nothing",
         "in vec4 vertexPosition;\nflat out vec4 shadedColour;\nout vec4 texCoord0[2];\n"
         "float f(in float x) { return x; }\nuniform sampler2D texture_;\n",
         {"i vec4 vertexPosition", "o vec4 shadedColour", "o vec4 texCoord0[2]", "u sampler2D texture_"}},
        {"empty", "", {}},
    };
    // The description is printed on a mismatch, and the loop goes on, so one run reports every
    // failing row.
    for (const auto& c : cases) EXPECT_EQ(scanned(c.source), c.expected) << c.what;
}

TEST(ShaderDeclarations, KindsAndSamplerTargets) {
    EXPECT_EQ(shading::valueKind("float"), shading::ValueKind::float1);
    EXPECT_EQ(shading::valueKind("vec3"), shading::ValueKind::float3);
    EXPECT_EQ(shading::valueKind("mat4"), shading::ValueKind::matrix4);
    // Both sampler types share one kind; what tells them apart is the texture target, looked up
    // separately from the type name.
    EXPECT_EQ(shading::valueKind("sampler2DShadow"), shading::ValueKind::sampler);
    EXPECT_EQ(shading::valueKind("samplerCube"), shading::ValueKind::sampler);
    // A type without a kind of its own gives `other` and is not an error.
    EXPECT_EQ(shading::valueKind("mat3"), shading::ValueKind::other);
    // Zero is the answer for a type that is not a sampler.
    EXPECT_EQ(shading::samplerTarget("vec4"), 0u);
}

}  // namespace
