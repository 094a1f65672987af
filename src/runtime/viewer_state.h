#pragma once
// The viewer's keys in the real-time show, kept in the run object (show_run.h): the commands
// pressed since the last idle turn, the loop and its marks, the seek in progress and how long
// the key list stays up. The keys themselves are carried out by the shell (viewer_keys.cpp).

#include <chrono>

struct ViewerState {
    using Clock = std::chrono::steady_clock;

    enum class Command { none, pause, seekBy, seekTo, mark, fullscreen, keyList };
    struct PendingCommand {
        Command command = Command::none;
        double seconds = 0.0;
    };

    bool seeking = false;
    bool loopOn = false;
    bool markSet = false;
    double mark = 0.0;
    double loopFrom = 0.0;
    double loopTo = 0.0;
    bool loopStarted = false;   // --loop has brought the show to its start
    Clock::time_point keyListUntil{};
    // Keys pressed between two idle turns, in order; more are dropped.
    PendingCommand pending[16];
    int pendingCount = 0;
};
