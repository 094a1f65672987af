#pragma once
// Interrupts of an unattended run: Ctrl-C (SIGINT) and a termination request (SIGTERM) are
// recorded instead of ending the process at once, so that a capture can finish the frame in
// hand and close its output. interrupts_posix.cpp is the POSIX form.

namespace os {

// From now on the first interrupt is recorded; later ones are ignored, so that they cannot
// cut short the clean-up the first one started.
void catchInterrupts();

// 0 while no interrupt came, else the exit status that reports it: 130 after Ctrl-C, 143
// after a termination request (128 + the signal, as shells report them).
int interruptStatus();

// Writing into a pipe nobody reads or past the file-size limit fails with an error the
// writer reports, instead of ending the process.
void keepFailedWritesAsErrors();

}  // namespace os
