#include "platform/system/interrupts.h"

#include <signal.h>

namespace os {

namespace {

volatile sig_atomic_t caughtSignal = 0;

void recordInterrupt(int signal) {
    if (caughtSignal == 0) caughtSignal = signal;
}

}  // namespace

void catchInterrupts() {
    struct sigaction action = {};
    action.sa_handler = recordInterrupt;
    sigemptyset(&action.sa_mask);
    // Only the first interrupt counts: one that comes while the run cleans up after the first
    // must not cut the clean-up short and leave temporary files behind. Nothing the clean-up
    // waits for can hold it for long (a worker that does not stop is killed).
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int interruptStatus() { return caughtSignal == 0 ? 0 : 128 + caughtSignal; }

void keepFailedWritesAsErrors() {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

}  // namespace os
