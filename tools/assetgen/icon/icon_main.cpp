// The program's icon for desktop menus: a glowing orb ringed by a thin halo on black, as a
// 64 x 64 RGBA PNG (transparent outside the orb's glow).

#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/image.h"

namespace {

// Paints the icon pixel by pixel from the distance to the picture's centre, then encodes it with
// libpng. designIcon fills the colours and a separate alpha array in the same row order, and
// writePng interleaves the two into 8-bit RGBA rows. The exit status is 2 for wrong usage, 1 for a
// failed write and 0 for success.
constexpr int side = 64;

Image designIcon(std::vector<double>& alpha) {
    Image image(side, side);
    alpha.assign(size_t(side) * side, 0.0);
    const Rgb core{1.0, 0.95, 0.85}, body{0.35, 0.55, 1.0}, rim{0.9, 0.6, 1.0};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Measures from pixel centres in units of half the side, so x = 0 gives -0.984 and x =
            // 63 gives 0.984, and the design stays symmetrical.
            const double dx = (x + 0.5 - 0.5 * side) / (0.5 * side);
            const double dy = (y + 0.5 - 0.5 * side) / (0.5 * side);
            const double d = std::sqrt(dx * dx + dy * dy);
            // Lit from the upper left: the hot spot sits off centre.
            const double hx = dx + 0.22, hy = dy + 0.22;
            const double hot = std::exp(-(hx * hx + hy * hy) / 0.05);
            const double sphere = 1 - smoothstep(0.58, 0.66, d);
            const double shade = clamp01(1.0 - 0.6 * d);
            // A ring brightest at d = 0.8, down to 1/e at 0.74 and 0.86.
            const double halo = std::exp(-std::pow((d - 0.8) / 0.06, 2));
            // The second factor brings the glow to zero at d = 1, before the corners.
            const double glow = std::exp(-d * d / 0.35) * (1 - smoothstep(0.88, 1.0, d));
            // The sum can pass 1, as red does at the hot spot; writePng clamps it.
            Rgb c = body * (sphere * shade) + core * (sphere * hot) + rim * (0.8 * halo) + body * (0.25 * glow);
            image.at(x, y) = c;
            // Takes the strongest layer rather than the sum, so overlapping layers don't add up to
            // a harder edge.
            alpha[size_t(y) * side + x] = clamp01(std::max({sphere, halo, 0.6 * glow}));
        }
    return image;
}

bool writePng(const char* path, const Image& image, const std::vector<double>& alpha) {
    std::FILE* const file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which is reached only once both
    // structs exist.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(image.width) * 4);
    // Clamping before rounding keeps the result within 0 to 255; 0.5 becomes 128.
    const auto byte = [](double v) { return png_byte(std::lround(clamp01(v) * 255.0)); };
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb& c = image.at(x, y);
            png_byte* const p = &row[size_t(x) * 4];
            p[0] = byte(c.r);
            p[1] = byte(c.g);
            p[2] = byte(c.b);
            p[3] = byte(alpha[size_t(y) * image.width + x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a full disk may show only here.
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zenthar-assetgen-icon FILE.png\n");
        return 2;
    }
    std::vector<double> alpha;
    const Image image = designIcon(alpha);
    if (!writePng(argv[1], image, alpha)) {
        std::fprintf(stderr, "zenthar-assetgen-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
