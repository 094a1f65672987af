#pragma once
// zenthar-inspect: one function per command; argv[0] is the command name.

#include <string>

int inspectJpeg(int argc, char** argv);
int inspect3ds(int argc, char** argv);
int inspectSchedule(int argc, char** argv);
int inspectExposure(int argc, char** argv);
int inspectCompare(int argc, char** argv);

// A frame rate from 1 to maxFps, written as a whole number and nothing else; false otherwise.
bool parseFps(const char* text, int maxFps, int& fps);

// The frame number of frame_NNNNNN.png, as a capture names its frames; -1 for any other name.
long frameNumberOf(const std::string& name);
