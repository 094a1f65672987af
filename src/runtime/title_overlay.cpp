#include "runtime/title_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/display/window.h"
#include "runtime/show_clock.h"
#include "toolkit/frame_inputs.h"

namespace {

constexpr int significantDigits = 6;
constexpr int blankColumns = 86;   // the rest of the buffer is zeros

// Copies text over the buffer from column on, without its terminator.
void writeAt(char (&title)[titleLength], int column, const char* text) {
    const size_t room = size_t(titleLength - 1 - column);
    std::memcpy(title + column, text, std::min(std::strlen(text), room));
}

void writeNumberAt(char (&title)[titleLength], int column, double value) {
    char text[titleNumberLength];
    formatTitleNumber(value, text);
    writeAt(title, column, text);
}

}  // namespace

int formatTitleNumber(double value, char (&text)[titleNumberLength]) {
    if (std::isnan(value)) return std::snprintf(text, sizeof text, "nan");
    if (std::isinf(value)) return std::snprintf(text, sizeof text, value < 0 ? "-inf" : "inf");
    if (value == 0.0) return std::snprintf(text, sizeof text, "0.");

    // The C library rounds to six digits correctly; its "d.ddddde+XX" gives the digits and
    // the exponent of the rounded value, from which both notations are laid out.
    char scientific[32];
    std::snprintf(scientific, sizeof scientific, "%.*e", significantDigits - 1, std::fabs(value));
    char digits[significantDigits + 1];
    digits[0] = scientific[0];
    std::memcpy(digits + 1, scientific + 2, significantDigits - 1);
    int used = significantDigits;
    while (used > 1 && digits[used - 1] == '0') --used;
    const int exponent = std::atoi(std::strchr(scientific, 'e') + 1);

    int length = 0;
    auto put = [&](char c) { text[length++] = c; };
    if (value < 0) put('-');
    if (exponent >= -1 && exponent < significantDigits) {
        if (exponent == -1) put('0');
        const int integerDigits = std::max(exponent + 1, 0);
        for (int i = 0; i < integerDigits; ++i) put(digits[i]);
        put('.');
        for (int i = integerDigits; i < used; ++i) put(digits[i]);
    } else {
        put(digits[0]);
        put('.');
        for (int i = 1; i < used; ++i) put(digits[i]);
        length += std::snprintf(text + length, sizeof text - length, "e%c%03d", exponent < 0 ? '-' : '+',
                                std::abs(exponent));
    }
    text[length] = '\0';
    return length;
}

void composeTitle(char (&title)[titleLength], const ShowClock& clock, const FrameInputs& inputs, double auxValue) {
    // Laid out afresh each frame, so a short number never shows the tail of a longer one.
    std::memset(title, ' ', blankColumns);
    std::memset(title + blankColumns, 0, titleLength - blankColumns);
    writeAt(title, 0, "X:");
    writeNumberAt(title, 3, inputs.pointerX);
    writeAt(title, 20, "Y:");
    writeNumberAt(title, 23, inputs.pointerY);
    writeAt(title, 40, "Time:");
    writeNumberAt(title, 45, clock.showTime);
    writeAt(title, 60, "Fps:");
    writeNumberAt(title, 64, clock.fpsFrames / std::max(clock.fpsSeconds, 0.01));
    writeAt(title, 80, "Aux:");
    writeNumberAt(title, 84, auxValue);
}

void updateTitleOverlay(const ShowClock& clock, const FrameInputs& inputs, double auxValue) {
    char title[titleLength];
    composeTitle(title, clock, inputs, auxValue);
    display::setWindowTitle(title);
}
