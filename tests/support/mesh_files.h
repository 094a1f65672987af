#pragma once
// Loading 3DS bytes the way the show does: written to a real file, then read by `load`.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "assets/mesh_model.h"
#include "support/scratch_folder.h"
#include "support/writer3ds.h"

namespace meshtest {

// A new name in the test program's private folder on every call.
inline std::string tempPath(const std::string& stem) {
    static std::atomic<int> counter{0};
    return testsupport::scratchPath(stem + "_" + std::to_string(counter++) + ".3ds").string();
}

inline bool loadBytes(MeshSceneFile& scene, const std::vector<std::uint8_t>& bytes) {
    const std::string path = tempPath("scene");
    EXPECT_TRUE(writer3ds::writeFile(path, bytes));
    const bool loaded = scene.load(path.c_str());
    std::remove(path.c_str());
    return loaded;
}

// A file whose editor and keyframer sections are written by the caller.
inline std::vector<std::uint8_t> fileWith(const std::function<void(writer3ds::ChunkWriter&)>& editor,
                                          const std::function<void(writer3ds::ChunkWriter&)>& keyframer = {}) {
    writer3ds::ChunkWriter w;
    w.chunk(0x4D4D, [&] {
        w.chunk(0x3D3D, [&] { editor(w); });
        if (keyframer) w.chunk(0xB000, [&] { keyframer(w); });
    });
    return w.bytes;
}

}  // namespace meshtest
