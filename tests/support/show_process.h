#pragma once
// Runs the built program (or any command) as a child process, with a time limit, and keeps
// what it wrote to stdout and stderr.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace showprocess {

struct ProgramRun {
    int status = -1;         // exit status, or 128 + signal
    bool timedOut = false;
    std::string output;      // stdout and stderr together
    double seconds = 0.0;
};

inline std::string zentharPath() { return std::string(ZENTHAR_BUILD_DIR) + "/zenthar"; }

// Starts the command (argv[0] looked up on PATH) with extra environment entries ("NAME=value").
inline pid_t startProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                          const std::string& outputPath) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Waits for the child; after the time limit it is killed and the run marked as timed out.
inline ProgramRun waitForProgram(pid_t pid, const std::string& outputPath, double timeLimit) {
    ProgramRun run;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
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
    std::ifstream file(outputPath);
    std::stringstream text;
    text << file.rdbuf();
    run.output = text.str();
    std::remove(outputPath.c_str());
    return run;
}

inline std::string outputFileFor(const std::string& name) {
    return "/tmp/zenthar-test-" + name + "-" + std::to_string(getpid()) + ".out";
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
