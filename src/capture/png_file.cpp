/*
 * Encodes RGB rows with libpng into a pending file and commits it once the whole image is written.
 * The callbacks share one PngOutput, which libpng hands back as both its error and its I/O
 * pointer. A failure in any callback leaves its reason there and jumps back into writePngFile,
 * which frees libpng's structures and lets the pending file delete itself.
 */
#include "capture/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/pending_file.h"

namespace {

struct PngOutput {
    std::FILE* file;
    std::string* message;
};

void onPngError(png_structp png, png_const_charp text) {
    PngOutput* const output = static_cast<PngOutput*>(png_get_error_ptr(png));
    // The first reason wins: writeBytes and flushBytes store the system's text before they raise
    // their generic "write error".
    if (output->message->empty()) *output->message = text;
    // libpng requires that an error handler does not return, so control goes to the setjmp in
    // writePngFile.
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// libpng's own writer says only "Write Error": keep the system's reason.
void writeBytes(png_structp png, png_bytep bytes, png_size_t count) {
    PngOutput* const output = static_cast<PngOutput*>(png_get_io_ptr(png));
    if (std::fwrite(bytes, 1, count, output->file) != count) {
        *output->message = std::strerror(errno);
        png_error(png, "write error");
    }
}

void flushBytes(png_structp png) {
    PngOutput* const output = static_cast<PngOutput*>(png_get_io_ptr(png));
    if (std::fflush(output->file) != 0) {
        *output->message = std::strerror(errno);
        png_error(png, "write error");
    }
}

}  // namespace

bool writePngFile(const std::string& path, int width, int height, const unsigned char* rgbRows,
                  std::string& error, bool bottomRowFirst) {
    PendingFile file;
    if (!file.create(path, error)) return false;
    std::string reason;
    PngOutput output{file.stream(), &reason};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, onPngError, onPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = path + ": out of memory";
        return false;
    }
    // Built before setjmp, so that an error jump does not skip the vector's construction or
    // destructor.
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) {
        // With height 4 and the bottom row first, y = 0 takes stored row 3 and y = 3 takes row 0.
        const int stored = bottomRowFirst ? height - 1 - y : y;
        // Rows must be packed without padding, three bytes a pixel. The cast to size_t comes first
        // so the offset is not computed in int.
        rows[y] = const_cast<png_bytep>(rgbRows + size_t(stored) * width * 3);
    }

    volatile bool encoded = false;   // survives the error jump
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &output, writeBytes, flushBytes);
        // Fast compression: frames are written as quickly as the show draws them.
        png_set_compression_level(png, 3);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        encoded = true;
    }
    // Reached after success and after an error jump alike.
    png_destroy_write_struct(&png, &info);
    if (!encoded) {
        error = path + ": " + reason;
        return false;   // the pending file removes what was written
    }
    return file.commit(error);
}
