#pragma once
// Writes a picture as a colour JPEG file with libjpeg, in one of the codings the show's
// decoder must accept. Every asset uses a named coding so that the set as a whole covers
// them all.

#include <string>

#include "common/image.h"

enum class ChromaSampling {
    h2v2,   // 4:2:0
    h2v1,   // 4:2:2
    h1v2,   // 4:4:0
    h1v1,   // 4:4:4
};

struct JpegCoding {
    ChromaSampling sampling = ChromaSampling::h2v2;
    bool progressive = false;
    bool optimiseHuffman = false;
    int restartInterval = 0;   // in MCUs; 0 = no restart markers
    int quality = 90;
};

// Writes the file (replacing it), or throws std::runtime_error with the path and the reason.
void writeJpeg(const std::string& path, const Image& image, const JpegCoding& coding);

// Creates the directory (and its parents) if it does not exist; throws on failure.
void makeDirectories(const std::string& path);
