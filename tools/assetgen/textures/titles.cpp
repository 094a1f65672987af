// Title cards and the letters strip, rendered with FreeType.

#include <cmath>
#include <string>

#include "common/rng.h"
#include "common/text_render.h"
#include "textures/designs.h"

namespace {

// Text with a soft bloom behind it and a fine light line, on black. The cards are drawn
// additively and tinted by the show, so they are neutral and fade out before the edges.
Image card(const TextMask& main, const TextMask& small, double mainY, double smallY, double lineY) {
    Image image(512, 256);
    Image bloom(512, 256);
    addTextCentred(bloom, main, 256, mainY, {1, 1, 1});
    blurWrapped(bloom, 6);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = bloom.pixels[i] * 0.9;
    addTextCentred(image, main, 256, mainY, {1, 1, 1});
    addTextCentred(image, small, 256, smallY, {0.8, 0.85, 0.9});
    for (int x = 0; x < image.width; ++x) {
        const double u = (x + 0.5) / image.width;
        const double line = std::pow(std::sin(3.14159265358979 * u), 6);
        for (int dy = -2; dy <= 2; ++dy) {
            const double w = std::exp(-dy * dy * 0.9) * line * 0.6;
            image.at(x, int(lineY) + dy) = image.at(x, int(lineY) + dy) + Rgb{0.8, 0.9, 1.0} * w;
        }
    }
    // Keep the borders black so no quad edge shows.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double fx = std::min(x, image.width - 1 - x) / 24.0, fy = std::min(y, image.height - 1 - y) / 16.0;
            image.at(x, y) = image.at(x, y) * smoothstep(0, 1, std::min(fx, fy));
        }
    return image;
}

}  // namespace

Image designGroupCard() {
    return card(renderText("DejaVuSans-ExtraLight.ttf", 78, "quillon", 14),
                renderText("DejaVuSans.ttf", 18, "P R E S E N T S", 2), 108, 190, 164);
}

Image designMusicCard() {
    return card(renderText("DejaVuSerif.ttf", 60, "Marrowlight", 3),
                renderText("DejaVuSans.ttf", 18, "M U S I C", 2), 124, 70, 168);
}

Image designTitleCard() {
    return card(renderText("DejaVuSans-Bold.ttf", 84, "ZENTHAR", 12),
                renderText("DejaVuSans-ExtraLight.ttf", 20, "a real-time show", 5), 110, 178, 152);
}

Image designLetters() {
    // The light lines repeat this strip eleven times along their length and are only a few
    // pixels wide, so the glyphs fill the height and sit close together.
    Image image(512, 64);
    const TextMask text = renderText("DejaVuSansMono.ttf", 40, "ZENTHAR*MARROWLIGHT*0451", 0);
    const double scale = double(text.width) / image.width;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double c = text.at(int(x * scale), y - (image.height - text.height) / 2 + 2);
            image.at(x, y) = Rgb{0.9, 0.95, 1.0} * c;
        }
    Image bloom = image;
    blurWrapped(bloom, 3);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = image.pixels[i] + bloom.pixels[i] * 0.6;
    return image;
}
