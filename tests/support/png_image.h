#pragma once
// Reading back the PNG frames the program writes.

#include <png.h>

#include <string>
#include <vector>

namespace testsupport {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;   // top row first, as stored in the PNG
};

// The picture as 8-bit RGB; an empty image when the file is missing or unreadable.
inline RgbImage readRgbPng(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
    png.format = PNG_FORMAT_RGB;
    RgbImage image;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) return {};
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    return image;
}

}  // namespace testsupport
