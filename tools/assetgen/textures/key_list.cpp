// The viewer's key list, drawn over the picture for a few seconds: white text on black, which
// the program lays over the frame additively after darkening it.

#include <iterator>

#include "common/text_render.h"
#include "textures/designs.h"

Image designKeyList() {
    static const char* const lines[] = {
        "Space   pause / play",
        "Left / Right   5 s back / on",
        "Page Down / Page Up   30 s back / on",
        "Home   the start",
        "1  2  3   the parts",
        "L   loop: start, end, off",
        "F   fullscreen / window",
        "H  F1   this list",
        "Esc   end",
    };
    Image image(512, 256);
    const int lineHeight = 26;
    int top = (image.height - lineHeight * int(std::size(lines))) / 2;
    for (const char* line : lines) {
        const TextMask text = renderText("DejaVuSans.ttf", 19, line, 0);
        for (int y = 0; y < text.height; ++y)
            for (int x = 0; x < text.width && x + 24 < image.width; ++x) {
                const int row = top + y;
                if (row >= 0 && row < image.height) image.at(x + 24, row) = image.at(x + 24, row) + Rgb{1, 1, 1} * text.at(x, y);
            }
        top += lineHeight;
    }
    return image;
}
