#pragma once
// Runs the built program (or any command) as a child process, with a time limit, and keeps
// what it wrote to stdout and stderr.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_folder.h"

extern char** environ;

namespace showprocess {

struct ProgramRun {
    int status = -1;         // exit status, or 128 + signal
    bool exited = false;     // ended by itself with an exit status (no signal, no time-out)
    bool timedOut = false;
    std::string output;      // stdout and stderr together
    double seconds = 0.0;
};

inline std::string zentharPath() { return std::string(ZENTHAR_BUILD_DIR) + "/zenthar"; }

// Starts the command (argv[0] looked up on PATH) with extra environment entries ("NAME=value",
// each replacing the variable of that name), its stdout and stderr into outputPath, or its
// stderr into errorPath when one is given. Returns the process id, or -1 when it could not be
// started. Everything is prepared before the spawn, so that nothing allocates in a child of a
// process with threads.
inline pid_t startProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                          const std::string& outputPath, const std::string& errorPath = {}) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string existing = *entry;
        const std::string name = existing.substr(0, existing.find('=') + 1);
        const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& added) {
            return added.compare(0, name.size(), name) == 0;
        });
        if (!replaced) entries.push_back(existing);
    }
    entries.insert(entries.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errorPath.empty()) posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (argv[0] == nullptr || posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the child; after the time limit it is killed and the run marked as timed out. A
// child that could not be started (pid -1) reads as status 127, as a shell reports it.
inline ProgramRun waitForExit(pid_t pid, double timeLimit) {
    ProgramRun run;
    if (pid <= 0) {
        run.status = 127;
        return run;
    }
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        const pid_t waited = waitpid(pid, &status, WNOHANG);
        if (waited == pid) break;
        if (waited < 0) return run;   // already reaped elsewhere: its status is lost
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (run.seconds > timeLimit) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.exited = WIFEXITED(status) && !run.timedOut;
    return run;
}

// waitForExit, then what the child wrote to outputPath, which is removed.
inline ProgramRun waitForProgram(pid_t pid, const std::string& outputPath, double timeLimit) {
    ProgramRun run = waitForExit(pid, timeLimit);
    std::ifstream file(outputPath);
    std::stringstream text;
    text << file.rdbuf();
    run.output = text.str();
    std::remove(outputPath.c_str());
    return run;
}

// Where a child's output goes: a file in the test program's private folder.
inline std::string outputFileFor(const std::string& name) {
    return testsupport::scratchPath(name + ".out").string();
}

inline ProgramRun runProgram(const std::vector<std::string>& arguments, double timeLimit = 300.0,
                             const std::vector<std::string>& environment = {}) {
    const std::string outputPath = outputFileFor("run");
    std::vector<std::string> withAudio = environment;
    withAudio.push_back("SDL_AUDIODRIVER=dummy");
    return waitForProgram(startProgram(arguments, withAudio, outputPath), outputPath, timeLimit);
}

// The inspection tool, its arguments as shell words the way people type them after its name.
inline ProgramRun runInspect(const std::string& arguments, double timeLimit = 120.0) {
    return runProgram({"sh", "-c", std::string(ZENTHAR_BUILD_DIR) + "/zenthar-inspect " + arguments}, timeLimit);
}

// Runs a shell script on a display of its own (xvfb-run), so that keyboard focus and screen
// size belong to the script alone. $ZENTHAR in the script is the program's path.
inline ProgramRun runOnOwnDisplay(const std::string& screen, const std::string& script, double timeLimit = 300.0) {
    return runProgram({"xvfb-run", "-a", "-s", "-screen 0 " + screen, "sh", "-c", script}, timeLimit,
                      {"ZENTHAR=" + zentharPath()});
}

}  // namespace showprocess
