// One frame of the fluid layer as the scene runs it: stir the corners, step the velocity field,
// build the grey image. Reported per frame; the show has about 16.7 ms per frame at 60 Hz.

#include <benchmark/benchmark.h>

#include "effects/fluid_grid.h"

namespace {

void fluidFrame(benchmark::State& state) {
    FluidGrid grid;
    grid.initialise(64);
    double phase = 0.0;
    const float step = 2.0f * (1.0f / 60.0f);
    for (auto _ : state) {
        stirFluidCorners(grid, phase);
        grid.velocityStep(fluidViscosity, step);
        grid.buildImage(fluidImageGain);
        benchmark::DoNotOptimize(grid.image.data());
        phase += 0.01;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(fluidFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
