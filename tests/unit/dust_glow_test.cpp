// The dust's glows are drawn as the middle of their quads only: the glow texture must add
// nothing outside that middle at any of the glows' colours.

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effects/dust_field.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Picture decode(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Picture p;
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    EXPECT_EQ(tjDecompressHeader3(handle, bytes.data(), bytes.size(), &p.width, &p.height, &subsampling, &colourspace),
              0)
        << path;
    p.rgb.resize(size_t(p.width) * p.height * 3);
    EXPECT_EQ(tjDecompress2(handle, bytes.data(), bytes.size(), p.rgb.data(), p.width, 0, p.height, TJPF_RGB,
                            TJFLAG_FASTUPSAMPLE | TJFLAG_ACCURATEDCT),
              0);
    tjDestroy(handle);
    return p;
}

// A texel times the colour, added into an 8-bit channel, adds a level from half a level on.
bool addsALevel(unsigned char texel, float colour) { return texel * double(colour) >= 0.5; }

}  // namespace

TEST(DustGlow, TextureAddsNothingOutsideTheDrawnMiddle) {
    const Picture p = decode(std::filesystem::path(ZENTHAR_BUILD_DIR) / "textures" / "blob41b.jpg");
    ASSERT_GT(p.width, 0);
    ASSERT_GT(p.height, 0);
    // Linear filtering mixes a texel into fragments up to one texel from its centre: a texel
    // that adds must lie a whole texel inside the drawn square.
    const double halfWidth = 0.5 * p.width * dustGlowTextureSpan, halfHeight = 0.5 * p.height * dustGlowTextureSpan;
    int adding = 0, outside = 0;
    std::string firstOutside;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const double dx = std::fabs(x + 0.5 - 0.5 * p.width), dy = std::fabs(y + 0.5 - 0.5 * p.height);
            for (int k = 0; k < 3; ++k) {
                float colour[3];
                dustGlowColour(k, colour);
                bool adds = false;
                for (int c = 0; c < 3; ++c) adds = adds || addsALevel(p.rgb[(size_t(y) * p.width + x) * 3 + c], colour[c]);
                if (!adds) continue;
                ++adding;
                if (dx + 1 > halfWidth || dy + 1 > halfHeight) {
                    if (outside++ == 0)
                        firstOutside = "(" + std::to_string(x) + ", " + std::to_string(y) + ") at map " + std::to_string(k);
                }
            }
        }
    EXPECT_GT(adding, 0) << "the glows must show at all";
    EXPECT_EQ(outside, 0) << "texels outside the drawn middle that add a level, the first " << firstOutside;
}
