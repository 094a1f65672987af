#include "platform/audio/audio.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <SDL2/SDL.h>

#include "platform/audio/spectrum.h"
#include "platform/audio/track_decoder.h"

namespace audio {

namespace {

// The first seconds of a track are decoded before it is handed over; the rest is decoded on a
// thread of its own, hundreds of times faster than it plays, so the device and the spectrum
// find their samples decoded already. Whatever reads the track past what is decoded waits for
// the decoder (or its end) first, so nothing ever reads samples that are not there yet.
constexpr long long decodedAhead = 3LL * outputRate;

// Shared between the show's thread, the device callback and the decoder thread. The show's
// thread changes the playback fields only with the device locked; the track is read and grown
// only under trackMutex (taken after the device lock where both are held).
struct Player {
    SDL_AudioDeviceID device = 0;
    bool systemOpen = false;
    DecodedTrack track;            // frameCount: the frames decoded so far
    bool trackComplete = true;     // no more frames will be added to track
    std::mutex trackMutex;
    std::condition_variable trackGrew;
    bool stopDecoding = false;     // under trackMutex: the process is ending
    std::thread decoder;
    bool playing = false;
    long long position = 0;   // next track frame to send
    int volume = maxVolume;
    int sentVolume = maxVolume;          // the volume of the last buffer sent
    float recent[spectrumWindow] = {};   // ring of the last mono samples sent
    int recentHead = 0;                  // oldest sample of the ring

    // A process that ends without closing the music (the window closed) must not leave the
    // callback or the decoder working on a track that static destruction is freeing.
    ~Player() {
        {
            const std::lock_guard lock(trackMutex);
            stopDecoding = true;
        }
        if (decoder.joinable()) decoder.join();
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

// Said once the whole track is decoded, as a JPEG cut short is used with a warning.
void warnOfDamage(const std::string& path, const TrackDecoder& decoder) {
    const std::string report = decoder.damageReport();
    if (!report.empty()) std::fprintf(stderr, "zenthar: %s: %s\n", path.c_str(), report.c_str());
}

#ifdef __EMSCRIPTEN__
// A page has one thread, which must never wait: the rest of the track is decoded on it, a piece
// at a time, by whatever needs samples not decoded yet (the device's callback a buffer ahead,
// a seek, the track spectrum), with trackMutex held.
struct PageDecode {
    std::unique_ptr<TrackDecoder> decoder;
    std::string path;
    std::vector<int16_t> piece;
};
PageDecode pageDecode;

void decodePiece() {
    pageDecode.piece.clear();
    const bool more = pageDecode.decoder->decodeMore(pageDecode.piece);
    player.track.samples.insert(player.track.samples.end(), pageDecode.piece.begin(), pageDecode.piece.end());
    player.track.frameCount = (long long)player.track.samples.size() / outputChannels;
    if (more) return;
    player.trackComplete = true;
    warnOfDamage(pageDecode.path, *pageDecode.decoder);
    pageDecode.decoder.reset();
}
#endif

// Waits until the track holds frames [0, end) or will not grow any more.
void waitForFrames(std::unique_lock<std::mutex>& trackLock, long long end) {
#ifdef __EMSCRIPTEN__
    (void)trackLock;
    while (!player.trackComplete && player.track.frameCount < end) decodePiece();
#else
    player.trackGrew.wait(trackLock, [end] { return player.trackComplete || player.track.frameCount >= end; });
#endif
}

void SDLCALL mixInto(void*, Uint8* stream, int length) {
    auto* out = reinterpret_cast<int16_t*>(stream);
    const int frames = length / int(sizeof(int16_t) * outputChannels);
    player.sentVolume = player.volume;
    std::unique_lock trackLock(player.trackMutex);
    if (player.playing) waitForFrames(trackLock, player.position + frames);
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

#ifndef __EMSCRIPTEN__
// The decoder thread: the rest of the track, appended piece by piece. Without the memory for
// more, the track ends where its decoded samples do, and says so: whoever waits for samples
// past that point finds the track complete instead of waiting on a thread that has ended.
void decodeRest(std::unique_ptr<TrackDecoder> decoder, std::string path) {
    try {
        std::vector<int16_t> piece;
        bool more = true;
        while (more) {
            piece.clear();
            more = decoder->decodeMore(piece);
            {
                const std::lock_guard lock(player.trackMutex);
                if (player.stopDecoding) more = false;
                player.track.samples.insert(player.track.samples.end(), piece.begin(), piece.end());
                player.track.frameCount = (long long)player.track.samples.size() / outputChannels;
                if (!more) player.trackComplete = true;
            }
            player.trackGrew.notify_all();
        }
        warnOfDamage(path, *decoder);
    } catch (const std::bad_alloc&) {
        long long frames = 0;
        {
            const std::lock_guard lock(player.trackMutex);
            player.trackComplete = true;
            frames = player.track.frameCount;
        }
        player.trackGrew.notify_all();
        std::fprintf(stderr, "zenthar: out of memory decoding %s: the music ends at %.1f s\n", path.c_str(),
                     double(frames) / outputRate);
    }
}
#endif

// The decoder thread ends by itself once the track is complete.
void finishDecoding() {
#ifdef __EMSCRIPTEN__
    std::unique_lock trackLock(player.trackMutex);
    waitForFrames(trackLock, LLONG_MAX);
#else
    if (player.decoder.joinable()) player.decoder.join();
#endif
}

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
    // A failed load keeps the previous track, so that one is decoded to its end first.
    finishDecoding();
    auto decoder = std::make_unique<TrackDecoder>();
    if (!decoder->open(path, problem)) return false;
    DecodedTrack first;
    first.samples.reserve(decoder->expectedSamples());
    bool more = true;
    while (more && (long long)first.samples.size() < decodedAhead * outputChannels) more = decoder->decodeMore(first.samples);
    // A stream that breaks off after some audio still plays what was decoded.
    if (!more && decoder->endedOnDamage() && first.samples.empty()) {
        if (problem != nullptr) *problem = "its audio data is damaged";
        return false;
    }
    if (!more) warnOfDamage(path, *decoder);
    first.sampleRate = outputRate;
    first.channels = outputChannels;
    first.frameCount = (long long)first.samples.size() / outputChannels;
    {
        const DeviceLock lock;
        const std::lock_guard trackLock(player.trackMutex);
        player.track = std::move(first);
        player.trackComplete = !more;
        player.position = 0;
    }
#ifdef __EMSCRIPTEN__
    if (more) pageDecode = PageDecode{std::move(decoder), std::string(path), {}};
#else
    if (more) player.decoder = std::thread(decodeRest, std::move(decoder), std::string(path));
#endif
    return true;
}

const DecodedTrack& decodedTrack() {
    finishDecoding();
    return player.track;
}

void play() {
    {
        const DeviceLock lock;
        player.position = 0;
        player.playing = true;
    }
    if (player.device) SDL_PauseAudioDevice(player.device, 0);
}

void pause(bool paused) {
    const DeviceLock lock;
    player.playing = !paused;
}

void seek(long long frame) {
    // The device never has to wait for the decoder after a jump ahead: the show's thread does,
    // until a few seconds past the new position are decoded.
    const long long target = std::clamp(frame, 0LL, LLONG_MAX / 2);
    {
        std::unique_lock trackLock(player.trackMutex);
        waitForFrames(trackLock, target + decodedAhead);
    }
    const DeviceLock lock;
    const std::lock_guard trackLock(player.trackMutex);
    player.position = std::min(target, player.track.frameCount);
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
    {
        std::unique_lock trackLock(player.trackMutex);
        waitForFrames(trackLock, endFrame);
        for (int n = 0; n < spectrumWindow; ++n) {
            int16_t left = 0, right = 0;
            frameAt(player.track, endFrame - spectrumWindow + n, volume, left, right);
            window[n] = monoOf(left, right);
        }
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
