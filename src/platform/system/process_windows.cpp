#include "platform/system/process.h"

#include "platform/system/interrupts.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/system/windows_arguments.h"

namespace os {

namespace {

// GetLastError comes first, since later system calls may replace the code. The system's text ends
// in a line break, which is cut so that the message fits in a sentence; a code without a text
// gives "pipe: error 1234".
std::string lastErrorText(const std::string& what) {
    const DWORD code = GetLastError();
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                   sizeof text, nullptr);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return what + ": " + (message.empty() ? "error " + std::to_string(code) : message);
}

// A folder can carry a name ending in .exe too, so existence alone is not enough.
bool isProgramFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Enough for the last lines of an error, however much the child wrote before.
constexpr size_t keptBytes = 4096;
constexpr size_t lastLineCount = 6;

// Exception codes (0xC0000005, ...) read better in hexadecimal.
std::string describeExitCode(DWORD code) {
    // 0xC0000005 would be 3221225477 in decimal; a plain 3 gives "exit status 3".
    if (code >= 0xC0000000u) {
        char text[32];
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
        return text;
    }
    return "exit status " + std::to_string(code);
}

}  // namespace

long processId() { return long(GetCurrentProcessId()); }

bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

// Takes the name without its extension and returns the first match in PATH order, or an empty
// string: the folder C:\tools and the name ffmpeg give C:\tools\ffmpeg.exe.
std::string findProgramOnPath(const std::string& name) {
    const char* const path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ';')) {
        // PATH entries may be quoted when they hold a ';'.
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
        // A doubled ';' yields an empty entry, on which back() below would be undefined.
        if (folder.empty()) continue;
        if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
        const std::string candidate = folder + name + ".exe";
        if (isProgramFile(candidate)) return candidate;
    }
    return {};
}

const char* ffmpegInstallHint() { return "put ffmpeg.exe in a folder of PATH"; }

struct PipedProcess::Child {
    HANDLE process = nullptr;
    HANDLE input = nullptr;    // our end of the child's standard input
    HANDLE output = nullptr;   // our end of its standard output and errors
    std::thread reader;
    // Written by the thread in wait() and polled by the reader, hence atomic.
    std::atomic<bool> reaped{false};
    // Set by stop(), so that wait() does not report the exit code of a forced end as the child's
    // own.
    bool stopped = false;
    mutable std::mutex mutex;
    // The tail of the output, guarded by the mutex because lastOutput() may copy it while the
    // reader appends.
    std::string kept;

    Child() { kept.reserve(2 * keptBytes + 1024); }

    // Until the output ends; once the child is gone, also when nothing more is waiting, since
    // a process it started may still hold the pipe open. Allocates nothing: kept has its room
    // from before the thread starts (Child()).
    void readOutput() {
        char buffer[1024];
        for (;;) {
            DWORD waiting = 0;
            if (!PeekNamedPipe(output, nullptr, 0, nullptr, &waiting, nullptr)) return;   // closed: the end
            if (waiting == 0) {
                if (reaped) return;
                Sleep(20);
                continue;
            }
            DWORD got = 0;
            if (!ReadFile(output, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr) || got == 0) return;
            const std::lock_guard<std::mutex> lock(mutex);
            kept.append(buffer, got);
            if (kept.size() > 2 * keptBytes) kept.erase(0, kept.size() - keptBytes);
        }
    }

    // interruptible: an interrupt of this process (interrupts.h) ends the child at once, and the
    // end reads "interrupted".
    ProcessEnd wait(bool interruptible = false) {
        if (input != nullptr) CloseHandle(input);
        input = nullptr;
        bool interrupted = false;
        if (interruptible) {
            while (WaitForSingleObject(process, 20) == WAIT_TIMEOUT) {
                if (interruptStatus() == 0) continue;
                TerminateProcess(process, 1);
                interrupted = true;
                break;
            }
        }
        WaitForSingleObject(process, INFINITE);
        DWORD code = 0;
        const bool known = GetExitCodeProcess(process, &code) != 0;
        CloseHandle(process);
        process = nullptr;
        reaped = true;
        if (reader.joinable()) reader.join();
        CloseHandle(output);
        output = nullptr;
        ProcessEnd end;
        if (interrupted) {
            end.description = "interrupted";
        } else if (stopped) {
            end.description = "stopped";
        } else if (known) {
            end.exited = true;
            end.exitStatus = int(code);
            end.description = describeExitCode(code);
        } else {
            end.description = lastErrorText("exit code");
        }
        return end;
    }
};

PipedProcess::PipedProcess() = default;

PipedProcess::~PipedProcess() {
    // Destroying a std::thread that is still joinable would terminate our own program.
    if (running()) stop();
}

bool PipedProcess::start(const std::vector<std::string>& arguments, std::string& error) {
    if (arguments.empty() || arguments[0].empty()) {
        error = "no program to start";
        return false;
    }
    if (running()) stop();
    // Made before the child is: a process this one has no room to watch is not started.
    auto watcher = std::make_unique<Child>();
    SECURITY_ATTRIBUTES inherited = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inputRead = nullptr, inputWrite = nullptr, outputRead = nullptr, outputWrite = nullptr;
    if (!CreatePipe(&inputRead, &inputWrite, &inherited, 1 << 20)) {
        error = lastErrorText("pipe");
        return false;
    }
    if (!CreatePipe(&outputRead, &outputWrite, &inherited, 0)) {
        error = lastErrorText("pipe");
        CloseHandle(inputRead);
        CloseHandle(inputWrite);
        return false;
    }
    // Only the child's ends are inherited, so each side sees the end when the other closes.
    SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead;
    startup.hStdOutput = outputWrite;
    startup.hStdError = outputWrite;
    PROCESS_INFORMATION child = {};
    std::string commandLine = windowsCommandLine(arguments);
    // A process group of its own: Ctrl-C at the console reaches only us.
    const BOOL started = CreateProcessA(arguments[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &child);
    if (!started) error = lastErrorText(arguments[0]);
    CloseHandle(inputRead);
    CloseHandle(outputWrite);
    if (!started) {
        CloseHandle(inputWrite);
        CloseHandle(outputRead);
        return false;
    }
    CloseHandle(child.hThread);
    child_ = std::move(watcher);
    child_->process = child.hProcess;
    child_->input = inputWrite;
    child_->output = outputRead;
    try {
        child_->reader = std::thread(&Child::readOutput, child_.get());
    } catch (const std::system_error& failure) {
        // No thread to drain its output: the child is ended rather than left to block on it.
        TerminateProcess(child_->process, 1);
        child_->wait();
        error = std::string("cannot start the thread that reads ") + arguments[0] + ": " + failure.what();
        return false;
    }
    return true;
}

// Tells whether wait() is still due, not whether the program is executing: a child that exited by
// itself counts as running until finish() or stop().
bool PipedProcess::running() const { return child_ != nullptr && child_->process != nullptr; }

// Blocks while the pipe is full. False can come after part of the data has gone out.
bool PipedProcess::write(const void* data, size_t size) {
    if (!running() || child_->input == nullptr) return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile counts in 32 bits, so large data goes in pieces: 3 GiB take at least three
        // rounds of up to 1 GiB.
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : DWORD(size);
        DWORD written = 0;
        if (!WriteFile(child_->input, bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

ProcessEnd PipedProcess::finish() {
    if (!running()) return ProcessEnd{false, -1, "not running"};
    return child_->wait();
}

ProcessEnd PipedProcess::finishUnlessInterrupted() {
    if (!running()) return ProcessEnd{false, -1, "not running"};
    return child_->wait(true);
}

ProcessEnd PipedProcess::stop() {
    if (!running()) return ProcessEnd{false, -1, "not running"};
    TerminateProcess(child_->process, 1);
    child_->stopped = true;
    return child_->wait();
}

std::string PipedProcess::keptOutput() const {
    if (child_ == nullptr) return {};
    const std::lock_guard<std::mutex> lock(child_->mutex);
    return child_->kept;
}

std::string PipedProcess::lastOutput() const {
    if (child_ == nullptr) return {};
    std::string text;
    {
        // The lock covers only the copy; the lines are picked out afterwards, without holding up
        // the reader.
        const std::lock_guard<std::mutex> lock(child_->mutex);
        text = child_->kept;
    }
    return lastLinesOf(text, lastLineCount);
}

// The Windows build draws a capture in one process: no workers are offered.
int usableCpuCount() { return 1; }

std::string ownProgramPath() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length);
}


bool WorkerProcess::start(const std::vector<std::string>&, const std::string&, const std::string&, const std::string&,
                          std::string& error) {
    error = "worker processes are not offered in the Windows build; capture with --jobs=1";
    return false;
}

bool WorkerProcess::poll() { return true; }
void WorkerProcess::requestStop() {}
void WorkerProcess::awaitEnd(double) {}
bool endWithParent(long) { return true; }
bool parentIsGone(long) { return false; }
std::string WorkerProcess::howItEnded() const { return "exit status " + std::to_string(status_); }

}  // namespace os
