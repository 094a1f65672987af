#pragma once
// PNG files of captured frames.

#include <string>

// Writes width x height RGB pixels, rows top first (or bottom first, as GL reads them back).
// The file appears under its name only once it is complete (see pending_file.h). False with
// the file's name and the reason in error on failure.
bool writePngFile(const std::string& path, int width, int height, const unsigned char* rgbRows,
                  std::string& error, bool bottomRowFirst = false);
