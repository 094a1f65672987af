// zenthar-inspect jpeg, run as people run it: the structure line, its exit status and the
// pictures it writes.

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/jpeg_files.h"
#include "support/scratch_folder.h"
#include "support/show_process.h"

using namespace jpegtest;

using showprocess::ProgramRun;

namespace {

// The status in the returned run is the exit status of the process, which is separate from the
// decoder status printed as status= in the output.
ProgramRun inspect(const std::string& arguments) { return showprocess::runInspect("jpeg " + arguments); }

// Each test works in a folder named after itself, so the tests can reuse file names such as
// in.jpg. GoogleTest builds a new fixture object for each test with the current test already set,
// which lets the member initialiser ask for its name.
class InspectJpeg : public testing::Test {
protected:
    std::filesystem::path directory =
        testsupport::scratchPath(testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(directory); }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // Returns the full path so that a call can stand directly inside the arguments of inspect;
    // writing the same name again replaces the file.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (directory / name).string();
        writeFile(path, bytes);
        return path;
    }
};

// Our decoder's picture as RGB, greyscale replicated.
std::vector<uint8_t> expectedRgb(const std::vector<uint8_t>& file) {
    // The expectation comes from the project's own decoder, so the picture tests check that the
    // tool writes out what that decoder yields, not that the decoding itself is right.
    const Decoded decoded = decodeWithOurs(file);
    const int bytes = decoded.picture.components;
    std::vector<uint8_t> rgb;
    // Steps one pixel at a time. With one component the offset stays 0, so a grey value of 50
    // becomes 50, 50, 50.
    for (size_t i = 0; i < decoded.picture.pixels.size(); i += size_t(bytes))
        for (int c = 0; c < 3; ++c)
            rgb.push_back(decoded.picture.pixels[i + (bytes == 1 ? 0 : size_t(c))]);
    return rgb;
}

TEST_F(InspectJpeg, PrintsTheFrameStructureOnOneLine) {
    // Turns a baseline file into an extended sequential one by changing its frame marker from FF
    // C0 to FF C1. The rest can stay, since what baseline allows is also valid in an extended
    // frame.
    std::vector<uint8_t> extended = encode(photoLike(16, 16, 3), {1, 1});
    for (size_t i = 0; i + 1 < extended.size(); ++i)
        if (extended[i] == 0xFF && extended[i + 1] == 0xC0) {
            extended[i + 1] = 0xC1;
            break;
        }
    // The sampling list has one entry for each component, so the grey file shows a single 1x1. A
    // size such as 17 x 9 does not fill whole blocks, and the line must give the true size, not
    // the padded one.
    struct Case {
        std::vector<uint8_t> file;
        const char* line;
    } cases[] = {
        {encode(photoLike(17, 9, 3), {2, 2, 90, false, false, 7}),
         "width=17 height=9 components=3 frame=baseline sampling=2x2,1x1,1x1 restart=7 status=0 cut=0\n"},
        {encode(photoLike(40, 24, 3), {2, 1, 90, true}),
         "width=40 height=24 components=3 frame=progressive sampling=2x1,1x1,1x1 restart=0 status=0 cut=0\n"},
        {encode(photoLike(7, 5, 1)), "width=7 height=5 components=1 frame=baseline sampling=1x1 restart=0 status=0 cut=0\n"},
        {extended, "width=16 height=16 components=3 frame=extended sampling=1x1,1x1,1x1 restart=0 status=0 cut=0\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = inspect(write("in.jpg", c.file));
        // Compares the complete output, so an extra line or a warning fails the test too.
        EXPECT_EQ(run.output, c.line);
        EXPECT_EQ(run.status, 0);
    }
}

// A file cut short decodes (status 0) and says so in its line.
TEST_F(InspectJpeg, ACutFileIsMarkedInItsLine) {
    const std::vector<uint8_t> whole = encode(photoLike(64, 48, 3));
    // Half of the file keeps the headers, so the structure is still printed in full, but loses the
    // rest of the picture data and the end marker.
    const ProgramRun cut = inspect(write("cut.jpg", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)));
    EXPECT_EQ(cut.output, "width=64 height=48 components=3 frame=baseline sampling=2x2,1x1,1x1 restart=0 status=0 cut=1\n");
    EXPECT_EQ(cut.status, 0);
}

TEST_F(InspectJpeg, ABadFileReportsItsStatusAndFails) {
    // 700 bytes of 0x20 contain no JPEG marker at all. The decoder's negative code appears in the
    // line, while the process only has to exit with something other than 0.
    const ProgramRun garbage = inspect(write("junk.jpg", std::vector<uint8_t>(700, 0x20)));
    EXPECT_NE(garbage.output.find("status=-217"), std::string::npos) << garbage.output;
    EXPECT_NE(garbage.status, 0);

    // Four components are read from the header and reported, yet the decoder refuses the picture.
    const ProgramRun cmyk = inspect(write("cmyk.jpg", encode(photoLike(16, 16, 4))));
    EXPECT_NE(cmyk.output.find("components=4"), std::string::npos) << cmyk.output;
    EXPECT_NE(cmyk.output.find("status=-225"), std::string::npos) << cmyk.output;
    EXPECT_NE(cmyk.status, 0);

    EXPECT_NE(inspect((directory / "absent.jpg").string()).status, 0);
    // The JPEG itself is good here; the .bmp output name alone gives exit status 2.
    EXPECT_EQ(inspect(write("in.jpg", encode(photoLike(8, 8))) + " --out=x.bmp").status, 2);
}

TEST_F(InspectJpeg, WritesTheDecodedPictureAsPpm) {
    // The grey file must also come out as a three-channel P6 picture, 21 x 13 x 3 = 819 bytes
    // after the header.
    for (const int components : {3, 1}) {
        const std::vector<uint8_t> file = encode(photoLike(21, 13, components), {2, 2});
        const std::string out = (directory / "out.ppm").string();
        ASSERT_EQ(inspect(write("in.jpg", file) + " --out=" + out).status, 0);
        std::ifstream ppm(out, std::ios::binary);
        // The extra brackets around the first iterator keep this from being parsed as a function
        // declaration.
        const std::string bytes((std::istreambuf_iterator<char>(ppm)), std::istreambuf_iterator<char>());
        const std::string header = "P6\n21 13\n255\n";
        // Must stop the test on a mismatch: with a shorter file the iterator range below would
        // start past the end.
        ASSERT_EQ(bytes.substr(0, header.size()), header);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(header.size()), bytes.end()), expectedRgb(file));
    }
}

TEST_F(InspectJpeg, WritesTheDecodedPictureAsPng) {
    const std::vector<uint8_t> file = encode(photoLike(33, 18, 3), {1, 2, 90, true});
    const std::string out = (directory / "out.png").string();
    ASSERT_EQ(inspect(write("in.jpg", file) + " --out=" + out).status, 0);

    // libpng's simplified reader needs a zeroed structure with the version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, out.c_str()));
    // The format has to be chosen between the two read calls, because the buffer size depends on
    // it: 33 x 18 x 3 = 1782 bytes. The row stride of 0 below means tightly packed rows, the
    // layout expectedRgb returns.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(image.width, 33u);
    EXPECT_EQ(image.height, 18u);
    EXPECT_EQ(rgb, expectedRgb(file));
}

}  // namespace
