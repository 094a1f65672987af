#pragma once
// The show's one music track and its spectrum. Nothing here touches audio while the run's
// musicEnabled is off; a capture opens no device and reads the spectrum from the track.

#include <string>

#include "runtime/show_outcome.h"

struct RunOptions;

constexpr int musicSampleRate = 44100;

// Audio initialisation, load, play once from the start, spectrum on. In capture mode the track
// is decoded but no device is opened. Initialisation failure shows its message and ends the
// show with status 1; a missing or unreadable track is reported with its reason on stderr and
// ends it with status 1 too.
[[nodiscard]] ShowOutcome startMusic(const RunOptions& options);

// Only decodes the track, for work on captures outside the show (joining video parts).
// False with the file and the reason in problem.
bool loadMusicTrack(std::string& problem);

// This frame's 512-band spectrum: of the last samples sent to the device, or in capture
// mode (and with atShowTime, for frames on a steady clock that the music does not follow) of
// the decoded track at the show time.
void copySpectrum(const RunOptions& options, double showTime, float* bands, bool atShowTime = false);

void seekMusic(const RunOptions& options, long long samplePosition);
// Holds the music where it is, or plays on from there.
void pauseMusic(const RunOptions& options, bool paused);
void setMusicVolume(const RunOptions& options, int volume);   // 0..255, all channels
void closeMusic(const RunOptions& options);
