#pragma once
// The show's one music track and its spectrum. Nothing here touches audio while
// musicEnabled is off.

constexpr int musicSampleRate = 44100;

// Audio initialisation, load, play once from the start, spectrum on. Initialisation failure
// shows its message and ends the process with status 1; a missing or unreadable track ends
// it with status 0. In capture mode the track is decoded but no device is opened.
void startMusic();

// This frame's 512-band spectrum: of the last samples sent to the device, or in capture
// mode of the decoded track at the current show time.
void copySpectrum(float* bands);

void seekMusic(long long samplePosition);
void setMusicVolume(int volume);   // 0..255, all channels
void closeMusic();
