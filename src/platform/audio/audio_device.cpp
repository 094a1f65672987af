#include "platform/audio/audio.h"

#include <algorithm>

#include <SDL2/SDL.h>

#include "platform/audio/spectrum.h"
#include "platform/audio/track_decoder.h"

namespace audio {

namespace {

// Shared between the show's thread and the device callback; the show's thread changes it
// only with the device locked.
struct Player {
    SDL_AudioDeviceID device = 0;
    bool systemOpen = false;
    DecodedTrack track;
    bool playing = false;
    long long position = 0;   // next track frame to send
    int volume = maxVolume;
    int sentVolume = maxVolume;          // the volume of the last buffer sent
    float recent[spectrumWindow] = {};   // ring of the last mono samples sent
    int recentHead = 0;                  // oldest sample of the ring

    // A process that ends without closing the music (the window closed) must not leave the
    // callback reading a track that static destruction is freeing.
    ~Player() {
        if (device) SDL_CloseAudioDevice(device);
    }
};

Player player;

int16_t applyVolume(int16_t sample, int volume) { return int16_t(sample * volume / maxVolume); }

float monoOf(int16_t left, int16_t right) { return (float(left) + float(right)) * (0.5f / 32768.0f); }

// The frame of the track at `frame` under `volume`, silence outside the track.
void frameAt(const DecodedTrack& track, long long frame, int volume, int16_t& left, int16_t& right) {
    if (frame < 0 || frame >= track.frameCount) {
        left = right = 0;
        return;
    }
    left = applyVolume(track.samples[2 * frame], volume);
    right = applyVolume(track.samples[2 * frame + 1], volume);
}

void SDLCALL mixInto(void*, Uint8* stream, int length) {
    auto* out = reinterpret_cast<int16_t*>(stream);
    const int frames = length / int(sizeof(int16_t) * outputChannels);
    player.sentVolume = player.volume;
    for (int i = 0; i < frames; ++i) {
        int16_t left = 0, right = 0;
        if (player.playing) frameAt(player.track, player.position++, player.volume, left, right);
        out[2 * i] = left;
        out[2 * i + 1] = right;
        player.recent[player.recentHead] = monoOf(left, right);
        player.recentHead = (player.recentHead + 1) % spectrumWindow;
    }
}

class DeviceLock {
public:
    DeviceLock() { if (player.device) SDL_LockAudioDevice(player.device); }
    ~DeviceLock() { if (player.device) SDL_UnlockAudioDevice(player.device); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
};

}  // namespace

bool openDevice() {
    if (player.device) return true;
    if (!player.systemOpen) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        player.systemOpen = true;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = outputRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = outputChannels;
    wanted.samples = 1024;
    wanted.callback = mixInto;
    // No changes allowed: SDL converts whatever the hardware wants from exactly this format.
    player.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (player.device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        player.systemOpen = false;
        return false;
    }
    return true;
}

bool loadTrack(const char* path, std::string* problem) {
    DecodedTrack decoded;
    if (!decodeTrack(path, decoded, problem)) return false;
    const DeviceLock lock;
    player.track = std::move(decoded);
    player.position = 0;
    return true;
}

const DecodedTrack& decodedTrack() { return player.track; }

void play() {
    {
        const DeviceLock lock;
        player.position = 0;
        player.playing = true;
    }
    if (player.device) SDL_PauseAudioDevice(player.device, 0);
}

void seek(long long frame) {
    const DeviceLock lock;
    player.position = std::clamp(frame, 0LL, player.track.frameCount);
}

void setVolume(int volume) {
    const DeviceLock lock;
    player.volume = std::clamp(volume, 0, maxVolume);
}

long long playPosition() {
    const DeviceLock lock;
    return player.position;
}

void liveSpectrum(float* bands, long long* endFrame) {
    float window[spectrumWindow];
    {
        const DeviceLock lock;
        const int head = player.recentHead;
        std::copy(player.recent + head, player.recent + spectrumWindow, window);
        std::copy(player.recent, player.recent + head, window + (spectrumWindow - head));
        if (endFrame) *endFrame = player.position;
    }
    computeSpectrum(window, bands);
}

void trackSpectrum(long long endFrame, float* bands) {
    float window[spectrumWindow];
    int volume = 0;
    {
        const DeviceLock lock;
        volume = player.volume;
    }
    for (int n = 0; n < spectrumWindow; ++n) {
        int16_t left = 0, right = 0;
        frameAt(player.track, endFrame - spectrumWindow + n, volume, left, right);
        window[n] = monoOf(left, right);
    }
    computeSpectrum(window, bands);
}

namespace {

// A fade that ends in closing the device would otherwise end on whatever volume the last
// buffer had: let one more buffer go out so the last volume change is heard.
void letVolumeChangeReachTheDevice() {
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        {
            const DeviceLock lock;
            if (!player.playing || player.sentVolume == player.volume) return;
        }
        if (SDL_GetTicks() - start > 200) return;
        SDL_Delay(1);
    }
}

}  // namespace

void shutDown() {
    if (player.device) {
        letVolumeChangeReachTheDevice();
        SDL_CloseAudioDevice(player.device);
        player.device = 0;
    }
    if (player.systemOpen) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        player.systemOpen = false;
    }
    player.playing = false;
    player.volume = maxVolume;
    std::fill(player.recent, player.recent + spectrumWindow, 0.0f);
    player.recentHead = 0;
}

}  // namespace audio
