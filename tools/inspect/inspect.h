#pragma once
// zenthar-inspect: one function per command; argv[0] is the command name.

int inspectJpeg(int argc, char** argv);
int inspect3ds(int argc, char** argv);
int inspectSchedule(int argc, char** argv);
int inspectExposure(int argc, char** argv);

// A frame rate from 1 to maxFps, written as a whole number and nothing else; false otherwise.
bool parseFps(const char* text, int maxFps, int& fps);
