#pragma once
// zenthar-inspect: one function per command; argv[0] is the command name.

int inspectJpeg(int argc, char** argv);
int inspect3ds(int argc, char** argv);
int inspectSchedule(int argc, char** argv);
int inspectExposure(int argc, char** argv);
