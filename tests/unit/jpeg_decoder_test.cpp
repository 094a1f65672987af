// The decoder against libjpeg-turbo on files libjpeg encodes here, its status codes on crafted
// files, and its behaviour on damaged input.

#include <gtest/gtest.h>

#include <random>

#include "assets/jpeg_idct.h"
#include "support/jpeg_files.h"

using namespace jpegtest;

namespace {

// Two fast integer transforms with different rounding meet within this many levels on every
// sample; found over the whole table below and kept tight.
constexpr int oracleBound = 4;

// One row of the comparison with libjpeg-turbo. The rows below fill options in the order
// horizontal sampling, vertical sampling, quality, progressive, optimised tables, restart
// interval; trailing values that a row leaves out keep the defaults of EncodeOptions.
struct OracleCase {
    const char* name;
    int width, height, components;
    EncodeOptions options;
};

// Sizes sit around block and MCU edges. With 2x2 sampling an MCU covers 16 x 16 pixels, so 17x17
// needs a second, nearly empty MCU each way, and 1023x769 ends one column short of a full MCU and
// one line into a new one. 8192 is the widest frame accepted: the status cases expect 8193 to be
// refused.
const OracleCase oracleCases[] = {
    {"tiny 1x1 420", 1, 1, 3, {2, 2}},
    {"7x9 444", 7, 9, 3, {1, 1}},
    {"17x17 420", 17, 17, 3, {2, 2}},
    {"16x16 422", 16, 16, 3, {2, 1}},
    {"17x17 440", 17, 17, 3, {1, 2}},
    {"1023x769 420", 1023, 769, 3, {2, 2}},
    {"1023x769 grey", 1023, 769, 1, {1, 1}},
    {"7x9 grey", 7, 9, 1, {1, 1}},
    {"8192x16 420", 8192, 16, 3, {2, 2}},
    {"16x8192 444", 16, 8192, 3, {1, 1}},
    {"optimised 420", 301, 203, 3, {2, 2, 90, false, true}},
    {"optimised grey", 301, 203, 1, {1, 1, 90, false, true}},
    {"progressive 420", 301, 203, 3, {2, 2, 90, true}},
    {"progressive 444", 301, 203, 3, {1, 1, 90, true}},
    {"progressive 422", 17, 17, 3, {2, 1, 90, true}},
    {"progressive 440", 33, 31, 3, {1, 2, 90, true}},
    {"progressive grey", 301, 203, 1, {1, 1, 90, true}},
    {"progressive 1023x769", 1023, 769, 3, {2, 2, 75, true}},
    {"restart 1 420", 301, 203, 3, {2, 2, 90, false, false, 1}},
    {"restart 7 444", 301, 203, 3, {1, 1, 90, false, false, 7}},
    {"restart 7 grey", 301, 203, 1, {1, 1, 90, false, false, 7}},
    {"restart 7 progressive", 301, 203, 3, {2, 2, 90, true, false, 7}},
    {"quality 100 420", 64, 48, 3, {2, 2, 100}},
    {"quality 20 420", 64, 48, 3, {2, 2, 20}},
};

class OracleTest : public testing::TestWithParam<OracleCase> {};

// The same encoded bytes go through both decoders, so encoding loss cancels out and the remaining
// difference comes from decoding alone. The ASSERT lines stop a case whose pictures could not be
// compared meaningfully.
TEST_P(OracleTest, MatchesLibjpegTurboWithinTransformRounding) {
    const OracleCase& c = GetParam();
    const std::vector<uint8_t> file = encode(photoLike(c.width, c.height, c.components), c.options);
    const Picture expected = referenceDecode(file);
    ASSERT_EQ(expected.width, c.width);

    const Decoded ours = decodeWithOurs(file, 1000);    // odd pieces cross every buffer refill
    ASSERT_EQ(ours.openError, 0);
    ASSERT_EQ(ours.beginResult, 0);
    EXPECT_EQ(ours.error, 0);
    EXPECT_EQ(ours.lines, c.height);
    // A last result of 1 is the end-of-picture answer of decodeLine, so together with the line
    // count it shows that decoding stopped neither early nor late.
    EXPECT_EQ(ours.lastResult, 1);
    EXPECT_LE(maxDifference(ours.picture, expected), oracleBound);
}

INSTANTIATE_TEST_SUITE_P(Files, OracleTest, testing::ValuesIn(oracleCases),
                         [](const testing::TestParamInfo<OracleCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs each name to be unique, so two rows must differ in more than
                             // punctuation: "restart 7 grey" becomes "restart_7_grey".
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

}  // namespace

namespace {

using Bytes = std::vector<uint8_t>;

// Encoded once and shared by reference. Helpers that alter a file take it by value, so an edit
// never reaches this copy or a later test. At 48 x 40 with 2x2 sampling it holds 3 x 3 MCUs, the
// bottom row half outside the picture.
const Bytes& baseline420() {
    static const Bytes file = encode(photoLike(48, 40, 3), {2, 2, 85});
    return file;
}

// Offset of the first FF xx marker with this code.
size_t markerAt(const Bytes& file, uint8_t code) {
    // Adding to i rather than subtracting from size() keeps an empty file from wrapping the
    // unsigned bound round to a huge number.
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == code)
            return i;
    // ADD_FAILURE marks the test as failed but does not leave the function, so a caller carries on
    // with offset 0. The fatal ASSERT macros cannot be used in a function that returns a value.
    ADD_FAILURE() << "marker " << int(code) << " not in the file";
    return 0;
}

Bytes insertBefore(Bytes file, uint8_t code, const Bytes& segment) {
    file.insert(file.begin() + std::ptrdiff_t(markerAt(file, code)), segment.begin(), segment.end());
    return file;
}

// The offset counts from the FF byte: 1 is the marker code, 2 and 3 the segment length, 4 the
// first payload byte. In a frame header that makes 4 the precision, 5-6 the height, 7-8 the width,
// 9 the component count, and 11 and 12 the first component's sampling and quantisation slot.
Bytes withByte(Bytes file, uint8_t code, size_t offset, uint8_t value) {
    file[markerAt(file, code) + offset] = value;
    return file;
}

constexpr uint8_t sof0 = 0xC0, sos = 0xDA, dht = 0xC4;

Bytes garbage(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(i * 7 % 251);   // never FF
    return bytes;
}

// A DHT segment holding one table with these 16 code counts (values all 0).
Bytes huffmanSegment(uint8_t classAndId, std::vector<int> counts, int lengthAdjust = 0) {
    // Short lists are padded, so {1} means one code of length 1 and none of the other fifteen
    // lengths.
    counts.resize(16, 0);
    int total = 0;
    for (int count : counts)
        total += count;
    // The length field counts its own 2 bytes, the class-and-slot byte with the 16 counts, and the
    // values: {1} gives 20. An adjustment of -1 announces 19 while all the bytes are still
    // written, so the table runs one byte past its segment.
    const int length = 2 + 17 + total + lengthAdjust;
    Bytes segment{0xFF, dht, uint8_t(length >> 8), uint8_t(length), classAndId};
    for (int count : counts)
        segment.push_back(uint8_t(count));
    segment.resize(segment.size() + size_t(total), 0);
    return segment;
}

// The announced length is independent of the 64 entries written. 67 is right for one 8-bit table
// (2 + 1 + 64); 66 announces one entry too few.
Bytes quantSegment(int length, uint8_t precisionAndId) {
    Bytes segment{0xFF, 0xDB, uint8_t(length >> 8), uint8_t(length), precisionAndId};
    segment.resize(segment.size() + 64, 1);
    return segment;
}

// The single-component scan a non-interleaved sequential file starts with.
Bytes firstScanLumaOnly(const Bytes& file) {
    // Rewrites the three-component scan header as one naming just the first component, whose id
    // and table byte are at offsets 5 and 6. The frame header still announces three components.
    const size_t at = markerAt(file, sos);
    Bytes out(file.begin(), file.begin() + std::ptrdiff_t(at));
    const Bytes header{0xFF, sos, 0x00, 0x08, 0x01, file[at + 5], file[at + 6], 0x00, 0x3F, 0x00};
    out.insert(out.end(), header.begin(), header.end());
    // The old header is skipped whole: 2 marker bytes plus its length of 12, which is 2 + 1 + 3 x
    // 2 + 3. The entropy-coded data follows unchanged.
    out.insert(out.end(), file.begin() + std::ptrdiff_t(at + 2 + 12), file.end());
    return out;
}

// An 8 x 8 greyscale file built by hand whose only AC code means "15 zeros, then a value":
// the fourth such code in a block lands beyond position 63.
Bytes runsPastTheBlock() {
    Bytes file{0xFF, 0xD8};
    const Bytes quant = quantSegment(67, 0x00);
    file.insert(file.end(), quant.begin(), quant.end());
    const Bytes frame{0xFF, sof0, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0};
    file.insert(file.end(), frame.begin(), frame.end());
    Bytes dc = huffmanSegment(0x00, {1});               // code 0 -> DC size 0
    Bytes ac = huffmanSegment(0x10, {1});               // code 0 -> run 15, size 1
    // The segment's last byte is the value of its single code. F1 packs the run of 15 in the high
    // four bits and the size of 1 in the low four.
    ac.back() = 0xF1;
    file.insert(file.end(), dc.begin(), dc.end());
    file.insert(file.end(), ac.begin(), ac.end());
    // The two zero bytes after the header are the entropy data. One bit codes the DC term, then
    // each AC code takes one bit plus one value bit. The values land at positions 16, 32, 48 and
    // then 64, so the overrun comes after 9 of the 16 bits and is not mistaken for data running
    // out.
    const Bytes scan{0xFF, sos, 0, 8, 1, 1, 0x00, 0, 63, 0, 0x00, 0x00, 0xFF, 0xD9};
    file.insert(file.end(), scan.begin(), scan.end());
    return file;
}

// The call that must report the failure: JpegDecoder::open, beginDecoding or decodeLine. The calls
// before it have to succeed.
enum class Stage { open, begin, line };

struct StatusCase {
    const char* name;
    Bytes file;
    Stage stage;
    int code;
};

// Most rows change one detail of a valid file so that a single check is responsible for the code.
// Files that need more than a one-step edit are prepared before the table.
std::vector<StatusCase> statusCases() {
    const Bytes& good = baseline420();
    const Bytes progressive = encode(photoLike(48, 40, 3), {2, 2, 85, true});
    const Bytes restarts = encode(photoLike(48, 40, 3), {2, 2, 85, false, false, 1});
    // 600 bytes of prefix are too many for the search for the image start, while the 100 bytes
    // used in a later test are accepted.
    Bytes garbage600 = garbage(600);
    garbage600.insert(garbage600.end(), good.begin(), good.end());
    Bytes soiWithoutFf = garbage(10);
    // An FF D8 pair followed by 00 must not count as the start of an image, since a marker has to
    // follow it. The valid file is appended without its own FF D8, so no proper start remains.
    soiWithoutFf.insert(soiWithoutFf.end(), {0xFF, 0xD8, 0x00});
    soiWithoutFf.insert(soiWithoutFf.end(), good.begin() + 2, good.end());
    // Everything before the scan header, closed with an end-of-image marker: open succeeds on the
    // headers, and beginDecoding then meets the end where it needs a scan.
    Bytes headersOnly(good.begin(), good.begin() + std::ptrdiff_t(markerAt(good, sos)));
    headersOnly.insert(headersOnly.end(), {0xFF, 0xD9});

    // Rows run in stage order. Byte pairs are big-endian: 20 01 is a width of 8193. Length rows
    // are off by one from the right value, 18 for a frame of 8 + 3 x 3 = 17 and 13 for a scan of
    // 12. In the progressive scan header, offset 12 is the end of the spectral band, which a DC
    // scan must leave at 0, and offset 13 holds the previous and current bit positions: 31 goes
    // from 3 to 1 where refinement moves one bit at a time.
    return {
        {"arithmetic frame", withByte(good, sof0, 1, 0xC9), Stage::open, jpegArithmeticCoding},
        {"arithmetic conditioning", insertBefore(good, sof0, {0xFF, 0xCC, 0, 4, 0, 0}), Stage::open,
         jpegArithmeticCoding},
        {"12-bit precision", withByte(good, sof0, 4, 12), Stage::open, jpegBadPrecision},
        {"height 0", withByte(withByte(good, sof0, 5, 0), sof0, 6, 0), Stage::open, jpegBadHeight},
        {"width 8193", withByte(withByte(good, sof0, 7, 0x20), sof0, 8, 0x01), Stage::open, jpegBadWidth},
        // 8192 x 8192 announced over a few kilobytes: refused before anything of that size exists.
        {"frame far beyond its data",
         withByte(withByte(withByte(withByte(good, sof0, 5, 0x20), sof0, 6, 0), sof0, 7, 0x20), sof0, 8, 0), Stage::open,
         jpegFrameBeyondData},
        {"five components", withByte(good, sof0, 9, 5), Stage::open, jpegTooManyComponents},
        {"frame length", withByte(good, sof0, 3, 18), Stage::open, jpegBadFrameLength},
        {"lossless frame", withByte(good, sof0, 1, 0xC3), Stage::open, jpegUnsupportedFrame},
        {"skipped segment length 1", insertBefore(good, sof0, {0xFF, 0xE3, 0, 1}), Stage::open,
         jpegBadSegmentLength},
        {"restart segment length 5", insertBefore(good, sof0, {0xFF, 0xDD, 0, 5, 0, 1, 0}), Stage::open,
         jpegBadRestartLength},
        {"restart marker outside data", insertBefore(good, sof0, {0xFF, 0xD3}), Stage::open,
         jpegUnexpectedMarker},
        {"TEM marker", insertBefore(good, sof0, {0xFF, 0x01}), Stage::open, jpegUnexpectedMarker},
        {"Huffman counts 256", insertBefore(good, sof0, huffmanSegment(0x00, std::vector<int>(16, 16))),
         Stage::open, jpegBadHuffmanCounts},
        {"Huffman slot 8", insertBefore(good, sof0, huffmanSegment(0x20, {1})), Stage::open,
         jpegBadHuffmanSlot},
        {"Huffman length 1", insertBefore(good, sof0, {0xFF, dht, 0, 1}), Stage::open, jpegBadHuffmanLength},
        {"Huffman table past segment", insertBefore(good, sof0, huffmanSegment(0x00, {1}, -1)), Stage::open,
         jpegBadHuffmanLength},
        {"quantisation length 1", insertBefore(good, sof0, {0xFF, 0xDB, 0, 1}), Stage::open,
         jpegBadQuantLength},
        {"quantisation slot 4", insertBefore(good, sof0, quantSegment(67, 0x04)), Stage::open,
         jpegBadQuantSlot},
        {"quantisation segment short", insertBefore(good, sof0, quantSegment(66, 0x00)), Stage::open,
         jpegShortQuantSegment},
        {"600 bytes before the image", garbage600, Stage::open, jpegNoStartOfImage},
        {"start of image without FF after it", soiWithoutFf, Stage::open, jpegNoStartOfImage},
        {"empty file", {}, Stage::open, jpegNoStartOfImage},

        {"four components", encode(photoLike(16, 16, 4)), Stage::begin, jpegUnsupportedComponents},
        {"chroma 2x1", withByte(good, sof0, 14, 0x21), Stage::begin, jpegUnsupportedSampling},
        {"luma 3x1", withByte(good, sof0, 11, 0x31), Stage::begin, jpegUnsupportedSampling},
        {"no scan", headersOnly, Stage::begin, jpegUnexpectedMarker},
        {"scan length", withByte(good, sos, 3, 13), Stage::begin, jpegBadScanHeader},
        {"scan component unknown", withByte(good, sos, 5, 9), Stage::begin, jpegBadScanComponent},
        {"non-interleaved sequential scan", firstScanLumaOnly(good), Stage::begin, jpegBadScanHeader},
        {"Huffman table undefined", withByte(good, sos, 6, 0x33), Stage::begin, jpegUndefinedHuffmanTable},
        {"quantisation table undefined", withByte(good, sof0, 12, 3), Stage::begin, jpegUndefinedQuantTable},
        {"progressive DC scan with AC band", withByte(progressive, sos, 2 + 2 + 1 + 6 + 1, 5), Stage::begin,
         jpegBadSpectralSelection},
        {"progressive refinement skips a bit", withByte(progressive, sos, 2 + 2 + 1 + 6 + 2, 0x31),
         Stage::begin, jpegBadSuccessiveApproximation},

        {"restart number out of sequence", withByte(restarts, 0xD0, 1, 0xD1), Stage::line,
         jpegBadRestartMarker},
        {"coefficient beyond the block", runsPastTheBlock(), Stage::line, jpegCorruptData},
    };
}

TEST(JpegStatusCodes, EachConditionReportsItsCodeAtItsStage) {
    for (const StatusCase& c : statusCases()) {
        SCOPED_TRACE(c.name);
        MemoryByteStream stream(c.file);
        // A decoder object comes back even when opening fails, and the reason is read from
        // errorCode().
        auto decoder = JpegDecoder::open(stream);
        if (c.stage == Stage::open) {
            EXPECT_EQ(decoder->errorCode(), c.code);
        } else {
            ASSERT_EQ(decoder->errorCode(), 0);
            if (c.stage == Stage::begin) {
                EXPECT_EQ(decoder->beginDecoding(), -1);
            } else {
                ASSERT_EQ(decoder->beginDecoding(), 0);
                const unsigned char* line = nullptr;
                int length = 0, result = 0;
                // One call more than there are lines, so a file that wrongly decodes to its end
                // yields 1 and fails the check below instead of looping on.
                for (int i = 0; i <= decoder->height() && result == 0; ++i)
                    result = decoder->decodeLine(&line, &length);
                // The failing call returns jpegCorruptData in both line cases; the precise cause,
                // such as a bad restart marker, is found in errorCode().
                EXPECT_EQ(result, jpegCorruptData);
            }
            EXPECT_EQ(decoder->errorCode(), c.code);
        }
        // A failed decoder stays failed and has let go of the stream.
        const unsigned char* line = nullptr;
        int length = 0;
        EXPECT_EQ(decoder->beginDecoding(), -1);
        EXPECT_EQ(decoder->decodeLine(&line, &length), -1);
        EXPECT_EQ(decoder->errorCode(), c.code);
        // Counted after the extra calls above, so the repeated failures must not detach the stream
        // a second time.
        EXPECT_EQ(stream.detachCalls, 1);
    }
}

TEST(JpegDecoding, LinesComeTopFirstWithTheirLengthsAndThenOne) {
    struct Case {
        int components, width, height, lineBytes;
    } cases[] = {{3, 17, 17, 68}, {1, 17, 17, 17}, {3, 1, 1, 4}};
    for (const Case& c : cases) {
        const Bytes file = encode(photoLike(c.width, c.height, c.components));
        MemoryByteStream stream(file);
        auto decoder = JpegDecoder::open(stream);
        const unsigned char* line = nullptr;
        int length = 0;
        // Asking for a line too early is refused without putting the decoder into its failed
        // state: beginDecoding still succeeds next and the error code is 0 at the end.
        EXPECT_EQ(decoder->decodeLine(&line, &length), -1);     // not begun
        ASSERT_EQ(decoder->beginDecoding(), 0);
        EXPECT_EQ(decoder->beginDecoding(), 0);                 // a second call does nothing
        for (int i = 0; i < c.height; ++i) {
            ASSERT_EQ(decoder->decodeLine(&line, &length), 0);
            EXPECT_EQ(length, c.lineBytes);
        }
        EXPECT_EQ(decoder->decodeLine(&line, &length), 1);
        // The end answer repeats, so a caller may ask again after the last line without causing an
        // error.
        EXPECT_EQ(decoder->decodeLine(&line, &length), 1);
        EXPECT_EQ(decoder->errorCode(), 0);
    }
}

TEST(JpegDecoding, GarbageBeforeTheImageAndTinyReadsChangeNothing) {
    const Bytes& file = baseline420();
    const Decoded plain = decodeWithOurs(file);
    ASSERT_EQ(plain.error, 0);
    Bytes prefixed = garbage(100);
    prefixed.insert(prefixed.end(), file.begin(), file.end());
    EXPECT_EQ(decodeWithOurs(prefixed).picture.pixels, plain.picture.pixels);
    EXPECT_EQ(decodeWithOurs(file, 1).picture.pixels, plain.picture.pixels);
}

// Restart markers split the entropy data and reset the DC prediction but leave the coefficients as
// they were, so the pixels must be identical, not merely close.
TEST(JpegDecoding, RestartMarkersDecodeLikeTheirAbsence) {
    const Picture picture = photoLike(80, 48, 3);
    const Decoded plain = decodeWithOurs(encode(picture, {2, 2, 85}));
    for (int interval : {1, 7}) {
        const Decoded withRestarts = decodeWithOurs(encode(picture, {2, 2, 85, false, false, interval}));
        EXPECT_EQ(withRestarts.error, 0);
        EXPECT_EQ(withRestarts.picture.pixels, plain.picture.pixels) << "interval " << interval;
    }
}

// A cut file still yields every line, and says it ended early; what was fully inside the
// data is decoded as before.
TEST(JpegDecoding, TruncatedFilesYieldEveryLine) {
    const Picture picture = photoLike(64, 64, 3);
    for (const bool progressive : {false, true}) {
        const Bytes file = encode(picture, {2, 2, 85, progressive});
        const Decoded whole = decodeWithOurs(file);
        EXPECT_FALSE(whole.endedEarly);
        // The second cut removes the two-byte end marker and one byte of scan data, the smallest
        // loss tried. The fixed 700 relies on both encoded files being longer than that.
        for (const size_t keep : {file.size() / 2, file.size() - 3, size_t{700}}) {
            SCOPED_TRACE(testing::Message() << "progressive " << progressive << ", kept " << keep);
            const Decoded cut = decodeWithOurs(Bytes(file.begin(), file.begin() + std::ptrdiff_t(keep)));
            EXPECT_EQ(cut.error, 0);
            EXPECT_EQ(cut.lines, 64);
            EXPECT_EQ(cut.lastResult, 1);
            EXPECT_TRUE(cut.endedEarly);
            // A progressive file spreads each block over several scans, so half of it leaves even
            // the top rows coarser than in the whole picture. A baseline file finishes its blocks
            // from the top down, and half the data covers the first of its four MCU rows.
            if (!progressive && keep == file.size() / 2) {
                const size_t topRows = 16 * 64 * 4;    // the first MCU row lies well inside
                EXPECT_TRUE(std::equal(cut.picture.pixels.begin(), cut.picture.pixels.begin() + topRows,
                                       whole.picture.pixels.begin()));
            }
        }
    }
}

// The size check refuses no real file: the smallest data a frame can have, a flat picture with
// optimised tables, baseline and progressive, decodes.
TEST(JpegDecoding, TheSmallestRealDataPassesTheSizeCheck) {
    for (const bool progressive : {false, true}) {
        // In a flat picture each block after the first needs just a zero DC difference and an
        // end-of-block code, and optimised tables make both as short as possible. 2048 x 2048
        // gives 16384 MCUs, so the announced size is large against very few bytes.
        const Bytes file = encode(flatPicture(2048, 2048, 0, 0, 0), {2, 2, 50, progressive, true});
        SCOPED_TRACE(testing::Message() << "progressive " << progressive << ", " << file.size() << " bytes");
        const Decoded decoded = decodeWithOurs(file);
        EXPECT_EQ(decoded.error, 0);
        EXPECT_EQ(decoded.lines, 2048);
        EXPECT_FALSE(decoded.endedEarly);
    }
}

// At low quality the quantised DC term of a flat white or black block lands past the range
// of a sample; a block holding only that term must clamp like the full transform, or white
// wraps round to black.
TEST(JpegDecoding, FlatWhiteAndBlackAtLowQualityMatchLibjpegTurbo) {
    // With a DC quantiser of 80, for example, white has a DC term of 8 x 127 = 1016, which rounds
    // to 13 steps or 1040. That decodes to 130 + 128 = 258, and cut to 8 bits without clamping it
    // would be 2. Black goes wrong the other way, to -2 and so 254.
    const struct {
        const char* name;
        uint8_t level;
        int components;
        EncodeOptions options;
    } cases[] = {
        {"white 420 q1", 255, 3, {2, 2, 1}},   {"white 444 q5", 255, 3, {1, 1, 5}},
        {"white grey q10", 255, 1, {1, 1, 10}}, {"black 420 q1", 0, 3, {2, 2, 1}},
        {"black 444 q5", 0, 3, {1, 1, 5}},     {"black grey q10", 0, 1, {1, 1, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture flat = flatPicture(32, 24, c.level, c.level, c.level);
        // flatPicture takes three levels, so the one-component picture is built directly, with one
        // byte a pixel.
        if (c.components == 1) flat = Picture{32, 24, 1, std::vector<uint8_t>(32 * 24, c.level)};
        const Bytes file = encode(flat, c.options);
        const Picture expected = referenceDecode(file);
        const Decoded ours = decodeWithOurs(file);
        ASSERT_EQ(ours.error, 0);
        EXPECT_LE(maxDifference(ours.picture, expected), oracleBound);
    }
}

TEST(JpegDecoding, ProgressiveMatchesItsBaselineEquivalent) {
    const Picture picture = photoLike(96, 80, 3);
    const Decoded baseline = decodeWithOurs(encode(picture, {2, 2, 100}));
    const Decoded progressive = decodeWithOurs(encode(picture, {2, 2, 100, true}));
    ASSERT_EQ(progressive.error, 0);
    // Both files hold the same quantised coefficients, merely sent in a different order, so no
    // rounding difference is allowed.
    EXPECT_LE(maxDifference(baseline.picture, progressive.picture), 0);
}

// Delivers its head in the first read and reports an error of -1 from the second read on. A
// truncated file differs: its data just ends, and the decoder then fills in the remaining lines
// with error code 0.
class FailingStream : public ByteStream {
public:
    explicit FailingStream(Bytes head) : head(std::move(head)) {}
    int read(unsigned char* buffer, int maxBytes, bool*) override {
        if (given)
            return -1;
        given = true;
        // Bytes of the head beyond maxBytes are not offered again, because given is already set.
        const int count = std::min(maxBytes, int(head.size()));
        std::memcpy(buffer, head.data(), size_t(count));
        return count;
    }
    Bytes head;
    bool given = false;
};

TEST(JpegDecoding, AStreamReadErrorFails) {
    const Bytes& file = baseline420();
    // The stream keeps no reference to the shared file: it gets its own copy of the first 100
    // bytes, too few for open to finish without reading again.
    FailingStream stream(Bytes(file.begin(), file.begin() + 100));
    auto decoder = JpegDecoder::open(stream);
    EXPECT_EQ(decoder->errorCode(), jpegStreamError);
}

TEST(JpegInverseDct, VectorAndPortableFormsAgreeOnEveryLane) {
    // The fixed seed makes a failing trial number reproducible.
    std::mt19937 random(5);
    for (int trial = 0; trial < 2000; ++trial) {
        int16_t coefficients[64], quant[64];
        // The three ranges cycle through the full 16-bit span, a middle range and small values. At
        // the widest, a coefficient times its quantiser reaches 32767 x 255 = 8355585, far beyond
        // 16 bits, so both forms must also agree on how they overflow or saturate.
        const int range = trial % 3 == 0 ? 32767 : trial % 3 == 1 ? 2048 : 64;
        std::uniform_int_distribution<int> value(-range, range), scale(0, trial % 2 ? 255 : 8);
        for (int i = 0; i < 64; ++i) {
            // Every fourth trial keeps just the first 11 coefficients, so that mostly empty
            // blocks, which a transform may treat by a shorter path, are compared as well.
            coefficients[i] = int16_t(i > 10 && trial % 4 == 0 ? 0 : value(random));
            quant[i] = int16_t(scale(random));
        }
        uint8_t vector[64], portable[64];
        inverseDct(coefficients, quant, vector);
        inverseDctPortable(coefficients, quant, portable);
        // The comparison is byte for byte: unlike the check against libjpeg-turbo, no rounding
        // difference is tolerated between the two forms.
        ASSERT_EQ(0, std::memcmp(vector, portable, 64)) << "trial " << trial;
    }
}

}  // namespace
