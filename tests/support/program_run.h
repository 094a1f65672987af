#pragma once
// Running the real program in a process of its own, from a folder of its own: a copy of the
// executable beside links to the build's data folders and an empty music folder the test
// may fill, as the program finds its data beside its own resolved path.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/show_process.h"
#include "support/vorbis_writer.h"

namespace testsupport {

inline std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An empty folder in the test program's private folder, under the given name.
inline std::filesystem::path freshFolder(const std::string& name) { return scratchFolder(name); }

// The exit status, or -1 when the process could not be started, died of a signal or had to
// be killed at the timeout.
inline int waitForProcess(pid_t pid, std::chrono::seconds timeout) {
    const showprocess::ProgramRun run = showprocess::waitForExit(pid, double(timeout.count()));
    return run.exited ? run.status : -1;
}

// An X server of the test's own, made the display of every process started after it. Tests
// that send keys or read window state use one, so windows of tests running in parallel never
// take each other's keyboard focus.
struct PrivateDisplay {
    pid_t server = -1;
    std::string name;
    std::string previous;
    bool hadPrevious = false;

    PrivateDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        server = showprocess::startProgram(
            {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {},
            "/dev/null");
        close(fds[1]);
        // The server writes its display number once it accepts clients.
        char text[16] = {};
        size_t length = 0;
        while (server > 0 && length + 1 < sizeof text) {
            const ssize_t got = read(fds[0], text + length, 1);
            if (got <= 0 || text[length] == '\n') break;
            ++length;
        }
        close(fds[0]);
        if (length == 0) return;
        name = ":" + std::string(text, length);
        if (const char* display = getenv("DISPLAY")) {
            previous = display;
            hadPrevious = true;
        }
        setenv("DISPLAY", name.c_str(), 1);
    }
    ~PrivateDisplay() {
        if (hadPrevious) setenv("DISPLAY", previous.c_str(), 1);
        else unsetenv("DISPLAY");
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool ready() const { return !name.empty(); }

    // Takes the server away under its clients, as when the display goes.
    void stop() {
        if (server <= 0) return;
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        // Killed, the server leaves its socket file behind. It goes unless another server has
        // taken the display number since (then the socket answers).
        const std::string socketPath = "/tmp/.X11-unix/X" + name.substr(1);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        const int probe = socket(AF_UNIX, SOCK_STREAM, 0);
        if (probe >= 0) {
            if (connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                errno == ECONNREFUSED)
                std::remove(socketPath.c_str());
            close(probe);
        }
        server = -1;
    }
};

struct ProgramFolder {
    TempDir dir;
    std::filesystem::path folder = dir.path;
    std::filesystem::path program = folder / "zenthar";
    std::filesystem::path errors = folder / "stderr.txt";
    std::filesystem::path output = folder / "stdout.txt";

    explicit ProgramFolder(const std::filesystem::path& buildDir) {
        std::filesystem::copy_file(buildDir / "zenthar", program);
        for (const char* data : {"textures", "meshes", "cgeffects"})
            std::filesystem::create_directory_symlink(buildDir / data, folder / data);
        std::filesystem::create_directory(folder / "music");
    }

    std::filesystem::path trackPath() const { return folder / "music" / "Marrowlight.ogg"; }

    // Turns the linked data folder into one of the program's own, holding links to the build's
    // files, so that the test can replace one of them.
    void ownDataFolder(const char* data) const {
        const std::filesystem::path own = folder / data;
        const std::filesystem::path target = std::filesystem::read_symlink(own);
        std::filesystem::remove(own);
        std::filesystem::create_directory(own);
        for (const auto& entry : std::filesystem::directory_iterator(target))
            std::filesystem::create_symlink(entry.path(), own / entry.path().filename());
    }

    // Puts bytes in place of one data file (after ownDataFolder).
    void replaceFile(const std::string& relative, const std::string& bytes) const {
        std::filesystem::remove(folder / relative);
        std::ofstream(folder / relative, std::ios::binary) << bytes;
    }

    // Windowed, never waiting on a message box.
    pid_t start(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args = {program.string(), "--windowed", "--dialogs=yes"};
        args.insert(args.end(), extra.begin(), extra.end());
        return showprocess::startProgram(args, {}, output, errors);
    }

    // The exit status of a whole run (-1 when it did not end within two minutes).
    int run(const std::vector<std::string>& extra = {}) const {
        return waitForProcess(start(extra), std::chrono::seconds(120));
    }

    std::string errorText() const { return contentsOf(errors); }
};

}  // namespace testsupport
