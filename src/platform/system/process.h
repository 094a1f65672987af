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

}  // namespace os
