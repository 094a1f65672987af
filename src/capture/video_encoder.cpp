#include "capture/video_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

void putLittleEndian(std::FILE* file, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(int((value >> (8 * i)) & 0xff), file);
}

std::string lastLines(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::string log = text.str();
    if (log.size() > 2000) log = log.substr(log.size() - 2000);
    return log;
}

}  // namespace

std::string findFfmpeg() {
    const char* const path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        const std::string candidate = folder + "/ffmpeg";
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

std::vector<std::string> ffmpegArguments(const std::string& ffmpeg, int width, int height, int fps,
                                         const std::string& wavPath, const std::string& outputPath) {
    std::vector<std::string> arguments = {
        ffmpeg, "-hide_banner", "-loglevel", "error", "-nostats", "-y",
        "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", std::to_string(width) + "x" + std::to_string(height),
        "-framerate", std::to_string(fps), "-i", "pipe:0",
    };
    if (!wavPath.empty()) arguments.insert(arguments.end(), {"-i", wavPath});
    arguments.insert(arguments.end(), {"-map", "0:v"});
    if (!wavPath.empty()) arguments.insert(arguments.end(), {"-map", "1:a"});
    // GL reads the frame bottom row first.
    arguments.insert(arguments.end(), {"-vf", "vflip", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18",
                                       "-pix_fmt", "yuv420p"});
    if (!wavPath.empty()) arguments.insert(arguments.end(), {"-c:a", "aac", "-b:a", "256k"});
    // A capture cut short (the window closed) keeps its music no longer than its pictures.
    if (!wavPath.empty()) arguments.push_back("-shortest");
    arguments.insert(arguments.end(), {"-movflags", "+faststart", "-f", "mp4", outputPath});
    return arguments;
}

bool writeWavFile(const std::string& path, const short* samples, long long frames, std::string& error) {
    std::FILE* const file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const unsigned channels = 2, rate = 44100, bytesPerFrame = channels * 2;
    const unsigned dataBytes = unsigned(frames) * bytesPerFrame;
    std::fputs("RIFF", file);
    putLittleEndian(file, 36 + dataBytes, 4);
    std::fputs("WAVEfmt ", file);
    putLittleEndian(file, 16, 4);
    putLittleEndian(file, 1, 2);   // integer PCM
    putLittleEndian(file, channels, 2);
    putLittleEndian(file, rate, 4);
    putLittleEndian(file, rate * bytesPerFrame, 4);
    putLittleEndian(file, bytesPerFrame, 2);
    putLittleEndian(file, 16, 2);
    std::fputs("data", file);
    putLittleEndian(file, dataBytes, 4);
    // The samples are little-endian in memory on every machine this runs on.
    const size_t written = std::fwrite(samples, bytesPerFrame, size_t(frames), file);
    const bool closed = std::fclose(file) == 0;
    if (written != size_t(frames) || !closed) {
        error = path + ": could not write the music";
        return false;
    }
    return true;
}

VideoEncoder::~VideoEncoder() {
    std::string ignored;
    close(ignored);
}

bool VideoEncoder::open(const std::vector<std::string>& arguments, const std::string& logPath, std::string& error) {
    // A dead ffmpeg must show up as a failed write, not end the show.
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
    const int result = posix_spawn(&process_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    if (result != 0) {
        ::close(ends[1]);
        process_ = -1;
        error = arguments[0] + ": " + std::strerror(result);
        return false;
    }
    pipe_ = ends[1];
    logPath_ = logPath;
    return true;
}

bool VideoEncoder::writeFrame(const unsigned char* rgb, size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t written = ::write(pipe_, rgb, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = "ffmpeg stopped taking frames: " + lastLines(logPath_);
            return false;
        }
        rgb += written;
        size -= size_t(written);
    }
    return true;
}

bool VideoEncoder::close(std::string& error) {
    if (process_ < 0) return true;
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    int status = 0;
    while (waitpid(process_, &status, 0) < 0 && errno == EINTR) {
    }
    process_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "ffmpeg failed: " + lastLines(logPath_);
        return false;
    }
    std::remove(logPath_.c_str());
    return true;
}
