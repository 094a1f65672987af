/*
 * Compresses a floating-point picture into JPEG bytes in memory, then puts them on disk through a
 * temporary file beside the target. Fatal libjpeg errors leave the library by longjmp, become
 * exceptions in encode and get the path added in writeJpeg. Nothing touches the disk until
 * compression has succeeded, and the target name changes hands only after the temporary file has
 * been written and closed.
 */
#include "common/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace {

// The base must stay the first member: libjpeg only knows a pointer to it, and onError casts that
// pointer back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, errors->message);
    // libjpeg requires that error_exit does not return, so control jumps back to the setjmp in
    // encode.
    std::longjmp(errors->jump, 1);
}

// Must run after jpeg_set_defaults, which allocates comp_info and fills in its own factors.
// Factors are relative: 2×2 for luma against 1×1 for chroma stores chroma at half size both ways.
void setSampling(jpeg_compress_struct& info, ChromaSampling sampling) {
    int h = 1, v = 1;
    switch (sampling) {
        case ChromaSampling::h2v2: h = 2; v = 2; break;
        case ChromaSampling::h2v1: h = 2; v = 1; break;
        case ChromaSampling::h1v2: h = 1; v = 2; break;
        case ChromaSampling::h1v1: break;
    }
    info.comp_info[0].h_samp_factor = h;
    info.comp_info[0].v_samp_factor = v;
    for (int c = 1; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
}

unsigned char toByte(double v) {
    const double scaled = v * 255.0 + 0.5;
    return scaled <= 0 ? 0 : scaled >= 255 ? 255 : static_cast<unsigned char>(scaled);
}

// Encodes into memory first, so that a failure never leaves a half-written asset behind.
std::vector<unsigned char> encode(const Image& image, const JpegCoding& coding) {
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> row(size_t(image.width) * 3);
    // The row vector is built before this point, so a jump back here skips no destructor.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw std::runtime_error(errors.message);
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, coding.quality, TRUE);
    setSampling(info, coding.sampling);
    info.optimize_coding = coding.optimiseHuffman ? TRUE : FALSE;
    // Counted in MCUs, whose size follows the sampling: at h2v2 one covers 16×16 pixels, so 12 of
    // them span 192 pixels.
    info.restart_interval = unsigned(coding.restartInterval);
    if (coding.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < image.width; ++x) {
            const Rgb& p = image.at(x, y);
            row[size_t(x) * 3 + 0] = toByte(p.r);
            row[size_t(x) * 3 + 1] = toByte(p.g);
            row[size_t(x) * 3 + 2] = toByte(p.b);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<unsigned char> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

}  // namespace

void writeJpeg(const std::string& path, const Image& image, const JpegCoding& coding) {
    std::vector<unsigned char> bytes;
    try {
        bytes = encode(image, coding);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) throw std::runtime_error(path + ": cannot open for writing");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first in the test so that the handle is released even after a short write;
    // buffered data may also fail only at this point.
    if (std::fclose(file) != 0 || !written) {
        std::remove(temporary.c_str());
        throw std::runtime_error(path + ": write failed");
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) throw std::runtime_error(path + ": " + error.message());
}

void makeDirectories(const std::string& path) {
    std::error_code error;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(path, error);
    if (error) throw std::runtime_error(path + ": " + error.message());
}
