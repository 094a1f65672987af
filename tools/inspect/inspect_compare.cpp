// zenthar-inspect compare: how far two captures of the show lie apart, frame by frame. For each
// pair of frames of the same number it measures the mean absolute difference of the channel
// values and the share of pixels whose largest channel difference passes 2 and 8 levels, holds
// every frame to the bound a change in how the show draws must keep, and prints the worst
// frames. Both folders must hold the same frames.

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "inspect.h"

namespace fs = std::filesystem;

namespace {

const char* const usage = "usage: zenthar-inspect compare DIR_A DIR_B [--fps=N] [--worst=N]\n";

// The bound every frame is held to.
constexpr double maxMean = 0.1;       // mean absolute difference, in levels
constexpr int smallLevels = 2;        // a pixel is off when a channel differs by more than this
constexpr double maxSmallShare = 0.01;
constexpr int largeLevels = 8;        // and far off by more than this
constexpr double maxLargeShare = 0.0002;

struct Rgb {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

bool readRgb(const fs::path& path, Rgb& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.string().c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
        png_image_free(&png);
        return false;
    }
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) return false;
    image.width = int(png.width);
    image.height = int(png.height);
    return true;
}

struct FramePair {
    long number = 0;
    fs::path a, b;
    // Filled in by the workers.
    std::string error;
    double mean = 0;          // levels
    double smallShare = 0;    // share of pixels off by more than smallLevels
    double largeShare = 0;    // share of pixels off by more than largeLevels
    int worst = 0;            // the largest channel difference

    // How far past the bound the frame is: 1 at the bound, above 1 over it.
    double badness() const {
        return std::max({mean / maxMean, smallShare / maxSmallShare, largeShare / maxLargeShare});
    }
    bool within() const { return mean <= maxMean && smallShare <= maxSmallShare && largeShare <= maxLargeShare; }
};

void measure(FramePair& pair) {
    Rgb a, b;
    if (!readRgb(pair.a, a)) {
        pair.error = pair.a.string() + " is not a readable PNG picture";
        return;
    }
    if (!readRgb(pair.b, b)) {
        pair.error = pair.b.string() + " is not a readable PNG picture";
        return;
    }
    if (a.width != b.width || a.height != b.height) {
        pair.error = "frame " + std::to_string(pair.number) + " is " + std::to_string(a.width) + " x " +
                     std::to_string(a.height) + " in the first folder and " + std::to_string(b.width) + " x " +
                     std::to_string(b.height) + " in the second";
        return;
    }
    long long total = 0, small = 0, large = 0;
    int worst = 0;
    const size_t pixels = size_t(a.width) * size_t(a.height);
    for (size_t p = 0; p < pixels; ++p) {
        int largest = 0;
        for (int c = 0; c < 3; ++c) {
            const int difference = std::abs(int(a.pixels[p * 3 + c]) - int(b.pixels[p * 3 + c]));
            total += difference;
            largest = std::max(largest, difference);
        }
        small += largest > smallLevels;
        large += largest > largeLevels;
        worst = std::max(worst, largest);
    }
    pair.mean = double(total) / double(pixels * 3);
    pair.smallShare = double(small) / double(pixels);
    pair.largeShare = double(large) / double(pixels);
    pair.worst = worst;
}

// The frames of a capture folder by number; false with a message when it cannot be read.
bool listFrames(const char* folder, std::vector<std::pair<long, fs::path>>& frames) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const long number = frameNumberOf(it->path().filename().string());
        if (number >= 0) frames.emplace_back(number, it->path());
    }
    if (error) {
        std::fprintf(stderr, "zenthar-inspect compare: cannot read the folder %s: %s\n", folder, error.message().c_str());
        return false;
    }
    std::sort(frames.begin(), frames.end());
    return true;
}

void printFrame(const FramePair& f, int fps) {
    std::printf("%8ld  %7.2f  %7.4f  %8.4f  %8.4f  %5d%s\n", f.number, double(f.number) / fps, f.mean,
                100 * f.smallShare, 100 * f.largeShare, f.worst, f.within() ? "" : "  over");
}

const char* const header = "   frame   show s     mean   >2 px %   >8 px %  worst\n";

}  // namespace

int inspectCompare(int argc, char** argv) {
    const char* folders[2] = {nullptr, nullptr};
    int shown = 10;
    int fps = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--fps=", 6) == 0) {
            if (!parseFps(argv[i] + 6, 1000, fps)) {
                std::fprintf(stderr, "zenthar-inspect compare: --fps needs a whole number from 1 to 1000, not '%s'\n",
                             argv[i] + 6);
                return 2;
            }
        } else if (std::strncmp(argv[i], "--worst=", 8) == 0) {
            char* end = nullptr;
            const long value = std::strtol(argv[i] + 8, &end, 10);
            if (end == argv[i] + 8 || *end != '\0' || value < 0 || value > 100000) {
                std::fprintf(stderr, "zenthar-inspect compare: --worst needs a whole number from 0 to 100000, not '%s'\n",
                             argv[i] + 8);
                return 2;
            }
            shown = int(value);
        } else if (argv[i][0] == '-' || folders[1]) {
            std::fprintf(stderr, "zenthar-inspect compare: unexpected argument '%s'\n%s", argv[i], usage);
            return 2;
        } else {
            folders[folders[0] ? 1 : 0] = argv[i];
        }
    }
    if (!folders[1]) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }

    std::vector<std::pair<long, fs::path>> a, b;
    if (!listFrames(folders[0], a) || !listFrames(folders[1], b)) return 1;
    if (a.empty()) {
        std::fprintf(stderr, "zenthar-inspect compare: no frame_NNNNNN.png files in %s\n", folders[0]);
        return 1;
    }
    // Both captures must hold the same frames: a frame missing on one side is a difference too.
    std::vector<FramePair> pairs;
    std::vector<long> onlyA, onlyB;
    for (size_t i = 0, j = 0; i < a.size() || j < b.size();) {
        if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
            onlyA.push_back(a[i++].first);
        } else if (i == a.size() || b[j].first < a[i].first) {
            onlyB.push_back(b[j++].first);
        } else {
            FramePair pair;
            pair.number = a[i].first;
            pair.a = a[i++].second;
            pair.b = b[j++].second;
            pairs.push_back(std::move(pair));
        }
    }
    auto listMissing = [](const char* where, const std::vector<long>& numbers) {
        if (numbers.empty()) return;
        std::fprintf(stderr, "zenthar-inspect compare: %zu frames only in %s (first %ld)\n", numbers.size(), where,
                     numbers.front());
    };
    listMissing(folders[0], onlyA);
    listMissing(folders[1], onlyB);

    // Frames decode on a few workers, each into its own slot.
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < pairs.size(); i = next++) measure(pairs[i]);
    };
    std::vector<std::thread> workers;
    const unsigned threads = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    for (const FramePair& pair : pairs) {
        if (!pair.error.empty()) {
            std::fprintf(stderr, "zenthar-inspect compare: %s\n", pair.error.c_str());
            return 1;
        }
    }

    size_t over = 0;
    FramePair largest;   // the largest figure of each kind, over all frames
    for (const FramePair& pair : pairs) {
        over += !pair.within();
        largest.mean = std::max(largest.mean, pair.mean);
        largest.smallShare = std::max(largest.smallShare, pair.smallShare);
        largest.largeShare = std::max(largest.largeShare, pair.largeShare);
        largest.worst = std::max(largest.worst, pair.worst);
    }
    std::printf("%zu frames compared; bound per frame: mean <= %.2f, <= %.2f %% of pixels off by > %d levels, "
                "<= %.2f %% by > %d\n",
                pairs.size(), maxMean, 100 * maxSmallShare, smallLevels, 100 * maxLargeShare, largeLevels);
    std::printf("largest over all frames: mean %.4f, >%d px %.4f %%, >%d px %.4f %%, channel difference %d\n",
                largest.mean, smallLevels, 100 * largest.smallShare, largeLevels, 100 * largest.largeShare,
                largest.worst);
    std::vector<const FramePair*> order;
    for (const FramePair& pair : pairs) order.push_back(&pair);
    std::stable_sort(order.begin(), order.end(),
                     [](const FramePair* x, const FramePair* y) { return x->badness() > y->badness(); });
    if (shown > 0) {
        std::printf("\nWorst frames:\n%s", header);
        for (size_t i = 0; i < order.size() && i < size_t(shown); ++i) printFrame(*order[i], fps);
    }
    const bool within = over == 0 && onlyA.empty() && onlyB.empty();
    std::printf("\n%s (%zu frames over the bound)\n", within ? "within the bound" : "OVER THE BOUND", over);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 1;
    return within ? 0 : 1;
}
