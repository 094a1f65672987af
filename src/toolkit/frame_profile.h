#pragma once
// Where a frame's time goes, for --profile: named scopes around the content blocks and the
// composition passes record the milliseconds the show's thread spends submitting them and the
// milliseconds the driver then needs to finish them. Each scope waits for the driver on entry
// and on exit, so the figures add up but the frames run slower than without profiling. When
// profiling is off a scope costs one test of a flag.

#include <string>

namespace profile {

// Turns recording on for the rest of the run.
void enable();
bool enabled();

// The show time of the frame about to be drawn: its scopes count towards the 10-second span
// holding it. Frames that are only rehearsed (never drawn) are not counted.
void beginFrame(double showTime);

// The per-span tables of every scope seen, in the order they were first entered, with the
// frame's own total; empty when nothing was recorded.
std::string tables();

// Records the time between its construction and its destruction under `name` (a string
// literal: scopes are told apart by their text). Scopes may nest; a scope's submission time
// leaves out the scopes inside it.
class Scope {
public:
    explicit Scope(const char* name);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    int item_ = -1;
};

}  // namespace profile
