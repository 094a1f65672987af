// The mesh display's arithmetic that needs no display: the texture-name hash and the number
// of indices a partial draw sends.

#include <gtest/gtest.h>

#include <cmath>

#include "toolkit/mesh_display.h"

TEST(NameHash, IsTheCrcOfTheNameXoredWithItsLength) {
    EXPECT_EQ(nameHash(""), 0u);
    EXPECT_EQ(nameHash("abc"), 0x2C17398Fu);
}

TEST(DrawFraction, SendsTheTruncatedShareOfTheIndices) {
    struct Case {
        int triangles;
        float fraction;
        int indices;
    };
    const Case cases[] = {
        {101, 0.5f, 151}, {101, 0.0f, 0}, {101, 1.0f, 303}, {3, 0.1f, 0},   {10, 0.1f, 3},
        {0, 1.0f, 0},     {5, 2.0f, 15},  {5, -1.0f, 0},    {5, NAN, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawnIndexCount(c.triangles, c.fraction), c.indices) << c.triangles << " x " << c.fraction;
    }
}
