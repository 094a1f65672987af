#include "platform/system/process.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/system/windows_arguments.h"

namespace os {

namespace {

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

bool isProgramFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

long processId() { return long(GetCurrentProcessId()); }

bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

std::string findProgramOnPath(const std::string& name) {
    const char* const path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ';')) {
        // PATH entries may be quoted when they hold a ';'.
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
        if (folder.empty()) continue;
        if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
        const std::string candidate = folder + name + ".exe";
        if (isProgramFile(candidate)) return candidate;
    }
    return {};
}

const char* ffmpegInstallHint() { return "put ffmpeg.exe in a folder of PATH"; }

PipedProcess::~PipedProcess() { finish(); }

bool PipedProcess::start(const std::vector<std::string>& arguments, const std::string& logPath, std::string& error) {
    if (arguments.empty() || arguments[0].empty()) {
        error = "no program to start";
        return false;
    }
    SECURITY_ATTRIBUTES inherited = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 1 << 20)) {
        error = lastErrorText("pipe");
        return false;
    }
    // Only the child's end is inherited, so the child sees the end of input when we close ours.
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    const HANDLE log = CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) {
        error = lastErrorText(logPath);
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return false;
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = log;
    startup.hStdError = log;
    PROCESS_INFORMATION child = {};
    std::string commandLine = windowsCommandLine(arguments);
    const BOOL started = CreateProcessA(arguments[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
    if (!started) error = lastErrorText(arguments[0]);
    CloseHandle(readEnd);
    CloseHandle(log);
    if (!started) {
        CloseHandle(writeEnd);
        return false;
    }
    CloseHandle(child.hThread);
    process_ = reinterpret_cast<std::intptr_t>(child.hProcess);
    pipe_ = reinterpret_cast<std::intptr_t>(writeEnd);
    return true;
}

bool PipedProcess::write(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : DWORD(size);
        DWORD written = 0;
        if (!WriteFile(handleOf(pipe_), bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

int PipedProcess::finish() {
    if (pipe_ != noHandle) CloseHandle(handleOf(pipe_));
    pipe_ = noHandle;
    if (process_ == noHandle) return -1;
    const HANDLE process = handleOf(process_);
    process_ = noHandle;
    WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    const bool known = GetExitCodeProcess(process, &status) != 0;
    CloseHandle(process);
    return known ? int(status) : -1;
}

// The Windows build draws a capture in one process: no workers are offered.
int usableCpuCount() { return 1; }

std::string ownProgramPath() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length);
}

void watchInterruptions() {}
bool interruptionRequested() { return false; }
void stopWatchingInterruptions() {}

bool WorkerProcess::start(const std::vector<std::string>&, const std::string&, const std::string&, const std::string&,
                          std::string& error) {
    error = "worker processes are not offered in the Windows build; capture with --jobs=1";
    return false;
}

bool WorkerProcess::poll() { return true; }
void WorkerProcess::stop() {}
std::string WorkerProcess::howItEnded() const { return "exit status " + std::to_string(status_); }

}  // namespace os
