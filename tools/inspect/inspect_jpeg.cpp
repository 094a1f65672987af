// zenthar-inspect jpeg: decodes a JPEG with the show's own decoder, prints its frame structure
// and status on one line and, when asked, writes the picture as PPM or PNG (RGB, top line first).

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/byte_stream.h"
#include "assets/jpeg_decoder.h"
#include "inspect.h"

namespace {

// Decodes one JPEG line by line into a packed RGB buffer, reports what the decoder found, and can
// save the buffer. The output name is checked while the arguments are read, before any decoding.
// The decoder then works on the opened stream, and its status is read after the last line, so it
// reflects the decoding as well as the header. The summary line is printed even when decoding
// fails, but a picture is written only with status 0.
const char* const usage = "usage: zenthar-inspect jpeg FILE [--out=OUT.ppm|OUT.png]\n";

enum class OutputKind { none, ppm, png };

// The suffix match is case sensitive and needs something before the suffix: a.png is accepted,
// while a.PNG and a bare .png give none.
OutputKind outputKindOf(const std::string& path) {
    auto endsWith = [&](const char* suffix) {
        const size_t n = std::strlen(suffix);
        return path.size() > n && path.compare(path.size() - n, n, suffix) == 0;
    };
    if (endsWith(".ppm"))
        return OutputKind::ppm;
    if (endsWith(".png"))
        return OutputKind::png;
    return OutputKind::none;
}

const char* frameName(JpegFrameKind kind) {
    switch (kind) {
    case JpegFrameKind::baseline: return "baseline";
    case JpegFrameKind::extended: return "extended";
    case JpegFrameKind::progressive: return "progressive";
    }
    return "baseline";
}

// Writes a short text header and then the raw bytes; binary mode keeps newline translation away
// from the pixels.
bool writePpm(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    // fclose comes first in the expression so that the file is closed even after a short write. It
    // also reports failures that appear only when buffered data is flushed.
    return std::fclose(file) == 0 && written;
}

bool writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    // With the default handlers a libpng error jumps back to this setjmp with a nonzero value. The
    // block is then skipped with written still false, and the clean-up below runs as usual.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, &rgb[size_t(y) * width * 3]);
        png_write_end(png, nullptr);
        written = true;
    }
    // Accepts null pointers, so it also serves when creating either structure failed.
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

}  // namespace

int inspectJpeg(int argc, char** argv) {
    const char* inputPath = nullptr;
    std::string outputPath;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--out=", 6) == 0) {
            outputPath = argv[i] + 6;
            if (outputKindOf(outputPath) == OutputKind::none) {
                std::fprintf(stderr, "zenthar-inspect jpeg: --out needs a file ending in .ppm or .png, not '%s'\n",
                             outputPath.c_str());
                return 2;
            }
        } else if (argv[i][0] == '-' || inputPath) {
            std::fprintf(stderr, "zenthar-inspect jpeg: unexpected argument '%s'\n%s", argv[i], usage);
            return 2;
        } else {
            inputPath = argv[i];
        }
    }
    if (!inputPath) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }

    // Declared before the decoder that is opened on it, so it is destroyed after the decoder.
    FileByteStream stream;
    if (!stream.open(inputPath)) {
        std::fprintf(stderr, "zenthar-inspect jpeg: cannot open '%s'\n", inputPath);
        return 1;
    }
    const std::unique_ptr<JpegDecoder> decoder = JpegDecoder::open(stream);
    const int width = decoder->width(), height = decoder->height();
    const int components = decoder->componentCount();
    // Sampling as the frame header gave it, read before decoding settles the layout.
    std::string sampling;
    for (int c = 0; c < components; ++c)
        sampling += (c ? "," : "") + std::to_string(decoder->samplingH(c)) + "x" + std::to_string(decoder->samplingV(c));

    // Decode every line: the status covers the whole image, and the picture is there to write.
    std::vector<unsigned char> rgb;
    // Decoding starts only if opening left no error. Otherwise rgb stays empty, and the nonzero
    // status returns before anything could be written.
    if (decoder->errorCode() == 0 && decoder->beginDecoding() == 0) {
        rgb.resize(size_t(width) * height * 3);
        const int bytesPerPixel = decoder->bytesPerPixel();
        const unsigned char* line = nullptr;
        int length = 0;
        // Stops at the first line that fails; the rows after it keep the zeros from resize.
        for (int y = 0; y < height && decoder->decodeLine(&line, &length) == 0; ++y) {
            unsigned char* out = &rgb[size_t(y) * width * 3];
            for (int x = 0; x < width; ++x, out += 3) {
                const unsigned char* pixel = line + size_t(x) * bytesPerPixel;
                out[0] = pixel[0];
                // A one-byte pixel is grey and its value goes into all three channels: 90 becomes
                // 90, 90, 90.
                out[1] = pixel[bytesPerPixel == 1 ? 0 : 1];
                out[2] = pixel[bytesPerPixel == 1 ? 0 : 2];
            }
        }
    }
    const int status = decoder->errorCode();
    // cut=1: the file ends before its image data does (the rest of the picture is made up).
    std::printf("width=%d height=%d components=%d frame=%s sampling=%s restart=%d status=%d cut=%d\n", width, height,
                components, frameName(decoder->frameKind()), sampling.c_str(), decoder->restartInterval(), status,
                decoder->dataEndedEarly() ? 1 : 0);
    if (status != 0)
        return 1;

    if (!outputPath.empty()) {
        const bool written = outputKindOf(outputPath) == OutputKind::ppm ? writePpm(outputPath, width, height, rgb)
                                                                         : writePng(outputPath, width, height, rgb);
        if (!written) {
            std::fprintf(stderr, "zenthar-inspect jpeg: cannot write '%s'\n", outputPath.c_str());
            return 1;
        }
    }
    return 0;
}
