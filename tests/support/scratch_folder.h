#pragma once
// One private temporary folder per test program. It is made with mkdtemp under $TMPDIR (or
// /tmp) the first time a test asks for it and removed with everything in it when the program
// ends: at a normal exit whether its tests passed or failed, and at SIGINT, SIGTERM, SIGHUP or
// an abort. Every file a test writes goes in it, so two runs of the suite at once never meet and
// nothing stays behind. With ZENTHAR_KEEP_TEST_FILES set, the folder stays and its path is
// printed at the end, to look at the pictures the tests drew.
//
//   scratchPath("broken.frag")   a path in the folder (nothing is made)
//   scratchFolder("frames")      an empty folder in it, made afresh on every call
//   TempDir                      a folder of its own in it, removed when the object goes

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

class ScratchRoot {
public:
    static ScratchRoot& instance() {
        static ScratchRoot root;
        return root;
    }

    const std::filesystem::path& path() const { return folder_; }

    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;

private:
    ScratchRoot() : owner_(getpid()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zenthar-test-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder from " + pattern + ": " +
                                     std::generic_category().message(errno));
        folder_ = pattern;
        // Everything the signal handler needs is made now: it may only fork, exec and wait.
        removeCommand_ = "/bin/rm";
        removeFlags_ = "-rf";
        removeTarget_ = folder_.string();
        removeArgv_[0] = removeCommand_.data();
        removeArgv_[1] = removeFlags_.data();
        removeArgv_[2] = removeTarget_.data();
        removeArgv_[3] = nullptr;
        if (std::getenv("ZENTHAR_KEEP_TEST_FILES")) return;
        active().store(this);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGABRT}) {
            struct sigaction previous {};
            sigaction(signal, nullptr, &previous);
            // A signal the program ignores stays ignored; one with a handler of its own keeps it.
            if (previous.sa_handler != SIG_DFL) continue;
            struct sigaction removing {};
            removing.sa_handler = &ScratchRoot::removeAndDie;
            sigemptyset(&removing.sa_mask);
            removing.sa_flags = SA_RESETHAND;
            sigaction(signal, &removing, nullptr);
        }
    }

    ~ScratchRoot() {
        active().store(nullptr);
        // A child forked from the test program (a death test, a forked worker) leaves the
        // folder to the program that made it.
        if (getpid() != owner_) return;
        if (std::getenv("ZENTHAR_KEEP_TEST_FILES")) {
            std::fprintf(stderr, "test files kept in %s\n", folder_.c_str());
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    static std::atomic<ScratchRoot*>& active() {
        static std::atomic<ScratchRoot*> root{nullptr};
        return root;
    }

    static void removeAndDie(int signal) {
        ScratchRoot* root = active().exchange(nullptr);
        if (root && getpid() == root->owner_) {
            const pid_t child = fork();
            if (child == 0) {
                char* noEnvironment[] = {nullptr};
                execve(root->removeArgv_[0], root->removeArgv_, noEnvironment);
                _exit(127);
            }
            if (child > 0) {
                int status = 0;
                while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
                }
            }
        }
        // The handler was reset on entry: the signal now ends the program as it would have.
        raise(signal);
    }

    pid_t owner_;
    std::filesystem::path folder_;
    std::string removeCommand_, removeFlags_, removeTarget_;
    char* removeArgv_[4] = {};
};

// The program's private folder.
inline const std::filesystem::path& scratchRoot() { return ScratchRoot::instance().path(); }

// A path in the private folder under the given name; nothing is made.
inline std::filesystem::path scratchPath(const std::string& name) { return scratchRoot() / name; }

// An empty folder in the private folder under the given name (whatever was there goes).
inline std::filesystem::path scratchFolder(const std::string& name) {
    const std::filesystem::path folder = scratchPath(name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// A temporary folder with a name of its own in the private folder, removed with everything in
// it when the object goes.
struct TempDir {
    std::string path;
    TempDir() {
        std::string pattern = (scratchRoot() / "dir-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        path = made ? made : "";
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

}  // namespace testsupport
