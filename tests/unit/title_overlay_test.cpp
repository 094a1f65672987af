// The status line in the window title: its number format and its columns.

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "runtime/show_clock.h"
#include "runtime/title_overlay.h"
#include "toolkit/frame_inputs.h"

namespace {

std::string formatted(double value) {
    char text[titleNumberLength];
    const int length = formatTitleNumber(value, text);
    EXPECT_EQ(length, int(std::strlen(text)));
    return text;
}

struct NumberCase {
    double value;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c) {
    return out << c.value << " as \"" << c.text << "\"";
}

class TitleNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(TitleNumber, Formats) { EXPECT_EQ(formatted(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Values, TitleNumber,
    testing::Values(NumberCase{0.0, "0."}, NumberCase{-0.0, "0."}, NumberCase{2.0, "2."},
                    NumberCase{0.1, "0.1"}, NumberCase{0.05, "5.e-002"}, NumberCase{0.0125, "1.25e-002"},
                    NumberCase{32.2, "32.2"}, NumberCase{123.456789, "123.457"},
                    NumberCase{100000.0, "100000."}, NumberCase{999999.4, "999999."},
                    // the range is decided after rounding to six digits
                    NumberCase{999999.7, "1.e+006"}, NumberCase{0.09999996, "0.1"},
                    NumberCase{0.0999994, "9.99994e-002"},
                    NumberCase{1e6, "1.e+006"}, NumberCase{12345678.0, "1.23457e+007"},
                    NumberCase{1e100, "1.e+100"}, NumberCase{1.5e-7, "1.5e-007"},
                    NumberCase{-2.5, "-2.5"}, NumberCase{-0.05, "-5.e-002"}, NumberCase{-1e6, "-1.e+006"},
                    NumberCase{-1.23456789e-300, "-1.23457e-300"},
                    NumberCase{std::numeric_limits<double>::infinity(), "inf"},
                    NumberCase{std::nan(""), "nan"}));

class TitleLayout : public testing::Test {
protected:
    ShowClock clock;
    FrameInputs inputs;
    void setClock(double x, double y, double time, int frames, double seconds) {
        inputs.pointerX = x;
        inputs.pointerY = y;
        clock.showTime = time;
        clock.fpsFrames = frames;
        clock.fpsSeconds = seconds;
    }
};

TEST_F(TitleLayout, ColumnsHoldAfterLongAndShortNumbers) {
    char title[titleLength];
    // Long numbers, with the frame rate under the 0.01 s floor (3 frames in 1 ms: 300).
    setClock(-1.23456789e-100, 9.87654321e99, 202.8008, 3, 0.001);
    composeTitle(title, clock, inputs, -1.23456789e123);
    EXPECT_STREQ(title,
                 "X: -1.23457e-100    Y: 9.87654e+099     Time:202.801        Fps:300.            "
                 "Aux:-1.23457e+123");
    for (int i = int(std::strlen(title)); i < titleLength; ++i) EXPECT_EQ(title[i], '\0');

    // Short ones into the same buffer leave nothing of the long ones behind. The frame-rate
    // window has just restarted: no frames counted yet.
    setClock(1.0, -2.0, 0.0, 0, 0.0);
    composeTitle(title, clock, inputs, 0.5);
    EXPECT_STREQ(title, "X: 1.               Y: -2.              Time:0.             Fps:0.              Aux:0.5");

    // A two-character value fills the columns up to the first zero exactly.
    composeTitle(title, clock, inputs, 0.0);
    EXPECT_EQ(std::strlen(title), 86u);
    EXPECT_EQ(std::string(title + 80), "Aux:0.");
}

TEST_F(TitleLayout, FrameRateIsFramesOverSecondsOfTheWindow) {
    char title[titleLength];
    setClock(0, 0, 1.0, 120, 1.5);
    composeTitle(title, clock, inputs, 0);
    EXPECT_EQ(std::string(title + 64, 3), "80.");
}

}  // namespace
