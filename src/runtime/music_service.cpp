/*
 * Puts the run's options between the show and the audio layer. Apart from loadMusicTrack, which
 * decodes the track whatever the options say, the calls do nothing to audio while musicEnabled is
 * off; playing, seeking and pausing also need a run that is not a capture. startMusic opens the
 * device, then loads the track, then plays, and closeMusic shuts audio down again. copySpectrum
 * chooses between the device's live spectrum and one taken from the decoded track.
 */
#include "runtime/music_service.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/audio/audio.h"
#include "platform/display/message_box.h"
#include "runtime/run_options.h"
#include "toolkit/frame_inputs.h"

// Callers size their buffers and positions by this program's constants, the audio layer by its
// own: a difference would overrun the bands or shift seeks, so it stops the build.
static_assert(audio::bandCount == spectrumBands);
static_assert(audio::outputRate == musicSampleRate);

namespace {

const char* const musicPath = "music//Marrowlight.ogg";

bool musicOn(const RunOptions& options) { return options.musicEnabled; }

// Capture runs without a device and takes the spectrum from the track at the show time.
bool liveOutput(const RunOptions& options) { return !options.captureMode(); }

}  // namespace

ShowOutcome startMusic(const RunOptions& options) {
    if (!musicOn(options)) return showGoesOn;
    if (liveOutput(options) && !audio::openDevice()) {
        display::showMessageBox("Quillon 3. Zenthar !  ", "Problem initializing FMod. \nProgram will now exit.",
                                display::MessageButtons::ok, display::MessageIcon::information);
        return showEnds(1);
    }
    std::string problem;
    if (!audio::loadTrack(musicPath, &problem)) {
        std::fprintf(stderr, "zenthar: cannot load %s: %s\n", musicPath, problem.c_str());
        // Outside a capture the device is already open here, so this path closes audio itself
        // before ending the show.
        audio::shutDown();
        return showEnds(1);
    }
    if (liveOutput(options)) audio::play();
    return showGoesOn;
}

bool loadMusicTrack(std::string& problem) {
    std::string reason;
    if (audio::loadTrack(musicPath, &reason)) return true;
    problem = std::string("cannot load ") + musicPath + ": " + reason;
    return false;
}

void copySpectrum(const RunOptions& options, double showTime, float* bands, bool atShowTime) {
    if (!musicOn(options)) {
        std::fill(bands, bands + spectrumBands, 0.0f);
        return;
    }
    if (liveOutput(options) && !atShowTime) {
        audio::liveSpectrum(bands);
        return;
    }
    // The window ends at trunc(showTime x 44100), as a seek to that time would; a clock
    // before 0 (or not a number) reads the start, one beyond any track reads silence.
    const double frame = std::max(0.0, showTime) * musicSampleRate;
    // A showTime of 2.5 asks for frame 110250. The cap keeps the cast inside long long, which ends
    // near 9.2e18, even for an infinite time.
    audio::trackSpectrum((long long)std::min(frame, 1e18), bands);
}

// The position counts samples, not seconds. A capture has no playing position to move: its
// spectrum follows showTime alone.
void seekMusic(const RunOptions& options, long long samplePosition) {
    if (musicOn(options) && liveOutput(options)) audio::seek(samplePosition);
}

void pauseMusic(const RunOptions& options, bool paused) {
    if (musicOn(options) && liveOutput(options)) audio::pause(paused);
}

void setMusicVolume(const RunOptions& options, int volume) {
    if (musicOn(options)) audio::setVolume(volume);
}

void closeMusic(const RunOptions& options) {
    if (musicOn(options)) audio::shutDown();
}
