// Start-up time of the show, from process start to the first drawn frame, split into decoding
// (the music's first seconds, which is all the start-up waits for, and every JPEG), mesh
// loading, shader compiling and linking, and the rest. Each part is timed on its own here; in
// the program the JPEG images are decoded while the window and its contexts are made.
// Needs a display: xvfb-run -a -s "-screen 0 1024x768x24" build/bench/startup_bench [BUILD]
// BUILD: the folder of another build whose program is timed (its first frame and its end).

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/display/window.h"
#include "toolkit/mesh_display.h"
#include "toolkit/render_context.h"
#include "toolkit/shader_effects.h"
#include "toolkit/texture_loaders.h"
#include "support/shared_render_context.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct RunTimes {
    double firstFrame = 0.0;   // until the frame is in place under its name
    double exit = 0.0;         // until the process has ended
};

// The real program, until it has drawn and written its first frame, and until it has ended.
RunTimes runTimes(const std::string& build) {
    const std::string out = (fs::temp_directory_path() / ("zenthar-startup-" + std::to_string(getpid()) + ".png")).string();
    fs::remove(out);
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl((build + "/zenthar").c_str(), "zenthar", "--frame=0", ("--out=" + out).c_str(), "--force",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The frame is renamed into place once it is complete, so its name appearing is the moment.
    RunTimes times;
    int status = 0;
    for (;;) {
        if (times.firstFrame == 0.0 && fs::exists(out)) times.firstFrame = secondsSince(start);
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        usleep(200);
    }
    times.exit = secondsSince(start);
    if (times.firstFrame == 0.0) times.firstFrame = times.exit;
    fs::remove(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "startup_bench: zenthar failed (status %d)\n", status);
        std::exit(1);
    }
    return times;
}

std::vector<fs::path> filesIn(const char* folder, const char* extension) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == extension) files.push_back(entry.path());
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string build = ZENTHAR_BUILD_DIR;
    // Another build's program may be timed instead (its parts are still timed on this build).
    const std::string timedBuild = argc > 1 ? fs::absolute(argv[1]).string() : build;
    fs::current_path(build);
    const int runs = 3;
    double total = 0.0, toExit = 0.0;
    for (int run = 0; run < runs; ++run) {
        const RunTimes times = runTimes(timedBuild);
        total += times.firstFrame / runs;
        toExit += times.exit / runs;
    }

    if (!display::startVideo() || !display::createWindow("startup bench", 800, 600, display::WindowKind::window) ||
        !display::createGlContext() || !display::activateGlContext()) {
        std::fprintf(stderr, "startup_bench: no GL window (is there a display?)\n");
        return 1;
    }
    RenderContext& context = renderContext();

    Clock::time_point start = Clock::now();
    audio::loadTrack("music/Marrowlight.ogg");
    const double music = secondsSince(start);
    start = Clock::now();
    int index = 100;
    for (const fs::path& image : filesIn("textures", ".jpg")) {
        if (!loadTexture(context, image.c_str(), index++)) return 1;
    }
    const double images = secondsSince(start);

    start = Clock::now();
    int slot = 100;
    for (const fs::path& mesh : filesIn("meshes", ".3ds")) {
        if (!loadMesh(context, slot++, 1.0, mesh.c_str())) return 1;
    }
    const double meshes = secondsSince(start);

    start = Clock::now();
    int program = 500;
    for (const fs::path& shader : filesIn("cgeffects", ".vert")) {
        createVertexProgram(context, shader.c_str(), program);
        loadVertexProgram(context, program++);
    }
    for (const fs::path& shader : filesIn("cgeffects", ".frag")) createPostEffect(context, shader.c_str(), program++);
    const double shaders = secondsSince(start);

    const double decoding = music + images;
    std::printf("start-up to the first drawn frame: %.3f s (mean of %d runs; %.3f s until the program has ended)\n",
                total, runs, toExit);
    std::printf("  decoding          %.3f s  (music %.3f s for its first seconds, JPEG images %.3f s)\n", decoding,
                music, images);
    std::printf("  mesh loading      %.3f s  (with their material images)\n", meshes);
    std::printf("  shader compiling  %.3f s\n", shaders);
    std::printf("  the rest          %.3f s  (process, window and contexts, scene set-up, first frame)\n",
                total - decoding - meshes - shaders);
    return 0;
}
