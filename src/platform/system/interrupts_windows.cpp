#include "platform/system/interrupts.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace os {

namespace {

volatile LONG caughtStatus = 0;

// Ctrl-C reads as an interrupt, Ctrl-Break and closing the console as a termination request.
BOOL WINAPI recordInterrupt(DWORD event) {
    const LONG status = event == CTRL_C_EVENT ? 130 : 143;
    // The first is recorded; later ones are handled by ignoring them, so that they cannot cut
    // short the clean-up the first one started.
    InterlockedCompareExchange(&caughtStatus, status, 0);
    return TRUE;
}

}  // namespace

void catchInterrupts() { SetConsoleCtrlHandler(recordInterrupt, TRUE); }

int interruptStatus() { return int(caughtStatus); }

// Windows has no signal for either: a write to a closed pipe or a full disk already fails.
void keepFailedWritesAsErrors() {}

}  // namespace os
