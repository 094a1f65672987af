/*
 * Hashes names to 32 bits; the mesh calls here load and draw nothing, and computeObjectMatrix
 * yields a value-initialised matrix.
 */
#include "assets/mesh_display.h"

#include "assets/mesh_model.h"
#include "runtime/render_context.h"

// Takes bits from the top down, starting at zero with no final inversion, so an empty name hashes
// to 0.
std::uint32_t nameHash(const char* name) {
    std::uint32_t crc = 0;
    std::uint32_t length = 0;
    for (const char* p = name; *p != '\0'; ++p, ++length) {
        crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(*p)) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc ^ length;
}

void loadMesh(RenderContext&, int, double, const char*) {}

void computeObjectMatrix(RenderContext&, int, int, double, Matrix4& out) { out = Matrix4{}; }

void drawMesh(RenderContext&, int, int, const double*, unsigned int, unsigned int, int) {}
