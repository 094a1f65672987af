#pragma once
// Video capture through ffmpeg: raw RGB frames on a pipe, the music span from a WAV file,
// H.264 and AAC in MP4. ffmpeg is started with an argument vector, never through a shell.

#include <string>
#include <vector>

#include "platform/system/process.h"

// The ffmpeg executable on PATH, or empty when there is none.
std::string findFfmpeg();

// ffmpeg's arguments (argv[0] included) for frames of width x height at fps, with the music
// from wavPath (no audio when empty), written to outputPath.
std::vector<std::string> ffmpegArguments(const std::string& ffmpeg, int width, int height, int fps,
                                         const std::string& wavPath, const std::string& outputPath);

// Writes interleaved 16-bit stereo samples at 44100 Hz as a WAV file.
bool writeWavFile(const std::string& path, const short* samples, long long frames, std::string& error);

class VideoEncoder {
public:
    ~VideoEncoder();

    bool open(const std::vector<std::string>& arguments, const std::string& logPath, std::string& error);
    // One frame, bottom row first as GL reads it (ffmpeg turns it upright).
    bool writeFrame(const unsigned char* rgb, size_t size, std::string& error);
    // Ends the stream and waits for ffmpeg; false when it failed (its log is in logPath).
    bool close(std::string& error);

private:
    os::PipedProcess process_;
    std::string logPath_;
};
