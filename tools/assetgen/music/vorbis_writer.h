#pragma once
// Encodes interleaved stereo floats at 44.1 kHz into an Ogg Vorbis file with libvorbisenc.

#include <string>
#include <vector>

// Throws std::runtime_error with the path and the reason on failure.
void writeOggVorbis(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                    float quality, const std::string& title);
