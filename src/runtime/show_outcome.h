#pragma once
// What the start-up, a frame or a captured frame tells the message loop: the show goes on, or
// it has ended with the exit status the process returns.

struct ShowOutcome {
    bool ended = false;
    int exitStatus = 0;
};

constexpr ShowOutcome showGoesOn{};
constexpr ShowOutcome showEnds(int exitStatus) { return ShowOutcome{true, exitStatus}; }
