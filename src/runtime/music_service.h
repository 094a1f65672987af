#pragma once
// The show's one music track and its spectrum. Nothing here touches audio while
// musicEnabled is off.

#include <string>

#include "runtime/show_outcome.h"

constexpr int musicSampleRate = 44100;

// Audio initialisation, load, play once from the start, spectrum on. In capture mode the track
// is decoded but no device is opened. Initialisation failure shows its message and ends the
// show with status 1; a missing or unreadable track is reported with its reason on stderr and
// ends it with status 1 too.
[[nodiscard]] ShowOutcome startMusic();

// Only decodes the track, for work on captures outside the show (joining video parts).
// False with the file and the reason in problem.
bool loadMusicTrack(std::string& problem);

// This frame's 512-band spectrum: of the last samples sent to the device, or in capture
// mode of the decoded track at the current show time.
void copySpectrum(float* bands);

// The spectrum of the decoded track at a show time, as a capture reads it.
void copyTrackSpectrum(double time, float* bands);

void seekMusic(long long samplePosition);
// Holds the music where it is, or plays on from there.
void pauseMusic(bool paused);
void setMusicVolume(int volume);   // 0..255, all channels
void closeMusic();
