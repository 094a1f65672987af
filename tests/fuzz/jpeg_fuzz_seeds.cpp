// Writes the JPEG fuzzer's seed corpus into a directory: the kinds of file the decoder tests
// build (every sampling, greyscale, progressive, optimised tables, restart intervals, CMYK),
// small, plus a cut-off and a garbage-prefixed one.

#include <cstdio>
#include <string>

#include "support/jpeg_files.h"

using namespace jpegtest;

// Takes one argument, the target directory, and exits with 2 on any other count. Each picture is
// generated, encoded in memory and handed to save, which adds the directory and the .jpg ending
// and keeps the count printed at the end.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: jpeg_fuzz_seeds DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];
    int written = 0;
    auto save = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        writeFile(directory + "/" + name + ".jpg", bytes);
        ++written;
    };
    // The options are positional: the two sampling factors, 75, then progressive, optimised and
    // restart interval, where a row may stop early. Sizes matter too: with 2 x 2 sampling a coding
    // unit covers 16 x 16 pixels, so 17 x 17 needs 2 x 2 units, mostly padding.
    struct Seed {
        const char* name;
        int width, height, components;
        EncodeOptions options;
    } seeds[] = {
        {"h2v2", 17, 17, 3, {2, 2, 75}},          {"h1v1", 9, 7, 3, {1, 1, 75}},
        {"h2v1", 24, 8, 3, {2, 1, 75}},           {"h1v2", 8, 24, 3, {1, 2, 75}},
        {"grey", 13, 11, 1, {1, 1, 75}},          {"tiny", 1, 1, 3, {2, 2, 75}},
        {"optimised", 32, 16, 3, {2, 2, 75, false, true}},
        {"progressive_h2v2", 33, 17, 3, {2, 2, 75, true}},
        {"progressive_h1v1", 16, 16, 3, {1, 1, 75, true}},
        {"progressive_grey", 16, 16, 1, {1, 1, 75, true}},
        {"restart1", 32, 32, 3, {2, 2, 75, false, false, 1}},
        {"restart7_progressive", 48, 32, 3, {2, 2, 75, true, false, 7}},
        {"cmyk", 8, 8, 4, {1, 1, 75}},
    };
    for (const Seed& seed : seeds)
        save(seed.name, encode(photoLike(seed.width, seed.height, seed.components), seed.options));
    std::vector<uint8_t> cut = encode(photoLike(32, 32, 3));
    cut.resize(cut.size() / 2);
    save("truncated", cut);
    // None of these 100 bytes is 0xFF, so the first marker in the file is the one that starts the
    // JPEG behind them.
    std::vector<uint8_t> prefixed(100, 0x55);
    const std::vector<uint8_t> body = encode(photoLike(8, 8, 3));
    prefixed.insert(prefixed.end(), body.begin(), body.end());
    save("garbage_prefix", prefixed);
    std::printf("%d seeds in %s\n", written, directory.c_str());
    return 0;
}
