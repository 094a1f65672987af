// zenthar-inspect: the asset tool for people who make or replace the show's assets.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inspect.h"

// Picks a command by its first argument, hands it the rest, and returns its result as the exit
// status. The frame rate parser here accepts only a complete decimal number from 1 to maxFps, so
// "60x" and an empty text fail, and on failure fps keeps its old value.
bool parseFps(const char* text, int maxFps, int& fps) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > maxFps) return false;
    fps = static_cast<int>(value);
    return true;
}

namespace {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(int, char**);
};

// Both the dispatch in main and the help text are driven by this table, so a new entry appears in
// both.
const Command commands[] = {
    {"jpeg", "jpeg FILE [--out=OUT.ppm|OUT.png]   decode a JPEG and print its structure", inspectJpeg},
    {"3ds", "3ds FILE                             print a 3DS scene as JSON", inspect3ds},
    {"schedule", "schedule [--fps=N]                   print show time, scene time and phase per frame", inspectSchedule},
    {"exposure", "exposure DIR [--fps=N] [--check]     per-second brightness of a captured show (PNG frames)", inspectExposure},
    {"compare", "compare DIR_A DIR_B [--fps=N] [--worst=N]  frame by frame difference of two captures, against the bound", inspectCompare},
};

void printUsage(FILE* out) {
    std::fprintf(out, "usage: zenthar-inspect COMMAND ...\ncommands:\n");
    for (const Command& command : commands) std::fprintf(out, "  %s\n", command.usage);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command& command : commands) {
        // Shifting by one puts the command's name in its argv[0], which is why the commands read
        // their arguments from index 1.
        if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "zenthar-inspect: unknown command '%s'\n", argv[1]);
    printUsage(stderr);
    return 2;
}
