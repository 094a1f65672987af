/*
 * Finds the global declarations of a GLSL source without a full parser. scanDeclarations has the
 * text cut into tokens, gathers those outside braces into statements ending at a semicolon, and
 * gives each statement to scanStatement, which appends one entry per declared name. Source order
 * is kept throughout, and the shading runtime numbers its samplers by it. The last two functions
 * sort type names into the kinds of value and texture targets the runtime handles.
 */
#include "platform/shading/declarations.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cctype>
#include <cstdlib>

namespace shading {
namespace {

// Identifiers and numbers as whole tokens, every other character on its own; comments and
// preprocessor lines dropped.
std::vector<std::string> tokenize(const std::string& source) {
    std::vector<std::string> tokens;
    const size_t size = source.size();
    // True until the line's first token. Spaces do not clear it, so an indented # still starts a
    // directive, while a # after other text becomes an ordinary token.
    bool lineStart = true;
    size_t i = 0;
    while (i < size) {
        const char c = source[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '/' && i + 1 < size && source[i + 1] == '/') {
            while (i < size && source[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < size && source[i + 1] == '*') {
            const size_t end = source.find("*/", i + 2);
            // A comment that is never closed swallows the rest of the source.
            i = end == std::string::npos ? size : end + 2;
        } else if (c == '#' && lineStart) {
            // A directive runs to the end of the line, continued by a backslash.
            while (i < size && !(source[i] == '\n' && source[i - 1] != '\\')) ++i;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') {
            // The dot belongs to the token, so 1.0 and colour.xyz each stay whole and never look
            // like separate names.
            const size_t start = i;
            while (i < size && (std::isalnum(static_cast<unsigned char>(source[i])) || source[i] == '_' || source[i] == '.')) ++i;
            tokens.push_back(source.substr(start, i - start));
            lineStart = false;
        } else {
            // Operators of two characters come out as two tokens, which does no harm because the
            // scan looks only for single brackets, braces, commas and semicolons.
            tokens.emplace_back(1, c);
            lineStart = false;
            ++i;
        }
    }
    return tokens;
}

bool isQualifier(const std::string& token) {
    // Precision and interpolation words are listed so that the scan can step over them to the
    // type, as in "uniform highp vec3 tint". A statement that begins with a word not listed here
    // declares nothing for this scan.
    static const char* const qualifiers[] = {"uniform", "varying", "attribute", "const", "invariant", "centroid",
                                             "flat", "smooth", "noperspective", "lowp", "mediump", "highp", "in",
                                             "out"};
    for (const char* qualifier : qualifiers)
        if (token == qualifier) return true;
    return false;
}

bool isIdentifier(const std::string& token) {
    return !token.empty() && (std::isalpha(static_cast<unsigned char>(token[0])) || token[0] == '_');
}

// One global statement (without its ';'): a uniform or varying declaration adds its names.
void scanStatement(const std::vector<std::string>& statement, std::vector<Declaration>& declarations) {
    size_t i = 0;
    bool uniform = false;
    bool varying = false;
    bool input = false;
    bool output = false;
    // Qualifiers may come in any order and number; the first other token is taken as the type.
    while (i < statement.size() && isQualifier(statement[i])) {
        uniform = uniform || statement[i] == "uniform";
        varying = varying || statement[i] == "varying";
        input = input || statement[i] == "in";
        output = output || statement[i] == "out";
        ++i;
    }
    // Drops statements with qualifiers but no storage of interest, such as "const float k = 2.0",
    // as well as those that end before a type.
    if (!(uniform || varying || input || output) || i >= statement.size() || !isIdentifier(statement[i]) ||
        statement[i] == "struct")
        return;
    Declaration declaration;
    // If several storage words appear, uniform wins, then varying, then in.
    declaration.storage = uniform   ? Storage::uniform
                          : varying ? Storage::varying
                          : input   ? Storage::input
                                    : Storage::output;
    declaration.type = statement[i++];
    while (i < statement.size()) {
        // Stopping here keeps the names already added from this statement.
        if (!isIdentifier(statement[i])) return;
        declaration.name = statement[i++];
        // The same object serves every name of the statement: type and storage carry over, and the
        // size has to be reset. In "uniform float a[4], b" a gets 4 and b gets 0.
        declaration.arraySize = 0;
        if (i < statement.size() && statement[i] == "[") {
            // The size has to be a single token between the brackets. For a[4] with "[" at index
            // 3, the "]" is at 5 and the scan goes on at 6.
            if (i + 2 >= statement.size() || statement[i + 2] != "]") return;
            // atoi gives 0 for a name, so an array sized by a constant or a macro is left out,
            // along with the names after it.
            declaration.arraySize = std::atoi(statement[i + 1].c_str());
            if (declaration.arraySize <= 0) return;
            i += 3;
        }
        declarations.push_back(declaration);
        // Skip an initialiser up to the next declarator.
        int depth = 0;
        // Only a comma outside brackets separates names. In "uniform vec2 a = vec2(0.0, 1.0), b"
        // the first comma is at depth 1 and is skipped; the second leads on to b.
        while (i < statement.size() && !(depth == 0 && statement[i] == ",")) {
            if (statement[i] == "(" || statement[i] == "[") ++depth;
            if (statement[i] == ")" || statement[i] == "]") --depth;
            ++i;
        }
        if (i < statement.size()) ++i;   // the ','
    }
}

}  // namespace

std::vector<Declaration> scanDeclarations(const std::string& source) {
    const std::vector<std::string> tokens = tokenize(source);
    std::vector<Declaration> declarations;
    std::vector<std::string> statement;
    int depth = 0;
    for (const std::string& token : tokens) {
        if (token == "{") {
            ++depth;
            // The tokens gathered so far were the header of the body, so they go too. The members
            // of a uniform block are skipped in the same way.
            statement.clear();   // a function or struct body: nothing global inside
        } else if (token == "}") {
            // A stray closing brace leaves the depth at 0, so the declarations after it are still
            // found.
            if (depth > 0) --depth;
        } else if (depth == 0 && token == ";") {
            scanStatement(statement, declarations);
            statement.clear();
        } else if (depth == 0) {
            statement.push_back(token);
        }
    }
    // Tokens left over without a closing semicolon are not scanned.
    return declarations;
}

ValueKind valueKind(const std::string& type) {
    if (type == "float") return ValueKind::float1;
    if (type == "vec2") return ValueKind::float2;
    if (type == "vec3") return ValueKind::float3;
    if (type == "vec4") return ValueKind::float4;
    if (type == "mat4") return ValueKind::matrix4;
    // A sampler type that samplerTarget does not know falls through to other, and so gets no
    // texture unit from the runtime.
    if (samplerTarget(type) != 0) return ValueKind::sampler;
    return ValueKind::other;
}

unsigned int samplerTarget(const std::string& type) {
    // A shadow sampler has the target of its plain form, since the comparison is a matter of the
    // texture's parameters and not of its target.
    if (type == "sampler1D" || type == "sampler1DShadow") return GL_TEXTURE_1D;
    if (type == "sampler2D" || type == "sampler2DShadow") return GL_TEXTURE_2D;
    if (type == "sampler3D") return GL_TEXTURE_3D;
    if (type == "samplerCube") return GL_TEXTURE_CUBE_MAP;
    if (type == "sampler2DRect" || type == "sampler2DRectShadow") return GL_TEXTURE_RECTANGLE_ARB;
    return 0;
}

}  // namespace shading
