// The main scene in process on the real driver, with the real assets: a whole show of frames
// without GL errors, allocations or file access, the glow and fluid layers, the film grain and
// the dust field.

#include <GL/glu.h>
#include <dlfcn.h>
#include <fcntl.h>

#include <execinfo.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture.h"
#include "platform/display/matrix_stack.h"
#include "runtime/frame_layout.h"
#include "effects/dust_field.h"
#include "gl_fixture.h"
#include "show/content_blocks.h"
#include "show/film_grain.h"
#include "show/main_scene.h"
#include "show/scene_slots.h"
#include "support/scratch_folder.h"
#include "support/show_scene.h"
#include "toolkit/frame_inputs.h"
#include "toolkit/offscreen_target.h"
#include "toolkit/random.h"
#include "toolkit/render_context.h"
#include "toolkit/texture_loaders.h"
#include "toolkit/textures.h"
#include "support/shared_render_context.h"

// Allocation and file-open counters for the frames under test. Path lists (arrays of vector
// records) are the one thing a frame may allocate, and it must free them again.
namespace watch {
std::atomic<bool> active{false};
std::thread::id frameThread;                // the show draws on one thread; the driver's own workers are not watched
std::atomic<long> allocations{0};
std::atomic<long> foreignAllocations{0};   // not a whole number of vector records
std::atomic<long> liveBytes{0};
std::atomic<long> dataFilesOpened{0};
char lastDataFile[256] = {};

bool isShowData(const char* path) {
    if (!path) return false;
    for (const char* folder : {"textures/", "meshes/", "cgeffects/", "music/"})
        if (std::strstr(path, folder)) return true;
    return false;
}
void noteOpen(const char* path) {
    if (active && isShowData(path)) {
        ++dataFilesOpened;
        std::snprintf(lastDataFile, sizeof lastDataFile, "%s", path);
    }
}
}  // namespace watch

// Only the show's own code is watched; the GL driver's compiler allocates for itself while it
// builds state variants in the first frames (through the program's own copies of library
// templates, so the whole call chain is looked at).
bool calledFromDriver() {
    void* frames[8];   // the driver shows within a few frames; a deeper walk only costs time
    const int n = backtrace(frames, 8);
    for (int i = 1; i < n; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) == 0 || !info.dli_fname) continue;
        for (const char* driver : {"/dri/", "libLLVM", "libGLX", "libgallium", "libglapi"})
            if (std::strstr(info.dli_fname, driver)) return true;
    }
    return false;
}

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Sizes are kept in a small header before each block so that frees can be balanced.
void* operator new(std::size_t size) {
    void* block = std::malloc(size + 16);
    if (!block) throw std::bad_alloc();
    const bool pathList = size % sizeof(Vec3Record) == 0;
    const bool watched = watch::active && std::this_thread::get_id() == watch::frameThread && !calledFromDriver();
    *static_cast<std::size_t*>(block) = watched ? size : 0;
    if (watched) {
        ++watch::allocations;
        if (!pathList) ++watch::foreignAllocations;
        watch::liveBytes += static_cast<long>(size);
    }
    return static_cast<char*>(block) + 16;
}
void operator delete(void* pointer) noexcept {
    if (!pointer) return;
    void* block = static_cast<char*>(pointer) - 16;
    watch::liveBytes -= static_cast<long>(*static_cast<std::size_t*>(block));
    std::free(block);
}
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* pointer) noexcept { operator delete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { operator delete(pointer); }

extern "C" FILE* fopen(const char* path, const char* mode) {
    using Fopen = FILE* (*)(const char*, const char*);
    static const Fopen real = reinterpret_cast<Fopen>(dlsym(RTLD_NEXT, "fopen"));
    watch::noteOpen(path);
    return real(path, mode);
}
extern "C" FILE* fopen64(const char* path, const char* mode) {
    using Fopen = FILE* (*)(const char*, const char*);
    static const Fopen real = reinterpret_cast<Fopen>(dlsym(RTLD_NEXT, "fopen64"));
    watch::noteOpen(path);
    return real(path, mode);
}
extern "C" int open(const char* path, int flags, ...) {
    using Open = int (*)(const char*, int, ...);
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    va_list arguments;
    va_start(arguments, flags);
    const int mode = (flags & O_CREAT) ? va_arg(arguments, int) : 0;
    va_end(arguments);
    watch::noteOpen(path);
    return real(path, flags, mode);
}

namespace {

RenderContext& context() { return renderContext(); }

using showscene::frameHeight;
using showscene::frameWidth;
using showscene::show;

void renderFrame(double step) {
    context().textureBase = 0;
    show().scene->render(step, offscreenTarget(), context(), show().inputs);
}

void advanceFrame(double step) {
    show().scene->advance(step, context(), show().inputs);
}

// Rehearses up to the scene time, then draws a few frames so that the feedback settles.
void runToSceneTime(double sceneTime, double step = 1.0 / 30) {
    while (show().scene->sceneTime < sceneTime - 0.3) advanceFrame(step);
    while (show().scene->sceneTime < sceneTime) renderFrame(step);
}

struct Region {
    int x, y, w, h;   // GL coordinates, origin bottom left
};

double meanLuminance(const std::vector<unsigned char>& rgba) {
    double sum = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) sum += (rgba[i] + rgba[i + 1] + rgba[i + 2]) / 3.0;
    return sum / (rgba.size() / 4);
}

// A whole texture as RGBA bytes, bottom row first, at the size GL has for it.
struct TextureImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;

    // The lower-left w x h texels.
    std::vector<unsigned char> crop(int w, int h) const {
        std::vector<unsigned char> out;
        for (int y = 0; y < h; ++y)
            out.insert(out.end(), rgba.begin() + 4 * (y * width), rgba.begin() + 4 * (y * width + w));
        return out;
    }
};

TextureImage readTexture(int index) {
    TextureImage image;
    glBindTexture(GL_TEXTURE_2D, resolveTexture(context(), index));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gltest::getTextureImage(GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    return image;
}

class MainSceneTest : public gltest::GlTest {
protected:
    void SetUp() override {
        gltest::GlTest::SetUp();
        ASSERT_TRUE(show().ready) << "capture framebuffer could not be made";
        gltest::makeWindowCurrent();
    }
};

TEST_F(MainSceneTest, ScissorKeepsTheLetterboxRowsBlack) {
    // Whatever the content, rows 0 to 99 and 493 to 599 stay black in 800 x 600.
    renderFrame(1.0 / 30);
    for (const Region band : {Region{0, 0, frameWidth, 100}, Region{0, 493, frameWidth, 107}}) {
        const std::vector<unsigned char> pixels = gltest::readPixels(band.x, band.y, band.w, band.h);
        int lit = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] | pixels[i + 1] | pixels[i + 2] ? 1 : 0;
        EXPECT_EQ(lit, 0) << "band at row " << band.y;
    }
}

// The slices show the scene image at 0.23 and the grain adds at most a quarter of its texture;
// the glow layers and the fluid layer make the frame much brighter than that.
TEST_F(MainSceneTest, GlowAndFluidLayersBrightenThePicture) {
    runToSceneTime(30);
    const double sceneImage = meanLuminance(readTexture(slots::sceneImageTexture).crop(800, 600));
    const TextureImage grainTexture = readTexture(filmTextureIndex);
    ASSERT_GT(grainTexture.width, 0) << "no film-grain texture";
    const double grain = meanLuminance(grainTexture.rgba);
    const double glowA = meanLuminance(readTexture(slots::glowTextureA).rgba);
    const double glowB = meanLuminance(readTexture(slots::glowTextureB).rgba);
    const double fluid = meanLuminance(readTexture(slots::fluidTexture).rgba);
    gltest::makeWindowCurrent();
    const double frame = meanLuminance(gltest::readPixels(0, 100, 800, 393));
    std::printf("scene image %.1f, grain %.1f, glow A %.1f, glow B %.1f, fluid %.1f, frame %.1f\n", sceneImage,
                grain, glowA, glowB, fluid, frame);
    EXPECT_GT(glowA, 2.0);
    EXPECT_GT(glowB, 2.0);
    EXPECT_GT(fluid, 2.0);
    EXPECT_GT(frame, 2 * (0.23 * sceneImage + 0.25 * grain));
    // Both fluid textures are still there to take turns: making the second one kept the first.
    const unsigned int spare = show().scene->spareFluidTexture;
    EXPECT_NE(spare, resolveTexture(renderContext(), slots::fluidTexture));
    EXPECT_TRUE(glIsTexture(spare));
}

// The grain is a function of the seed: the same seed draws the same grain, another seed other grain.
TEST_F(MainSceneTest, FilmGrainFollowsItsSeed) {
    ASSERT_GT(readTexture(filmTextureIndex).width, 0) << "no film-grain texture";
    const auto grainFor = [](unsigned int seed) {
        context().fovOffset = 0;
        makeMainCurrent(context(), offscreenTarget());
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        seedRandom(seed);
        drawFilmGrain(context(), 0.25, 0);
        return gltest::readPixels(0, 0, frameWidth, frameHeight);
    };
    const std::vector<unsigned char> first = grainFor(12345);
    EXPECT_GT(meanLuminance(first), 1.0);
    EXPECT_EQ(grainFor(12345), first);
    EXPECT_NE(grainFor(12346), first);
}

// The dust cloud alone, drawn from a field of its own.
TEST_F(MainSceneTest, DustCloudFillsTheCentreOnlyWhileItsAmountIsUp) {
    static DustField dust;
    seedRandom(1);
    initDustField(dust);
    struct Case {
        double sceneTime;
        bool cloud;
    } cases[] = {{5, false}, {7.9, false}, {20, true}, {45, true}, {100, false}, {150, true}};
    for (const Case& c : cases) {
        gltest::resetState();
        drawDustField(context(), dust, DustFrame{c.sceneTime, 5, 0, slots::blobTexture});
        const std::vector<unsigned char> centre = gltest::readPixels(300, 200, 200, 200);
        int lit = 0;
        for (size_t i = 0; i < centre.size(); i += 4) lit += centre[i] + centre[i + 1] + centre[i + 2] > 30 ? 1 : 0;
        if (c.cloud) EXPECT_GT(lit, 200 * 200 / 20) << "S = " << c.sceneTime;
        else EXPECT_EQ(lit, 0) << "S = " << c.sceneTime;
        if (c.sceneTime == 20) gltest::writePng(testsupport::scratchPath("dust_field.png").string(), frameWidth, frameHeight);
    }
}

// The cloud is computed ahead while the blocks before it draw and use the shared generator:
// the start leaves the generator alone, and the pixels and the generator afterwards are those
// of a cloud started when it is drawn.
TEST_F(MainSceneTest, DustCloudStartedAheadDrawsAsOneStartedWhenDrawn) {
    const DustFrame frame{45, 5, 1.0 / 60, slots::blobTexture};
    const auto draw = [&](bool ahead) {
        static DustField dust;
        seedRandom(1);
        initDustField(dust);
        gltest::resetState();
        seedRandom(777);
        if (ahead) {
            startDustField(dust, frame);
            const double next = randomUnit();
            seedRandom(777);
            EXPECT_EQ(randomUnit(), next) << "the start must not move the shared generator";
            seedRandom(12345);   // the blocks between move it on
        }
        drawDustField(context(), dust, frame);
        return std::make_pair(gltest::readPixels(0, 0, frameWidth, frameHeight), randomUnit());
    };
    const auto whenDrawn = draw(false);
    const auto ahead = draw(true);
    EXPECT_TRUE(ahead.first == whenDrawn.first);
    EXPECT_EQ(ahead.second, whenDrawn.second);
}

// How much wider than tall the bright features of a region are: the mean length of the
// horizontal runs of lit pixels over that of the vertical runs. Round sprites give about 1.
double litElongation(const std::vector<unsigned char>& rgba, int w, int h) {
    const auto lit = [&](int x, int y) {
        const unsigned char* p = &rgba[4 * (static_cast<size_t>(y) * w + x)];
        return p[0] + p[1] + p[2] > 150;
    };
    long hRuns = 0, vRuns = 0, pixels = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (lit(x, y)) {
                ++pixels;
                hRuns += x == 0 || !lit(x - 1, y);
                vRuns += y == 0 || !lit(x, y - 1);
            }
    return hRuns && vRuns ? static_cast<double>(vRuns) / hRuns : 0;
}

// The star sprites of the opening alone: square dots at S = 0, stretched into streaks about four
// times as wide around S = 2.17, dots again by S = 6.33.
TEST_F(MainSceneTest, StarSpritesStreakAroundSceneTime217) {
    static MainScene stars;
    seedRandom(1);
    for (int i = 0; i < starCount; ++i) {
        stars.starPositions[i] = makeVec3(4 * randomUnit() - 2, 4 * randomUnit() - 2, 0);
        stars.starSpeeds[i] = makeVec3(1, 0, 0);
    }
    stars.frameStep = 0;
    struct Case {
        double sceneTime, minElongation, maxElongation;
    } cases[] = {{-2, 0.7, 1.4}, {0, 0.7, 1.4}, {2.17, 3.0, 6.0}, {6.4, 0.7, 1.4}};
    for (const Case& c : cases) {
        stars.sceneTime = c.sceneTime;
        gltest::resetState();
        gfx::matrixMode(gfx::MatrixMode::projection);
        gfx::perspective(75, 1, 0.01, 50);
        gfx::matrixMode(gfx::MatrixMode::modelView);
        drawOpeningStars(context(), stars);
        const double elongation = litElongation(gltest::readPixels(0, 0, frameWidth, frameHeight), frameWidth, frameHeight);
        EXPECT_GT(elongation, c.minElongation) << "S = " << c.sceneTime;
        EXPECT_LT(elongation, c.maxElongation) << "S = " << c.sceneTime;
    }
}

// A rehearsal frame moves every piece of state that outlives the frame exactly as a drawn one.
TEST_F(MainSceneTest, RehearsalFramesKeepTheSameStateAsDrawnFrames) {
    MainScene& drawn = *new MainScene;
    MainScene& rehearsed = *new MainScene;
    seedRandom(1);
    ASSERT_TRUE(drawn.init(context()));
    seedRandom(1);
    ASSERT_TRUE(rehearsed.init(context()));
    FrameInputs inputs;
    for (int frame = 0; frame < 60; ++frame) {
        // Uneven steps, across the start of the dust field and of the warp's ramp.
        const double step = frame % 2 ? 0.9 : 0.35;
        drawn.render(step, offscreenTarget(), context(), inputs);
        rehearsed.advance(step, context(), inputs);
    }
    gltest::makeWindowCurrent();
    EXPECT_EQ(rehearsed.sceneTime, drawn.sceneTime);
    EXPECT_EQ(rehearsed.phase, drawn.phase);
    EXPECT_EQ(rehearsed.rawClock, drawn.rawClock);
    EXPECT_EQ(rehearsed.frameStep, drawn.frameStep);
    for (int i = 0; i < starCount; ++i) {
        ASSERT_EQ(rehearsed.starPositions[i].x, drawn.starPositions[i].x) << "star " << i;
        ASSERT_EQ(rehearsed.starPositions[i].y, drawn.starPositions[i].y) << "star " << i;
    }
    for (int k = 0; k < dustAngleCount; ++k) EXPECT_EQ(rehearsed.dust.angles[k], drawn.dust.angles[k]) << "angle " << k;
    EXPECT_EQ(rehearsed.fluid.velocityX, drawn.fluid.velocityX);
    EXPECT_EQ(rehearsed.fluid.velocityY, drawn.fluid.velocityY);
    EXPECT_EQ(rehearsed.fluid.sourceX, drawn.fluid.sourceX);
    EXPECT_GT(drawn.sceneTime, 20);
}

// The whole show from its start, every frame drawn at 10 frames per second, on a scene of its own.
TEST_F(MainSceneTest, WholeShowAtTenFramesPerSecondWithoutErrorsAllocationsOrFiles) {
    MainScene& scene = *new MainScene;
    ASSERT_TRUE(scene.init(context()));
    ASSERT_DOUBLE_EQ(scene.sceneTime, -4.0);
    void* warmUp[4];
    backtrace(warmUp, 4);   // loads the unwinder before anything is watched
    while (glGetError() != GL_NO_ERROR) {}
    int frames = 0, framesWithErrors = 0;
    const long matrixFaultsBefore = gfx::matrixStackFaults();
    GLenum firstError = GL_NO_ERROR;
    double firstErrorAt = 0;
    long allocationsSeen = 0;
    watch::frameThread = std::this_thread::get_id();
    for (double showTime = 0; showTime <= 202.8; showTime = ++frames / 10.0) {
        // The shading runtime makes its per-target state when a target first draws.
        const bool firstFrame = frames == 0;
        watch::liveBytes = 0;
        watch::allocations = 0;
        watch::active = !firstFrame;
        context().textureBase = 0;
        scene.render(0.1, offscreenTarget(), context(), show().inputs);
        watch::active = false;
        allocationsSeen += watch::allocations;
        ASSERT_EQ(watch::liveBytes, 0) << "a frame kept memory at scene time " << scene.sceneTime;
        // The one context's errors: the offscreen passes' and the window frame's.
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            if (framesWithErrors == 0) {
                firstError = error;
                firstErrorAt = scene.sceneTime;
            }
            ++framesWithErrors;
            while (glGetError() != GL_NO_ERROR) {}
        }
    }
    EXPECT_EQ(framesWithErrors, 0) << "first error " << gluErrorString(firstError) << " at scene time "
                                   << firstErrorAt;
    EXPECT_EQ(gfx::matrixStackFaults(), matrixFaultsBefore) << "a push, pop or projection the matrix stacks refused";
    EXPECT_EQ(watch::foreignAllocations, 0) << "frames allocated something other than path lists";
    EXPECT_EQ(watch::dataFilesOpened, 0) << "a frame opened " << watch::lastDataFile;
    EXPECT_NEAR(scene.sceneTime, 240.4, 0.2);
    std::printf("frames: %d, path-list allocations: %ld\n", frames, allocationsSeen);
}

}  // namespace
