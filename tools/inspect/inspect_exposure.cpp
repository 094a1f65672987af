// zenthar-inspect exposure: how bright a captured show is between the letterbox bars, second by
// second: mean luminance, the share of clipped pixels (a channel at 250 or more) and of
// near-black pixels, then the worst seconds. With --check it also holds the capture to the
// show's exposure limits and fails when a frame or a second breaks them.

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "inspect.h"
#include "show/scene_timeline.h"

namespace fs = std::filesystem;

namespace {

// Measures every numbered PNG frame of a folder and folds the figures into one record per second
// of show time. Control runs in stages that depend on each other: the files are listed and sorted
// by number, worker threads measure them into a vector of matching slots, and after the join a
// single thread checks them, builds the seconds and collects breaches. Sums become averages only
// after the last frame is in, and the tables are printed from the finished seconds. Breaches are
// gathered on every run but reach the output and the exit status only with --check.
const char* const usage = "usage: zenthar-inspect exposure DIR [--fps=N] [--check]\n";

constexpr int maxFps = 1000;
constexpr int clipLevel = 250;      // a channel at or above this is clipped
constexpr int nearBlackLevel = 16;  // every channel below this is near black

// The band between the letterbox bars, in rows of an 800 x 600 frame (top row 0); other frame
// sizes scale it.
constexpr int bandTop = 125, bandBottom = 474, referenceHeight = 600;

// The limits --check holds a capture to, in scene time. The scripted flash may clip; the
// opening, the dip with its recovery and the closing wipe are dark by design.
constexpr double clipLimit = 0.05;
constexpr double darkLimit = 15;
constexpr double flashFrom = 113.1, flashTo = 114.5;
bool designedDark(double sceneTime) {
    return sceneTime < 1 || (sceneTime >= 6 && sceneTime <= 10) || sceneTime >= 228;
}

struct FrameFile {
    long number = 0;
    fs::path path;
};

struct FrameExposure {
    bool read = false;
    int width = 0, height = 0;
    double meanLuma = 0;   // 0..255, Rec. 601 weights
    double clipped = 0;    // share of band pixels
    double nearBlack = 0;  // share of band pixels
};

// On any failure the result goes back with read still false, and the caller turns that into an
// error; read is set last, once every figure is filled in.
FrameExposure measureFrame(const fs::path& path) {
    FrameExposure e;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.string().c_str())) return e;
    // Asks libpng for three bytes per pixel whatever the file stores, which the times 3 in the
    // pixel index relies on.
    png.format = PNG_FORMAT_RGB;
    if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
        // Only this exit has to free the image by hand: libpng releases it itself when the begin
        // call fails and in the finish call, whether that succeeds or not.
        png_image_free(&png);
        return e;
    }
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return e;
    e.width = int(png.width);
    e.height = int(png.height);
    // Integer scaling rounds down: a 1080-row frame gives rows 225 to 853, a 600-row frame 125 to
    // 474. Both ends are included, so even a one-row frame has a row to measure and the divisions
    // below never meet zero pixels.
    const int top = bandTop * e.height / referenceHeight;
    const int bottom = std::min(e.height - 1, bandBottom * e.height / referenceHeight);
    double luma = 0;
    long clipped = 0, nearBlack = 0, pixels = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < e.width; ++x) {
            const unsigned char* p = &rgb[(size_t(y) * e.width + x) * 3];
            luma += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            // Each test adds 0 or 1, so a pixel with several clipped channels counts once. Pure
            // blue (0, 0, 255) counts as clipped although its luminance is only about 29.
            clipped += p[0] >= clipLevel || p[1] >= clipLevel || p[2] >= clipLevel;
            nearBlack += p[0] < nearBlackLevel && p[1] < nearBlackLevel && p[2] < nearBlackLevel;
            ++pixels;
        }
    e.meanLuma = luma / double(pixels);
    e.clipped = double(clipped) / double(pixels);
    e.nearBlack = double(nearBlack) / double(pixels);
    e.read = true;
    return e;
}

// Scene time of frames 1 to lastFrame of a capture at fps, through the clocks the scene keeps.
std::vector<double> sceneTimes(long lastFrame, int fps) {
    // The extra entry lets a frame number serve directly as the index; entry 0 keeps the start
    // time for a frame numbered 0.
    std::vector<double> times(size_t(lastFrame) + 1, timeline::startSceneTime);
    double rawClock = 0, phase = timeline::startPhase, sceneTime = timeline::startSceneTime, frameStep = 0;
    // Steps through every number, including frames absent from the folder, because each clock
    // state builds on the one before. A gap in the capture therefore does not shift the scene
    // times after it.
    for (long frame = 1; frame <= lastFrame; ++frame) {
        timeline::advanceClocks({rawClock, phase, sceneTime, frameStep}, 1.0 / fps);
        times[size_t(frame)] = sceneTime;
    }
    return times;
}

// While frames are being added, meanLuma, clippedMean and nearBlack hold sums; inspectExposure
// divides them by frames afterwards. darkestFrame starts far above 255 so that the first frame
// replaces it.
struct Second {
    long second = 0;
    int frames = 0;
    double sceneFrom = 0, sceneTo = 0;
    double meanLuma = 0, darkestFrame = 1e9;
    double clippedMean = 0, clippedWorst = 0;
    double nearBlack = 0;
    bool dark = false;   // overlaps a designed dark moment
};

void printSecond(const Second& s) {
    std::printf("%4ld  %3d  %6.1f-%6.1f  %6.1f  %6.1f  %6.2f  %6.2f  %6.1f%s\n", s.second, s.frames, s.sceneFrom,
                s.sceneTo, s.meanLuma, s.darkestFrame, 100 * s.clippedMean, 100 * s.clippedWorst, 100 * s.nearBlack,
                s.dark ? "  dark by design" : "");
}

const char* const header = "   s  frm  scene time      mean  darkest  clip%  clip%max  black%\n";

}  // namespace

// Returns 2 for a wrong command line and 1 for unusable input, failed output or, with --check, a
// broken limit; otherwise 0.
int inspectExposure(int argc, char** argv) {
    const char* folder = nullptr;
    int fps = 60;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--fps=", 6) == 0) {
            if (!parseFps(argv[i] + 6, maxFps, fps)) {
                std::fprintf(stderr, "zenthar-inspect exposure: --fps needs a whole number from 1 to %d, not '%s'\n",
                             maxFps, argv[i] + 6);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (argv[i][0] == '-' || folder) {
            std::fprintf(stderr, "zenthar-inspect exposure: unexpected argument '%s'\n%s", argv[i], usage);
            return 2;
        } else {
            folder = argv[i];
        }
    }
    if (!folder) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }

    std::vector<FrameFile> files;
    std::error_code error;
    // The error_code forms report a failure through error instead of throwing, so a folder that
    // cannot be opened and one that fails midway both end the loop and meet the check below it.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const long number = frameNumberOf(it->path().filename().string());
        if (number >= 0) files.push_back({number, it->path()});
    }
    if (error) {
        std::fprintf(stderr, "zenthar-inspect exposure: cannot read the folder %s: %s\n", folder, error.message().c_str());
        return 1;
    }
    if (files.empty()) {
        std::fprintf(stderr, "zenthar-inspect exposure: no frame_NNNNNN.png files in %s\n", folder);
        return 1;
    }
    // Later steps rely on this order: the last file must hold the highest number, and the frames
    // of one second must be neighbours to land in one record.
    std::sort(files.begin(), files.end(), [](const FrameFile& a, const FrameFile& b) { return a.number < b.number; });

    // Frames decode on a few workers; each result has its own slot, so the order they finish
    // in does not matter.
    std::vector<FrameExposure> frames(files.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic increment hands each index to exactly one worker, and a worker stops when its
        // index is past the end. The vector already has its full size, so no slot moves while
        // threads write.
        for (size_t i = next++; i < files.size(); i = next++) frames[i] = measureFrame(files[i].path);
    };
    std::vector<std::thread> workers;
    // hardware_concurrency may return 0 when the count is unknown; the outer max still gives one
    // worker.
    const unsigned threads = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    // Runs after the join and in frame order, so the file reported is the lowest-numbered bad one,
    // whichever worker finished first.
    for (size_t i = 0; i < files.size(); ++i) {
        if (!frames[i].read) {
            std::fprintf(stderr, "zenthar-inspect exposure: %s is not a readable PNG picture\n", files[i].path.string().c_str());
            return 1;
        }
        if (frames[i].width != frames[0].width || frames[i].height != frames[0].height) {
            std::fprintf(stderr, "zenthar-inspect exposure: %s is %d x %d, the first frame %d x %d\n",
                         files[i].path.string().c_str(), frames[i].width, frames[i].height, frames[0].width, frames[0].height);
            return 1;
        }
    }

    const std::vector<double> scene = sceneTimes(files.back().number, fps);
    std::vector<Second> seconds;
    std::vector<std::string> breaches;
    for (size_t i = 0; i < files.size(); ++i) {
        const double showTime = double(files[i].number) / fps;
        const double s = scene[size_t(files[i].number)];
        const long second = long(std::floor(showTime));
        // A new record opens when the whole second changes. At 60 fps frame 59 is in second 0 and
        // frame 60 opens second 1, so numbering from 1 leaves 59 frames in the first. A second
        // without frames gets no record.
        if (seconds.empty() || seconds.back().second != second) {
            seconds.push_back({});
            seconds.back().second = second;
            seconds.back().sceneFrom = s;
        }
        Second& sec = seconds.back();
        const FrameExposure& f = frames[i];
        ++sec.frames;
        sec.sceneTo = s;
        sec.meanLuma += f.meanLuma;
        sec.darkestFrame = std::min(sec.darkestFrame, f.meanLuma);
        sec.clippedMean += f.clipped;
        sec.clippedWorst = std::max(sec.clippedWorst, f.clipped);
        sec.nearBlack += f.nearBlack;
        // One frame inside a dark moment marks the whole second, which exempts it from the
        // darkness limit and from the darkest list.
        sec.dark = sec.dark || designedDark(s);
        const bool flash = s >= flashFrom && s <= flashTo;
        if (!flash && f.clipped > clipLimit) {
            char line[160];
            std::snprintf(line, sizeof line, "frame %ld (show %.2f s, scene %.2f): %.1f %% clipped, limit %.0f %%",
                          files[i].number, showTime, s, 100 * f.clipped, 100 * clipLimit);
            breaches.push_back(line);
        }
    }
    // Every record was opened for a frame, so frames is at least 1 here. The division has to
    // precede both the limit test and the printing, which expect averages.
    for (Second& s : seconds) {
        s.meanLuma /= s.frames;
        s.clippedMean /= s.frames;
        s.nearBlack /= s.frames;
        if (!s.dark && s.meanLuma < darkLimit) {
            char line[160];
            std::snprintf(line, sizeof line, "second %ld (scene %.1f-%.1f): mean luminance %.1f, limit %.0f", s.second,
                          s.sceneFrom, s.sceneTo, s.meanLuma, darkLimit);
            breaches.push_back(line);
        }
    }

    // The same arithmetic as in measureFrame, so the rows printed are the rows measured; the first
    // frame can speak for all because sizes were checked to be equal.
    const int top = bandTop * frames[0].height / referenceHeight;
    const int bottom = std::min(frames[0].height - 1, bandBottom * frames[0].height / referenceHeight);
    std::printf("%zu frames of %d x %d at %d fps, band rows %d-%d; clipped: a channel >= %d; near black: every "
                "channel < %d\n",
                files.size(), frames[0].width, frames[0].height, fps, top, bottom, clipLevel, nearBlackLevel);
    std::printf("%s", header);
    for (const Second& s : seconds) printSecond(s);

    // Filters with keep, sorts with before and prints at most eight rows. It sorts a copy, so
    // seconds stays in time order for the next call, and the stable sort leaves ties in time
    // order.
    auto worst = [&](const char* title, auto before, auto keep) {
        std::vector<Second> list;
        for (const Second& s : seconds)
            if (keep(s)) list.push_back(s);
        std::stable_sort(list.begin(), list.end(), before);
        std::printf("\n%s\n%s", title, header);
        for (size_t i = 0; i < list.size() && i < 8; ++i) printSecond(list[i]);
    };
    worst("Most clipped seconds (worst frame):",
          [](const Second& a, const Second& b) { return a.clippedWorst > b.clippedWorst; },
          [](const Second& s) { return s.clippedWorst > 0; });
    worst("Darkest seconds, outside the designed dark moments:",
          [](const Second& a, const Second& b) { return a.meanLuma < b.meanLuma; },
          [](const Second& s) { return !s.dark; });

    if (check) {
        std::printf("\nLimits: at most %.0f %% clipped in any frame outside the flash (scene %.1f-%.1f); a mean of at "
                    "least %.0f in every second outside the dark moments\n",
                    100 * clipLimit, flashFrom, flashTo, darkLimit);
        for (const std::string& b : breaches) std::printf("over the limit: %s\n", b.c_str());
        std::printf("%s\n", breaches.empty() ? "within the limits" : "OVER THE LIMITS");
    }
    // Output is buffered, so a full disk or closed pipe may show only at the flush; that fails the
    // run even without --check.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 1;
    return check && !breaches.empty() ? 1 : 0;
}

// Gives the number in a name such as frame_000123.png (123), or -1 for any other name, which the
// folder scan skips. The length test demands at least one character between prefix and suffix.
long frameNumberOf(const std::string& name) {
    const std::string prefix = "frame_", suffix = ".png";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Nine digits reach at most 999999999, which fits a 32-bit long, so stol cannot overflow.
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
    return std::stol(digits);
}
