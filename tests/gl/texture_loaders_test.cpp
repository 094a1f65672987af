// The JPEG texture loaders on the real driver: orientation, normal maps, alpha and the film texture.

#include <GL/gl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "platform/display/message_box.h"
#include "support/jpeg_files.h"
#include "support/scratch_folder.h"
#include "toolkit/render_context.h"
#include "toolkit/texture_loaders.h"
#include "toolkit/textures.h"
#include "support/shared_render_context.h"

using namespace jpegtest;

namespace {

// The loading tests, all but the film one, share this index, so each load replaces the texels of
// the one before; a test that loads twice reads the first result back before it loads again.
constexpr int testTextureIndex = 86100;     // absolute, away from the show's own slots

struct Texels {
    int width = 0, height = 0, channels = 3;
    std::vector<unsigned char> bytes;
    // Rows are packed without padding, and row 0 is the first row GL returns, the bottom of the
    // image. With width 256 and 3 channels, at(100, 1) points at byte (256 + 100) * 3 = 1068.
    // Nothing checks the range, so x and y must lie within the size read back.
    const unsigned char* at(int x, int y) const { return &bytes[(size_t(y) * width + x) * channels]; }
};

// Takes the size from level 0 of the texture itself, so a wrongly sized upload shows in width and
// height. The texture stays bound on return, and the tests that query filters afterwards rely on
// that.
Texels readTexture(RenderContext& context, int index, int channels) {
    bindTexture(context, index);
    Texels texels;
    texels.channels = channels;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texels.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texels.height);
    // If the read back fails, every byte stays 0xAB; zeros would pass for the alpha of 0 that one
    // test expects.
    texels.bytes.assign(size_t(texels.width) * texels.height * channels, 0xAB);
    // At GL's default alignment of 4, a row of 37 RGB texels (111 bytes) would be written as 112,
    // and the last rows would run past the end of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, channels == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, texels.bytes.data());
    return texels;
}

class TextureLoaders : public gltest::GlTest {
protected:
    RenderContext& context = renderContext();
    std::filesystem::path directory =
        testsupport::scratchPath("loaders");

    void SetUp() override {
        GlTest::SetUp();
        // Makes the scratch folder along with the subfolder in which the film texture is looked
        // up.
        std::filesystem::create_directories(directory / "textures");
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // Writes the encoded picture into the scratch folder and returns its path. Callers keep the
    // string alive while they use its c_str(). A name used again replaces the earlier file, as the
    // alpha test does on its second pass.
    std::string write(const std::string& name, const Picture& picture, EncodeOptions options = {2, 2, 95}) {
        const std::string path = (directory / name).string();
        writeFile(path, encode(picture, options));
        return path;
    }
};

// A picture whose every line differs, so a flipped or shifted row shows.
Picture rowCoded(int width, int height) {
    Picture picture = flatPicture(width, height, 0, 0, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &picture.pixels[(size_t(y) * width + x) * 3];
            p[0] = uint8_t(y * 2);
            p[1] = uint8_t(x);
            p[2] = uint8_t(255 - y * 2);
        }
    return picture;
}

TEST_F(TextureLoaders, PlainTextureKeepsItsSizeWithTheBottomLineFirst) {
    const std::string path = write("rows.jpg", rowCoded(256, 128), {1, 1, 95});
    // JPEG is lossy, so the expected bytes come from decoding the same encoding and not from the
    // source picture; the texels can then be compared exactly.
    const Decoded decoded = decodeWithOurs(encode(rowCoded(256, 128), {1, 1, 95}));
    ASSERT_TRUE(loadTexture(context, path.c_str(), testTextureIndex));

    const Texels texels = readTexture(context, testTextureIndex, 3);
    ASSERT_EQ(texels.width, 256);
    ASSERT_EQ(texels.height, 128);
    for (const int row : {0, 1, 64, 127}) {
        const int pictureLine = 127 - row;
        for (const int x : {0, 100, 255}) {
            // The decoded picture has 4 bytes per pixel and the texels read back have 3, hence the
            // different strides.
            const uint8_t* expected = &decoded.picture.pixels[(size_t(pictureLine) * 256 + x) * 4];
            const unsigned char* texel = texels.at(x, row);
            EXPECT_EQ(texel[0], expected[0]) << "row " << row << " x " << x;
            EXPECT_EQ(texel[1], expected[1]) << "row " << row << " x " << x;
            EXPECT_EQ(texel[2], expected[2]) << "row " << row << " x " << x;
        }
    }
    EXPECT_GT(texels.at(0, 0)[0], 200);     // the bottom line is the reddest
    EXPECT_LT(texels.at(0, 127)[0], 30);

    GLint minFilter = 0, magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
}

TEST_F(TextureLoaders, OddWidthsUploadWithoutRowPadding) {
    const Picture picture = rowCoded(37, 11);
    const std::string path = write("odd.jpg", picture, {1, 1, 95});
    // 2 is neither GL's default of 4 nor the 1 that tight rows need, so a loader that leaves
    // either behind is caught. A row here is 111 bytes, which alignment 2 would also pad to 112.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);   // the caller's alignment, left as it was
    ASSERT_TRUE(loadTexture(context, path.c_str(), testTextureIndex));
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    EXPECT_EQ(alignment, 2);
    const Texels texels = readTexture(context, testTextureIndex, 3);
    ASSERT_EQ(texels.width, 37);
    // The top texel row is picture line 0; with padded rows it would drift sideways.
    const Decoded decoded = decodeWithOurs(encode(picture, {1, 1, 95}));
    EXPECT_EQ(texels.at(36, 10)[1], decoded.picture.pixels[36 * 4 + 1]);
}

TEST_F(TextureLoaders, FlatHeightGivesTheUpNormalEverywhere) {
    const std::string path = write("flat.jpg", flatPicture(64, 32, 128, 128, 128));
    ASSERT_TRUE(loadNormalMap(context, path.c_str(), testTextureIndex));
    const Texels texels = readTexture(context, testTextureIndex, 3);
    ASSERT_EQ(texels.width, 64);
    ASSERT_EQ(texels.height, 32);
    for (size_t i = 0; i < texels.bytes.size(); i += 3) {
        // The normal (0, 0, 1) is stored as (n + 1) / 2 * 255 cut to a whole number: 0 gives
        // 127.5, stored as 127, and 1 gives 255.
        ASSERT_EQ(texels.bytes[i], 127);
        ASSERT_EQ(texels.bytes[i + 1], 127);
        ASSERT_EQ(texels.bytes[i + 2], 255);
    }
}

// Heights 50 on the left half, 200 on the right: the outer columns see each other's halves.
TEST_F(TextureLoaders, NormalMapWrapsAtTheEdges) {
    Picture step = flatPicture(64, 16, 50, 50, 50);
    for (int y = 0; y < 16; ++y)
        for (int x = 32; x < 64; ++x)
            std::memset(&step.pixels[(size_t(y) * 64 + x) * 3], 200, 3);
    // The step at column 32 falls on a border of JPEG's 8 pixel blocks, so every block is flat and
    // the edge does not ring into neighbouring columns.
    const std::string path = write("step.jpg", step, {1, 1, 100});
    ASSERT_TRUE(loadNormalMap(context, path.c_str(), testTextureIndex));
    const Texels texels = readTexture(context, testTextureIndex, 3);

    // Across the seam between columns 63 and 0 the height falls from 200 to 50: Gx = 4 * (50 - 200)
    // / 255 on both sides, so the normal leans to +x: (0.920, 0, 0.391) -> (244, 127, 177). The
    // rising step between columns 31 and 32 mirrors it; flat columns point straight up.
    struct Expect {
        int column, r, g, b;
    } expectations[] = {{0, 244, 127, 177}, {63, 244, 127, 177}, {31, 10, 127, 177}, {32, 10, 127, 177},
                        {10, 127, 127, 255}};
    for (const Expect& e : expectations)
        for (const int row : {0, 8, 15}) {
            const unsigned char* texel = texels.at(e.column, row);
            EXPECT_NEAR(texel[0], e.r, 3) << "column " << e.column;
            EXPECT_NEAR(texel[1], e.g, 3) << "column " << e.column;
            EXPECT_NEAR(texel[2], e.b, 3) << "column " << e.column;
        }
}

TEST_F(TextureLoaders, AlphaComesFromTheSecondImage) {
    const Picture colour = rowCoded(32, 16);
    const std::string colourPath = write("colour.jpg", colour, {1, 1, 95});
    // Opaque comes first, then clear, into the same index: alpha left over from the first pass
    // would fail the second.
    for (const int level : {255, 0}) {
        const std::string alphaPath = write("alpha.jpg", flatPicture(32, 16, uint8_t(level), uint8_t(level), uint8_t(level)));
        ASSERT_TRUE(loadTextureWithAlpha(context, colourPath.c_str(), alphaPath.c_str(), testTextureIndex));
        const Texels texels = readTexture(context, testTextureIndex, 4);
        ASSERT_EQ(texels.width, 32);
        ASSERT_EQ(texels.height, 16);
        const Decoded decoded = decodeWithOurs(encode(colour, {1, 1, 95}));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                ASSERT_EQ(texels.at(x, y)[3], level) << x << "," << y;
                ASSERT_EQ(texels.at(x, y)[0], decoded.picture.pixels[(size_t(15 - y) * 32 + x) * 4]);
            }
    }
}

TEST_F(TextureLoaders, FilmTextureGoesToItsOwnIndex) {
    const auto previous = std::filesystem::current_path();
    write("textures/superfilm3.jpg", photoLike(64, 32));
    // loadFilmTexture takes no path and finds its file relative to the working directory, so the
    // test moves into the scratch folder for the call. It moves back before TearDown removes that
    // folder.
    std::filesystem::current_path(directory);
    ASSERT_TRUE(loadFilmTexture(context));
    std::filesystem::current_path(previous);

    // GL's name 0 is the default texture, so a nonzero name shows that the index has a texture of
    // its own.
    EXPECT_NE(resolveTexture(context, filmTextureIndex), 0u);
    const Texels texels = readTexture(context, filmTextureIndex, 3);
    EXPECT_EQ(texels.width, 64);
    EXPECT_EQ(texels.height, 32);
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR);
}

// Decodes started ahead (on their own threads, before there is anything to upload to) give the
// textures a load without them gives, in the row order each loader asks for, and say nothing
// until the file is loaded: a missing file is reported by its load, as always.
TEST_F(TextureLoaders, DecodesStartedAheadGiveTheSameTexturesAndReportOnlyWhenLoaded) {
    display::setDialogPolicy(display::DialogPolicy::yes);
    const std::string rows = write("ahead-rows.jpg", rowCoded(64, 32), {1, 1, 95});
    Picture heights = rowCoded(64, 32);
    const std::string bumps = write("ahead-bumps.jpg", heights, {1, 1, 95});
    const std::string missing = (directory / "no-such.jpg").string();
    // Both reference results are loaded and read back before any decode is started ahead, so they
    // come from plain loads.
    ASSERT_TRUE(loadTexture(context, rows.c_str(), testTextureIndex));
    const Texels plain = readTexture(context, testTextureIndex, 3);
    ASSERT_TRUE(loadNormalMap(context, bumps.c_str(), testTextureIndex));
    const Texels normals = readTexture(context, testTextureIndex, 3);

    testing::internal::CaptureStderr();
    // The bumps file is prefetched here as a texture and below as a normal map, which want
    // opposite row orders. A map load that took up the texture's decode would compute its normals
    // from a flipped picture.
    const char* const textures[] = {rows.c_str(), missing.c_str(), bumps.c_str()};
    prefetchTextures(textures, 3);
    const char* const maps[] = {bumps.c_str()};
    prefetchNormalMaps(maps, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing is said before a load";

    ASSERT_TRUE(loadTexture(context, rows.c_str(), testTextureIndex));
    // The index last held the normal map, so matching the plain texels also shows that this load
    // uploaded its picture.
    EXPECT_EQ(readTexture(context, testTextureIndex, 3).bytes, plain.bytes);
    ASSERT_TRUE(loadNormalMap(context, bumps.c_str(), testTextureIndex));   // the map's own decode, top row first
    EXPECT_EQ(readTexture(context, testTextureIndex, 3).bytes, normals.bytes);
    ASSERT_TRUE(loadNormalMap(context, bumps.c_str(), testTextureIndex));   // taken up: decoded anew
    EXPECT_EQ(readTexture(context, testTextureIndex, 3).bytes, normals.bytes);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loadTexture(context, missing.c_str(), testTextureIndex));
    // The whole text is compared, so the failure must be reported exactly once, by this load, with
    // the decoder's line ahead of the program's.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Jpg: " + missing + "\nzenthar: cannot load " + missing + ": the file cannot be opened\n");
}

}  // namespace
