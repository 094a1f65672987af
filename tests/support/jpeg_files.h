#pragma once
// JPEG fixtures for the decoder and loader tests: photo-like pictures, files encoded by libjpeg
// (every sampling, progressive, optimised tables, restart intervals), the TurboJPEG decode that
// serves as the oracle, a byte stream over memory and decoding with our decoder.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>    // needs size_t and FILE first
#include <turbojpeg.h>

#include "assets/byte_stream.h"
#include "assets/jpeg_decoder.h"

namespace jpegtest {

struct Picture {
    int width = 0;
    int height = 0;
    int components = 3;             // 1 grey, 3 RGB, 4 CMYK
    std::vector<uint8_t> pixels;    // top line first, tightly packed
};

// Smooth shading, texture and a few hard edges, like a photograph; the same for the same seed.
inline Picture photoLike(int width, int height, int components = 3, uint32_t seed = 7) {
    Picture picture{width, height, components, std::vector<uint8_t>(size_t(width) * height * components)};
    uint32_t state = seed;
    auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return int(state >> 27) - 16;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                const double u = double(x) / std::max(width, 1), v = double(y) / std::max(height, 1);
                double value = 128 + 70 * std::sin(6.0 * u + 2.0 * c) * std::cos(4.0 * v - c) +
                               30 * std::sin(40.0 * u * v + c);
                if ((x / 37 + y / 23) % 5 == 0)
                    value = 40 + 60 * c;                        // flat patches with hard borders
                value += noise();
                picture.pixels[(size_t(y) * width + x) * components + c] =
                    uint8_t(std::clamp(int(value), 0, 255));
            }
    return picture;
}

inline Picture flatPicture(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    Picture picture{width, height, 3, std::vector<uint8_t>(size_t(width) * height * 3)};
    for (size_t i = 0; i < picture.pixels.size(); i += 3) {
        picture.pixels[i] = r;
        picture.pixels[i + 1] = g;
        picture.pixels[i + 2] = b;
    }
    return picture;
}

struct EncodeOptions {
    int lumaH = 2, lumaV = 2;       // chroma is always 1 x 1
    int quality = 90;
    bool progressive = false;
    bool optimise = false;
    int restartInterval = 0;        // in MCUs
};

inline std::vector<uint8_t> encode(const Picture& picture, const EncodeOptions& options = {}) {
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compress, &buffer, &size);
    compress.image_width = JDIMENSION(picture.width);
    compress.image_height = JDIMENSION(picture.height);
    compress.input_components = picture.components;
    compress.in_color_space = picture.components == 1   ? JCS_GRAYSCALE
                              : picture.components == 4 ? JCS_CMYK
                                                        : JCS_RGB;
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, options.quality, TRUE);
    if (picture.components == 3) {
        compress.comp_info[0].h_samp_factor = options.lumaH;
        compress.comp_info[0].v_samp_factor = options.lumaV;
        for (int c = 1; c < 3; ++c)
            compress.comp_info[c].h_samp_factor = compress.comp_info[c].v_samp_factor = 1;
    }
    compress.optimize_coding = options.optimise ? TRUE : FALSE;
    compress.restart_interval = unsigned(options.restartInterval);
    if (options.progressive)
        jpeg_simple_progression(&compress);
    jpeg_start_compress(&compress, TRUE);
    const int rowBytes = picture.width * picture.components;
    while (compress.next_scanline < compress.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&picture.pixels[size_t(compress.next_scanline) * rowBytes]);
        jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    std::vector<uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    jpeg_destroy_compress(&compress);
    return file;
}

// The oracle: libjpeg-turbo's fast integer transform with fast (replicating) upsampling, as RGB
// (4 bytes a pixel, the fourth ignored) or greyscale.
inline Picture referenceDecode(const std::vector<uint8_t>& file) {
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    Picture picture;
    if (tjDecompressHeader3(handle, file.data(), (unsigned long)file.size(), &width, &height,
                            &subsampling, &colourspace) == 0) {
        const bool grey = colourspace == TJCS_GRAY;
        picture = Picture{width, height, grey ? 1 : 4,
                          std::vector<uint8_t>(size_t(width) * height * (grey ? 1 : 4))};
        if (tjDecompress2(handle, file.data(), (unsigned long)file.size(), picture.pixels.data(),
                          width, 0, height, grey ? TJPF_GRAY : TJPF_RGBX,
                          TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) != 0)
            picture = Picture{};
    }
    tjDestroy(handle);
    return picture;
}

// Exactly the bytes given, from a heap block of exactly that size (so that the address
// sanitizer sees any read past them), in pieces of at most chunk bytes.
class MemoryByteStream : public ByteStream {
public:
    explicit MemoryByteStream(const std::vector<uint8_t>& bytes, int chunk = 1 << 30)
        : size(bytes.size()), data(new uint8_t[std::max<size_t>(bytes.size(), 1)]), chunk(chunk) {
        if (!bytes.empty())
            std::memcpy(data, bytes.data(), bytes.size());
    }
    ~MemoryByteStream() override { delete[] data; }
    MemoryByteStream(const MemoryByteStream&) = delete;
    MemoryByteStream& operator=(const MemoryByteStream&) = delete;

    int read(unsigned char* buffer, int maxBytes, bool* endOfData) override {
        const size_t count = std::min({size_t(maxBytes), size - position, size_t(chunk)});
        if (count)
            std::memcpy(buffer, data + position, count);
        position += count;
        if (position == size)
            *endOfData = true;
        return int(count);
    }

    long long bytesLeft() const override { return (long long)(size - position); }

    int detachCalls = 0;
    void detach() override { ++detachCalls; }

private:
    size_t size;
    size_t position = 0;
    uint8_t* data;
    int chunk;
};

struct Decoded {
    int openError = 0;
    int beginResult = 0;
    int error = 0;                  // errorCode() at the end
    int lines = 0;                  // lines delivered
    int lastResult = 0;             // result of the last decodeLine call
    bool endedEarly = false;        // dataEndedEarly() at the end
    Picture picture;                // bytesPerPixel bytes a pixel
};

// Runs our decoder over the bytes, collecting every line until decodeLine stops returning 0.
inline Decoded decodeWithOurs(const std::vector<uint8_t>& file, int chunk = 1 << 30) {
    MemoryByteStream stream(file, chunk);
    Decoded result;
    auto decoder = JpegDecoder::open(stream);
    result.openError = decoder->errorCode();
    if (result.openError == 0) {
        result.beginResult = decoder->beginDecoding();
        const int bytes = decoder->bytesPerPixel();
        result.picture = Picture{decoder->width(), decoder->height(), bytes,
                                 std::vector<uint8_t>(size_t(decoder->width()) * decoder->height() * bytes)};
        for (;;) {
            const unsigned char* line = nullptr;
            int length = 0;
            result.lastResult = decoder->decodeLine(&line, &length);
            if (result.lastResult != 0)
                break;
            if (result.lines < decoder->height() && length == decoder->width() * bytes)
                std::memcpy(&result.picture.pixels[size_t(result.lines) * length], line, size_t(length));
            ++result.lines;
        }
    }
    result.error = decoder->errorCode();
    result.endedEarly = decoder->dataEndedEarly();
    return result;
}

// Largest difference of any R, G, B (or grey) sample; both pictures in the decoders' layouts.
inline int maxDifference(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.components != b.components)
        return 1 << 20;
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        if (a.components == 4 && i % 4 == 3)
            continue;
        worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    }
    return worst;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

}  // namespace jpegtest
