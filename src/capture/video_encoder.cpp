#include "capture/video_encoder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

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

std::string findFfmpeg() { return os::findProgramOnPath("ffmpeg"); }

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
    if (!process_.start(arguments, logPath, error)) return false;
    logPath_ = logPath;
    return true;
}

bool VideoEncoder::writeFrame(const unsigned char* rgb, size_t size, std::string& error) {
    if (process_.write(rgb, size)) return true;
    error = "ffmpeg stopped taking frames: " + lastLines(logPath_);
    return false;
}

bool VideoEncoder::close(std::string& error) {
    if (!process_.running()) return true;
    if (process_.finish() != 0) {
        error = "ffmpeg failed: " + lastLines(logPath_);
        return false;
    }
    std::remove(logPath_.c_str());
    return true;
}
