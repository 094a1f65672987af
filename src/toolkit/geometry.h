#pragma once
// The small geometric vocabulary of the drawing code: the vector record, the 4 x 4 matrix
// and the immediate-mode quads (camera-facing billboards and the screen-copy quad).

struct RenderContext;

// kind: 0 = never set, 1 = ordinary vector, 2 = normalised.
struct Vec3Record {
    int kind = 1;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline Vec3Record makeVec3(double x, double y, double z) { return Vec3Record{1, x, y, z}; }

// 16 doubles in row order: element (r, c) is m[4r + c]; translation in m[3], m[7], m[11].
struct Matrix4 {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
