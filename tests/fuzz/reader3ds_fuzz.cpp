// libFuzzer target: any bytes through the 3DS reader and the mesh preparation, then the
// frame samplers the display uses. Must never crash, hang or touch memory outside the input.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "assets/mesh_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto scene = std::make_unique<MeshSceneFile>();
    if (!scene->loadBytes(data, size)) return 0;
    float sum = 0.0f;
    for (int i = 0; i < scene->objectCount(); ++i) {
        const MeshObject& object = scene->object(i);
        for (int k = 0; k < object.materialIdCount(); ++k) sum += scene->material(object.materialId(k)).diffuse.red;
        for (double phase : {0.0, 0.37, 0.999}) {
            sum += scene->positionAt(i, phase).x + scene->rotationAt(i, phase).w;
        }
        for (int t = 0; t < object.triangleCount(); ++t) {
            const TriangleIndices& tri = *object.triangle(t);
            sum += object.position(tri.a)->x + object.normal(tri.b)->y + object.tangent(tri.c)->z;
        }
    }
    volatile float sink = sum;
    (void)sink;
    return 0;
}
