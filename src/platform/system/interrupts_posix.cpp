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
    // The handler is reset once it ran, so that a second interrupt ends a run that hangs.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int interruptStatus() { return caughtSignal == 0 ? 0 : 128 + caughtSignal; }

void keepFailedWritesAsErrors() {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

}  // namespace os
