// The program runtime and the effect operations on the real driver: the show's nine programs,
// per-stage enabling with fixed-function stand-ins, parameters, samplers, both GL contexts.

#include <GL/glu.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "platform/display/matrix_stack.h"
#include "platform/shading/shading.h"
#include "show/scene_slots.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/render_context.h"
#include "toolkit/shader_effects.h"
#include "toolkit/textures.h"
#include "support/scratch_folder.h"
#include "support/shared_render_context.h"

namespace {

RenderContext& context() { return renderContext(); }

// Program slots as the scene uses them; the test programs lie far above them.
constexpr int blurSlot = slots::blurProgram;
constexpr int circularBlurSlot = slots::circularBlurProgram;
constexpr int sphereSlot = slots::sphereProgram;
constexpr int twirlSlot = slots::twirlProgram;
constexpr int pixelateSlot = slots::pixelateProgram;
constexpr int pixelateFadeSlot = slots::pixelateFadeProgram;
constexpr int starSlot = slots::starProgram;

// Texture indices of the test textures.
constexpr int redTexture = 700;
constexpr int greenTexture = 701;
constexpr int whiteTexture = 702;
constexpr int greyTexture = 703;
constexpr int depthTexture = 704;
constexpr int darkTexture = 706;   // 705 is the pixelation test's ramp

std::string writeShader(const std::string& name, const std::string& text) {
    const std::string path = testsupport::scratchPath(name).string();
    std::ofstream(path) << text;
    return path;
}

void makeSolidTexture(int index, unsigned char r, unsigned char g, unsigned char b) {
    unsigned int& name = resolveTexture(context(), index);
    std::vector<unsigned char> pixels(8 * 8 * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
    }
    name = gltest::defineRgbTexture(name, 8, 8, pixels, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// A quad over the whole view under identity matrices, texture coordinates 0..u, 0..v.
void drawViewQuad(float u = 1.0f, float v = 1.0f) {
    gfx::begin(gfx::Primitive::quads);
    gfx::setTexCoord(0, 0), gfx::vertex(-1, -1, 0);
    gfx::setTexCoord(u, 0), gfx::vertex(1, -1, 0);
    gfx::setTexCoord(u, v), gfx::vertex(1, 1, 0);
    gfx::setTexCoord(0, v), gfx::vertex(-1, 1, 0);
    gfx::end();
}

// A projection effect's programs, created as the render passes create them.
void createProgramPair(const char* vertexFile, const char* fragmentFile, int slot) {
    RenderContext& rc = context();
    createShaderContext(rc);
    createVertexProgram(rc, vertexFile, slot);
    createFragmentProgram(rc, fragmentFile, slot + 1);
    fetchParameter(rc, slot, 5, "ModelViewProj");
    fetchParameter(rc, slot, 6, "ModelViewLightProj");
    fetchParameter(rc, slot, 14, "ModelViewObject");
    loadVertexProgram(rc, slot);
    loadFragmentProgram(rc, slot + 1);
    disableFragmentProfile(rc);
    disableVertexProfile(rc);
}

// The show's programs, created once in the order of the scene set-up: the projection pairs
// first, the post effects after them.
struct ShippedPrograms {
    std::string log;
    int links = 0;
};

const ShippedPrograms& shippedPrograms() {
    static const ShippedPrograms made = [] {
        gltest::makeWindowCurrent();
        ShippedPrograms result;
        const int linksBefore = shading::linkCount();
        ::testing::internal::CaptureStderr();
        createProgramPair("cgeffects/vertex_projection_anisotropic_normal",
                          "cgeffects/fragment_projection_anisotropic_untextured", sphereSlot);
        createProgramPair("cgeffects/vertex_projection_anisotropic_normal",
                          "cgeffects/fragment_projection_anisotropic_untextured_c", twirlSlot);
        createProgramPair("cgeffects/vertex_projection_all_fish", "cgeffects/fragment_projection_all_star", starSlot);
        createPostEffect(context(), "cgeffects/fragment_Blur256", blurSlot);
        createPostEffect(context(), "cgeffects/fragment_Blur_circular", circularBlurSlot);
        createPostEffect(context(), "cgeffects/fragment_pixelate2", pixelateSlot);
        createPostEffect(context(), "cgeffects/fragment_pixelate3", pixelateFadeSlot);
        result.log = ::testing::internal::GetCapturedStderr();
        result.links = shading::linkCount() - linksBefore;
        return result;
    }();
    return made;
}

GLenum activeTextureUnit() {
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    return static_cast<GLenum>(unit);
}

class ShaderEffectsTest : public gltest::GlTest {
protected:
    void SetUp() override {
        gltest::GlTest::SetUp();
        shippedPrograms();
        disableProfiles(context());
        makeSolidTexture(redTexture, 200, 0, 0);
        makeSolidTexture(greenTexture, 0, 100, 0);
        makeSolidTexture(whiteTexture, 255, 255, 255);
        makeSolidTexture(greyTexture, 128, 128, 128);
    }
    void TearDown() override {
        gltest::makeOtherTargetCurrent();
        disableProfiles(context());
        gltest::makeWindowCurrent();
        disableProfiles(context());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
};

// --- The shipped programs --------------------------------------------------------------------

TEST_F(ShaderEffectsTest, ShippedProgramsCompileAndLinkWithoutAnyMessage) {
    const ShippedPrograms& shipped = shippedPrograms();
    EXPECT_EQ(shipped.log, "");
    EXPECT_GT(shipped.links, 0);
    for (const int slot : {sphereSlot, sphereSlot + 1, twirlSlot, twirlSlot + 1, starSlot, starSlot + 1, blurSlot,
                           circularBlurSlot, pixelateSlot, pixelateFadeSlot})
        EXPECT_TRUE(shading::isProgramCompiled(context().programs[slot])) << "slot " << slot;
}

TEST_F(ShaderEffectsTest, ShippedProgramsDeclareTheParametersTheShowSets) {
    struct Case {
        int slot;
        std::vector<const char*> names;
    };
    const std::vector<const char*> vertexNames = {"ModelViewProj", "ModelViewLightProj", "ModelViewObject",
                                                  "CameraPos", "LightPos"};
    const Case cases[] = {
        {sphereSlot, vertexNames},          {sphereSlot + 1, {"decal", "light"}},
        {twirlSlot, vertexNames},           {twirlSlot + 1, {"decal", "light"}},
        {starSlot, vertexNames},            {starSlot + 1, {"decal", "light", "texture", "texture2"}},
        {blurSlot, {"decal"}},              {circularBlurSlot, {"decal"}},
        {pixelateSlot, {"decal", "decal2", "alpha3"}}, {pixelateFadeSlot, {"decal", "decal2", "alpha3"}},
    };
    for (const Case& c : cases)
        for (const char* name : c.names)
            EXPECT_NE(shading::namedParameter(context().programs[c.slot], name), nullptr)
                << "slot " << c.slot << " lacks " << name;
}

// Every post effect keeps a flat picture flat, modulated by the current colour as fixed-function
// texturing would be. The pixelations without their weight leave it at its brightness; the
// glows roll bright values off with a soft knee, so a mid grey comes out a little darker, never
// brighter; the closing pixelation at its full weight brightens its tiles and glazes each one
// alike (grout, bevel and gloss), so a flat picture becomes a grid of equal tiles: the same
// point of two tiles matches, and the tile's flat middle is brighter than the picture.
TEST_F(ShaderEffectsTest, PostEffectsKeepAFlatPictureAndModulateByColour) {
    enum class Level { kept, rolledOff, brightened };
    const struct {
        int slot;
        double alpha3;
        Level level;
    } cases[] = {{blurSlot, 0.0, Level::rolledOff},        {circularBlurSlot, 0.0, Level::rolledOff},
                 {pixelateSlot, 0.0, Level::kept},         {pixelateSlot, 1.0, Level::kept},
                 {pixelateFadeSlot, 0.0, Level::kept},     {pixelateFadeSlot, 0.08, Level::brightened}};
    for (const auto& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + " alpha3 " + std::to_string(c.alpha3));
        glClear(GL_COLOR_BUFFER_BIT);
        bindPostEffect2(context(), c.slot, greyTexture, greyTexture);
        setNamedFloat(context(), c.slot, "alpha3", c.alpha3);
        setNamedFloat(context(), c.slot, "pictureGrowth", 1.0);   // as the scene sets it, at 800 x 600
        gfx::setColour(1.0f, 0.5f, 1.0f);
        drawViewQuad(0.78125f, 0.5859375f);
        disableProfiles(context());
        // The middle of a 40-pixel tile, and the same point one tile to the right and one up
        // (for the tiles) or a few pixels away (for the rest).
        const bool tiled = c.level == Level::brightened;
        const gltest::Rgba centre = tiled ? gltest::pixelAt(420, 300) : gltest::pixelAt(400, 300);
        const gltest::Rgba nearby = tiled ? gltest::pixelAt(460, 340) : gltest::pixelAt(410, 304);
        switch (c.level) {
        case Level::kept:
            EXPECT_NEAR(centre.r, 128, 2);
            EXPECT_NEAR(centre.g, 64, 2);
            EXPECT_NEAR(centre.b, 128, 2);
            break;
        case Level::rolledOff:
            EXPECT_NEAR(centre.g * 2, centre.r, 3);
            EXPECT_NEAR(centre.b, centre.r, 2);
            EXPECT_LE(centre.r, 128);
            EXPECT_GE(centre.r, 96);
            break;
        case Level::brightened:
            EXPECT_GT(centre.r + centre.g + centre.b, 128 + 64 + 128 + 40);
            break;
        }
        EXPECT_NEAR(nearby.r, centre.r, 2);
        EXPECT_NEAR(nearby.g, centre.g, 2);
        EXPECT_NEAR(nearby.b, centre.b, 2);
    }
}

// The glows' soft knee: dark values pass as they are, white comes out well below white, and
// brighter stays brighter.
TEST_F(ShaderEffectsTest, GlowsRollHighlightsOffAndKeepShadows) {
    makeSolidTexture(darkTexture, 48, 48, 48);
    for (const int slot : {blurSlot, circularBlurSlot}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const auto levelOf = [&](int texture) {
            glClear(GL_COLOR_BUFFER_BIT);
            bindPostEffect(context(), slot, texture);
            gfx::setColour(1.0f, 1.0f, 1.0f);
            drawViewQuad(0.78125f, 0.5859375f);
            disableProfiles(context());
            return gltest::pixelAt(400, 300).r;
        };
        const int dark = levelOf(darkTexture), grey = levelOf(greyTexture), white = levelOf(whiteTexture);
        EXPECT_NEAR(dark, 48, 2);
        EXPECT_LT(white, 160);
        EXPECT_GT(white, grey);
        EXPECT_GT(grey, dark);
    }
}

// The pixelations follow alpha3: a 256-step ramp stays fine without it and falls into a few
// dozen blocks at full strength. The closing pixelation glazes its tiles (grout and bevel at
// the rim, a gloss across the top), so its blocks are read where the glaze is alike: the
// points at 0.3 and 0.7 across a tile's flat middle hold one colour, which rises tile by tile
// with the ramp.
TEST_F(ShaderEffectsTest, PixelationCoarsensTheImageAsAlpha3Rises) {
    unsigned int& ramp = resolveTexture(context(), 705);
    std::vector<unsigned char> pixels(256 * 3);
    for (int x = 0; x < 256; ++x) pixels[size_t(x) * 3] = static_cast<unsigned char>(x);
    ramp = gltest::defineRgbTexture(ramp, 256, 1, pixels, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    const struct {
        int slot;
        double alpha3;
        bool coarse;
    } cases[] = {{pixelateSlot, 0.0, false}, {pixelateSlot, 1.0, true},
                 {pixelateFadeSlot, 0.0, false}, {pixelateFadeSlot, 0.08, true}};
    for (const auto& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        bindPostEffect2(context(), c.slot, 705, greyTexture);
        setNamedFloat(context(), c.slot, "alpha3", c.alpha3);
        setNamedFloat(context(), c.slot, "pictureGrowth", 1.0);   // as the scene sets it, at 800 x 600
        drawViewQuad();
        disableProfiles(context());
        const std::vector<unsigned char> row = gltest::readPixels(0, 300, gltest::windowWidth, 1);
        const auto red = [&](int x) { return int(row[size_t(x) * 4]); };
        int steps = 0;
        for (int x = 1; x < gltest::windowWidth; ++x) steps += red(x) != red(x - 1);
        if (!c.coarse) {
            EXPECT_GT(steps, 200) << "slot " << c.slot << " alpha3 " << c.alpha3;
        } else if (c.slot == pixelateSlot) {
            EXPECT_LT(steps, 45) << "slot " << c.slot << " alpha3 " << c.alpha3;
        } else {
            const double tilePixels = 40.0 / 1024.0 * gltest::windowWidth;   // 40 texels of the 1024 the quad spans
            int previous = -1, unclipped = 0;
            for (int k = 0; (k + 1) * tilePixels < gltest::windowWidth; ++k) {
                const int left = red(int((k + 0.3) * tilePixels)), right = red(int((k + 0.7) * tilePixels));
                EXPECT_NEAR(left, right, 1) << "tile " << k;
                if (left < 250) {   // the tiles' gain takes the upper half of the ramp to white
                    EXPECT_GT(left, previous) << "tile " << k;
                    ++unclipped;
                }
                previous = left;
            }
            EXPECT_GT(unclipped, 8);
        }
    }
}

// --- Post effects: samplers and units --------------------------------------------------------

// A post effect showing decal's red and decal2's green, created once.
constexpr int mixSlot = 900;
std::string mixSource(const std::string& declarations, const std::string& extra = "") {
    return "in vec4 texCoord0;\n" + declarations +
           "void main() {\n"
           "    vec2 uv = texCoord0.xy;\n"
           "    fragColour = vec4(texture(decal, uv).r, texture(decal2, uv).g, 0.0, 1.0)" + extra + ";\n"
           "}\n";
}

int mixProgram() {
    static const bool created = [] {
        createPostEffect(context(),
                         writeShader("decal_first.frag", mixSource("uniform sampler2D decal;\nuniform sampler2D decal2;\n")).c_str(),
                         mixSlot);
        return true;
    }();
    (void)created;
    return mixSlot;
}

TEST_F(ShaderEffectsTest, PostEffectSamplesDecalAndDecal2FromTheirUnits) {
    createPostEffect(context(), writeShader("decal2_first.frag", mixSource("uniform sampler2D decal2, decal;\n")).c_str(), 901);
    // A varying of its own: the fixed-function stand-in must still link with it.
    createPostEffect(context(),
                     writeShader("own_varying.frag",
                                 mixSource("uniform sampler2D decal;\nuniform sampler2D decal2;\nvarying vec4 glint;\n",
                                           " + glint * 0.0"))
                         .c_str(),
                     902);
    const struct {
        const char* what;
        int slot;
    } cases[] = {{"decal declared first", mixProgram()}, {"decal2 declared first", 901}, {"own varying", 902}};
    for (const auto& c : cases) {
        ASSERT_TRUE(shading::isProgramCompiled(context().programs[c.slot])) << c.what;
        glClear(GL_COLOR_BUFFER_BIT);
        bindPostEffect2(context(), c.slot, redTexture, greenTexture);
        EXPECT_EQ(activeTextureUnit(), static_cast<GLenum>(GL_TEXTURE0)) << c.what;
        drawViewQuad();
        disableProfiles(context());
        const gltest::Rgba centre = gltest::pixelAt(400, 300);
        EXPECT_EQ(centre.r, 200) << c.what;
        EXPECT_EQ(centre.g, 100) << c.what;
        EXPECT_EQ(centre.b, 0) << c.what;
    }
}

TEST_F(ShaderEffectsTest, BindPostEffectLeavesOnlyTheFragmentStageOnAndDecalOnUnitZero) {
    bindPostEffect(context(), blurSlot, redTexture);
    EXPECT_NE(shading::programInUse(), 0u);
    EXPECT_EQ(activeTextureUnit(), static_cast<GLenum>(GL_TEXTURE0));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<unsigned int>(bound), resolveTexture(context(), redTexture));
    // The fragment stage is what keeps the program in use: disabling it returns to fixed function.
    disableFragmentProfile(context());
    EXPECT_EQ(shading::programInUse(), 0u);
}

// --- Float parameters ------------------------------------------------------------------------

TEST_F(ShaderEffectsTest, NamedFloatReachesTheProgramAndAMissingNameChangesNothing) {
    const int slot = 910;
    createPostEffect(context(), writeShader("alpha3.frag", "uniform sampler2D decal;\nuniform float alpha3;\n"
                                                           "void main() { fragColour = vec4(alpha3, 0.0, 0.0, 1.0); }\n")
                                    .c_str(),
                     slot);
    // Set while the program is not in use: uploaded when it comes into use.
    const double value = 0.75;
    setNamedFloat(context(), slot, "alpha3", value);
    bindPostEffect(context(), slot, redTexture);
    drawViewQuad();
    EXPECT_NEAR(gltest::pixelAt(400, 300).r, 191, 1);

    const double zero = 0.0;
    setNamedFloat(context(), slot, "beta", zero);
    EXPECT_EQ(context().parameters[slot][14], nullptr);
    glClear(GL_COLOR_BUFFER_BIT);
    drawViewQuad();
    EXPECT_NEAR(gltest::pixelAt(400, 300).r, 191, 1);

    // Set while in use: takes effect for the next draw.
    const double quarter = 0.25;
    setNamedFloat(context(), slot, "alpha3", quarter);
    drawViewQuad();
    EXPECT_NEAR(gltest::pixelAt(400, 300).r, 64, 1);
}

// --- Empty slots and bad slot numbers --------------------------------------------------------

TEST_F(ShaderEffectsTest, EmptySlotsAndSlotsOutsideTheTablesDoNothing) {
    bindPostEffect(context(), blurSlot, redTexture);
    const unsigned int inUse = shading::programInUse();
    ASSERT_NE(inUse, 0u);
    const double value = 1.0;
    for (const int slot : {950, -1, programSlotCount}) {
        bindProgram(context(), slot);
        setNamedFloat(context(), slot, "alpha3", value);
        fetchParameter(context(), slot, 7, "decal");
        fetchParameter(context(), blurSlot, slot, "decal");
        setTextureMatrix(context(), slot, 14);
        setParameter3(context(), blurSlot, slot, 1, 2, 3);
        enableTextureParameter(context(), slot, 7);
        loadFragmentProgram(context(), slot);   // the fragment stage is on already
        EXPECT_EQ(shading::programInUse(), inUse) << "slot " << slot;
    }
    bindPostEffect(context(), 950, redTexture);
    EXPECT_EQ(shading::programInUse(), inUse);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- Broken and missing files ----------------------------------------------------------------

TEST_F(ShaderEffectsTest, ABrokenOrMissingFileLeavesItsSlotUnusableAndSaysWhy) {
    const std::string brokenFragment = writeShader("broken.frag", "void main() { fragColour = nope; }\n");
    const std::string brokenVertex = writeShader("broken.vert", "void main() { gl_Position = 1.0 +; }\n");
    const std::string missing = testsupport::scratchPath("no_such_program").string();
    const struct {
        bool vertex;
        std::string path;
        const char* says;
        int slot;
    } cases[] = {{false, brokenFragment, "compile failed", 920},
                 {true, brokenVertex, "compile failed", 923},
                 {false, missing, "cannot read", 926}};
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        if (c.vertex)
            createProgramPair(c.path.c_str(), "cgeffects/fragment_Blur256", c.slot);
        else
            createPostEffect(context(), c.path.c_str(), c.slot);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.path), std::string::npos) << log;
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
        EXPECT_FALSE(shading::isProgramCompiled(context().programs[c.slot])) << c.path;
        EXPECT_EQ(shading::namedParameter(context().programs[c.slot], "decal"), nullptr) << c.path;
    }

    // Binding an unusable program changes nothing, whatever the stages show.
    bindPostEffect(context(), mixProgram(), redTexture);
    enableVertexProfile(context());
    const unsigned int inUse = shading::programInUse();
    for (const int slot : {920, 923, 926}) {
        bindPostEffect(context(), slot, redTexture);
        enableVertexProfile(context());
        bindProgram(context(), slot);
        EXPECT_EQ(shading::programInUse(), inUse) << "slot " << slot;
    }

    // And the show draws on.
    disableProfiles(context());
    gfx::setTexturing(true);
    gfx::setColour(0.0f, 0.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, resolveTexture(context(), whiteTexture));
    drawViewQuad();
    gfx::setTexturing(false);
    const gltest::Rgba centre = gltest::pixelAt(400, 300);
    EXPECT_EQ(centre.b, 255);
    EXPECT_EQ(centre.r, 0);
}

TEST_F(ShaderEffectsTest, APairThatFailsToLinkSaysWhyAndDrawsAsFixedFunction) {
    // The fragment program reads a varying the vertex program writes with another type.
    const std::string vertex = writeShader("plain.vert", "in vec4 vertexPosition;\nout vec2 glow;\n"
                                                          "void main() { gl_Position = vertexPosition; glow = vec2(1.0); }\n");
    const std::string fragment = writeShader("needs_glow.frag", "in vec4 glow;\n"
                                                                "void main() { fragColour = glow; }\n");
    ::testing::internal::CaptureStderr();
    const int linksBefore = shading::linkCount();
    createProgramPair(vertex.c_str(), fragment.c_str(), 930);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("link of " + vertex + " with " + fragment + " failed"), std::string::npos) << log;
    EXPECT_NE(log.find("glow"), std::string::npos) << log;

    // Each program still works with the other stage's stand-in ...
    RenderContext& rc = context();
    bindProgram(rc, 930);
    bindProgram(rc, 931);
    enableFragmentProfile(rc);
    EXPECT_NE(shading::programInUse(), 0u);
    // ... but the pair runs fixed function, and is not linked again.
    enableVertexProfile(rc);
    EXPECT_EQ(shading::programInUse(), 0u);
    const int linksAfter = shading::linkCount();
    EXPECT_GT(linksAfter, linksBefore);
    disableProfiles(rc);
    enableProfiles(rc);
    EXPECT_EQ(shading::linkCount(), linksAfter);
}

// --- Projection pairs ------------------------------------------------------------------------

// The camera of the projection tests: looking down -z at the origin from z = 5.
void loadTestCamera(int width, int height) {
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::loadIdentity();
    gfx::perspective(60.0, double(width) / height, 0.5, 20.0);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::loadIdentity();
    gfx::lookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
}

// Where the camera puts a point: window x, y and depth.
void projectPoint(double x, double y, double z, double window[3]) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    gluProject(x, y, z, gfx::topMatrix(gfx::MatrixMode::modelView).m, gfx::topMatrix(gfx::MatrixMode::projection).m,
               viewport, &window[0], &window[1], &window[2]);
}

// A mesh-like triangle around the origin: normals, tangents in set 1, coordinates in set 0.
void drawMeshTriangle(float size) {
    const float positions[] = {-size, -size, 0, size, -size, 0, 0, size, 0};
    const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float tangents[] = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    const float texCoords[] = {-size + 0.5f, -size + 0.5f, size + 0.5f, -size + 0.5f, 0.5f, size + 0.5f};
    gfx::VertexArrays arrays;
    arrays.positions = positions;
    arrays.normals = normals;
    arrays.texCoords0 = texCoords;
    arrays.texCoords1 = tangents;
    gfx::drawArrays(gfx::Primitive::triangles, arrays, 0, 3);
}

// The light projection into 0..1 on the texture matrix, from the same place as the camera.
void setLightProjection(int slot) {
    gfx::matrixMode(gfx::MatrixMode::texture);
    gfx::loadIdentity();
    gfx::translate(0.5f, 0.5f, 0.5f);
    gfx::scale(0.5f, 0.5f, 0.5f);
    gfx::perspective(75.0, 1.0, 0.5, 20.0);
    gfx::lookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
    setTextureMatrix(context(), slot, 6);
    gfx::loadIdentity();
    gfx::matrixMode(gfx::MatrixMode::modelView);
}

TEST_F(ShaderEffectsTest, ProjectionPairsPlaceTheMeshByItsObjectMatrixWhereTheCameraSeesIt) {
    RenderContext& rc = context();
    for (const int slot : {sphereSlot, twirlSlot, starSlot}) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        loadTestCamera(gltest::windowWidth, gltest::windowHeight);
        bindProgram(rc, slot);
        bindProgram(rc, slot + 1);
        enableFragmentProfile(rc);
        enableVertexProfile(rc);
        fetchParameter(rc, slot, 1, "CameraPos");
        setParameter3(rc, slot, 1, 0, 0, 5);
        fetchParameter(rc, slot, 2, "LightPos");
        setParameter3(rc, slot, 2, 0, 0, 5);
        setLightProjection(slot);
        setModelViewProjection(rc, slot, 5);
        for (const auto& [parameterSlot, name] : {std::pair{7, "decal"}, std::pair{9, "light"}}) {
            fetchParameter(rc, slot + 1, parameterSlot, name);
            setTextureParameter(rc, slot + 1, parameterSlot, resolveTexture(rc, whiteTexture));
            enableTextureParameter(rc, slot + 1, parameterSlot);
        }
        // The object's placement, built on the texture matrix as the mesh display does.
        gfx::matrixMode(gfx::MatrixMode::texture);
        gfx::loadIdentity();
        gfx::translate(1.5f, 0.5f, 0.0f);
        setTextureMatrix(rc, slot, 14);
        gfx::loadIdentity();
        gfx::matrixMode(gfx::MatrixMode::modelView);

        drawMeshTriangle(0.3f);
        disableProfiles(rc);

        double placed[3];
        double origin[3];
        projectPoint(1.5, 0.5, 0.0, placed);
        projectPoint(0.0, 0.0, 0.0, origin);
        const gltest::Rgba atPlace = gltest::pixelAt(int(placed[0]), int(placed[1]));
        const gltest::Rgba atOrigin = gltest::pixelAt(int(origin[0]), int(origin[1]));
        EXPECT_GT(atPlace.r + atPlace.g + atPlace.b, 60) << "slot " << slot;
        EXPECT_EQ(atOrigin.r + atOrigin.g + atOrigin.b, 0) << "slot " << slot;
        if (slot == sphereSlot) gltest::writePng(testsupport::scratchPath("shader_projection_pair.png").string(), 800, 600);
    }
}

TEST_F(ShaderEffectsTest, VertexOnlyDrawWritesDepthIntoADepthTexture) {
    RenderContext& rc = context();
    constexpr int size = 64;
    createDepthTexture(rc, depthTexture, size);
    const unsigned int depthFramebuffer = depthTextureFramebuffer(rc, depthTexture);
    ASSERT_NE(depthFramebuffer, 0u);
    drawIntoFramebuffer(depthFramebuffer);
    glViewport(0, 0, size, size);
    loadTestCamera(size, size);
    glEnable(GL_DEPTH_TEST);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);

    bindProgram(rc, sphereSlot);
    bindProgram(rc, sphereSlot + 1);
    enableVertexProfile(rc);
    disableFragmentProfile(rc);
    EXPECT_NE(shading::programInUse(), 0u);
    setModelViewProjection(rc, sphereSlot, 5);
    gfx::matrixMode(gfx::MatrixMode::texture);
    gfx::loadIdentity();
    setTextureMatrix(rc, sphereSlot, 14);   // the object sits where it is modelled
    gfx::matrixMode(gfx::MatrixMode::modelView);
    // A quad tilted in depth, over the middle of the view only.
    gfx::begin(gfx::Primitive::quads);
    gfx::vertex(-0.5f, -0.5f, -0.5f);
    gfx::vertex(0.5f, -0.5f, -0.5f);
    gfx::vertex(0.5f, 0.5f, 0.5f);
    gfx::vertex(-0.5f, 0.5f, 0.5f);
    gfx::end();
    disableVertexProfile(rc);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    drawIntoFramebuffer(0);

    std::vector<float> depth(size * size);
    glBindTexture(GL_TEXTURE_2D, resolveTexture(rc, depthTexture));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glBindTexture(GL_TEXTURE_2D, 0);

    for (const double y : {-0.3, 0.0, 0.3}) {
        const double z = y;   // the quad's depth rises with its height
        double window[3];
        projectPoint(0.0, y, z, window);
        const float held = depth[size_t(int(window[1])) * size + size_t(int(window[0]))];
        EXPECT_NEAR(held, window[2], 2e-3) << "at y " << y;
    }
    EXPECT_FLOAT_EQ(depth[0], 1.0f);   // a corner the quad does not reach keeps the cleared depth
    EXPECT_EQ(gltest::pixelAt(size / 2, size / 2).r, 0);   // nothing reached the window
}

// --- Two targets and no links during the show ------------------------------------------------

// A frame's worth of the show's program use: the passes, the mesh display and the composition.
void runShowLikeFrame() {
    RenderContext& rc = context();
    const double strength = 0.3;
    // Depth pass and camera pass with the scene's slot 0 and the empty slot 1.
    bindProgram(rc, blurSlot);
    bindProgram(rc, blurSlot + 1);
    enableVertexProfile(rc);
    disableFragmentProfile(rc);
    drawViewQuad();
    enableFragmentProfile(rc);
    enableVertexProfile(rc);
    drawViewQuad();
    disableProfiles(rc);
    // Meshes through each projection pair.
    for (const int slot : {sphereSlot, twirlSlot, starSlot}) {
        bindProgram(rc, slot);
        bindProgram(rc, slot + 1);
        enableFragmentProfile(rc);
        enableVertexProfile(rc);
        setModelViewProjection(rc, slot, 5);
        setTextureMatrix(rc, slot, 14);
        drawMeshTriangle(0.2f);
        disableFragmentProfile(rc);
        disableVertexProfile(rc);
    }
    // Blurs and slices.
    bindPostEffect(rc, blurSlot, redTexture);
    drawViewQuad();
    bindPostEffect(rc, circularBlurSlot, redTexture);
    drawViewQuad();
    for (const int slot : {pixelateSlot, pixelateFadeSlot}) {
        bindPostEffect2(rc, slot, redTexture, greenTexture);
        setNamedFloat(rc, slot, "alpha3", strength);
        drawViewQuad();
        disableProfiles(rc);
        drawViewQuad();
    }
    disableProfiles(rc);
}

TEST_F(ShaderEffectsTest, ProgramsRunInBothTargetsWithoutAnyLinkAfterCreation) {
    const int mix = mixProgram();   // created (and linked) before the count starts
    const int linksBefore = shading::linkCount();
    runShowLikeFrame();
    gltest::makeOtherTargetCurrent();
    ASSERT_NE(gltest::otherTarget(), nullptr);
    gltest::resetState();
    runShowLikeFrame();
    EXPECT_EQ(shading::linkCount(), linksBefore);

    // Each target has its own stage state: the effect enabled on the other one ...
    bindPostEffect2(context(), mix, redTexture, greenTexture);
    const unsigned int inShared = shading::programInUse();
    EXPECT_NE(inShared, 0u);
    glClear(GL_COLOR_BUFFER_BIT);
    drawViewQuad();
    const gltest::Rgba other = gltest::pixelAt(400, 300);
    EXPECT_EQ(other.r, 200);
    EXPECT_EQ(other.g, 100);

    // ... is not in use on the window's, until enabled there too.
    gltest::makeWindowCurrent();
    EXPECT_EQ(shading::programInUse(), 0u);
    bindPostEffect2(context(), mix, greenTexture, redTexture);
    glClear(GL_COLOR_BUFFER_BIT);
    drawViewQuad();
    const gltest::Rgba window = gltest::pixelAt(400, 300);
    EXPECT_EQ(window.r, 0);
    EXPECT_EQ(window.g, 0);
    gltest::makeOtherTargetCurrent();
    EXPECT_EQ(shading::programInUse(), inShared);
    gltest::makeWindowCurrent();
    EXPECT_EQ(shading::linkCount(), linksBefore);
}

}  // namespace
