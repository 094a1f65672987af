#include "effects/fluid_grid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Four floats worked on together; each lane does exactly the scalar operation, so the numbers
// are the same to the last bit.
typedef float Float4 __attribute__((vector_size(16)));

Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

// The relaxation's order is column by column (i outer, j inner, both ascending): every cell sees
// its left and lower neighbours already updated in this sweep and its right and upper ones not
// yet. Walking the interior by anti-diagonals (i + j constant) gives every cell exactly the same
// neighbours, so the numbers are the same to the last bit, and the cells of one diagonal do not
// read each other. The sweeps therefore run on a copy of the field laid out diagonal by
// diagonal (cell (i, j) at diagonalCell(i, j)), where a diagonal's cells lie side by side and
// are updated four at a time: the left and lower neighbours of the run i..i+3 of diagonal d are
// the runs i-1 and i of diagonal d - 1, the right and upper ones the runs i+1 and i of d + 1.
void FluidGrid::toDiagonals(const float* x, float* skewed) const {
    const int n = gridSize;
    for (int j = 0; j <= n + 1; ++j)
        for (int i = 0; i <= n + 1; ++i) skewed[diagonalCell(i, j)] = x[cell(i, j)];
}

void FluidGrid::fromDiagonals(const float* skewed, float* x) const {
    const int n = gridSize;
    for (int j = 0; j <= n + 1; ++j)
        for (int i = 0; i <= n + 1; ++i) x[cell(i, j)] = skewed[diagonalCell(i, j)];
}

// setBoundary on the diagonal copy, the same assignments in the same order.
void FluidGrid::setDiagonalBoundary(int kind, float* x) const {
    const int n = gridSize;
    const auto at = [this, x](int i, int j) -> float& { return x[diagonalCell(i, j)]; };
    for (int k = 1; k <= n; ++k) {
        at(0, k) = kind == 1 ? -at(1, k) : at(1, k);
        at(n + 1, k) = kind == 1 ? -at(n, k) : at(n, k);
        at(k, 0) = kind == 2 ? -at(k, 1) : at(k, 1);
        at(k, n + 1) = kind == 2 ? -at(k, n) : at(k, n);
    }
    at(0, 0) = 0.5f * (at(1, 0) + at(0, 1));
    at(0, n + 1) = 0.5f * (at(1, n + 1) + at(0, n));
    at(n + 1, 0) = 0.5f * (at(n, 0) + at(n + 1, 1));
    at(n + 1, n + 1) = 0.5f * (at(n, n + 1) + at(n + 1, n));
}

// Twenty sweeps of x := combine(b, left, right, lower, upper) over the interior, each followed
// by the boundary of its kind, for each of `fields` independent fields at once (their diagonals
// in turn, so that the processor works on one while the other waits for its results); x and b
// are diagonal copies.
template <int fields, class Combine>
void FluidGrid::relaxDiagonals(const int* kinds, float* const* xs, const float* const* bs, Combine combine) const {
    const int n = gridSize;
    const int stride = diagonalStride();
    for (int sweep = 0; sweep < 20; ++sweep) {
        for (int diagonal = 2; diagonal <= 2 * n; ++diagonal) {
            const int first = std::max(1, diagonal - n);
            const int last = std::min(n, diagonal - 1);
            for (int f = 0; f < fields; ++f) {
                float* const row = xs[f] + diagonal * stride;
                const float* const below = row - stride;   // diagonal - 1
                const float* const above = row + stride;   // diagonal + 1
                const float* const source = bs[f] + diagonal * stride;
                int i = first;
                for (; i + 3 <= last; i += 4)
                    store4(row + i, combine(load4(source + i), load4(below + i - 1), load4(above + i + 1),
                                            load4(below + i), load4(above + i)));
                for (; i <= last; ++i) row[i] = combine(source[i], below[i - 1], above[i + 1], below[i], above[i]);
            }
        }
        for (int f = 0; f < fields; ++f) setDiagonalBoundary(kinds[f], xs[f]);
    }
}

void FluidGrid::initialise(int n) {
    gridSize = std::max(0, n);
    const std::size_t cells = static_cast<std::size_t>(gridSize + 2) * (gridSize + 2);
    velocityX.assign(cells, 0.0f);
    velocityY.assign(cells, 0.0f);
    sourceX.assign(cells, 0.0f);
    sourceY.assign(cells, 0.0f);
    image.assign(static_cast<std::size_t>(gridSize) * gridSize * 3, 0);
    const std::size_t diagonalCells = static_cast<std::size_t>(2 * gridSize + 3) * diagonalStride();
    for (std::vector<float>& copy : relaxed) copy.assign(diagonalCells, 0.0f);
    for (std::vector<float>& copy : relaxedSource) copy.assign(diagonalCells, 0.0f);
}

void FluidGrid::addSource(float* x, const float* s, float dt) const {
    const int cells = (gridSize + 2) * (gridSize + 2);
    for (int k = 0; k < cells; ++k) x[k] += dt * s[k];
}

void FluidGrid::setBoundary(int kind, float* x) const {
    const int n = gridSize;
    for (int k = 1; k <= n; ++k) {
        x[cell(0, k)] = kind == 1 ? -x[cell(1, k)] : x[cell(1, k)];
        x[cell(n + 1, k)] = kind == 1 ? -x[cell(n, k)] : x[cell(n, k)];
        x[cell(k, 0)] = kind == 2 ? -x[cell(k, 1)] : x[cell(k, 1)];
        x[cell(k, n + 1)] = kind == 2 ? -x[cell(k, n)] : x[cell(k, n)];
    }
    x[cell(0, 0)] = 0.5f * (x[cell(1, 0)] + x[cell(0, 1)]);
    x[cell(0, n + 1)] = 0.5f * (x[cell(1, n + 1)] + x[cell(0, n)]);
    x[cell(n + 1, 0)] = 0.5f * (x[cell(n, 0)] + x[cell(n + 1, 1)]);
    x[cell(n + 1, n + 1)] = 0.5f * (x[cell(n, n + 1)] + x[cell(n + 1, n)]);
}

void FluidGrid::diffuse(int kind, float* x, const float* x0, float rate, float dt) {
    float* const xs[] = {x};
    const float* const x0s[] = {x0};
    const int kinds[] = {kind};
    diffuseFields<1>(kinds, xs, x0s, rate, dt);
}

template <int fields>
void FluidGrid::diffuseFields(const int* kinds, float* const* xs, const float* const* x0s, float rate, float dt) {
    const int n = gridSize;
    const float a = dt * rate * static_cast<float>(n) * static_cast<float>(n);
    const float denominator = 1.0f + 4.0f * a;
    float* copies[fields];
    const float* sources[fields];
    for (int f = 0; f < fields; ++f) {
        toDiagonals(xs[f], relaxed[f].data());
        toDiagonals(x0s[f], relaxedSource[f].data());
        copies[f] = relaxed[f].data();
        sources[f] = relaxedSource[f].data();
    }
    relaxDiagonals<fields>(kinds, copies, sources, [a, denominator](auto own, auto left, auto right, auto lower, auto upper) {
        return (own + a * (left + right + lower + upper)) / denominator;
    });
    for (int f = 0; f < fields; ++f) fromDiagonals(relaxed[f].data(), xs[f]);
}

void FluidGrid::advect(int kind, float* d, const float* d0, const float* u, const float* v,
                       float dt) const {
    const int n = gridSize;
    const float d0t = dt * static_cast<float>(n);
    const float low = 0.5f;
    const float high = static_cast<float>(n) + 0.5f;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            // Trace back along the velocity; the clamp keeps the four samples inside the grid.
            // A non-finite velocity falls through both comparisons, so it is pinned explicitly.
            float x = static_cast<float>(i) - d0t * u[cell(i, j)];
            float y = static_cast<float>(j) - d0t * v[cell(i, j)];
            if (!(x >= low)) x = low;
            if (x > high) x = high;
            if (!(y >= low)) y = low;
            if (y > high) y = high;
            const int i0 = static_cast<int>(x), i1 = i0 + 1;
            const int j0 = static_cast<int>(y), j1 = j0 + 1;
            const float s1 = x - static_cast<float>(i0), s0 = 1.0f - s1;
            const float t1 = y - static_cast<float>(j0), t0 = 1.0f - t1;
            d[cell(i, j)] = s0 * (t0 * d0[cell(i0, j0)] + t1 * d0[cell(i0, j1)]) +
                            s1 * (t0 * d0[cell(i1, j0)] + t1 * d0[cell(i1, j1)]);
        }
    setBoundary(kind, d);
}

void FluidGrid::project(float* u, float* v, float* p, float* div) {
    const int n = gridSize;
    if (n == 0) return;
    const float h = 1.0f / static_cast<float>(n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            div[cell(i, j)] = -0.5f * h *
                              (u[cell(i + 1, j)] - u[cell(i - 1, j)] + v[cell(i, j + 1)] -
                               v[cell(i, j - 1)]);
            p[cell(i, j)] = 0.0f;
        }
    setBoundary(0, div);
    setBoundary(0, p);
    toDiagonals(p, relaxed[0].data());
    toDiagonals(div, relaxedSource[0].data());
    const int kinds[] = {0};
    float* const copies[] = {relaxed[0].data()};
    const float* const sources[] = {relaxedSource[0].data()};
    relaxDiagonals<1>(kinds, copies, sources, [](auto own, auto left, auto right, auto lower, auto upper) {
        return (own + left + right + lower + upper) / 4.0f;
    });
    fromDiagonals(relaxed[0].data(), p);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            u[cell(i, j)] -= 0.5f * (p[cell(i + 1, j)] - p[cell(i - 1, j)]) / h;
            v[cell(i, j)] -= 0.5f * (p[cell(i, j + 1)] - p[cell(i, j - 1)]) / h;
        }
    setBoundary(1, u);
    setBoundary(2, v);
}

void FluidGrid::velocityStep(float viscosity, float dt) {
    float* const u = velocityX.data();
    float* const v = velocityY.data();
    float* const u0 = sourceX.data();
    float* const v0 = sourceY.data();
    addSource(u, u0, dt);
    addSource(v, v0, dt);
    // diffuse(1, u0, u) and diffuse(2, v0, v), side by side.
    const int kinds[] = {1, 2};
    float* const diffused[] = {u0, v0};
    const float* const sources[] = {u, v};
    diffuseFields<2>(kinds, diffused, sources, viscosity, dt);
    project(u0, v0, u, v);
    advect(1, u, u0, u0, v0, dt);
    advect(2, v, v0, u0, v0, dt);
    project(u, v, u0, v0);
}

void FluidGrid::buildImage(double gain) {
    const int n = gridSize;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double vx = velocityX[cell(x, y)];
            const double vy = velocityY[cell(x, y)];
            double s = std::sqrt(vx * vx + vy * vy) * gain;
            if (s > 1.0) s = 1.0;
            if (!(s >= 0.0)) s = 0.0;   // also a speed that is not a number
            const auto grey = static_cast<unsigned char>(255.0 * s);
            unsigned char* const pixel = &image[3 * (static_cast<std::size_t>(y) * n + x)];
            pixel[0] = pixel[1] = pixel[2] = grey;
        }
}

void stirFluidCorners(FluidGrid& grid, double phase) {
    const int extent = std::min(grid.gridSize, 64);
    for (int j = 0; j < extent; ++j)
        for (int i = 0; i < extent; ++i) {
            const double d = std::sqrt((i - 32.0) * (i - 32.0) + (j - 32.0) * (j - 32.0)) / 45.0;
            if (d > 0.85) {
                grid.velocityX[grid.cell(i, j)] = static_cast<float>(std::sin(0.4 * i + 3.3 * phase));
                grid.velocityY[grid.cell(i, j)] = static_cast<float>(std::cos(0.33 * j + 2.8 * phase));
            }
        }
}

void runFluidFrame(FluidGrid& grid, double phase, float dt) {
    stirFluidCorners(grid, phase);
    grid.velocityStep(fluidViscosity, dt);
    grid.buildImage(fluidImageGain);
}

void FluidFrameWorker::begin(FluidGrid& frameGrid, double framePhase, float frameDt) {
    job.finish();   // one frame at a time
    grid = &frameGrid;
    phase = framePhase;
    dt = frameDt;
    job.begin();
}
