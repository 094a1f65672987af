#include "runtime/music_service.h"

#include <cstring>

// Placeholder until the audio layer lands: silence.
void startMusic() {}
void copySpectrum(float* bands) { std::memset(bands, 0, sizeof(float) * 512); }
void seekMusic(long long) {}
void setMusicVolume(int) {}
void closeMusic() {}
