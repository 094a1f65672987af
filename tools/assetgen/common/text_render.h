#pragma once
// Text for the title cards and the letters strip, rendered with FreeType from the DejaVu
// fonts into a coverage mask that the designs then light and composite.

#include <string>
#include <vector>

struct TextMask {
    int width = 0;
    int height = 0;
    int baseline = 0;              // row of the baseline inside the mask
    std::vector<float> coverage;   // width × height, 0..1

    float at(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0.f : coverage[size_t(y) * width + x];
    }
};

// `font` is a file name inside the DejaVu font folder. `tracking` adds pixels between letters.
// Throws std::runtime_error when the font cannot be loaded.
TextMask renderText(const std::string& font, int pixelSize, const std::string& text, int tracking = 0);

// Adds the mask, tinted, to the picture with its centre at (cx, cy).
struct Image;
struct Rgb;
void addTextCentred(Image& image, const TextMask& mask, double cx, double cy, const Rgb& colour);
