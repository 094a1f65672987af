// Writes the 3DS reader fuzzer's seed corpus into a directory: small scenes from the test
// writer with every chunk kind the reader knows (materials with maps, smoothing groups,
// mapping, frames, lights, cameras, nodes with pivots and tracks).

#include <cstdio>
#include <string>

#include "support/writer3ds.h"

using namespace writer3ds;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: reader3ds_fuzz_seeds DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];

    Scene rich;
    rich.materials = {{"skin", {1, 0.5f, 0}, "SKIN.JPG", "BUMP.JPG"}, {"glass", {0, 0, 1}, "GLASSBLEND.JPG", ""}};
    Mesh box = cube("box");
    box.smoothing = {1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32};
    box.texCoords = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1};
    box.groups = {{"skin", {0, 1, 2, 3}}, {"glass", {4, 5}}};
    box.hasMatrix = true;
    rich.meshes = {box, cube("plain")};
    rich.lights = {{"sun", {1, 2, 3}, {1, 1, 1}}};
    rich.cameras = {{"cam", {0, 0, 5}, {0, 0, 0}, 0, 35}};
    Node node;
    node.name = "box";
    node.hasPivot = true;
    node.hasPositionTrack = true;
    node.trackLength = 30;
    node.positionKeys = {{0, 0, 0, 0}, {15, 1, 2, 3}};
    node.hasRotationTrack = true;
    node.rotationKeys = {{0, 0.1f, 0, 0, 1}, {20, 0.5f, 0, 1, 0}};
    rich.nodes = {node};

    Scene plain;
    plain.meshes = {cube("a")};
    addPlainNodes(plain);

    Scene noKeyframer;
    noKeyframer.meshes = {cube("a"), cube("b")};
    noKeyframer.keyframer = false;

    const bool ok = writeFile(directory + "/rich.3ds", writeScene(rich).bytes) &&
                    writeFile(directory + "/plain.3ds", writeScene(plain).bytes) &&
                    writeFile(directory + "/no_keyframer.3ds", writeScene(noKeyframer).bytes);
    if (!ok) std::fprintf(stderr, "reader3ds_fuzz_seeds: cannot write into %s\n", directory.c_str());
    return ok ? 0 : 1;
}
