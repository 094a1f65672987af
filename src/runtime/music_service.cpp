#include "runtime/music_service.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/audio/audio.h"
#include "platform/display/message_box.h"
#include "runtime/run_options.h"
#include "runtime/show_clock.h"
#include "toolkit/frame_inputs.h"

static_assert(audio::bandCount == spectrumBands);
static_assert(audio::outputRate == musicSampleRate);

namespace {

const char* const musicPath = "music//Marrowlight.ogg";

bool musicOn() { return runOptions().musicEnabled; }

// Capture runs without a device and takes the spectrum from the track at the show time.
bool liveOutput() { return !runOptions().captureMode(); }

}  // namespace

ShowOutcome startMusic() {
    if (!musicOn()) return showGoesOn;
    if (liveOutput() && !audio::openDevice()) {
        display::showMessageBox("Quillon 3. Zenthar !  ", "Problem initializing FMod. \nProgram will now exit.",
                                display::MessageButtons::ok, display::MessageIcon::information);
        return showEnds(1);
    }
    std::string problem;
    if (!audio::loadTrack(musicPath, &problem)) {
        std::fprintf(stderr, "zenthar: cannot load %s: %s\n", musicPath, problem.c_str());
        audio::shutDown();
        return showEnds(1);
    }
    if (liveOutput()) audio::play();
    return showGoesOn;
}

bool loadMusicTrack(std::string& problem) {
    std::string reason;
    if (audio::loadTrack(musicPath, &reason)) return true;
    problem = std::string("cannot load ") + musicPath + ": " + reason;
    return false;
}

void copySpectrum(float* bands) {
    if (!musicOn()) {
        std::fill(bands, bands + spectrumBands, 0.0f);
        return;
    }
    if (liveOutput()) {
        audio::liveSpectrum(bands);
        return;
    }
    copyTrackSpectrum(showTime, bands);
}

void copyTrackSpectrum(double time, float* bands) {
    if (!musicOn()) {
        std::fill(bands, bands + spectrumBands, 0.0f);
        return;
    }
    // The window ends at trunc(time x 44100), as a seek to that time would; a clock before 0
    // (or not a number) reads the start, one beyond any track reads silence.
    const double frame = std::max(0.0, time) * musicSampleRate;
    audio::trackSpectrum((long long)std::min(frame, 1e18), bands);
}

void pauseMusic(bool paused) {
    if (musicOn() && liveOutput()) audio::pause(paused);
}

void seekMusic(long long samplePosition) {
    if (musicOn() && liveOutput()) audio::seek(samplePosition);
}

void setMusicVolume(int volume) {
    if (musicOn()) audio::setVolume(volume);
}

void closeMusic() {
    if (musicOn()) audio::shutDown();
}
