// Title cards and the letters strip, rendered with FreeType.

#include <algorithm>
#include <cmath>
#include <string>

#include "common/rng.h"
#include "common/text_render.h"
#include "textures/designs.h"

namespace {

// Bold text with a faint bloom behind it and a fine light line, on black. On screen a card is
// only about 200 x 80 pixels and is seen at a quarter of its brightness plus a glow that
// blurs it away, so only the sharp copy carries the letters: both lines fill the card, in a
// bold two pixels heavier than the font's, tracked well apart, because the glow of a
// heavier stroke lights the gaps beside it and fills the counters ("ll" and "NT" ran
// together), and the bloom and plate that would light the gaps stay faint. The cards are
// drawn additively and tinted by the show, so they are neutral and fade out before the edges.
Image card(const TextMask& main, const TextMask& small, double mainY, double smallY, double lineY) {
    Image image(512, 256);
    Image bloom(512, 256);
    addTextCentred(bloom, main, 256, mainY, {1, 1, 1});
    addTextCentred(bloom, small, 256, smallY, {1, 1, 1});
    blurWrapped(bloom, 5);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = bloom.pixels[i] * 0.15;
    // A faint lit plate behind the words, so the card lights the dark opening around it.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double u = (x + 0.5) / image.width - 0.5, v = (y + 0.5) / image.height - 0.5;
            const double plate = std::exp(-std::pow(u / 0.42, 6) - std::pow(v / 0.36, 4));
            image.at(x, y) = image.at(x, y) + Rgb{0.85, 0.92, 1.0} * (0.06 * plate);
        }
    addTextCentred(image, main, 256, mainY, {1, 1, 1});
    addTextCentred(image, small, 256, smallY, {1, 1, 1});
    for (int x = 0; x < image.width; ++x) {
        const double u = (x + 0.5) / image.width;
        const double line = std::pow(std::sin(3.14159265358979 * u), 6);
        for (int dy = -2; dy <= 2; ++dy) {
            const double w = std::exp(-dy * dy * 0.9) * line * 0.5;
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

// Type made heavier than the font's bold: every pixel takes the strongest coverage within
// `radius`, so strokes thicken by that much on each side.
TextMask thickened(const TextMask& text, int radius) {
    TextMask out = text;
    out.width = text.width + 2 * radius;
    out.height = text.height + 2 * radius;
    out.baseline = text.baseline + radius;
    out.coverage.assign(size_t(out.width) * out.height, 0.f);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            float strongest = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx)
                    if (dx * dx + dy * dy <= radius * radius)
                        strongest = std::max(strongest, text.at(x - radius + dx, y - radius + dy));
            out.coverage[size_t(y) * out.width + x] = strongest;
        }
    return out;
}

// The text at the largest size up to pixelSize that fits the card's width inside its margins,
// thickened; the tracking keeps the letters apart after thickening.
TextMask fitted(const char* font, int pixelSize, const std::string& text, int tracking, int weight) {
    const int widest = 472 - 2 * weight;
    TextMask mask = renderText(font, pixelSize, text, tracking + 2 * weight);
    while (mask.width > widest && pixelSize > 8) mask = renderText(font, --pixelSize, text, tracking + 2 * weight);
    return thickened(mask, weight);
}

}  // namespace

Image designGroupCard() {
    return card(fitted("DejaVuSans-Bold.ttf", 130, "quillon", 10, 2),
                fitted("DejaVuSans-Bold.ttf", 84, "PRESENTS", 12, 2), 92, 198, 150);
}

Image designMusicCard() {
    return card(fitted("DejaVuSans-Bold.ttf", 130, "Marrowlight", 8, 2),
                fitted("DejaVuSans-Bold.ttf", 84, "MUSIC", 16, 2), 165, 62, 108);
}

Image designTitleCard() {
    return card(fitted("DejaVuSans-Bold.ttf", 130, "ZENTHAR", 10, 2),
                fitted("DejaVuSansCondensed-Bold.ttf", 84, "a real-time show", 4, 2), 88, 196, 148);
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
