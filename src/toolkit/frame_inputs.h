#pragma once
// The block the frame driver hands to the scene every frame.

constexpr int spectrumBands = 512;

struct FrameInputs {
    double pointerX = 0.0;
    double pointerY = 0.0;
    double auxValue = 0.0;
    float spectrum[spectrumBands] = {};
};
