#include "effects/dust_field.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "platform/display/draw.h"
#include "platform/display/matrix_stack.h"
#include "platform/display/pipeline_state.h"
#include "toolkit/background_job.h"
#include "toolkit/frame_profile.h"
#include "toolkit/random.h"
#include "toolkit/render_context.h"
#include "toolkit/shader_effects.h"
#include "toolkit/speck_batch.h"
#include "toolkit/textures.h"

namespace {

constexpr unsigned int angleDriftSeed = 30200;
constexpr unsigned int chaosGameSeed = 50001;
constexpr int glowEvery = 88;

// Angles drift forward before S = 200 and backwards, slower, after it.
double driftDirection(double sceneTime) { return sceneTime < 200 ? 1 : -0.3; }

// Each map is a fresh rotation scaled by the field's rate and size; only its 3 x 3 block is
// used. Building from a fresh matrix keeps the scaled elements outside the block from growing
// from frame to frame.
void buildMaps(DustField& field) {
    for (int m = 0; m < 3; ++m) {
        const double* a = field.angles + 6 * m;
        Matrix4 rotation;
        setRotation(rotation, a[0], a[1], a[2]);
        Matrix4 map = scaleMatrix(rotation, field.rate);
        map = scaleMatrix(map, 1 / field.scale);
        map = scaleMatrix(map, 0.79);
        field.matrices[m] = scaleMatrix(map, 1.0);

        // The z component takes the third rotation angle.
        Vec3Record shift = makeVec3(std::cos(a[3]) * std::sin(a[5]), std::cos(a[3]) * std::sin(a[4]),
                                    -std::cos(a[5]) * std::cos(a[2]));
        shift = scale(shift, field.rate);
        shift = scale(shift, 1 / field.scale);
        field.vectors[m] = scale(shift, 1.7);
    }
}

// The shared generator's sequence, as a copy the plotting thread can run on its own.
struct LocalRandom {
    unsigned int state;
    double unit() {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7fffu) / double(randomDrawMax);
    }
};

// One frame's cloud: the points in drawing order with their colours, and every 88th point's
// glow. Sized once for the largest field, so frames allocate nothing.
struct DustCloud {
    std::vector<float> positions;
    std::vector<float> colours;
    std::vector<int> glowPoints;      // index of the point each glow sits on
    std::vector<float> glowColours;
    int points = 0;
    int glowCount = 0;
    unsigned int randomStateAfter = 0;
};

// The chaos game of one frame, on a thread of its own, the same numbers in the same order
// as on the show's thread.
void plotCloud(const DustField& field, double sceneTime, DustCloud& cloud) {
    const double tint = dustTint(sceneTime);
    const int points = std::min(dustPointCount(field.count, dustAmount(sceneTime)), int(cloud.positions.size() / 3));
    LocalRandom random{chaosGameSeed};
    Vec3Record p = makeVec3(0, 0, 0);
    int glowCount = 0;
    for (int i = 1; i <= points; ++i) {
        const int k = dustMapIndex(random.unit());
        p = add(rotateVector(field.matrices[k], scale(p, field.scale)), field.vectors[k]);
        float* colour = &cloud.colours[size_t(3) * (i - 1)];
        colour[0] = float(0.18 * k + 0.3 * tint + 0.08);
        colour[1] = float(0.65);
        colour[2] = float(0.29 - 0.1 * tint);
        float* position = &cloud.positions[size_t(3) * (i - 1)];
        position[0] = float(1.3 * (0.04 * p.x));
        position[1] = float(1.3 * (0.04 * p.y + 3));
        position[2] = float(1.3 * (0.04 * p.z));
        if (i % glowEvery == 0) {
            cloud.glowPoints[glowCount] = i - 1;
            dustGlowColour(k, &cloud.glowColours[size_t(3) * glowCount]);
            glowCount += 1;
        }
    }
    cloud.points = points;
    cloud.glowCount = glowCount;
    cloud.randomStateAfter = random.state;
}

// Computes each frame's cloud on a thread of its own, made with the plotter.
class DustPlotter {
public:
    DustPlotter() {
        reserve(35000);
        job_.start();
    }

    // Hands the field's maps to the plotting thread; the field may change once finish returns.
    void start(const DustField& field, double sceneTime) {
        job_.finish();   // the cloud before must be done before its inputs change
        reserve(field.count);
        field_ = field;
        sceneTime_ = sceneTime;
        job_.begin();
    }

    const DustCloud& finish() {
        job_.finish();
        return cloud_;
    }

private:
    // Room for a field of `count` points; allocates only when it grows.
    void reserve(int count) {
        const size_t points = size_t(std::max(count, 0));
        if (cloud_.positions.size() >= 3 * points) return;
        const size_t glowCount = points / glowEvery;
        cloud_.positions.assign(3 * points, 0.0f);
        cloud_.colours.assign(3 * points, 0.0f);
        cloud_.glowPoints.assign(glowCount, 0);
        cloud_.glowColours.assign(3 * glowCount, 0.0f);
    }

    DustField field_;
    double sceneTime_ = 0.0;
    DustCloud cloud_;
    BackgroundJob job_{[this] { plotCloud(field_, sceneTime_, cloud_); }};
};

DustPlotter& dustPlotter() {
    static DustPlotter plotter;
    return plotter;
}

}  // namespace

void initDustField(DustField& field) {
    field.count = 35000;
    field.scale = 1.0 / 90;
    field.rate = 0.7;
    for (double& angle : field.angles) angle = randomUnit() * 3.141;
}

namespace {

// The drift's own run of the shared generator's sequence, from its fixed seed; returns the
// generator's state after it.
unsigned int driftAngles(DustField& field, double frameStep, double sceneTime) {
    const double rate = frameStep * driftDirection(sceneTime) * 0.35;
    LocalRandom random{angleDriftSeed};
    for (double& angle : field.angles) angle += (2 * random.unit() - 1) * rate;
    return random.state;
}

}  // namespace

void driftDustAngles(DustField& field, double frameStep, double sceneTime) {
    seedRandom(driftAngles(field, frameStep, sceneTime));
}

unsigned int driftDustAnglesAside(DustField& field, double frameStep, double sceneTime) {
    return driftAngles(field, frameStep, sceneTime);
}

void startDustField(DustField& field, const DustFrame& frame) {
    // The shared generator is left alone: the blocks drawn before the dust go on using it, and
    // the dust sets it afterwards as the chaos game leaves it.
    driftAngles(field, frame.frameStep, frame.sceneTime);
    buildMaps(field);
    dustPlotter().start(field, frame.sceneTime);
    field.started = true;
}

void drawDustField(RenderContext& context, DustField& field, const DustFrame& frame) {
    const double s = frame.sceneTime;
    const double phase = frame.phase;

    const profile::Scope scope("dust field");
    // What was submitted before the dust rasterises while the cloud is submitted.
    glFlush();
    if (!field.started) startDustField(field, frame);
    field.started = false;
    DustPlotter& plotter = dustPlotter();

    gfx::pushMatrix();
    gfx::pushMatrix();
    gfx::matrixMode(gfx::MatrixMode::projection);
    gfx::loadIdentity();
    gfx::perspective(75, 1, context.nearPlane, context.farPlane);
    gfx::matrixMode(gfx::MatrixMode::modelView);
    gfx::loadIdentity();
    disableProfiles(context);
    // Points and glows added, depth tested but never written; the points one pixel of the
    // 800 x 600 show.
    gfx::PipelineState state{.blend = true, .blendSource = GL_ONE, .blendDestination = GL_ONE, .depthTest = true,
                             .depthWrite = false, .flatShading = true};
    state.pointSize = static_cast<float>(context.pixelScale);
    gfx::applyState(state);

    if (s < 200) gfx::lookAt(2.6 * std::sin(1.2 * phase), -6, 2.6 * std::cos(1.2 * phase), 0, 0, 0, 0, 1, 0);
    else gfx::lookAt(2.6 * std::sin(-0.5 * phase), -2, 2.6 * std::cos(-0.6 * phase), 0, 0, 0, 0.3, 1, 0);

    gfx::setColour(1, 1, 1);
    bindTexture(context, frame.glowTexture);

    const DustCloud& cloud = [&]() -> const DustCloud& {
        const profile::Scope waiting("dust field: chaos game wait");
        return plotter.finish();
    }();
    // The shared generator ends where the chaos game left it, as if it had drawn the cloud.
    seedRandom(cloud.randomStateAfter);

    // Additive blending into 8-bit channels, depth tested but never written: the sums do not
    // depend on the order, so all points go in one draw and the glows follow.
    if (cloud.points > 0) {
        const profile::Scope points("dust field: points");
        gfx::VertexArrays arrays;
        arrays.positions = cloud.positions.data();
        arrays.colours = cloud.colours.data();
        arrays.colourSize = 3;
        gfx::drawArrays(gfx::Primitive::points, arrays, 0, cloud.points);
    }
    const profile::Scope glowScope("dust field: glows");
    gfx::setTexturing(true);
    // Each glow is a facing quad of half-size 0.9 at its point, in its colour, all in one draw:
    // the middle of it where the texture adds anything.
    static FacingQuadBatch glows(512, 0.9, 0.9, dustGlowTextureSpan);
    glows.begin();
    for (int g = 0; g < cloud.glowCount; ++g) {
        const float* q = &cloud.positions[size_t(3) * cloud.glowPoints[g]];
        const float* colour = &cloud.glowColours[size_t(3) * g];
        glows.add(q[0], q[1], q[2], colour[0], colour[1], colour[2]);
    }
    glows.draw();

    gfx::popMatrix();
    gfx::popMatrix();
}
