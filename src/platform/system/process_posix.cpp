#include "platform/system/process.h"

#include "platform/system/raster_threads.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <sstream>

extern char** environ;

namespace os {

long processId() { return long(getpid()); }

bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

std::string findProgramOnPath(const std::string& name) {
    const char* const path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + name;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

const char* ffmpegInstallHint() { return "Debian package ffmpeg"; }

PipedProcess::~PipedProcess() { finish(); }

bool PipedProcess::start(const std::vector<std::string>& arguments, const std::string& logPath, std::string& error) {
    if (arguments.empty() || arguments[0].empty()) {
        error = "no program to start";
        return false;
    }
    // A dead child must show up as a failed write, not end this process.
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (pipe(ends) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int result = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    if (result != 0) {
        ::close(ends[1]);
        error = arguments[0] + ": " + std::strerror(result);
        return false;
    }
    process_ = child;
    pipe_ = ends[1];
    return true;
}

bool PipedProcess::write(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(int(pipe_), bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

int PipedProcess::finish() {
    if (pipe_ != noHandle) ::close(int(pipe_));
    pipe_ = noHandle;
    if (process_ == noHandle) return -1;
    int status = 0;
    while (waitpid(pid_t(process_), &status, 0) < 0 && errno == EINTR) {
    }
    process_ = noHandle;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
volatile std::sig_atomic_t interruption = 0;
void noteInterruption(int) { interruption = 1; }
}  // namespace

int usableCpuCount() { return display::processorsAllowed(); }

std::string ownProgramPath() {
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

void watchInterruptions() {
    std::signal(SIGINT, noteInterruption);
    std::signal(SIGTERM, noteInterruption);
}

bool interruptionRequested() { return interruption != 0; }

void stopWatchingInterruptions() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

bool WorkerProcess::start(const std::vector<std::string>& arguments, const std::string& variable,
                          const std::string& value, const std::string& logPath, std::string& error) {
    if (arguments.empty() || arguments[0].empty()) {
        error = "no program to start";
        return false;
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string(*entry).rfind(variable + "=", 0) != 0) environment.push_back(*entry);
    }
    environment.push_back(variable + "=" + value);
    std::vector<char*> envp, argv;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = -1;
    const int result = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        error = arguments[0] + ": " + std::strerror(result);
        return false;
    }
    process_ = child;
    return true;
}

bool WorkerProcess::poll() {
    if (process_ == noHandle) return true;
    int status = 0;
    if (waitpid(pid_t(process_), &status, WNOHANG) != pid_t(process_)) return false;
    status_ = status;
    process_ = noHandle;
    return true;
}

void WorkerProcess::stop() {
    if (process_ == noHandle) return;
    kill(pid_t(process_), SIGTERM);
    int status = 0;
    while (waitpid(pid_t(process_), &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
    process_ = noHandle;
}

std::string WorkerProcess::howItEnded() const {
    if (WIFSIGNALED(status_)) return "it was killed by signal " + std::to_string(WTERMSIG(status_));
    return "exit status " + std::to_string(WEXITSTATUS(status_));
}

}  // namespace os
