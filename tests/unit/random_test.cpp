#include "toolkit/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> draws(int count) {
    std::vector<int> values;
    for (int k = 0; k < count; ++k) values.push_back(randomDraw());
    return values;
}

TEST(RandomGenerator, FirstDrawsFromTheInitialStateAndAfterReseeding) {
    // The initial state is 1; this must run before anything else in this program draws.
    EXPECT_EQ(randomState(), 1u);
    EXPECT_EQ(draws(5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));

    seedRandom(12345);
    EXPECT_EQ(draws(3), (std::vector<int>{7584, 19164, 25795}));

    // Reseeding with 1 repeats the start exactly: the blocks rely on this every frame.
    seedRandom(1);
    EXPECT_EQ(draws(2), (std::vector<int>{41, 18467}));
}

TEST(RandomGenerator, StateWrapsModulo2To32AndDrawsStayIn15Bits) {
    seedRandom(0xffffffffu);
    EXPECT_EQ(randomDraw(), 35);
    EXPECT_EQ(randomState(), 2316998u);

    seedRandom(7);
    for (int k = 0; k < 100000; ++k) {
        const int value = randomDraw();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, randomDrawMax);
    }
}

TEST(RandomGenerator, UnitValueIsTheDrawOver32767) {
    seedRandom(1);
    EXPECT_DOUBLE_EQ(randomUnit(), 41.0 / 32767.0);
    EXPECT_DOUBLE_EQ(randomUnit(), 18467.0 / 32767.0);
}

}  // namespace
