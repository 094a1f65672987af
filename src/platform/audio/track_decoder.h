#pragma once
// Decoding an Ogg Vorbis file into the form the device plays, whole or a piece at a time.

#include <cstdint>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "platform/audio/audio.h"

namespace audio {

// One open file decoded piece by piece: every link converted to outputChannels at outputRate.
// Pieces are appended in order, so the pieces together are exactly what a whole decode gives.
class TrackDecoder {
public:
    TrackDecoder() = default;
    ~TrackDecoder();
    TrackDecoder(const TrackDecoder&) = delete;
    TrackDecoder& operator=(const TrackDecoder&) = delete;

    // False when the file is missing or not a readable Ogg Vorbis stream, with the reason in
    // problem when given.
    bool open(const char* path, std::string* problem = nullptr);

    // Interleaved samples the whole track is expected to hold, from the file's own length (0
    // when it does not say); a capacity to reserve, not a promise.
    size_t expectedSamples() const { return expected; }

    // Decodes the next piece of the file and appends its samples to out (possibly none: a
    // run at another rate is converted as a whole once it ends). False once the stream has
    // ended, cleanly or on damage, and everything decoded has been appended.
    bool decodeMore(std::vector<int16_t>& out);

    // True when decoding ended on damaged audio data rather than at the end of the stream.
    bool endedOnDamage() const { return damaged; }

    // Once decoding has ended: what was wrong with the audio data, empty when nothing was. A
    // damaged stretch the stream can resynchronise after is skipped (the music after it comes
    // that much early); damage it cannot get past ends the track.
    std::string damageReport() const;

private:
    bool decodePiece(std::vector<int16_t>& out);

    OggVorbis_File file{};
    bool opened = false;
    bool ended = false;
    bool damaged = false;
    size_t expected = 0;
    long long decodedFrames = 0;    // appended so far
    long long firstHole = -1;       // the frame where damaged data was first skipped
    // Stereo frames of the current run at pendingRate, not yet converted.
    std::vector<float> pending;
    long pendingRate = 0;
};

// Decodes every link of the file, converts it to outputChannels at outputRate and fills track.
// False (track untouched) when the file is missing or not a readable Ogg Vorbis stream, with
// the reason in problem when given. A stream that breaks off after some audio keeps what was
// decoded.
bool decodeTrack(const char* path, DecodedTrack& track, std::string* problem = nullptr);

}  // namespace audio
