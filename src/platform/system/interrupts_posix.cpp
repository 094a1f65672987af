#include "platform/system/interrupts.h"

#include <signal.h>

#include <atomic>

namespace os {

namespace {

// Lock-free, so the handler may use it; several threads may run the handler at once.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void recordInterrupt(int signal) {
    int none = 0;
    caughtSignal.compare_exchange_strong(none, signal);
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

int interruptStatus() {
    const int signal = caughtSignal.load();
    return signal == 0 ? 0 : 128 + signal;
}

void keepFailedWritesAsErrors() {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

}  // namespace os
