#pragma once
// The settings that decide how one run of the show behaves. The show's own options come
// first with the values the show fixes; the rehearsal and capture settings after them are
// only ever changed from the command line.

#include <string>
#include <vector>

struct RunOptions {
    bool fullscreen = true;       // window creation clears it when the windowed fallback is accepted
    bool musicEnabled = true;
    bool mode640 = false;
    bool mode320 = false;         // takes precedence over mode640
    bool brightenPass = false;
    bool timingLog = false;
    int startPart = -4;           // negative = off

    std::string timingLogPath = "c://logs//Pellucid - post optimization 3.log";

    // Capture: a fixed frame step of 1 / fps, no audio device, frames read back.
    std::string captureDir;       // --capture: numbered PNG frames
    std::string videoFile;        // --video: frames and music muxed by ffmpeg
    std::string framePng;         // --frame with --out: one frame
    double frameTime = -1.0;      // --frame: show time of that frame
    double captureFrom = 0.0;     // --from
    double captureTo = -1.0;      // --to, negative = to the end of the show
    int fps = 60;
    int frameWidth = 0;           // --size: the frame shown or written; 0 = the modes' size
    int frameHeight = 0;
    bool desktopSize = false;     // --size=desktop: fullscreen at the desktop's resolution, no mode switch
#ifdef __EMSCRIPTEN__
    bool keys = false;            // a page has its own controls
#else
    bool keys = true;             // the viewer's keys in the real-time show; --no-keys: only Esc
#endif
    double loopFrom = -1.0;       // --loop=FROM:TO: the real-time show plays this span over and over
    double loopTo = -1.0;
    int jobs = 1;                 // --jobs: worker processes drawing parts of a capture; 0 = auto
    int partIndex = 0;            // --part=K/N: only the K-th (1-based) of N parts; N = 0: whole
    int partCount = 0;
    std::string workerProgress;   // a worker of --jobs: one byte appended here per frame kept
    long workerParent = 0;        // a worker of --jobs: the process id of the program that started it
    std::string joinFile;         // --join: the video the part files are joined into
    std::vector<std::string> joinParts;
    bool force = false;           // overwrite existing capture output
    bool benchmark = false;       // --benchmark: capture mode without readback or files
    bool profile = false;         // --profile: time the blocks and passes of a capture or benchmark
    std::string contactSheetFile; // --contact-sheet: one PNG grid of small frames
    double contactSheetEvery = 5.0;    // --every: show seconds between contact-sheet frames

    enum class DialogAnswers { ask, yes, no };
    DialogAnswers dialogs = DialogAnswers::ask;

    // Capture mode: the fixed-step clock, no audio device, the frame drawn offscreen.
    bool captureMode() const {
        return !captureDir.empty() || !videoFile.empty() || !framePng.empty() || benchmark ||
               !contactSheetFile.empty();
    }
};

// 1 when mode640, else 2; then 3 when mode320.
int resolutionModeFor(const RunOptions& options);
