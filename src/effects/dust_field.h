#pragma once
// The dust field: a cloud of glowing points drawn by the chaos game of three slowly turning
// affine maps, the last thing of every scene image.

class MainScene;
struct RenderContext;

// The field's parameters and its 18 start angles, drawn from the shared generator as it stands.
void initDustField(MainScene& scene);

// Turns each of the 18 map angles at its own fixed rate (times the frame step); the rates
// reverse and slow after S = 200. Drawing and rehearsal frames both call it.
void driftDustAngles(MainScene& scene);

// Drifts the angles, rebuilds the three maps and plots the cloud into the current target.
void drawDustField(RenderContext& context, MainScene& scene);

// The map the chaos game takes for a random value r in [0, 1]: trunc(3 r), with r = 1 (a draw
// of 32767) kept on the last map.
inline int dustMapIndex(double r) {
    const int k = static_cast<int>(3 * r);
    return k > 2 ? 2 : k;
}
