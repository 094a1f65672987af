// Writes every texture the show loads into the folder given on the command line.

#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/jpeg_writer.h"
#include "textures/designs.h"

namespace {

struct TextureAsset {
    const char* fileName;
    Image (*design)();
    JpegCoding coding;
};

using S = ChromaSampling;

// Codings are spread over the set so that the show's decoder meets every variant it accepts.
const TextureAsset textureAssets[] = {
    {"blob41b.jpg", designBlob, {S::h2v2, false, false, 0, 92}},
    {"gradient13a.jpg", designGradient, {S::h1v1, false, false, 0, 92}},
    {"letters.jpg", designLetters, {S::h1v1, true, true, 0, 90}},
    {"face.jpg", designFace, {S::h2v1, false, false, 0, 91}},
    {"face2.jpg", designFaceGlow, {S::h1v2, false, true, 0, 91}},
    {"g6.jpg", designSunPlate, {S::h2v1, false, false, 5, 90}},
    {"twirl.jpg", designTwirlStreak, {S::h1v2, false, false, 16, 90}},
    {"envmap5aae.jpg", designEnvironment, {S::h2v2, true, false, 0, 88}},
    {"round1.jpg", designRoundFlare, {S::h2v2, false, true, 0, 92}},
    {"image1.jpg", designStarChart, {S::h1v1, false, true, 0, 92}},
    {"image6.jpg", designOrbits, {S::h2v1, true, false, 0, 90}},
    {"navis.jpg", designGroupCard, {S::h2v2, false, false, 7, 92}},
    {"amusic.jpg", designMusicCard, {S::h1v1, true, false, 0, 92}},
    {"amv.jpg", designTitleCard, {S::h2v2, false, true, 32, 92}},
    {"superfilm3.jpg", designFilmGrain, {S::h2v2, false, true, 0, 90}},
    {"keys.jpg", designKeyList, {S::h1v1, false, false, 0, 92}},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    try {
        makeDirectories(folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    // A few workers take the designs in turn; each file is independent of the others,
    // so the bytes do not depend on the order they finish in.
    std::atomic<size_t> nextAsset{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (size_t i = nextAsset++; i < std::size(textureAssets); i = nextAsset++) {
            const TextureAsset& asset = textureAssets[i];
            try {
                writeJpeg(folder + "/" + asset.fileName, asset.design(), asset.coding);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "%s\n", error.what());
                failed = true;
            }
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    return failed ? 1 : 0;
}
