#pragma once
// The few services of the operating system the show needs beyond SDL: a child process fed
// through a pipe (the video encoder), program lookup on PATH, the process id and whether stderr
// is a terminal. process_posix.cpp and process_windows.cpp are the two forms.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace os {

// This process's id, for names of temporary files.
long processId();

// Whether standard error is a terminal (a progress bar can redraw its line there).
bool stderrIsTerminal();

// The program file named `name` in a folder of PATH (on Windows `name.exe`), or empty when
// there is none.
std::string findProgramOnPath(const std::string& name);

// How a person puts ffmpeg on PATH on this system, for the message when it is missing.
const char* ffmpegInstallHint();

// A child process started from an argument vector (never through a shell) whose standard input
// is a pipe from this process and whose standard output and errors go to a log file.
class PipedProcess {
public:
    PipedProcess() = default;
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;
    // Closes the pipe and waits for the child.
    ~PipedProcess();

    bool start(const std::vector<std::string>& arguments, const std::string& logPath, std::string& error);
    bool running() const { return process_ != noHandle; }
    // All of data into the pipe; false when the child no longer reads.
    bool write(const void* data, size_t size);
    // Closes the pipe and waits: the child's exit status, or -1 when it did not exit by itself.
    int finish();

private:
    static constexpr std::intptr_t noHandle = -1;
    std::intptr_t process_ = noHandle;  // a process id or a process handle
    std::intptr_t pipe_ = noHandle;     // a file descriptor or a pipe handle
};

// The CPUs this process may run on (its affinity mask); 1 where workers are not offered.
int usableCpuCount();

// The path of this program's own executable, for starting workers of it.
std::string ownProgramPath();

// From now on an interrupt or terminate request only sets a flag that interruptionRequested
// reads, until stopWatchingInterruptions.
void watchInterruptions();
bool interruptionRequested();
void stopWatchingInterruptions();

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
    // Asks a running worker to stop and waits for it.
    void stop();
    bool succeeded() const { return status_ == 0; }
    // How the worker ended, for example "exit status 1" or "it was killed by signal 9".
    std::string howItEnded() const;

private:
    static constexpr std::intptr_t noHandle = -1;
    std::intptr_t process_ = noHandle;
    int status_ = -1;   // the raw wait status once ended
};

}  // namespace os
