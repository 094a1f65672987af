#pragma once
// Decoding a whole Ogg Vorbis file into the form the device plays.

#include "platform/audio/audio.h"

namespace audio {

// Decodes every link of the file, converts it to outputChannels at outputRate and fills track.
// False (track untouched) when the file is missing or not a readable Ogg Vorbis stream, with
// the reason in problem when given.
bool decodeTrack(const char* path, DecodedTrack& track, std::string* problem = nullptr);

}  // namespace audio
