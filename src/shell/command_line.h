#pragma once
// The command line: rehearsal and capture overrides of the run options.

#include <iosfwd>

struct RunOptions;

// Sentinel result: the command line was fine and the show should run.
constexpr int runTheShow = -1;

// Parses argv into options. Returns runTheShow, or the exit status to end with: 0 after
// --help or --version, 2 after a bad command line (with the reason on err). Relative paths
// are made absolute against the current folder, since the program later moves into its own.
int parseCommandLine(int argc, const char* const* argv, RunOptions& options, std::ostream& out,
                     std::ostream& err);

