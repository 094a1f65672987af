#include "toolkit/texture_loaders.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/byte_stream.h"
#include "assets/jpeg_decoder.h"
#include "platform/display/message_box.h"
#include "toolkit/textures.h"

namespace {

// How a load that cannot go on says so: loadTexture with its message boxes, the others with a
// line on stderr.
enum class FailureReport { messageBox, quiet };

bool failLoad(FailureReport report, const char* caption, const char* path, const char* reason) {
    if (report == FailureReport::messageBox)
        display::showMessageBox(caption, path, display::MessageButtons::ok, display::MessageIcon::information);
    std::fprintf(stderr, "zenthar: cannot load %s: %s\n", path, reason);
    return false;
}

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;     // 3 bytes a pixel, rows in the order asked for
};

// What decoding a colour JPEG file gave: the picture, or the failure to report (caption and
// reason), and whether the image data ended early.
struct DecodedJpeg {
    RgbImage image;
    const char* caption = nullptr;   // set when the file cannot be used
    const char* reason = nullptr;
    bool endedEarly = false;
};

DecodedJpeg failedDecode(const char* caption, const char* reason) {
    DecodedJpeg decoded;
    decoded.caption = caption;
    decoded.reason = reason;
    return decoded;
}

// Opens and fully decodes a colour JPEG; touches nothing but the file, so it may run on any
// thread. Fails on a missing file, headers the decoder rejects, a greyscale file (the loaders
// need colour) and a decode that fails part-way (nothing half-decoded is shown).
DecodedJpeg decodeJpegFile(const std::string& path, bool bottomRowFirst) {
    FileByteStream stream;
    if (!stream.open(path.c_str())) return failedDecode("Jpg", "the file cannot be opened");
    const std::unique_ptr<JpegDecoder> decoder = JpegDecoder::open(stream);
    if (decoder->errorCode() == jpegFrameBeyondData)
        return failedDecode("Jpg !", "its frame header announces a picture far larger than the file holds");
    if (decoder->errorCode() != 0) return failedDecode("Jpg !", "not a JPEG file this decoder reads");
    if (decoder->componentCount() != 3) return failedDecode("Jpg !", "only colour JPEG files can be textures");
    if (decoder->beginDecoding() != 0) return failedDecode("Jpg !", "the image data cannot be decoded");

    DecodedJpeg decoded;
    RgbImage& image = decoded.image;
    image = RgbImage{decoder->width(), decoder->height(), {}};
    image.pixels.resize(size_t(image.width) * image.height * 3);
    for (int k = 0; k < image.height; ++k) {
        const unsigned char* line = nullptr;
        int length = 0;
        if (decoder->decodeLine(&line, &length) != 0 || length != image.width * 4)
            return failedDecode("Jpg !", "the image data is damaged");
        const int row = bottomRowFirst ? image.height - 1 - k : k;
        unsigned char* out = &image.pixels[size_t(row) * image.width * 3];
        for (int x = 0; x < image.width; ++x, out += 3, line += 4) {
            out[0] = line[0];
            out[1] = line[1];
            out[2] = line[2];
        }
    }
    decoded.endedEarly = decoder->dataEndedEarly();
    return decoded;
}

// Files whose decoding was started ahead on threads of their own, by path and row order.
using PrefetchKey = std::pair<std::string, bool>;
std::map<PrefetchKey, std::future<DecodedJpeg>>& prefetched() {
    static std::map<PrefetchKey, std::future<DecodedJpeg>> files;
    return files;
}

void prefetch(const char* const* paths, int count, bool bottomRowFirst) {
#ifdef __EMSCRIPTEN__
    // A page has no threads to decode on ahead: each file is decoded when it is loaded.
    (void)paths, (void)count, (void)bottomRowFirst;
    return;
#endif
    auto& files = prefetched();
    for (int k = 0; k < count; ++k) {
        PrefetchKey key{paths[k], bottomRowFirst};
        if (files.count(key) == 0)
            files.emplace(key, std::async(std::launch::async, decodeJpegFile, key.first, bottomRowFirst));
    }
}

// The decoded file, from a decode started ahead when there is one for it.
DecodedJpeg takeDecodedJpeg(const char* path, bool bottomRowFirst) {
    auto& files = prefetched();
    const auto found = files.find(PrefetchKey{path, bottomRowFirst});
    if (found == files.end()) return decodeJpegFile(path, bottomRowFirst);
    DecodedJpeg decoded = found->second.get();
    files.erase(found);
    return decoded;
}

// Decodes a colour JPEG (or takes the decode started ahead) and reports what went wrong, as
// the loaders always have: every failure returns false, a picture whose data ended early is
// used with a warning.
bool decodeColourJpeg(const char* path, FailureReport report, bool bottomRowFirst, RgbImage& image) {
    DecodedJpeg decoded = takeDecodedJpeg(path, bottomRowFirst);
    if (decoded.caption != nullptr) return failLoad(report, decoded.caption, path, decoded.reason);
    // The picture is used as decoded, but a damaged asset must not pass unnoticed.
    if (decoded.endedEarly)
        std::fprintf(stderr, "zenthar: warning: %s ends before its image data does; the rest of the picture is made up\n",
                     path);
    image = std::move(decoded.image);
    return true;
}

}  // namespace

void prefetchTextures(const char* const* paths, int count) { prefetch(paths, count, true); }

void prefetchNormalMaps(const char* const* paths, int count) { prefetch(paths, count, false); }

bool loadTexture(RenderContext& context, const char* path, int textureIndex) {
    RgbImage image;
    if (!decodeColourJpeg(path, FailureReport::messageBox, true, image)) return false;
    createLinearTexture(context, textureIndex, image.width, image.height, false, image.pixels.data());
    return true;
}

bool loadNormalMap(RenderContext& context, const char* path, int textureIndex) {
    RgbImage height;
    if (!decodeColourJpeg(path, FailureReport::quiet, false, height)) return false;
    const int w = height.width, h = height.height;
    auto P = [&](int x, int y) { return float(height.pixels[(size_t(y) * w + x) * 3]); };

    std::vector<unsigned char> normals(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        // Neighbours wrap around, so the map tiles.
        const int ym = (y - 1 + h) % h, yp = (y + 1) % h;
        unsigned char* out = &normals[size_t(h - 1 - y) * w * 3];
        for (int x = 0; x < w; ++x, out += 3) {
            const int xm = (x - 1 + w) % w, xp = (x + 1) % w;
            const float gx =
                (P(xp, ym) + 2 * P(xp, y) + P(xp, yp) - P(xm, ym) - 2 * P(xm, y) - P(xm, yp)) / 255.0f;
            const float gy =
                (P(xm, ym) + 2 * P(x, ym) + P(xp, ym) - P(xm, yp) - 2 * P(x, yp) - P(xp, yp)) / 255.0f;
            const float length = std::sqrt(gx * gx + gy * gy + 1.0f);
            const float normal[3] = {-gx / length, -gy / length, 1.0f / length};
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>((normal[c] + 1.0f) * 0.5f * 255.0f);
        }
    }
    createLinearTexture(context, textureIndex, w, h, false, normals.data());
    return true;
}

bool loadTextureWithAlpha(RenderContext& context, const char* colourPath, const char* alphaPath,
                          int textureIndex) {
    RgbImage colour, alpha;
    if (!decodeColourJpeg(colourPath, FailureReport::quiet, true, colour)) return false;
    if (!decodeColourJpeg(alphaPath, FailureReport::quiet, true, alpha)) return false;
    if (alpha.width != colour.width || alpha.height != colour.height)
        return failLoad(FailureReport::quiet, "Jpg", alphaPath, "the alpha image differs in size from the colour image");

    std::vector<unsigned char> rgba(size_t(colour.width) * colour.height * 4);
    for (size_t i = 0, n = size_t(colour.width) * colour.height; i < n; ++i) {
        std::memcpy(&rgba[i * 4], &colour.pixels[i * 3], 3);
        rgba[i * 4 + 3] = alpha.pixels[i * 3 + 1];     // green carries the alpha
    }
    createLinearTexture(context, textureIndex, colour.width, colour.height, true, rgba.data());
    return true;
}

bool loadFilmTexture(RenderContext& context) {
    if (!loadTexture(context, filmTexturePath, filmTextureIndex)) return false;
    bindTexture(context, filmTextureIndex);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return true;
}
