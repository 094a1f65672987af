#include "capture/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct PngFailure {
    std::string* message;
};

void onPngError(png_structp png, png_const_charp text) {
    PngFailure* const failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    *failure->message = text;
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

}  // namespace

bool writePngFile(const std::string& path, int width, int height, const unsigned char* rgbRows,
                  std::string& error, bool bottomRowFirst) {
    FILE* const file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    PngFailure failure{&error};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        error = path + ": out of memory";
        return false;
    }
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) {
        const int stored = bottomRowFirst ? height - 1 - y : y;
        rows[y] = const_cast<png_bytep>(rgbRows + size_t(stored) * width * 3);
    }

    volatile bool written = false;   // survives the error jump
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // Fast compression: frames are written as quickly as the show draws them.
        png_set_compression_level(png, 3);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        written = true;
    } else {
        error = path + ": " + error;
    }
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0 && written) {
        error = path + ": " + std::strerror(errno);
        written = false;
    }
    return written;
}
