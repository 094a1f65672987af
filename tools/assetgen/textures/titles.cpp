// Title cards and the letters strip, rendered with FreeType.

#include <algorithm>
#include <cmath>
#include <string>

#include "common/rng.h"
#include "common/text_render.h"
#include "textures/designs.h"

namespace {

// Bold text and a faint light line, on black. On screen a card is only about 200 x 80 pixels
// and is seen at a quarter of its brightness plus a glow that blurs it away, so only the sharp
// copy carries the letters, and every lit texel of the card also lights the glow over the
// gaps between them. So the card holds nothing but the letters and the line: the font's own
// bold (no heavier), set a few pixels apart so that each word stays one word, fills it in
// both lines. The cards are drawn additively and tinted by the show, so they are neutral
// and fade out before the edges.
Image card(const TextMask& main, const TextMask& small, double mainY, double smallY, double lineY) {
    Image image(512, 256);
    addTextCentred(image, main, 256, mainY, {1, 1, 1});
    addTextCentred(image, small, 256, smallY, {1, 1, 1});
    for (int x = 0; x < image.width; ++x) {
        const double u = (x + 0.5) / image.width;
        const double line = std::pow(std::sin(3.14159265358979 * u), 6);
        for (int dy = -1; dy <= 1; ++dy) {
            const double w = std::exp(-dy * dy * 0.9) * line * 0.3;
            image.at(x, int(lineY) + dy) = image.at(x, int(lineY) + dy) + Rgb{0.8, 0.9, 1.0} * w;
        }
    }
    // Keep the borders black so no quad edge shows.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double fx = std::min(x, image.width - 1 - x) / 12.0, fy = std::min(y, image.height - 1 - y) / 10.0;
            image.at(x, y) = image.at(x, y) * smoothstep(0, 1, std::min(fx, fy));
        }
    return image;
}

// The text at the largest size up to pixelSize that fits the card's width inside its margins.
TextMask fitted(const char* font, int pixelSize, const std::string& text, int tracking) {
    const int widest = 472;
    TextMask mask = renderText(font, pixelSize, text, tracking);
    while (mask.width > widest && pixelSize > 8) mask = renderText(font, --pixelSize, text, tracking);
    return mask;
}

}  // namespace

Image designGroupCard() {
    return card(fitted("DejaVuSans-Bold.ttf", 130, "quillon", 2),
                fitted("DejaVuSans-Bold.ttf", 84, "PRESENTS", 4), 92, 198, 150);
}

Image designMusicCard() {
    return card(fitted("DejaVuSans-Bold.ttf", 130, "Marrowlight", 2),
                fitted("DejaVuSans-Bold.ttf", 84, "MUSIC", 6), 165, 62, 108);
}

Image designTitleCard() {
    return card(fitted("DejaVuSans-Bold.ttf", 130, "ZENTHAR", 3),
                fitted("DejaVuSansCondensed-Bold.ttf", 84, "a real-time show", 1), 88, 196, 148);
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
