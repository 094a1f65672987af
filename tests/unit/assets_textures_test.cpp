// The textures decode with libjpeg-turbo and with the show's own decoder to the same picture,
// the set covers every JPEG coding the decoder accepts, and each picture suits its use.

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "assets/byte_stream.h"
#include "assets/jpeg_decoder.h"

namespace fs = std::filesystem;

namespace {

// Decodes the textures with TurboJPEG as reference and with JpegDecoder, and compares pixels and
// coding facts. Both decode helpers return the same tightly packed RGB Picture, so results can be
// compared byte by byte, while readCoding takes its facts straight from the marker segments
// without decoding. The later tests judge picture content on the reference decode alone, through
// load. The tests share only the directory and the name list, and the JPEG files must exist before
// they run.
const fs::path buildDir = ZENTHAR_BUILD_DIR;

// The decoding and coverage tests go through this list, so removing the only texture that uses
// some coding makes the coverage test fail. The content tests name their pictures themselves.
const char* const textureNames[] = {"blob41b", "gradient13a", "letters", "face", "face2", "g6", "twirl", "envmap5aae",
                                    "round1", "image1", "image6", "navis", "amusic", "amv", "superfilm3"};

// A file that cannot be opened gives an empty vector, not an error, so the decoding test asserts
// on the bytes first.
std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Rows are packed with three bytes per pixel and no bounds check. With width 4, the red of (1,
    // 2) is at (2 * 4 + 1) * 3 = 27.
    int at(int x, int y, int c) const { return rgb[(size_t(y) * width + x) * 3 + c]; }
    // Integer brightness from 0 to 255 with weights 3, 6 and 1 out of 10, rounded down: (200, 100,
    // 50) gives 1250 / 10 = 125.
    int luma(int x, int y) const { return (at(x, y, 0) * 3 + at(x, y, 1) * 6 + at(x, y, 2)) / 10; }
};

// The reference decode. Chroma is replicated, not interpolated, as the show's decoder does.
Picture decodeWithTurbo(const std::vector<uint8_t>& bytes, int* subsampling = nullptr) {
    Picture p;
    tjhandle handle = tjInitDecompress();
    int sub = -1, colourspace = -1;
    // The header has to be read first, because its width and height set the size of the buffer the
    // decompressor writes into.
    EXPECT_EQ(tjDecompressHeader3(handle, bytes.data(), bytes.size(), &p.width, &p.height, &sub, &colourspace), 0);
    EXPECT_EQ(colourspace, TJCS_YCbCr);
    p.rgb.resize(size_t(p.width) * p.height * 3);
    // Pitch 0 means packed rows, as Picture::at expects. The fast upsampling flag is what
    // replicates chroma; without it, colour edges would differ from the show's decoder for reasons
    // other than rounding.
    EXPECT_EQ(tjDecompress2(handle, bytes.data(), bytes.size(), p.rgb.data(), p.width, 0, p.height, TJPF_RGB,
                            TJFLAG_FASTUPSAMPLE | TJFLAG_ACCURATEDCT), 0);
    tjDestroy(handle);
    if (subsampling) *subsampling = sub;
    return p;
}

// The coding of a file as its markers state it.
struct Coding {
    bool progressive = false;
    int lumaH = 0, lumaV = 0, components = 0;
    // Counted in MCUs; stays 0 when the file has no restart interval segment.
    int restartInterval = 0;
    bool standardHuffmanTables = true;   // false when any table differs from the usual ones
};

// Walks the segments from just after the two-byte start-of-image marker up to the first scan, so
// tables or intervals defined between later scans are not recorded.
Coding readCoding(const std::vector<uint8_t>& b) {
    // The DC luminance table every encoder uses unless it optimises: its 16 counts.
    static const uint8_t standardDcLumaCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    static const uint8_t standardDcChromaCounts[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
    Coding c;
    size_t i = 2;
    while (i + 4 <= b.size() && b[i] == 0xFF) {
        const uint8_t marker = b[i + 1];
        // The big-endian length includes its own two bytes, hence length - 2 for the payload. A
        // length of 17 leaves 15 bytes, and the next marker follows right after them.
        const size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
        const size_t body = i + 4;
        // After a scan header comes entropy-coded data that cannot be walked by segment lengths. A
        // segment claiming more bytes than the file holds also ends the walk.
        if (marker == 0xDA || body + length - 2 > b.size()) break;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            c.progressive = marker == 0xC2;
            // The frame header holds precision (1 byte), height (2), width (2) and the component
            // count, then three bytes per component. Byte 7 is thus the first component's sampling
            // factors, horizontal in the high half: 0x22 means 2 by 2.
            c.components = b[body + 5];
            c.lumaH = b[body + 7] >> 4;
            c.lumaV = b[body + 7] & 15;
        } else if (marker == 0xDD) {
            c.restartInterval = b[body] << 8 | b[body + 1];
        } else if (marker == 0xC4) {
            // One segment may hold several tables, each made of a class and id byte, 16 counts and
            // as many symbols as the counts add up to. The standard DC luminance counts sum to 12,
            // so that table takes 17 + 12 = 29 bytes.
            for (size_t t = body; t < body + length - 2;) {
                const bool dc = (b[t] >> 4) == 0;
                const int id = b[t] & 15;
                int total = 0;
                for (int k = 0; k < 16; ++k) total += b[t + 1 + k];
                // Only the counts of DC tables are compared, id 0 with the luminance set and other
                // ids with the chrominance set. AC tables are stepped over and do not change the
                // flag.
                if (dc && !std::equal(b.begin() + long(t) + 1, b.begin() + long(t) + 17,
                                      id == 0 ? standardDcLumaCounts : standardDcChromaCounts))
                    c.standardHuffmanTables = false;
                t += 17 + size_t(total);
            }
        }
        i = body + length - 2;
    }
    return c;
}

// Follows the decoder's call order: open, check the error code, begin, then one decodeLine per
// row. The caller owns the stream and, through keep, the decoder; facts is a borrowed pointer that
// is valid only while keep holds it.
Picture decodeWithShowDecoder(const fs::path& path, JpegDecoder** facts, std::unique_ptr<JpegDecoder>& keep,
                              FileByteStream& stream) {
    Picture p;
    EXPECT_TRUE(stream.open(path.c_str()));
    keep = JpegDecoder::open(stream);
    EXPECT_EQ(keep->errorCode(), 0);
    EXPECT_EQ(keep->beginDecoding(), 0);
    EXPECT_EQ(keep->bytesPerPixel(), 4);
    p.width = keep->width();
    p.height = keep->height();
    p.rgb.resize(size_t(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y) {
        const unsigned char* line = nullptr;
        int length = 0;
        EXPECT_EQ(keep->decodeLine(&line, &length), 0);
        // line starts as null for each row, so a decoder that delivers nothing ends the loop here
        // instead of being read through. The remaining rows stay zero.
        if (!line) break;
        EXPECT_EQ(length, p.width * 4);
        // Takes the first three of each pixel's four bytes, so the result has the same layout as
        // the reference.
        for (int x = 0; x < p.width; ++x)
            for (int ch = 0; ch < 3; ++ch) p.rgb[(size_t(y) * p.width + x) * 3 + ch] = line[x * 4 + ch];
    }
    // One call past the last row must return 1, which tells the end of the picture from a decoded
    // row's 0.
    const unsigned char* line = nullptr;
    int length = 0;
    EXPECT_EQ(keep->decodeLine(&line, &length), 1);
    *facts = keep.get();
    return p;
}

Picture load(const std::string& name) { return decodeWithTurbo(readFile(buildDir / "textures" / (name + ".jpg"))); }

// A power of two has a single bit set, which v - 1 clears: 64 & 63 is 0, but 96 & 95 is 64. Zero
// would pass the bit test, so it is excluded first.
bool powerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

TEST(AssetTextures, DecodeAsPowerOfTwoColourPicturesWithBothDecoders) {
    for (const char* name : textureNames) {
        SCOPED_TRACE(name);
        const fs::path path = buildDir / "textures" / (std::string(name) + ".jpg");
        const std::vector<uint8_t> bytes = readFile(path);
        ASSERT_FALSE(bytes.empty());
        const Picture reference = decodeWithTurbo(bytes);
        EXPECT_TRUE(powerOfTwo(reference.width) && powerOfTwo(reference.height));
        EXPECT_EQ(readCoding(bytes).components, 3);

        // Declared before the decoder so that it is destroyed after it.
        FileByteStream stream;
        std::unique_ptr<JpegDecoder> decoder;
        JpegDecoder* facts = nullptr;
        const Picture ours = decodeWithShowDecoder(path, &facts, decoder, stream);
        // Equal sizes make both rgb vectors equally long, which the loop over them relies on.
        ASSERT_EQ(ours.width, reference.width);
        ASSERT_EQ(ours.height, reference.height);
        double sum = 0;
        int worst = 0;
        for (size_t i = 0; i < ours.rgb.size(); ++i) {
            const int d = std::abs(int(ours.rgb[i]) - int(reference.rgb[i]));
            sum += d;
            worst = std::max(worst, d);
        }
        // Both follow the same coding; only the inverse transforms' rounding differs.
        EXPECT_LT(sum / double(ours.rgb.size()), 1.0);
        // The mean catches a slight shift of the whole picture, and this limit catches a few badly
        // wrong bytes that the mean would hide.
        EXPECT_LE(worst, 40);

        // The show's decoder reports the same frame as the markers state.
        const Coding coding = readCoding(bytes);
        EXPECT_EQ(facts->samplingH(0), coding.lumaH);
        EXPECT_EQ(facts->samplingV(0), coding.lumaV);
        EXPECT_EQ(facts->restartInterval(), coding.restartInterval);
        EXPECT_EQ(facts->frameKind() == JpegFrameKind::progressive, coding.progressive);
    }
}

TEST(AssetTextures, TheSetCoversEveryCodingTheDecoderAccepts) {
    std::set<std::string> seen;
    for (const char* name : textureNames) {
        const std::vector<uint8_t> bytes = readFile(buildDir / "textures" / (std::string(name) + ".jpg"));
        const Coding c = readCoding(bytes);
        int subsampling = -1;
        decodeWithTurbo(bytes, &subsampling);
        // One texture can cover several codings: a progressive 4:2:0 file with restarts adds three
        // entries. Only 4:2:0 carries the frame kind in its entry, so a progressive file cannot
        // stand in for the baseline 4:2:0 one.
        const std::string kind = c.progressive ? "progressive" : "baseline";
        if (subsampling == TJSAMP_420) seen.insert(kind + " 4:2:0");
        if (subsampling == TJSAMP_422) seen.insert("4:2:2");
        if (subsampling == TJSAMP_440) seen.insert("4:4:0");
        if (subsampling == TJSAMP_444) seen.insert("4:4:4");
        if (c.progressive) seen.insert("progressive");
        if (c.restartInterval > 0) seen.insert("restart intervals");
        if (!c.standardHuffmanTables) seen.insert("optimised Huffman tables");
    }
    for (const char* wanted : {"baseline 4:2:0", "4:2:2", "4:4:0", "4:4:4", "progressive", "restart intervals",
                               "optimised Huffman tables"})
        EXPECT_TRUE(seen.count(wanted)) << "no texture uses " << wanted;
}

// Pictures drawn additively or as multipliers on quads must be black along their edges, or
// the quad's outline shows on screen.
TEST(AssetTextures, SpritesAndCardsFadeToBlackAtTheirEdges) {
    for (const char* name : {"blob41b", "round1", "face", "face2", "navis", "amusic", "amv", "image1", "image6"}) {
        SCOPED_TRACE(name);
        const Picture p = load(name);
        int brightestEdge = 0, brightest = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                // Uses the strongest channel instead of luma, because pure blue at 255 has a luma
                // of only 25 yet would still show as an outline.
                const int v = std::max({p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)});
                brightest = std::max(brightest, v);
                // The border is two texels wide on each side: in a picture 256 wide, columns 0, 1,
                // 254 and 255.
                if (x < 2 || y < 2 || x >= p.width - 2 || y >= p.height - 2) brightestEdge = std::max(brightestEdge, v);
            }
        EXPECT_LE(brightestEdge, 8);
        EXPECT_GE(brightest, 180) << "the picture should carry real light";
    }
}

// The face darkens the wash by its texel, and the frame sees it mostly through the glows,
// which roll bright values off to one ceiling: inside the disc the band shows, its features
// must be broad, near-black shade (texels near white), and its lit skin may pass at most
// four fifths of the wash, or the glows clip it.
TEST(AssetTextures, FaceKeepsBroadDeepShadeAndNeverPassesTheWholeWash) {
    const Picture p = load("face");
    long inDisc = 0, deep = 0;
    int clearest = 255;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Maps texel centres to -1 to 1 across the picture. The limit of 0.25 is a squared
            // distance, so the disc has half the radius of the one that touches the edges.
            const double dx = (x + 0.5) / (p.width / 2.0) - 1, dy = (y + 0.5) / (p.height / 2.0) - 1;
            if (dx * dx + dy * dy > 0.25) continue;
            const int v = std::max({p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)});
            ++inDisc;
            deep += v >= 230;
            // High texels mean shade here, so the lowest value marks where the face lets most of
            // the wash through.
            clearest = std::min(clearest, v);
        }
    EXPECT_GE(static_cast<double>(deep) / static_cast<double>(inDisc), 0.2) << "features too faint or too small";
    EXPECT_GE(clearest, 40) << "the face passes more than four fifths of the wash somewhere";
}

TEST(AssetTextures, GlowIsBrightAtItsCentreAndFallsOffSmoothly) {
    const Picture p = load("blob41b");
    // Serves as both x and y, so the picture has to be square for (c, c) to be its centre.
    const int c = p.width / 2;
    EXPECT_GE(p.luma(c, c), 240);
    // Lies above every possible luma, so the first sample always passes.
    int previous = 256;
    for (int x = c; x < p.width; x += 4) {   // monotone along a radius, within coding noise
        // Each sample is compared with the one before it, not with the lowest so far: after 200, a
        // 203 passes and a 204 fails.
        EXPECT_LE(p.luma(x, c), previous + 3) << "x " << x;
        previous = p.luma(x, c);
    }
}

TEST(AssetTextures, FilmGrainIsDarkAndTilesWithoutSeams) {
    const Picture p = load("superfilm3");
    double sum = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) sum += p.luma(x, y);
    EXPECT_LT(sum / (p.width * p.height), 20.0) << "grain is added over every frame; it must stay dark";

    // Across the wrap the picture changes no more than between any two neighbouring columns.
    auto columnStep = [&](int a, int b) {
        // Mean luma difference per texel between two columns, independent of the picture's height.
        double d = 0;
        for (int y = 0; y < p.height; ++y) d += std::abs(p.luma(a, y) - p.luma(b, y));
        return d / p.height;
    };
    auto rowStep = [&](int a, int b) {
        double d = 0;
        for (int x = 0; x < p.width; ++x) d += std::abs(p.luma(x, a) - p.luma(x, b));
        return d / p.width;
    };
    double typicalColumn = 0, typicalRow = 0;
    // A width of w has w - 1 neighbouring pairs; dividing each step by that count builds the
    // average as the loop runs.
    for (int k = 0; k < p.width - 1; ++k) typicalColumn += columnStep(k, k + 1) / (p.width - 1);
    for (int k = 0; k < p.height - 1; ++k) typicalRow += rowStep(k, k + 1) / (p.height - 1);
    // When tiled, the last column sits beside the first. With a typical step of 2 the wrap must
    // stay below 3.5; the added 0.5 leaves some room when the picture is almost flat.
    EXPECT_LT(columnStep(p.width - 1, 0), 1.5 * typicalColumn + 0.5);
    EXPECT_LT(rowStep(p.height - 1, 0), 1.5 * typicalRow + 0.5);
}

TEST(AssetTextures, SunPlateCentreIsAWarmLightTint) {
    // The plate is seen so magnified that only its centre texels matter.
    const Picture p = load("g6");
    const int cx = p.width / 2, cy = p.height / 2;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            EXPECT_GE(p.at(cx + dx, cy + dy, 0), 200);
            // Strictly red over green over blue, so neutral grey or white fails: (230, 210, 180)
            // passes and (230, 230, 180) does not.
            EXPECT_GT(p.at(cx + dx, cy + dy, 0), p.at(cx + dx, cy + dy, 1));
            EXPECT_GT(p.at(cx + dx, cy + dy, 1), p.at(cx + dx, cy + dy, 2));
        }
}

TEST(AssetTextures, TitleCardsAndLettersCarryText) {
    for (const char* name : {"navis", "amusic", "amv", "letters"}) {
        SCOPED_TRACE(name);
        const Picture p = load(name);
        int lit = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) lit += p.luma(x, y) > 160;
        // The lower limit rejects a blank card and the upper one a washed-out or inverted card. At
        // 256 by 256, between 656 and 29491 texels may be lit.
        const double share = double(lit) / (p.width * p.height);
        EXPECT_GT(share, 0.01);
        EXPECT_LT(share, 0.45);
    }
}
