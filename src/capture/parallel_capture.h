#pragma once
// --jobs: a --capture drawn by worker processes of this program at once, each drawing one
// --part of the span (rehearsing up to it as --from does) into a folder of its own in a
// staging folder on the output's file system (inside a --capture folder, beside a --video
// file). Once every worker has succeeded the frames move into the output folder under their
// usual numbers; when one fails, the others are stopped, its reason is said and nothing
// reaches the output folder.

#include <string>
#include <vector>

struct RunOptions;

// The workers a capture runs: --jobs, or for auto the CPUs this process may use over the
// rasteriser threads each worker gets (LP_NUM_THREADS when set, else 2); never more than the
// span has frames. 1 means the capture runs in this process.
int captureWorkerCount(const RunOptions& options);

// The staging folder's name for the program of this process id. A worker whose parent has
// gone removes the staging folder of that name, and none of another.
std::string stagingFolderName(long processId);

// Runs the workers with the program's own arguments (without argv[0]) and joins their frames.
// Returns the exit status: 0, 1 when a worker failed, 130 when interrupted.
int runParallelCapture(const RunOptions& options, const std::vector<std::string>& arguments);
