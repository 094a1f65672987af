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
    // Each blocks the other while its handler runs, so that the first one sent is the one
    // recorded even when both are already pending.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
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
