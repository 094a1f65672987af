// zenthar: one window, one music track, about 203 seconds of animated scenes.

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>
#include <filesystem>
#include <new>

#include "capture/capture.h"
#include "capture/parallel_capture.h"
#include "capture/video_parts.h"
#include "platform/display/message_box.h"
#include "platform/display/program_folder.h"
#include "platform/system/interrupts.h"
#include "platform/system/process.h"
#include "runtime/run_options.h"
#include "runtime/show_run.h"
#include "shell/command_line.h"
#include "shell/show_window.h"

#ifdef __EMSCRIPTEN__
// In a page, main only sets the run up once the data package is unpacked; the show starts on
// the page's Play button (zentharPlay), in its click: browsers start sound only on a gesture.
int main() {
    // The page's one run lives as long as the page does.
    static ShowRun run;
    // The canvas is the window; the page makes it fullscreen. Questions are answered, not shown,
    // and every message reaches the page through stderr.
    run.options.fullscreen = false;
    run.settleLayout();
    keepRunForPage(run);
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

// A worker of --jobs whose parent has gone (killed, say) was ended by a termination request:
// nobody will collect its part, so it removes the parent's staging folder. Whichever worker ends
// last leaves nothing behind. Only a folder under the staging name of that parent is removed.
void removeOrphanedStaging(const RunOptions& options) {
    if (options.workerParent == 0 || !os::parentIsGone(options.workerParent)) return;
    const std::filesystem::path output = !options.captureDir.empty() ? options.captureDir : options.videoFile;
    const std::filesystem::path staging = output.parent_path();
    if (staging.filename() != stagingFolderName(options.workerParent)) return;
    std::error_code error;
    std::filesystem::remove_all(staging, error);
}

int runProgram(ShowRun& run, int argc, char** argv) {
    RunOptions& options = run.options;
    display::setDialogPolicy(dialogPolicyFor(options));
    if (options.workerParent != 0 && !os::endWithParent(options.workerParent)) {
        std::fprintf(stderr, "zenthar: the program that started this worker has ended\n");
        return 1;
    }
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
        const int refusal = prepareCapture(run);
        if (refusal != 0) return refusal;
    }
    const bool parallel = (!options.captureDir.empty() || !options.videoFile.empty()) && captureWorkerCount(options) > 1;
    enterProgramFolder();
    // The join of a parallel video reads the music from the program's folder, as the show does.
    if (parallel) return runParallelCapture(options, std::vector<std::string>(argv + 1, argv + argc));
    run.settleLayout();
    const int status = runShowProgram(run);
    removeOrphanedStaging(options);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The one run of this process, handed down from here.
    const auto run = std::make_unique<ShowRun>();
    const int status = parseCommandLine(argc, argv, run->options, std::cout, std::cerr);
    if (status != runTheShow) return status;
    // Whatever a run could not get from the system ends it with its reason, not an abort.
    try {
        return runProgram(*run, argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "\nzenthar: out of memory; nothing more was written\n");
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "\nzenthar: %s; nothing more was written\n", error.what());
    }
    return 1;
}
#endif
