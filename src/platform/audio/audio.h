#pragma once
// The audio layer: one Ogg Vorbis track decoded into memory, played once from its start on a
// 44100 Hz stereo device under a master volume, and its 512-band amplitude spectrum.
// Everything is called from the show's thread; the device mixes on its own, and all but the
// first seconds of the track are decoded on a thread of their own while the show starts.

#include <cstdint>
#include <string>
#include <vector>

namespace audio {

constexpr int outputRate = 44100;
constexpr int outputChannels = 2;
constexpr int bandCount = 512;
constexpr int spectrumWindow = 2 * bandCount;   // mono samples per spectrum
constexpr int maxVolume = 255;

// The decoded track as it is played: converted to the device rate and to stereo at load time.
struct DecodedTrack {
    int sampleRate = 0;
    int channels = 0;
    long long frameCount = 0;
    std::vector<int16_t> samples;   // interleaved, frameCount x channels
};

// Opens the audio system and a 44100 Hz stereo device (paused). False when either fails.
bool openDevice();

// Decodes the first seconds of the file and goes on decoding the rest in the background. False
// when it is missing or not a readable Ogg Vorbis stream, with the reason in problem when
// given; the previously loaded track, if any, is kept then. Audio data damaged further on is
// skipped, or ends the track where the stream cannot get past it, with a warning on stderr
// naming the file once the decoder gets there (a stream damaged before any audio is refused). Playback, seek and trackSpectrum wait for the decoder when they
// need samples it has not reached yet, so they see exactly what a whole decode gives.
bool loadTrack(const char* path, std::string* problem = nullptr);

// The loaded track, read-only (empty before loadTrack), once it is decoded to its end (this
// waits for the decoder). It stays in memory after shutDown.
const DecodedTrack& decodedTrack();

// True when the decoder ran out of memory before the track's end: the track ends where it got
// to (stderr has said where), and what plays or is drawn from it after that is silence.
bool trackCutShort();

// Starts playback from the first frame; the track plays once and then the device sends silence.
void play();

// Holds the play position where it is (the device sends silence meanwhile) or goes on from it.
void pause(bool paused);

// Moves the play position to a frame of the track (clamped to the track). Waits until a few
// seconds past that frame are decoded, so that the device never waits for the decoder.
void seek(long long frame);

// Master volume 0..255 applied to everything the device is sent; also applied to the track
// spectrum, which stands for what the device would have been sent.
void setVolume(int volume);

// Frames sent to the device since play (the end of the current spectrum window), counted
// on the track: a seek moves it.
long long playPosition();

// The spectrum of the last spectrumWindow mono samples sent to the device; zeros without a
// device. endFrame, when given, receives the track position those samples end at.
void liveSpectrum(float* bands, long long* endFrame = nullptr);

// The spectrum of the track's spectrumWindow mono samples ending just before endFrame (frames
// outside the track count as silence), at the current volume. Needs no device; waits for the
// decoder to reach endFrame (or the end of the track).
void trackSpectrum(long long endFrame, float* bands);

// Stops and closes the device and the audio system and puts the volume back to full. A
// volume change not yet sent is first let through (one device buffer, about 23 ms). The
// decoded track is kept.
void shutDown();

}  // namespace audio
