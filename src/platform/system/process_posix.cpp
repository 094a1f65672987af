/*
 * Starts and supervises child processes with posix_spawn, pipes and waitpid. PipedProcess::start
 * makes a Child that holds the process id, our pipe ends and a reader thread; write feeds the
 * input, and finish, finishUnlessInterrupted and stop lead into Child::wait, which closes the
 * input, reaps the process and then joins the reader. The kept output is shared with that thread
 * under a mutex and stays readable after the end, until a later start replaces it. WorkerProcess
 * has neither thread nor pipe: its caller polls it or awaits it with a deadline, and its output
 * goes to a log file.
 */
#include "platform/system/process.h"

#include "platform/system/interrupts.h"
#include "platform/system/raster_threads.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace os {

namespace {

// Enough for the last lines of an error, however much the child wrote before.
constexpr size_t keptBytes = 4096;
constexpr size_t lastLineCount = 6;

// Only a normal exit sets exited, so a child ended by a signal keeps exitStatus -1 and never
// counts as succeeded.
ProcessEnd endOf(int status) {
    ProcessEnd end;
    if (WIFEXITED(status)) {
        end.exited = true;
        end.exitStatus = WEXITSTATUS(status);
        end.description = "exit status " + std::to_string(end.exitStatus);
    } else if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* const name = strsignal(signal);
        end.description = "signal " + std::to_string(signal) + (name != nullptr ? " (" + std::string(name) + ")" : "");
    } else {
        end.description = "status " + std::to_string(status);
    }
    return end;
}

// Resetting to -1 makes a second call harmless, and for the input it is also what makes write
// refuse.
void closeQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

long processId() { return long(getpid()); }

bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

const char* ffmpegInstallHint() { return "Debian package ffmpeg"; }

std::string findProgramOnPath(const std::string& name) {
    const char* const path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty entry is skipped, so the current folder is not searched through one.
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + name;
        struct stat info;
        // The regular-file test is needed beside X_OK, since folders usually carry execute
        // permission too. The first match in PATH order wins.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// Shared by the caller's thread and the reader: the mutex guards kept, and reaped is atomic. The
// reader uses output without a lock, so output may be closed only after the join.
struct PipedProcess::Child {
    pid_t pid = -1;
    int input = -1;      // our end of the child's standard input
    int output = -1;     // our end of its standard output and errors
    std::thread reader;  // drains output, so that a chatty child never blocks on a full pipe
    mutable std::mutex mutex;
    std::string kept;    // the end of what it wrote

    std::atomic<bool> reaped{false};

    // The size peaks just before a trim, at 8192 + 1024 = 9216 bytes, exactly what is reserved, so
    // append never has to grow the string.
    Child() { kept.reserve(2 * keptBytes + 1024); }

    // Until the output ends; once the child is gone, also when nothing more comes for a moment,
    // since a process it started may still hold the pipe open. Allocates nothing: kept has its
    // room from before the thread starts (Child()).
    void readOutput() {
        char buffer[1024];
        for (;;) {
            pollfd ready = {output, POLLIN, 0};
            // The 100 ms limit lets the loop look at reaped regularly; a child that is merely
            // silent is waited for again.
            const int polled = poll(&ready, 1, 100);
            if (polled < 0 && errno == EINTR) continue;
            if (polled == 0) {
                if (reaped) return;
                continue;
            }
            // A hang-up also wakes poll; with nothing left in the pipe, read then returns 0 and
            // the loop ends.
            const ssize_t got = ::read(output, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;
            const std::lock_guard<std::mutex> lock(mutex);
            kept.append(buffer, size_t(got));
            // Trimming only past twice the limit avoids moving the text on each read. For example
            // 8000 + 1024 = 9024 bytes exceeds 8192, so the first 4928 go and the latest 4096
            // stay.
            if (kept.size() > 2 * keptBytes) kept.erase(0, kept.size() - keptBytes);
        }
    }

    // The child has been reaped: the reader takes what is left in the pipe, then it closes.
    void release() {
        pid = -1;
        // Set before the join: otherwise the join could last as long as some other process holds
        // the pipe open.
        reaped = true;
        if (reader.joinable()) reader.join();
        closeQuietly(output);
    }

    ProcessEnd wait(bool interruptible = false) {
        // The child sees the end of its input and can finish; without this, one that reads to the
        // end would never exit and the wait would not return.
        closeQuietly(input);
        int status = 0;
        pid_t waited = 0;
        if (interruptible) {
            // With WNOHANG, 0 means still running, so the interrupt status is looked at about
            // every 20 ms.
            while ((waited = waitpid(pid, &status, WNOHANG)) == 0 || (waited < 0 && errno == EINTR)) {
                if (interruptStatus() != 0) {
                    kill(pid, SIGKILL);
                    // The killed child is still reaped, so that no zombie remains; its status is
                    // dropped in favour of "interrupted".
                    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                    }
                    release();
                    return ProcessEnd{false, -1, "interrupted"};
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } else {
            while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
            }
        }
        const int waitError = errno;   // before the join and close can change it
        release();
        if (waited < 0) return ProcessEnd{false, -1, std::string("lost: ") + std::strerror(waitError)};
        return endOf(status);
    }
};

PipedProcess::PipedProcess() = default;

PipedProcess::~PipedProcess() {
    // Stopping also joins the reader; destroying a thread that is still joinable would terminate
    // this program.
    if (running()) stop();
}

bool PipedProcess::start(const std::vector<std::string>& arguments, std::string& error) {
    if (arguments.empty() || arguments[0].empty()) {
        error = "no program to start";
        return false;
    }
    if (running()) stop();
    // Made before the child is: a process this one has no room to watch is not started.
    auto child = std::make_unique<Child>();
    // Index 0 is the end to read from, index 1 the end to write to.
    int inputEnds[2], outputEnds[2];
    if (pipe(inputEnds) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    if (pipe(outputEnds) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        ::close(inputEnds[0]);
        ::close(inputEnds[1]);
        return false;
    }
    // Our ends stay ours: a later child must not hold them open.
    fcntl(inputEnds[1], F_SETFD, FD_CLOEXEC);
    fcntl(outputEnds[0], F_SETFD, FD_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputEnds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outputEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, outputEnds[1], 2);
    // The duplicates on 0, 1 and 2 remain; the original descriptors would only be extra copies
    // holding the pipes open.
    posix_spawn_file_actions_addclose(&actions, inputEnds[0]);
    posix_spawn_file_actions_addclose(&actions, outputEnds[1]);

    // A process group of its own keeps the terminal's Ctrl-C away from the child; it starts
    // with the signal dispositions and mask of a fresh program, whatever this process set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so what keepFailedWritesAsErrors sets would
    // otherwise pass to the child.
    for (const int signal : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);

    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The program is taken as a path, with no search of PATH. Errors come back as the result, not
    // in errno.
    const int result = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(inputEnds[0]);
    ::close(outputEnds[1]);
    if (result != 0) {
        ::close(inputEnds[1]);
        ::close(outputEnds[0]);
        error = arguments[0] + ": " + std::strerror(result);
        return false;
    }
    // An earlier Child can be replaced here because its reader was joined when it ended; its kept
    // output goes with it.
    child_ = std::move(child);
    child_->pid = pid;
    child_->input = inputEnds[1];
    child_->output = outputEnds[0];
    try {
        child_->reader = std::thread(&Child::readOutput, child_.get());
    } catch (const std::system_error& failure) {
        // No thread to drain its output: the child is ended rather than left to block on it.
        kill(pid, SIGKILL);
        child_->wait();
        error = std::string("cannot start the thread that reads ") + arguments[0] + ": " + failure.what();
        return false;
    }
    return true;
}

bool PipedProcess::running() const { return child_ != nullptr && child_->pid > 0; }

bool PipedProcess::write(const void* data, size_t size) {
    if (!running() || child_->input < 0) return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(child_->input, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        // A closed pipe gets here as an error only while SIGPIPE is ignored
        // (keepFailedWritesAsErrors); by default the signal would end this process.
        if (written <= 0) return false;
        bytes += written;
        size -= size_t(written);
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
    // Killed before wait closes the input, so the child gets no chance to finish its output.
    kill(child_->pid, SIGKILL);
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
        const std::lock_guard<std::mutex> lock(child_->mutex);
        text = child_->kept;
    }
    return lastLinesOf(text, lastLineCount);
}

int usableCpuCount() { return display::processorsAllowed(); }

std::string ownProgramPath() {
    char path[4096] = {};
    // readlink adds no terminator, so the returned length decides where the path ends.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

bool WorkerProcess::start(const std::vector<std::string>& arguments, const std::string& variable,
                          const std::string& value, const std::string& logPath, std::string& error) {
    if (arguments.empty() || arguments[0].empty()) {
        error = "no program to start";
        return false;
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Drops an inherited setting of the variable, so the new one is the only one. The "="
        // keeps longer names: "JOB=" does not match "JOBS=4".
        if (std::string(*entry).rfind(variable + "=", 0) != 0) environment.push_back(*entry);
    }
    environment.push_back(variable + "=" + value);
    std::vector<char*> envp, argv;
    // Pointers are taken only once the list is complete, since a growing vector moves its strings.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the opening of the log as 1, so that errors share that file and its write
    // position.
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
    // Also true for a worker that was never started; status_ is then still -1, which does not
    // count as success.
    if (process_ == noHandle) return true;
    int status = 0;
    if (waitpid(pid_t(process_), &status, WNOHANG) != pid_t(process_)) return false;
    status_ = status;
    process_ = noHandle;
    return true;
}

void WorkerProcess::requestStop() {
    // The check matters: kill with -1, the value of noHandle, would signal every process this one
    // may signal.
    if (process_ != noHandle) kill(pid_t(process_), SIGTERM);
}

void WorkerProcess::awaitEnd(double graceSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
    while (!poll()) {
        // A worker that does not stop in time (stopped by SIGSTOP, or stuck) is killed.
        if (std::chrono::steady_clock::now() >= deadline) {
            // SIGKILL also ends a process that is stopped, which SIGTERM alone would leave
            // pending. A grace of 0 gets here right after the first unsuccessful poll.
            kill(pid_t(process_), SIGKILL);
            int status = 0;
            while (waitpid(pid_t(process_), &status, 0) < 0 && errno == EINTR) {
            }
            status_ = status;
            process_ = noHandle;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool endWithParent(long parentId) {
    // The kernel sends the signal when the thread that created the worker ends, so that thread has
    // to live as long as the worker is needed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the request was made: then the worker was adopted.
    return long(getppid()) == parentId;
}

bool parentIsGone(long parentId) { return long(getppid()) != parentId; }

// Decodes the raw wait status, so it has meaning only after the worker ended: on Linux raw 256
// reads "exit status 1", and raw 9 is a kill by signal 9.
std::string WorkerProcess::howItEnded() const {
    if (WIFSIGNALED(status_)) return "it was killed by signal " + std::to_string(WTERMSIG(status_));
    return "exit status " + std::to_string(WEXITSTATUS(status_));
}

}  // namespace os
