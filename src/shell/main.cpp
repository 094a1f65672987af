// zenthar: one window, one music track, about 203 seconds of animated scenes.

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>
#include <filesystem>

#include "capture/capture.h"
#include "capture/parallel_capture.h"
#include "capture/video_parts.h"
#include "platform/display/message_box.h"
#include "platform/display/program_folder.h"
#include "platform/system/interrupts.h"
#include "runtime/run_options.h"
#include "shell/command_line.h"
#include "shell/show_window.h"

#ifdef __EMSCRIPTEN__
// In a page, main only sets the run up once the data package is unpacked; the show starts on
// the page's Play button (zentharPlay), in its click: browsers start sound only on a gesture.
int main() {
    RunOptions& options = runOptions();
    // The canvas is the window; the page makes it fullscreen. Questions are answered, not shown,
    // and every message reaches the page through stderr.
    options.fullscreen = false;
    display::setDialogPolicy(display::DialogPolicy::yes);
    return 0;
}
#else
namespace {

// The data folders live beside the executable; the program runs from there.
void enterProgramFolder() {
    const std::string folder = display::programFolder();
    if (folder.empty()) return;
    std::error_code error;
    std::filesystem::current_path(folder, error);
    if (error) std::fprintf(stderr, "zenthar: cannot enter %s: %s\n", folder.c_str(), error.message().c_str());
}

display::DialogPolicy dialogPolicyFor(const RunOptions& options) {
    switch (options.dialogs) {
        case RunOptions::DialogAnswers::yes: return display::DialogPolicy::yes;
        case RunOptions::DialogAnswers::no: return display::DialogPolicy::no;
        case RunOptions::DialogAnswers::ask: break;
    }
    return display::DialogPolicy::ask;
}

}  // namespace

int main(int argc, char** argv) {
    RunOptions& options = runOptions();
    const int status = parseCommandLine(argc, argv, options, std::cout, std::cerr);
    if (status != runTheShow) return status;
    display::setDialogPolicy(dialogPolicyFor(options));
    if (!options.joinFile.empty()) {
        os::catchInterrupts();
        os::keepFailedWritesAsErrors();
        enterProgramFolder();
        return runVideoJoin(options);
    }
    // Refusals come before anything is opened or rendered.
    if (options.captureMode()) {
        // An unattended run ends on an interrupt with its output closed properly, and a full
        // disk or a dead encoder is a failed write it reports.
        os::catchInterrupts();
        os::keepFailedWritesAsErrors();
        const int refusal = prepareCapture(options);
        if (refusal != 0) return refusal;
    }
    const bool parallel = (!options.captureDir.empty() || !options.videoFile.empty()) && captureWorkerCount(options) > 1;
    enterProgramFolder();
    // The join of a parallel video reads the music from the program's folder, as the show does.
    if (parallel) return runParallelCapture(options, std::vector<std::string>(argv + 1, argv + argc));
    return runShowProgram();
}
#endif
