#pragma once
// The few services of the operating system the show needs beyond SDL: a child process fed
// through a pipe whose output we read back (the video encoder), program lookup on PATH, the
// process id and whether stderr is a terminal. process_posix.cpp and process_windows.cpp are
// the two forms.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace os {

// This process's id.
long processId();

// Whether standard error is a terminal (a progress bar can redraw its line there).
bool stderrIsTerminal();

// The program file named `name` in a folder of PATH (on Windows `name.exe`), or empty when
// there is none.
std::string findProgramOnPath(const std::string& name);

// How a person puts ffmpeg on PATH on this system, for the message when it is missing.
const char* ffmpegInstallHint();

// The last `count` non-empty lines of a child's output, without trailing blanks or carriage
// returns: what a failure message quotes.
std::string lastLinesOf(const std::string& text, size_t count);

// How a child ended.
struct ProcessEnd {
    bool exited = false;      // by itself, with exitStatus
    int exitStatus = -1;
    std::string description;  // "exit status 1", "signal 9 (Killed)", ...
    bool succeeded() const { return exited && exitStatus == 0; }
};

// A child process started from an argument vector (never through a shell) whose standard input
// is a pipe from this process and whose standard output and errors are read back by a thread
// of ours, so that a chatty child never blocks and a failure can quote its last words. The
// child does not share our interrupts: a Ctrl-C at the terminal reaches only us, and we end
// its input so that it finishes its output properly.
class PipedProcess {
public:
    PipedProcess();
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;
    // A child still running is stopped.
    ~PipedProcess();

    bool start(const std::vector<std::string>& arguments, std::string& error);
    bool running() const;
    // All of data into the child's standard input; false when the child no longer reads.
    bool write(const void* data, size_t size);
    // Closes the child's input and waits for it to end.
    ProcessEnd finish();
    // finish, but an interrupt of this process (interrupts.h) ends the child at once instead;
    // the end then reads "interrupted".
    ProcessEnd finishUnlessInterrupted();
    // Ends the child at once and waits for it.
    ProcessEnd stop();
    // The last few lines the child wrote (of its latest run).
    std::string lastOutput() const;
    // The end of what it wrote, the last 4 kB at least: all of a short report.
    std::string keptOutput() const;

private:
    struct Child;
    std::unique_ptr<Child> child_;
};

// The CPUs this process may run on (its affinity mask); 1 where workers are not offered.
int usableCpuCount();

// In a worker: the worker is to end (with a termination request) when the process that
// started it, parentId, ends, even when that one is killed. False when that process is
// already gone. Where workers are not offered, true.
bool endWithParent(long parentId);

// Whether the process parentId that started this one has ended since.
bool parentIsGone(long parentId);

// The path of this program's own executable, for starting workers of it.
std::string ownProgramPath();

// A worker process of this program: started from an argument vector with one environment
// variable set, standard input empty, standard output and errors into a log file.
class WorkerProcess {
public:
    WorkerProcess() = default;
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;
    WorkerProcess(WorkerProcess&& other) noexcept : process_(other.process_), status_(other.status_) {
        other.process_ = noHandle;
    }

    bool start(const std::vector<std::string>& arguments, const std::string& variable, const std::string& value,
               const std::string& logPath, std::string& error);
    // True once the worker has ended (without waiting); ended() stays true.
    bool poll();
    // Asks a running worker to stop (it finishes the frame in hand and cleans up).
    void requestStop();
    // Waits for the worker to end; one still running after graceSeconds is killed.
    void awaitEnd(double graceSeconds);
    // Both: asks the worker to stop and waits for it.
    void stop(double graceSeconds) {
        requestStop();
        awaitEnd(graceSeconds);
    }
    bool succeeded() const { return status_ == 0; }
    // How the worker ended, for example "exit status 1" or "it was killed by signal 9".
    std::string howItEnded() const;

private:
    static constexpr std::intptr_t noHandle = -1;
    std::intptr_t process_ = noHandle;
    int status_ = -1;   // the raw wait status once ended
};

}  // namespace os
