#pragma once
// What the start-up, a frame or a captured frame tells the message loop: the show goes on, or
// it has ended with the exit status the process returns. A show that goes on may already have
// failed (its exit status is then not 0), and ends with that status at the latest.

struct ShowOutcome {
    bool ended = false;
    int exitStatus = 0;
};

constexpr ShowOutcome showGoesOn{};
constexpr ShowOutcome showGoesOnFailed{false, 1};
constexpr ShowOutcome showEnds(int exitStatus) { return ShowOutcome{true, exitStatus}; }
