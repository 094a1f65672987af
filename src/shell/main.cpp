// zenthar: one window, one music track, about 203 seconds of animated scenes.

#include <SDL2/SDL.h>

#include <cstdio>
#include <iostream>
#include <system_error>
#include <filesystem>

#include "platform/display/message_box.h"
#include "runtime/capture.h"
#include "runtime/run_options.h"
#include "shell/command_line.h"
#include "shell/show_window.h"

namespace {

// The data folders live beside the executable; the program runs from there.
void enterProgramFolder() {
    char* const base = SDL_GetBasePath();
    if (base == nullptr) return;
    std::error_code error;
    std::filesystem::current_path(base, error);
    if (error) std::fprintf(stderr, "zenthar: cannot enter %s: %s\n", base, error.message().c_str());
    SDL_free(base);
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
    // Refusals come before anything is opened or rendered.
    if (options.captureMode()) {
        const int refusal = prepareCapture(options);
        if (refusal != 0) return refusal;
    }
    enterProgramFolder();
    return runShowProgram();
}
