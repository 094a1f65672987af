/*
 * Runs the fluid solver beside ReferenceFluid, a plain version of the same arithmetic, and checks
 * the boundary, the image and the back-trace on small grids with known values. In the comparisons
 * both solvers start from equal fields and get the same stir, viscosity and time step in each
 * frame; velocities and sources must then agree to the last bit, so the order of operations in the
 * reference counts as much as its formulas. A replaced global operator new counts heap
 * allocations, and the tests read the counter after set-up and again after a run of frames.
 */
#include "effects/fluid_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

// Counts heap allocations so that a test can show the per-frame work allocates nothing.
namespace {
long allocationCount = 0;
}
// Out of line, so that the compiler does not pair an inlined malloc with a delete expression.
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++allocationCount;
    // malloc may return null for zero bytes without having failed, while operator new has to
    // return a real pointer or throw; asking for one byte keeps the two cases apart.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int n = 64;

// An independent straight transcription of the solver, on its own arrays: column i outer,
// row j inner, 20 relaxation sweeps, single-precision constants.
struct ReferenceFluid {
    int size;
    // The order of declaration matters: u is built first with (size + 2) squared zeros, 4356 for
    // size 64, and the other three are copies of it. u and v are the velocities, u0 and v0 the
    // sources and later scratch space.
    std::vector<float> u, v, u0, v0;

    explicit ReferenceFluid(int size)
        : size(size), u((size + 2) * (size + 2)), v(u), u0(u), v0(u) {}

    // Rows lie size + 2 elements apart: for size 64, (1, 0) is element 1 and (0, 1) element 66.
    // FluidGrid has to use the same layout, as whole vectors are copied and compared.
    float& at(std::vector<float>& f, int i, int j) { return f[i + (size + 2) * j]; }

    // Fills the border from the neighbouring interior cells. With b = 1 the side columns change
    // sign and with b = 2 the bottom and top rows, so that the velocity through a wall averages to
    // zero there; b = 0 copies, as for the pressure.
    void bound(int b, std::vector<float>& x) {
        const int N = size;
        for (int k = 1; k <= N; ++k) {
            at(x, 0, k) = b == 1 ? -at(x, 1, k) : at(x, 1, k);
            at(x, N + 1, k) = b == 1 ? -at(x, N, k) : at(x, N, k);
            at(x, k, 0) = b == 2 ? -at(x, k, 1) : at(x, k, 1);
            at(x, k, N + 1) = b == 2 ? -at(x, k, N) : at(x, k, N);
        }
        // Corners come last because they average two edge cells that the loop has just written.
        at(x, 0, 0) = 0.5f * (at(x, 1, 0) + at(x, 0, 1));
        at(x, 0, N + 1) = 0.5f * (at(x, 1, N + 1) + at(x, 0, N));
        at(x, N + 1, 0) = 0.5f * (at(x, N, 0) + at(x, N + 1, 1));
        at(x, N + 1, N + 1) = 0.5f * (at(x, N, N + 1) + at(x, N + 1, N));
    }

    // Solves x = (x0 + a * neighbours) / (1 + 4a) by repeated sweeps, starting from whatever x
    // already holds. After 20 sweeps the starting values still affect the last bits, so they have
    // to match in both solvers.
    void diffuse(int b, std::vector<float>& x, std::vector<float>& x0, float diff, float dt) {
        const float a = dt * diff * size * size;
        // Cells are overwritten in place, so a cell reads this sweep's values from (i - 1, j) and
        // (i, j - 1) and the previous sweep's from the other two. Another order gives other
        // numbers.
        for (int sweep = 0; sweep < 20; ++sweep) {
            for (int i = 1; i <= size; ++i)
                for (int j = 1; j <= size; ++j)
                    at(x, i, j) = (at(x0, i, j) + a * (at(x, i - 1, j) + at(x, i + 1, j) +
                                                       at(x, i, j - 1) + at(x, i, j + 1))) /
                                  (1 + 4 * a);
            bound(b, x);
        }
    }

    void advect(int b, std::vector<float>& d, std::vector<float>& d0, std::vector<float>& uu,
                std::vector<float>& vv, float dt) {
        const float dt0 = dt * size;
        for (int i = 1; i <= size; ++i)
            for (int j = 1; j <= size; ++j) {
                float x = i - dt0 * at(uu, i, j);
                float y = j - dt0 * at(vv, i, j);
                // Holds the point between 0.5 and size + 0.5, so the four cells read stay inside
                // the array: for size 64 the largest i0 is 64, and its neighbour 65 is the last
                // border cell.
                x = std::clamp(x, 0.5f, size + 0.5f);
                y = std::clamp(y, 0.5f, size + 0.5f);
                const int i0 = static_cast<int>(x), j0 = static_cast<int>(y);
                const float s1 = x - i0, s0 = 1 - s1, t1 = y - j0, t0 = 1 - t1;
                at(d, i, j) = s0 * (t0 * at(d0, i0, j0) + t1 * at(d0, i0, j0 + 1)) +
                              s1 * (t0 * at(d0, i0 + 1, j0) + t1 * at(d0, i0 + 1, j0 + 1));
            }
        bound(b, d);
    }

    // Brings the velocity close to divergence-free: the scaled net outflow goes into div, 20
    // sweeps solve for a pressure p, and its gradient is taken off uu and vv. Both p and div are
    // overwritten, so the caller passes arrays whose contents it no longer needs.
    void project(std::vector<float>& uu, std::vector<float>& vv, std::vector<float>& p,
                 std::vector<float>& div) {
        const float h = 1.0f / size;
        for (int i = 1; i <= size; ++i)
            for (int j = 1; j <= size; ++j) {
                at(div, i, j) = -0.5f * h * (at(uu, i + 1, j) - at(uu, i - 1, j) + at(vv, i, j + 1) -
                                             at(vv, i, j - 1));
                // Starting from zero makes the result independent of what the scratch array held.
                at(p, i, j) = 0;
            }
        bound(0, div);
        bound(0, p);
        for (int sweep = 0; sweep < 20; ++sweep) {
            for (int i = 1; i <= size; ++i)
                for (int j = 1; j <= size; ++j)
                    at(p, i, j) = (at(div, i, j) + at(p, i - 1, j) + at(p, i + 1, j) + at(p, i, j - 1) +
                                   at(p, i, j + 1)) /
                                  4;
            bound(0, p);
        }
        for (int i = 1; i <= size; ++i)
            for (int j = 1; j <= size; ++j) {
                at(uu, i, j) -= 0.5f * (at(p, i + 1, j) - at(p, i - 1, j)) / h;
                at(vv, i, j) -= 0.5f * (at(p, i, j + 1) - at(p, i, j - 1)) / h;
            }
        bound(1, uu);
        bound(2, vv);
    }

    // Adds the sources, diffuses, projects, moves the velocity along itself and projects again.
    // The pairs swap roles on the way: the first projection uses u and v as scratch, and the
    // second leaves the pressure in u0 and the divergence in v0, which the next step reads as its
    // sources.
    void step(float visc, float dt) {
        for (size_t k = 0; k < u.size(); ++k) u[k] += dt * u0[k];
        for (size_t k = 0; k < v.size(); ++k) v[k] += dt * v0[k];
        diffuse(1, u0, u, visc, dt);
        diffuse(2, v0, v, visc, dt);
        project(u0, v0, u, v);
        advect(1, u, u0, u0, v0, dt);
        advect(2, v, v0, u0, v0, dt);
        project(u, v, u0, v0);
    }

    // Overwrites the velocity in the corners, in cells more than 0.85 * 45 = 38.25 from (32, 32).
    // Cell (0, 0) is about 45.3 away and is stirred; (0, 32) is 32 away and is not. The fixed 64
    // suits a reference of that size.
    void stir(double phase) {
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 64; ++i)
                if (std::hypot(i - 32.0, j - 32.0) / 45 > 0.85) {
                    at(u, i, j) = static_cast<float>(std::sin(0.4 * i + 3.3 * phase));
                    at(v, i, j) = static_cast<float>(std::cos(0.33 * j + 2.8 * phase));
                }
    }
};

TEST(FluidGrid, AtRestStaysAtRestAndBlack) {
    FluidGrid grid;
    grid.initialise(n);
    ASSERT_EQ(grid.image.size(), static_cast<size_t>(n * n * 3));
    ASSERT_EQ(grid.velocityX.size(), static_cast<size_t>((n + 2) * (n + 2)));
    for (int frame = 0; frame < 5; ++frame) grid.velocityStep(fluidViscosity, 0.04f);
    grid.buildImage(fluidImageGain);
    for (const auto* field : {&grid.velocityX, &grid.velocityY, &grid.sourceX, &grid.sourceY})
        EXPECT_TRUE(std::all_of(field->begin(), field->end(), [](float x) { return x == 0.0f; }));
    EXPECT_TRUE(std::all_of(grid.image.begin(), grid.image.end(), [](unsigned char b) { return b == 0; }));
}

TEST(FluidGrid, SetBoundaryReflectsPerKind) {
    // Interior all 1: kind 1 negates the side columns, kind 2 the bottom and top rows; a corner
    // averages its two neighbours, which cancel whenever exactly one of them was negated.
    struct Case {
        int kind;
        float columns, rows, corners;
    };
    for (const Case c : {Case{0, 1, 1, 1}, Case{1, -1, 1, 0}, Case{2, 1, -1, 0}}) {
        SCOPED_TRACE(c.kind);
        FluidGrid grid;
        grid.initialise(8);
        std::vector<float>& x = grid.velocityX;
        for (int i = 1; i <= 8; ++i)
            for (int j = 1; j <= 8; ++j) x[grid.cell(i, j)] = 1.0f;
        grid.setBoundary(c.kind, x.data());
        for (int k = 1; k <= 8; ++k) {
            EXPECT_EQ(x[grid.cell(0, k)], c.columns);
            EXPECT_EQ(x[grid.cell(9, k)], c.columns);
            EXPECT_EQ(x[grid.cell(k, 0)], c.rows);
            EXPECT_EQ(x[grid.cell(k, 9)], c.rows);
        }
        for (const auto& [i, j] : {std::pair{0, 0}, std::pair{0, 9}, std::pair{9, 0}, std::pair{9, 9}})
            EXPECT_EQ(x[grid.cell(i, j)], c.corners) << i << ", " << j;
    }
}

TEST(FluidGrid, ImageIsTheClampedSpeedOfCellsZeroToNMinusOne) {
    FluidGrid grid;
    grid.initialise(4);
    const float threshold = static_cast<float>(1.0 / 1.9);
    grid.velocityX[grid.cell(0, 0)] = std::nextafter(threshold, 1.0f);   // just above saturation
    grid.velocityY[grid.cell(1, 0)] = -5.0f;                               // far above it
    grid.velocityX[grid.cell(2, 1)] = 0.3f;
    grid.velocityY[grid.cell(2, 1)] = 0.4f;                                // speed 0.5
    grid.velocityX[grid.cell(4, 2)] = 1.0f;                                // column N: not shown
    grid.velocityX[grid.cell(3, 3)] = std::nanf("");                       // no number: black
    grid.buildImage(1.9);
    // The image has no border of its own: pixel (x, y) shows cell (x, y), so the grid's border
    // column 0 appears and column 4 does not.
    auto grey = [&](int x, int y) {
        const unsigned char* p = &grid.image[3 * (y * 4 + x)];
        EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
        return static_cast<int>(p[0]);
    };
    EXPECT_EQ(grey(0, 0), 255);
    EXPECT_EQ(grey(1, 0), 255);
    // Speed 0.5 times 1.9 is 0.95, and 255 times that, cut to an integer, is 242.
    EXPECT_EQ(grey(2, 1), static_cast<int>(255 * (std::sqrt(0.3f * 0.3 + 0.4f * 0.4) * 1.9)));
    EXPECT_EQ(grey(3, 2), 0);
    EXPECT_EQ(grey(3, 3), 0);
    EXPECT_EQ(grey(1, 1), 0);
}

TEST(FluidGrid, BackTracedPointsAreClampedToTheGrid) {
    // Velocities that trace far outside the grid in every direction sample the clamped band
    // from 0.5 to N + 0.5: half way between the boundary and the first or last interior cell.
    FluidGrid grid;
    grid.initialise(6);
    const int cells = 8 * 8;
    std::vector<float> d(cells), d0(cells), u(cells), v(cells);
    for (int k = 0; k < cells; ++k) d0[k] = static_cast<float>(k);
    for (const float speed : {1e6f, -1e6f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(speed);
        std::fill(u.begin(), u.end(), speed);
        std::fill(v.begin(), v.end(), -speed);
        grid.advect(0, d.data(), d0.data(), u.data(), v.data(), 0.1f);
        // Traced to x = 0.5 (speed > 0) or N + 0.5, and y the other way.
        const double x = speed > 0 ? 0.5 : 6.5, y = speed > 0 ? 6.5 : 0.5;
        const int i0 = static_cast<int>(x), j0 = static_cast<int>(y);
        auto sample = [&](int i, int j) { return d0[i + 8 * j]; };
        // As d0 holds its own indices, the mean tells which cells were read. Speed 1e6 leads to
        // (0.5, 6.5), where 48, 49, 56 and 57 average 52.5; -1e6 leads to (6.5, 0.5), where 6, 7,
        // 14 and 15 average 10.5.
        const double expected = 0.25 * (sample(i0, j0) + sample(i0 + 1, j0) + sample(i0, j0 + 1) +
                                        sample(i0 + 1, j0 + 1));
        EXPECT_FLOAT_EQ(d[grid.cell(3, 3)], static_cast<float>(expected));
    }
    // A velocity that is not a number is pinned to the low edge rather than indexing anywhere.
    std::fill(u.begin(), u.end(), std::nanf(""));
    std::fill(v.begin(), v.end(), std::nanf(""));
    grid.advect(0, d.data(), d0.data(), u.data(), v.data(), 0.1f);
    EXPECT_FLOAT_EQ(d[grid.cell(2, 2)], 0.25f * (d0[0] + d0[1] + d0[8] + d0[9]));
}

TEST(FluidGrid, StirredStepsMatchAStraightforwardSolver) {
    FluidGrid grid;
    grid.initialise(n);
    ReferenceFluid reference(n);
    const float dt = 2 * 0.0167f;
    for (int frame = 0; frame < 3; ++frame) {
        const double phase = 0.7 + 0.05 * frame;
        stirFluidCorners(grid, phase);
        reference.stir(phase);
        grid.velocityStep(fluidViscosity, dt);
        // The viscosity is written out here while the grid takes fluidViscosity, so a change to
        // that constant alone makes the comparison fail.
        reference.step(5e-5f, dt);
    }
    // The same operations in the same order: equal to the last bit. (Relaxing in place in
    // descending order, or from a copy, moves values far beyond rounding.)
    EXPECT_EQ(grid.velocityX, reference.u);
    EXPECT_EQ(grid.velocityY, reference.v);
    EXPECT_EQ(grid.sourceX, reference.u0);
    EXPECT_EQ(grid.sourceY, reference.v0);

    grid.buildImage(fluidImageGain);
    int lit = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double speed = std::hypot(static_cast<double>(reference.at(reference.u, x, y)),
                                            static_cast<double>(reference.at(reference.v, x, y)));
            const int expected = static_cast<int>(255 * std::clamp(speed * 1.9, 0.0, 1.0));
            ASSERT_NEAR(grid.image[3 * (y * n + x)], expected, 1) << x << ", " << y;
            lit += expected > 0;
        }
    EXPECT_GT(lit, n * n / 4);   // the stir reaches well into the grid
}

// The relaxation works four cells of a diagonal at a time with scalar leftovers, so every grid
// size meets other run lengths: each must still give the straightforward solver's numbers, bit
// for bit, over many steps (rounding differences grow from step to step), with a viscosity
// high enough that diffusion matters, and on the show's grid with its stir for ten seconds.
TEST(FluidGrid, ManyStepsMatchAStraightforwardSolverBitForBitAtEverySize) {
    struct Case {
        int size, steps;
        float viscosity;
        bool stirred;
    };
    for (const Case c : {Case{1, 40, 0.02f, false}, Case{2, 40, 0.02f, false}, Case{3, 40, 0.02f, false},
                         Case{4, 40, 0.02f, false}, Case{5, 40, 0.002f, false}, Case{7, 40, 0.02f, false},
                         Case{9, 40, 0.0005f, false}, Case{33, 40, 0.0001f, false},
                         Case{64, 600, fluidViscosity, true}}) {
        SCOPED_TRACE(c.size);
        FluidGrid grid;
        grid.initialise(c.size);
        ReferenceFluid reference(c.size);
        unsigned state = 12345;
        // The fixed seed gives the same numbers in each run, and unsigned arithmetic wraps by
        // definition. Sixteen bits of the state are mapped to the range from -1 to 65535 / 32768 -
        // 1, just below 1.
        const auto noise = [&state] {
            state = state * 1103515245u + 12345u;
            return static_cast<float>((state >> 8) & 0xffff) / 32768.0f - 1.0f;
        };
        for (std::vector<float>* field : {&grid.velocityX, &grid.velocityY, &grid.sourceX, &grid.sourceY})
            for (float& x : *field) x = noise();
        reference.u = grid.velocityX;
        reference.v = grid.velocityY;
        reference.u0 = grid.sourceX;
        reference.v0 = grid.sourceY;
        for (int frame = 0; frame < c.steps; ++frame) {
            // Seven time steps from 0.01 to about 0.036 take turns, so a coefficient kept from an
            // earlier step would show up as a difference.
            const float dt = 0.01f + 0.03f * static_cast<float>(frame % 7) / 7.0f;
            if (c.stirred) {
                stirFluidCorners(grid, 0.013 * frame);
                reference.stir(0.013 * frame);
            }
            grid.velocityStep(c.viscosity, dt);
            reference.step(c.viscosity, dt);
        }
        EXPECT_EQ(grid.velocityX, reference.u);
        EXPECT_EQ(grid.velocityY, reference.v);
        EXPECT_EQ(grid.sourceX, reference.u0);
        EXPECT_EQ(grid.sourceY, reference.v0);
    }
}

TEST(FluidGrid, FramesOnTheWorkerThreadEqualFramesOnTheCallersAndAllocateNothing) {
    FluidGrid onCaller, onWorker, unstarted;
    for (FluidGrid* grid : {&onCaller, &onWorker, &unstarted}) grid->initialise(n);
    // Declared after the grids and therefore destroyed before them, so a worker does not outlive a
    // grid it was given.
    FluidFrameWorker worker, neverStarted;
    worker.start();
    worker.finish();   // nothing begun: returns at once
    const long before = allocationCount;
    for (int frame = 0; frame < 120; ++frame) {
        const double phase = 0.02 * frame;
        const float dt = 0.02f + 0.001f * static_cast<float>(frame % 5);
        // Between begin and finish the frame may be running on the other thread, so onWorker is
        // left alone until finish; the caller computes its own grid meanwhile.
        worker.begin(onWorker, phase, dt);
        neverStarted.begin(unstarted, phase, dt);   // runs on this thread
        runFluidFrame(onCaller, phase, dt);
        worker.finish();
        neverStarted.finish();
    }
    EXPECT_EQ(allocationCount, before);
    for (const FluidGrid* grid : {&onWorker, &unstarted}) {
        EXPECT_EQ(grid->velocityX, onCaller.velocityX);
        EXPECT_EQ(grid->velocityY, onCaller.velocityY);
        EXPECT_EQ(grid->sourceX, onCaller.sourceX);
        EXPECT_EQ(grid->image, onCaller.image);
    }
    // Equal images would prove little if they were all black.
    EXPECT_GT(*std::max_element(onCaller.image.begin(), onCaller.image.end()), 0);
}

TEST(FluidGrid, AFrameAllocatesNothing) {
    FluidGrid grid;
    grid.initialise(n);
    const long before = allocationCount;
    for (int frame = 0; frame < 3; ++frame) {
        stirFluidCorners(grid, 0.1 * frame);
        grid.velocityStep(fluidViscosity, 0.03f);
        grid.buildImage(fluidImageGain);
    }
    EXPECT_EQ(allocationCount, before);
}

}  // namespace
