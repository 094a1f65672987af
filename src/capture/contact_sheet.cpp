/*
 * Builds a grid of shrunken frames in one RGB buffer and writes it as a PNG. start fixes the frame
 * size and allocates the sheet, so it must come before addTile, which averages a frame down into
 * its cell and draws two label lines beneath. The tile positions and heightFor use the same
 * spacing, so a change to one must be made in the other.
 */
#include "capture/contact_sheet.h"

#include <cmath>
#include <cstdio>

#include "capture/png_file.h"

namespace {

constexpr unsigned char background = 24;
constexpr unsigned char ink = 230;

// A 5 x 7 font for the characters of the labels: rows top first, bit 4 the leftmost pixel.
struct Glyph {
    char character;
    unsigned char rows[7];
};

const Glyph glyphs[] = {
    {'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}}, {'1', {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e}},
    {'2', {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}}, {'3', {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e}},
    {'4', {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}}, {'5', {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e}},
    {'6', {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}}, {'7', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}}, {'9', {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x0c}}, {'-', {0x00, 0x00, 0x00, 0x1f, 0x00, 0x00, 0x00}},
    {'s', {0x00, 0x00, 0x0e, 0x10, 0x0e, 0x01, 0x1e}}, {'c', {0x00, 0x00, 0x0e, 0x10, 0x10, 0x11, 0x0e}},
    {'e', {0x00, 0x00, 0x0e, 0x11, 0x1f, 0x10, 0x0e}}, {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}}, {'o', {0x00, 0x00, 0x0e, 0x11, 0x11, 0x11, 0x0e}},
    {'w', {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0a}},
};

// A linear search is enough for so few characters. A null result still advances the text position
// in drawText.
const Glyph* glyphFor(char character) {
    for (const Glyph& glyph : glyphs) {
        if (glyph.character == character) return &glyph;
    }
    return nullptr;   // drawn as a space
}

}  // namespace

double ContactSheet::heightFor(double tileCount, int frameHeight) {
    // tileCount is a double, so the division keeps its fraction: 13 tiles in 6 columns give 2.17,
    // rounded up to 3 rows. A count of zero still gets one row.
    const double rows = tileCount > 0 ? std::ceil(tileCount / columns) : 1.0;
    // For 3 rows of 1080-line frames: 3 * (216 + 20 + 4) + 4 = 724. The last margin closes the
    // bottom edge.
    return rows * (frameHeight / shrink + labelHeight + margin) + margin;
}

void ContactSheet::start(int tileCount, int frameWidth, int frameHeight) {
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
    width_ = columns * (tileWidth() + margin) + margin;
    height_ = int(heightFor(tileCount, frameHeight));
    pixels_.assign(size_t(width_) * height_ * 3, background);
}

int ContactSheet::tileX(int index) const { return margin + (index % columns) * (tileWidth() + margin); }
int ContactSheet::tileY(int index) const { return margin + (index / columns) * (tileHeight() + labelHeight + margin); }

void ContactSheet::addTile(int index, const unsigned char* frameRgb, double showTime, double sceneTime) {
    // Indices outside the sheet are ignored, which keeps the unchecked pixel writes below inside
    // the buffer. Unused cells of the last row still pass.
    if (index < 0 || tileY(index) + tileHeight() + labelHeight > height_) return;
    const int x0 = tileX(index), y0 = tileY(index);
    // Each tile pixel is the mean of a shrink x shrink block; the frame is stored bottom row first.
    for (int ty = 0; ty < tileHeight(); ++ty) {
        for (int tx = 0; tx < tileWidth(); ++tx) {
            for (int channel = 0; channel < 3; ++channel) {
                int sum = 0;
                for (int dy = 0; dy < shrink; ++dy) {
                    // Flips the picture: with 1080 lines, the tile's first line starts at stored
                    // row 1079, the top of the frame.
                    const int frameY = frameHeight_ - 1 - (ty * shrink + dy);
                    const unsigned char* row = frameRgb + size_t(frameY) * frameWidth_ * 3;
                    for (int dx = 0; dx < shrink; ++dx) sum += row[(tx * shrink + dx) * 3 + channel];
                }
                // Adding half the divisor rounds to nearest: with 25 pixels a sum of 62 gives 74 /
                // 25 = 2, and 63 gives 75 / 25 = 3.
                pixels_[(size_t(y0 + ty) * width_ + x0 + tx) * 3 + channel] =
                    static_cast<unsigned char>((sum + shrink * shrink / 2) / (shrink * shrink));
            }
        }
    }
    char line[40];
    std::snprintf(line, sizeof line, "show %.2f", showTime);
    drawText(x0, y0 + tileHeight() + 2, line);
    std::snprintf(line, sizeof line, "scene %.2f", sceneTime);
    // The 7-pixel glyphs cover rows 2 to 8 and 11 to 17 below the picture, so both lines fit in
    // labelHeight.
    drawText(x0, y0 + tileHeight() + 11, line);
}

void ContactSheet::drawText(int x, int y, const std::string& text) {
    for (const char character : text) {
        const Glyph* const glyph = glyphFor(character);
        for (int row = 0; glyph != nullptr && row < 7; ++row) {
            for (int column = 0; column < 5; ++column) {
                if ((glyph->rows[row] & (0x10 >> column)) == 0) continue;
                const int px = x + column, py = y + row;
                // Clipped pixel by pixel, so text reaching past the sheet's edge is cut off
                // instead of written outside the buffer.
                if (px < 0 || px >= width_ || py < 0 || py >= height_) continue;
                unsigned char* pixel = &pixels_[(size_t(py) * width_ + px) * 3];
                pixel[0] = pixel[1] = pixel[2] = ink;
            }
        }
        // Five glyph columns and one blank one, also for characters without a glyph.
        x += 6;
    }
}

bool ContactSheet::write(const std::string& path, std::string& error) const {
    return writePngFile(path, width_, height_, pixels_.data(), error);
}
