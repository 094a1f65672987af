#pragma once
// The amplitude spectrum of a window of mono samples: Hann window, real FFT, one band per
// FFT bin below Nyquist, scaled so that a full-scale sine at a band centre reads 1.0.

#include "platform/audio/audio.h"

namespace audio {

// bands[k] is the amplitude at k x outputRate / spectrumWindow Hz of
// samples[0..spectrumWindow). Allocates nothing after its first call.
void computeSpectrum(const float* samples, float* bands);

}  // namespace audio
