#pragma once
// A small stable-fluids velocity field whose speed becomes a grey picture: stirred at the grid's
// corners every frame, diffused and projected by Gauss-Seidel relaxation, advected
// semi-Lagrangian. The relaxation updates cells in place in ascending order (column outer, row
// inner), so every cell sees its left and lower neighbours already updated in the same sweep;
// that order is part of the picture.

#include <vector>

#include "toolkit/background_job.h"

struct FluidGrid {
    int gridSize = 0;                   // N interior cells per side
    std::vector<unsigned char> image;   // N x N RGB grey pixels, row after row
    std::vector<float> velocityX;       // (N + 2)^2 each; cell (i, j) is i + (N + 2) * j
    std::vector<float> velocityY;
    std::vector<float> sourceX;         // source and scratch paired with velocityX
    std::vector<float> sourceY;         // source and scratch paired with velocityY

    int cell(int i, int j) const { return i + (gridSize + 2) * j; }

    // Allocates every field for N and zeroes it; nothing is allocated after this.
    void initialise(int n);
    // x += dt * s over the whole field, boundary included.
    void addSource(float* x, const float* s, float dt) const;
    // Boundary cells from their interior neighbours: kind 1 reflects at the left and right walls
    // (horizontal velocity), kind 2 at the bottom and top (vertical velocity), kind 0 copies.
    void setBoundary(int kind, float* x) const;
    void diffuse(int kind, float* x, const float* x0, float rate, float dt);
    void advect(int kind, float* d, const float* d0, const float* u, const float* v, float dt) const;
    // Makes (u, v) free of divergence, with p and div as scratch.
    void project(float* u, float* v, float* p, float* div);
    // One time step of the velocity field. The source fields are never cleared: what the last
    // projection leaves in them is added as a source by the next step.
    void velocityStep(float viscosity, float dt);
    // image := speed * gain, clamped to [0, 1], as grey bytes; shows cells 0 to N - 1 per axis.
    void buildImage(double gain);

private:
    // The relaxation works on copies of its two fields laid out by anti-diagonal (fluid_grid.cpp).
    std::vector<float> relaxed[2];
    std::vector<float> relaxedSource[2];

    // Room for four floats past the last cell a diagonal uses.
    int diagonalStride() const { return gridSize + 6; }
    int diagonalCell(int i, int j) const { return (i + j) * diagonalStride() + i; }
    void toDiagonals(const float* x, float* skewed) const;
    void fromDiagonals(const float* skewed, float* x) const;
    void setDiagonalBoundary(int kind, float* x) const;
    template <int fields, class Combine>
    void relaxDiagonals(const int* kinds, float* const* xs, const float* const* bs, Combine combine) const;
    template <int fields>
    void diffuseFields(const int* kinds, float* const* xs, const float* const* x0s, float rate, float dt);
};

constexpr float fluidViscosity = 5e-5f;
constexpr double fluidImageGain = 1.9;

// The show's stir: outside a circle of 0.85 * 45 cells around (32, 32) the velocities are
// replaced by waves moving with the phase. Meant for the 64-cell grid.
void stirFluidCorners(FluidGrid& grid, double phase);

// One frame of the show's fluid: the stir at the phase, a step of dt and the picture.
void runFluidFrame(FluidGrid& grid, double phase, float dt);

// Runs runFluidFrame on a thread of its own while the caller goes on with other work (the same
// numbers as on the caller's thread). The grid must not be touched between begin and finish.
// The thread is made by start, so that a frame makes none.
class FluidFrameWorker {
public:
    void start() { job.start(); }
    // Begins the frame on the worker thread (on the caller's when start was not called).
    void begin(FluidGrid& grid, double phase, float dt);
    // Waits until the frame begun is done; at once when none is.
    void finish() { job.finish(); }

private:
    FluidGrid* grid = nullptr;
    double phase = 0.0;
    float dt = 0.0f;
    BackgroundJob job{[this] { runFluidFrame(*grid, phase, dt); }};
};
