// Start-up cost of the show's meshes: each file read, parsed and prepared (normals split by
// smoothing groups, tangent frames, baked animation), as loadMesh does before the music starts.
// Run: build/bench/mesh_bench (after the build has generated build/meshes).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/mesh_model.h"

namespace {

const char* const showMeshes[] = {"sphere5.3ds", "twirly.3ds", "smallstar.3ds"};

std::string meshPath(const char* name) { return std::string(ZENTHAR_BUILD_DIR) + "/meshes/" + name; }

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

void countScene(benchmark::State& state, const MeshScene& scene) {
    int vertices = 0;
    int faces = 0;
    for (const MeshObject& object : scene.objects) {
        vertices += object.vertexCount();
        faces += object.triangleCount();
    }
    state.counters["objects"] = scene.objectCount();
    state.counters["vertices"] = vertices;
    state.counters["faces"] = faces;
}

// From the file, as the show loads it.
void loadFromFile(benchmark::State& state, const char* name) {
    const std::string path = meshPath(name);
    if (!std::filesystem::exists(path)) {
        state.SkipWithError((path + " is missing: build the assets first").c_str());
        return;
    }
    for (auto _ : state) {
        auto scene = std::make_unique<MeshSceneFile>();
        benchmark::DoNotOptimize(scene->load(path.c_str()));
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    MeshSceneFile scene;
    scene.load(path.c_str());
    countScene(state, scene);
}

// The same bytes from memory: parsing and preparation without the file system.
void loadFromMemory(benchmark::State& state, const char* name) {
    const std::vector<std::uint8_t> bytes = fileBytes(meshPath(name));
    if (bytes.empty()) {
        state.SkipWithError("mesh file missing: build the assets first");
        return;
    }
    for (auto _ : state) {
        auto scene = std::make_unique<MeshSceneFile>();
        benchmark::DoNotOptimize(scene->loadBytes(bytes.data(), bytes.size()));
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

const int registered = [] {
    for (const char* name : showMeshes) {
        benchmark::RegisterBenchmark((std::string("LoadFromFile/") + name).c_str(), loadFromFile, name)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("LoadFromMemory/") + name).c_str(), loadFromMemory, name)
            ->Unit(benchmark::kMicrosecond);
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
