// The page's music without a browser, under node: the track as the page decodes it, a piece at a
// time when its samples are first needed, against one whole decode of the same file. The
// spectra read on the way must be those of the whole track, and the track once complete must be
// the whole decode sample for sample.
//
// Usage: node zenthar-track-check.js TRACK.ogg     (one line per check; status 1 on a difference)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/track_decoder.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zenthar-track-check TRACK.ogg\n");
        return 2;
    }
    const char* const path = argv[1];
    audio::DecodedTrack whole;
    std::string problem;
    if (!audio::decodeTrack(path, whole, &problem)) {
        std::fprintf(stderr, "track check: %s: %s\n", path, problem.c_str());
        return 1;
    }

    Clock::time_point start = Clock::now();
    if (!audio::loadTrack(path, &problem)) {
        std::fprintf(stderr, "track check: loadTrack %s: %s\n", path, problem.c_str());
        return 1;
    }
    std::printf("track check: loaded in %.3f s (the first seconds decoded)\n", secondsSince(start));

    // Spectra where a show asks for them, out of order: ahead, back, far ahead, past the end.
    const long long rate = audio::outputRate;
    const long long points[] = {60 * rate, rate, 150 * rate + 17, whole.frameCount + 1000};
    std::vector<std::vector<float>> early;
    start = Clock::now();
    for (const long long point : points) {
        std::vector<float> bands(audio::bandCount);
        audio::trackSpectrum(point, bands.data());
        early.push_back(bands);
    }
    std::printf("track check: four spectra, decoding on the way, in %.3f s\n", secondsSince(start));

    start = Clock::now();
    const audio::DecodedTrack& track = audio::decodedTrack();
    std::printf("track check: the rest decoded in %.3f s\n", secondsSince(start));
    int failures = 0;
    if (track.frameCount != whole.frameCount || track.samples != whole.samples) {
        long long firstDifference = 0;
        while (firstDifference < (long long)std::min(track.samples.size(), whole.samples.size()) &&
               track.samples[firstDifference] == whole.samples[firstDifference]) {
            ++firstDifference;
        }
        std::printf("track check: FAILED: %lld frames decoded piece by piece, %lld whole; first difference at "
                    "sample %lld\n", track.frameCount, whole.frameCount, firstDifference);
        ++failures;
    } else {
        std::printf("track check: ok: the track decoded piece by piece is the whole decode (%lld frames)\n",
                    track.frameCount);
    }
    for (size_t k = 0; k < early.size(); ++k) {
        std::vector<float> bands(audio::bandCount);
        audio::trackSpectrum(points[k], bands.data());
        const bool same = bands == early[k];
        std::printf("track check: %s: the spectrum ending at frame %lld, read while decoding, is %s\n",
                    same ? "ok" : "FAILED", points[k], same ? "that of the whole track" : "not that of the whole track");
        if (!same) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
