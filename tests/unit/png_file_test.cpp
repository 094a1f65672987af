// Captured frames as PNG: the pixels read back by libpng as written, rows top first, and a
// failure that says why instead of pretending to have written.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/png_file.h"

namespace {

std::vector<unsigned char> readRgb(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    width = int(image.width);
    height = int(image.height);
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

TEST(PngFile, RoundTripsAnUnevenImage) {
    const int width = 7, height = 3;   // odd row length: no padding may creep in
    std::vector<unsigned char> rgb(width * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 37 + 11);
    const std::string path = (std::filesystem::temp_directory_path() / "zenthar_png_file_test.png").string();
    std::string error;
    ASSERT_TRUE(writePngFile(path, width, height, rgb.data(), error)) << error;
    int readWidth = 0, readHeight = 0;
    EXPECT_EQ(readRgb(path, readWidth, readHeight), rgb);
    EXPECT_EQ(readWidth, width);
    EXPECT_EQ(readHeight, height);
    std::filesystem::remove(path);
}

TEST(PngFile, UnwritablePathIsAFailureWithAReason) {
    const unsigned char pixel[3] = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(writePngFile("/nonexistent-folder/frame.png", 1, 1, pixel, error));
    EXPECT_NE(error.find("/nonexistent-folder/frame.png"), std::string::npos);
    if (std::filesystem::exists("/dev/full")) {
        std::vector<unsigned char> big(256 * 256 * 3, 7);
        error.clear();
        EXPECT_FALSE(writePngFile("/dev/full", 256, 256, big.data(), error));   // disk full
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
